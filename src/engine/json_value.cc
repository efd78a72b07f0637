/*
 * Builds a JSON tree by moving finished child values into their parent, then prints the whole tree
 * at once. Each value owns one heap-held library node; a value that was moved from owns none, so
 * it can only be assigned to or destroyed.
 */
#include "engine/json_value.h"

#include <nlohmann/json.hpp>

namespace sprite2bmp {

struct JsonValue::Impl {
  nlohmann::ordered_json json;  // keys in the order they were set, as a reader expects them
};

JsonValue::JsonValue() : impl_(std::make_unique<Impl>()) {}
JsonValue::JsonValue(bool value) : impl_(std::make_unique<Impl>(Impl{value})) {}
JsonValue::JsonValue(std::int64_t value) : impl_(std::make_unique<Impl>(Impl{value})) {}
JsonValue::JsonValue(std::string_view text)
    : impl_(std::make_unique<Impl>(Impl{std::string(text)})) {}

JsonValue JsonValue::Object() {
  JsonValue value;
  value.impl_->json = nlohmann::ordered_json::object();
  return value;
}

JsonValue JsonValue::Array() {
  JsonValue value;
  value.impl_->json = nlohmann::ordered_json::array();
  return value;
}

JsonValue::JsonValue(const JsonValue& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
JsonValue::JsonValue(JsonValue&& other) noexcept : impl_(std::move(other.impl_)) {}
// The argument is already a copy or a moved value, so assigning a value to itself works and
// nothing here throws.
JsonValue& JsonValue::operator=(JsonValue other) noexcept {
  impl_ = std::move(other.impl_);
  return *this;
}
JsonValue::~JsonValue() = default;

JsonValue& JsonValue::Set(std::string_view key, JsonValue value) & {
  impl_->json[std::string(key)] = std::move(value.impl_->json);
  return *this;
}

// Unlike Set(), which turns null into an object, get_ref throws unless the value is one already. A
// key given twice would be printed twice.
JsonValue& JsonValue::SetNew(std::string key, JsonValue value) & {
  // The ordered object is a vector of pairs that Set() searches; appending to it keeps the order.
  impl_->json.get_ref<nlohmann::ordered_json::object_t&>().emplace_back(
      std::move(key), std::move(value.impl_->json));
  return *this;
}

JsonValue& JsonValue::Append(JsonValue value) & {
  impl_->json.push_back(std::move(value.impl_->json));
  return *this;
}

std::string JsonValue::Text() const {
  // The library's default handler throws on text that is not UTF-8.
  return impl_->json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace sprite2bmp
