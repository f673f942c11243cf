#pragma once

#include "JsonFields.h"

#include <vector>

namespace app {

// One entry of the server's error body.
struct Errors {
    std::optional<std::string> code;
    std::optional<std::string> message;

    static Errors fromJson(const Json& json);
    Json toJson() const;

    friend bool operator==(const Errors&, const Errors&) = default;
};

// The server's error body: {"errors": [{"code": …, "message": …}, …]}.
struct ErrorResponse {
    std::vector<Errors> errors;

    static ErrorResponse fromJson(const Json& json);
    Json toJson() const;

    friend bool operator==(const ErrorResponse&, const ErrorResponse&) = default;
};

} // namespace app
