#pragma once

#include "app/data/JsonFields.h"
#include "app/logic/UploadOutcome.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace app {

// A reply header as received: name and value.
using HttpHeader = std::pair<QString, QString>;
using HttpHeaders = std::vector<HttpHeader>;

// The outcome of one server call. Status code 1 marks the fixed failure
// response: no connection, a TLS failure, the time limit, or a reply that
// could not be read.
struct ApiResponse {
    // No body (fixed failure), the parsed JSON, or the reply text itself when
    // the JSON was null.
    using Body = std::variant<std::monostate, Json, QString>;

    static constexpr int kFailureStatus = 1;
    static inline const QString kFailureText =
        QStringLiteral("Connection to API server failed due to internet connection");

    int statusCode = 0;
    std::optional<QString> statusText;
    HttpHeaders headers;
    // The reply's text as UTF-8 (sharing the reply's bytes when they were
    // UTF-8 already); none for a mapped or failure response.
    std::optional<QByteArray> bodyText;
    Body body;
    // The request's whole body had been handed to the connection.
    bool bodySent = false;
    // What the request came to, decided once (app::requestOutcome) from
    // how it ended: every endpoint and every caller follows it. A response
    // made by hand (handleResponse, failure) says failed.
    UploadOutcome outcome;

    static ApiResponse failure(bool bodySent = false);

    bool isFailure() const { return statusCode == kFailureStatus; }
    bool hasBody() const { return !std::holds_alternative<std::monostate>(body); }
    // The parsed JSON, or null when the body is none or text.
    const Json* json() const { return std::get_if<Json>(&body); }
    const QString* text() const { return std::get_if<QString>(&body); }
};

// The words of a refusal for the administrator: the reply body's "msg" text,
// or, when it has none, its "message" text (a 401 for an expired or unknown
// token carries only that). None when neither is text. The screens and the
// command line take a refusal's words from here.
std::optional<QString> refusalMessage(const Json& body);

// A server reply without the body an endpoint needs: no reply at all, or a
// refusal without a message for the administrator.
class ApiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The request went out whole and no answer said whether it was taken: the
// server may have acted on it.
class UnknownOutcomeError : public ApiError {
public:
    using ApiError::ApiError;
};

} // namespace app
