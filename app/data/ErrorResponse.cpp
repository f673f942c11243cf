/*
 * Converts the server's error body between JSON and records. Reading is lenient about absent
 * members but throws on wrong types; writing emits every member.
 */
#include "ErrorResponse.h"

namespace app {

using namespace json_fields;

Errors Errors::fromJson(const Json& json) {
    const Json& object = requireObject(json, "Errors");
    return Errors{optionalText(object, "code"), optionalText(object, "message")};
}

// An absent text is written as null, which fromJson() reads back as absent.
Json Errors::toJson() const {
    Json json = Json::object();
    json["code"] = orNull(code);
    json["message"] = orNull(message);
    return json;
}

ErrorResponse ErrorResponse::fromJson(const Json& json) {
    const Json& object = requireObject(json, "ErrorResponse");
    ErrorResponse response;
    const auto it = object.find("errors");
    if (it == object.end() || it->is_null()) {
        return response;
    }
    if (!it->is_array()) {
        throw RecordFormatError("\"errors\" must be an array");
    }
    // One malformed entry throws out of the loop, so the caller gets no partial list.
    for (const auto& element : *it) {
        response.errors.push_back(Errors::fromJson(element));
    }
    return response;
}

// Without errors this writes an empty array, never null.
Json ErrorResponse::toJson() const {
    Json list = Json::array();
    for (const auto& entry : errors) {
        list.push_back(entry.toJson());
    }
    Json json = Json::object();
    json["errors"] = std::move(list);
    return json;
}

} // namespace app
