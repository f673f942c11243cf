/*
 * Creates the fixed failure response and picks the message out of a refusal's JSON body.
 */
#include "ApiResponse.h"

namespace app {

// Headers, text and body keep their empty defaults, so hasBody() is false.
ApiResponse ApiResponse::failure(bool bodySent) {
    ApiResponse response;
    response.bodySent = bodySent;
    response.statusCode = kFailureStatus;
    response.statusText = kFailureText;
    return response;
}

std::optional<QString> refusalMessage(const Json& body) {
    if (!body.is_object()) {
        return std::nullopt;
    }
    // The order decides: "msg" wins over "message", and a "msg" that is not text, such as a
    // number, is passed over.
    for (const char* member : {"msg", "message"}) {
        const auto it = body.find(member);
        if (it != body.end() && it->is_string()) {
            return QString::fromStdString(it->get<std::string>());
        }
    }
    return std::nullopt;
}

} // namespace app
