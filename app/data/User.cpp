/*
 * Converts the account to and from a JSON object with the same four keys in both directions.
 */
#include "User.h"

namespace app {

using namespace json_fields;

User User::fromJson(const Json& json) {
    const Json& object = requireObject(json, "User");
    // Positional, and all members share one type, so swapped arguments would still compile.
    return User{optionalText(object, "name"), optionalText(object, "email"), optionalText(object, "token"),
                optionalText(object, "company")};
}

Json User::toJson() const {
    Json json = Json::object();
    json["name"] = orNull(name);
    json["email"] = orNull(email);
    json["token"] = orNull(token);
    json["company"] = orNull(company);
    return json;
}

} // namespace app
