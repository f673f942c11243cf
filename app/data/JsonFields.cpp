/*
 * Checks types while reading members of server records. A missing or null member gives none, and a
 * wrong type throws RecordFormatError naming the member.
 */
#include "JsonFields.h"

namespace app::json_fields {

// Returns a reference to its argument, which must outlive the result.
const Json& requireObject(const Json& value, const char* record) {
    if (!value.is_object()) {
        throw RecordFormatError(std::string(record) + ": expected a JSON object");
    }
    return value;
}

std::optional<std::string> optionalText(const Json& object, const char* member) {
    const auto it = object.find(member);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw RecordFormatError(std::string("\"") + member + "\" must be a text");
    }
    return it->get<std::string>();
}

std::optional<int64_t> optionalInteger(const Json& object, const char* member) {
    const auto it = object.find(member);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    // Judged by the number's JSON form: 3.0 is a floating-point number and is refused.
    if (!it->is_number_integer()) {
        throw RecordFormatError(std::string("\"") + member + "\" must be an integer");
    }
    // Without this test 9223372036854775808, one above the largest int64_t, would turn negative in
    // the conversion below.
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        throw RecordFormatError(std::string("\"") + member + "\" is out of range");
    }
    return it->get<int64_t>();
}

} // namespace app::json_fields
