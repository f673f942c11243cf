/*
 * Holds the account's details as optional texts and converts them to and from JSON; equality
 * compares every field.
 */
#pragma once

#include "JsonFields.h"

namespace app {

// The signed-in server account.
struct User {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> token;
    std::optional<std::string> company;

    static User fromJson(const Json& json);
    Json toJson() const;

    friend bool operator==(const User&, const User&) = default;
};

} // namespace app
