/*
 * Converts staff records to and from JSON. A list is read element by element, so an exception from
 * one element ends the whole read.
 */
#include "Staff.h"

namespace app {

using namespace json_fields;

Staff Staff::fromJson(const Json& json) {
    const Json& object = requireObject(json, "Staff");
    // The initialiser is positional, so these calls must stay in the order in which Staff declares
    // its members.
    return Staff{optionalInteger(object, "id"), optionalText(object, "name"),
                 optionalInteger(object, "biometric_employee_id")};
}

std::vector<Staff> Staff::fromListJson(const Json& json) {
    if (!json.is_array()) {
        throw RecordFormatError("staff list: expected a JSON array");
    }
    std::vector<Staff> list;
    list.reserve(json.size());
    for (const auto& element : json) {
        list.push_back(fromJson(element));
    }
    return list;
}

Json Staff::toJson() const {
    Json json = Json::object();
    json["id"] = orNull(id);
    json["name"] = orNull(name);
    json["biometric_employee_id"] = orNull(biometricEmployeeId);
    return json;
}

} // namespace app
