#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace app {

using Json = nlohmann::ordered_json;

// A server record whose JSON form does not match what the record allows.
class RecordFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json_fields {

// The object itself; anything else is a format error.
const Json& requireObject(const Json& value, const char* record);

// A member that may be missing or null (none); any other type than the one
// asked for is a format error.
std::optional<std::string> optionalText(const Json& object, const char* member);
std::optional<int64_t> optionalInteger(const Json& object, const char* member);

template <typename T> Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

} // namespace json_fields
} // namespace app
