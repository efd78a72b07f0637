// JSON documents, built as values and written as text. The JSON library stays inside
// json_value.cc.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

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

  /// Sets `key` of an object; returns the object (moved on from a temporary, so that a chain of
  /// calls builds a value without copying it).
  JsonValue& Set(std::string_view key, JsonValue value) &;
  JsonValue&& Set(std::string_view key, JsonValue value) && {
    return std::move(Set(key, std::move(value)));
  }
  /// Set() of a key the object does not have yet, without looking for it: an object of n keys
  /// built with Set() costs n x n, with this n.
  JsonValue& SetNew(std::string key, JsonValue value) &;
  JsonValue&& SetNew(std::string key, JsonValue value) && {
    return std::move(SetNew(std::move(key), std::move(value)));
  }
  /// Appends to an array; returns the array.
  JsonValue& Append(JsonValue value) &;
  JsonValue&& Append(JsonValue value) && { return std::move(Append(std::move(value))); }

  /// The document as text, indented by two spaces, ending in a line feed.
  std::string Text() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sprite2bmp
