// JSON documents, built as values and written as text. The JSON library stays inside
// json_value.cc.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sprite2bmp {

class JsonValue {
 public:
  /// null
  JsonValue();
  JsonValue(bool value);             // NOLINT: a JSON value converts from its C++ counterpart
  JsonValue(std::int64_t value);     // NOLINT
  JsonValue(std::string_view text);  // NOLINT: UTF-8; bytes that are not are shown as U+FFFD
  JsonValue(const char* text) : JsonValue(std::string_view(text)) {}         // NOLINT
  JsonValue(const std::string& text) : JsonValue(std::string_view(text)) {}  // NOLINT

  static JsonValue Object();
  static JsonValue Array();

  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(JsonValue other) noexcept;
  ~JsonValue();

  /// Sets `key` of an object; returns the object.
  JsonValue& Set(std::string_view key, JsonValue value);
  /// Appends to an array; returns the array.
  JsonValue& Append(JsonValue value);

  /// The document as text, indented by two spaces, ending in a line feed.
  std::string Text() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sprite2bmp
