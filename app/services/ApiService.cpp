/*
 * Sends JSON bodies by POST and folds the ways a call can end into one ApiResponse. Both public
 * senders log the request and hand its bytes to send, which checks the address, starts the
 * exchange and waits. From the ending it derives two things: the outcome, through requestOutcome,
 * and the response, through makeResponse. Running exchanges are remembered weakly so that the
 * destructor can cancel them. Since the service may be destroyed during the wait, the code after
 * it uses only the coroutine's own data and functions that need no service.
 */
#include "ApiService.h"

#include "LocalStorageService.h"
#include "app/data/ErrorResponse.h"
#include "app/logic/RequestOutcome.h"
#include "app/logic/UploadRecord.h"
#include "kit/DebugLog.h"
#include "kit/Redact.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

namespace app {

namespace {

// updateHeader and renderHeaders must share this spelling: the log masks the token only where the
// name matches exactly.
const QString kAuthorization = QStringLiteral("Authorization");

// The first match wins. HTTP header names ignore case, so a lookup of "content-type" also finds
// "Content-Type".
std::optional<QString> headerValue(const HttpHeaders& headers, const QString& name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

// The start of a JSON value written the way the server's error bodies are
// recognised: objects as "{name: value, …}", arrays as "[a, b]", texts
// without quotes. Writing stops once `out` holds `limit` characters.
void render(const Json& value, std::string& out, std::size_t limit, int depth = 0) {
    if (out.size() >= limit) {
        return;
    }
    if (depth > kMaxReplyDepth) {
        out += "…"; // never reached for a reply: deeper ones are refused
    } else if (value.is_object()) {
        out += '{';
        bool first = true;
        // The limit is checked between members, not inside them, so keys, separators, numbers and
        // closing brackets can carry the text somewhat past it. Callers may rely on the start of
        // the text, not on its exact length.
        for (auto it = value.begin(); it != value.end() && out.size() < limit; ++it) {
            if (!first) {
                out += ", ";
            }
            first = false;
            out += it.key();
            out += ": ";
            render(it.value(), out, limit, depth + 1);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (out.size() >= limit) {
                break;
            }
            if (!first) {
                out += ", ";
            }
            first = false;
            render(element, out, limit, depth + 1);
        }
        out += ']';
    } else if (value.is_string()) {
        // The check on entry guarantees that out is still shorter than limit here, so the unsigned
        // subtraction cannot wrap around.
        out.append(value.get_ref<const std::string&>(), 0, limit - out.size());
    } else {
        out += value.dump();
    }
}

QString renderHeaders(const HttpHeaders& headers) {
    QStringList members;
    for (const auto& [name, value] : headers) {
        members << name + QStringLiteral(": ") + (name == kAuthorization ? kit::maskSecret(value) : value);
    }
    return u'{' + members.join(QStringLiteral(", ")) + u'}';
}

// Counted in QString's UTF-16 units: a text of 2350 is logged as its first 2000 and "(350 more
// characters)".
constexpr qsizetype kMaxLogged = 2000;

// A request or reply body in the debug log: secrets masked, long bodies cut.
QString loggable(const Json& body) {
    // Masking works on the parsed document, before it becomes text and is cut. The replace handler
    // writes a replacement character for invalid UTF-8, where the default would raise and let
    // logging break the request.
    QString text =
        QString::fromStdString(kit::maskSecrets(body).dump(-1, ' ', false, Json::error_handler_t::replace));
    if (text.size() > kMaxLogged) {
        const qsizetype more = text.size() - kMaxLogged;
        text = text.left(kMaxLogged) + QStringLiteral("… (%1 more characters)").arg(more);
    }
    return text;
}

// How much of an upload's body the debug log shows.
constexpr qsizetype kMaxLoggedBytes = 2048;

// A body written as JSON text (an upload), for the debug log: named by its
// size and digest, the digest the upload history keeps, and its start only.
QString loggableText(const QByteArray& body) {
    const QString name = QStringLiteral("%1 bytes, sha256 %2").arg(body.size()).arg(uploadDigest(body));
    if (body.size() <= kMaxLoggedBytes) {
        return name + QStringLiteral(": ") + QString::fromUtf8(body);
    }
    // This cut counts bytes and can split a multi-byte character, which fromUtf8 then shows as a
    // replacement character. Only the log is affected; size and digest cover the whole body.
    return name + QStringLiteral(", the first %1: ").arg(kMaxLoggedBytes) +
           QString::fromUtf8(body.left(kMaxLoggedBytes)) + QStringLiteral("…");
}

// The request's lines in the debug log; `body` gives the body's text. The
// texts are built only when someone reads them: an upload's body can hold
// hundreds of thousands of punches.
void logRequest(const QString& path, const HttpHeaders& headers, const std::function<QString()>& body) {
    if (kit::DebugLog::isEnabled()) {
        kit::debugLog(QStringLiteral("====> API Call: ") + path + QStringLiteral("\nHeader: ") +
                      renderHeaders(headers));
        kit::debugLog(QStringLiteral("====> API Body: ") + body());
    }
}

} // namespace

ApiService::ApiService(LocalStorageService& store, kit::Notifier& notifier, HttpTransport& transport,
                       ApiConfig config)
    : m_config(std::move(config)), m_store(store), m_notifier(notifier), m_transport(transport) {
    m_token = m_store.accessToken();
    if (kit::DebugLog::isEnabled()) {
        kit::debugLog(QStringLiteral("Token: ") + kit::maskSecret(m_token));
    }
    updateHeader(m_token);
}

ApiService::~ApiService() {
    // Revoking comes first, so that the tokens handed out by alive() are already dead when
    // cancelling lets the waiting callers go on.
    m_guard.revoke();
    for (const auto& weak : m_running) {
        if (const auto exchange = weak.lock()) {
            exchange->cancel();
        }
    }
}

void ApiService::updateHeader(const QString& token) {
    // Requests already started hold their own copy of the headers, so a change here reaches only
    // later ones.
    m_mainHeaders = {
        {QStringLiteral("Content-Type"), QStringLiteral("application/json; charset=UTF-8")},
        {QStringLiteral("Accept"), QStringLiteral("application/json")},
        {kAuthorization, QStringLiteral("Bearer ") + token},
    };
}

void ApiService::throwIfCancelled(const kit::LifeGuard::Token& service, const Caller& caller) {
    // The service is checked first, so its message wins when both are gone. A caller of none skips
    // the second check.
    if (!service) {
        throw RequestCancelled("the request was cancelled: its service was discarded");
    }
    if (caller && !*caller) {
        throw RequestCancelled("the request was cancelled: the screen that asked for it was closed");
    }
}

QCoro::Task<ApiResponse> ApiService::postData(QString path, Json body, Caller caller) {
    // The lambda may capture body by reference because logRequest calls it, if at all, before
    // returning, and body is used up only afterwards.
    logRequest(path, m_mainHeaders, [&body] { return loggable(body); });
    co_return co_await send(std::move(path), QByteArray::fromStdString(body.dump()), std::move(caller));
}

QCoro::Task<ApiResponse> ApiService::postJsonText(QString path, QByteArray body, Caller caller) {
    logRequest(path, m_mainHeaders, [&body] { return loggableText(body); });
    co_return co_await send(std::move(path), std::move(body), std::move(caller));
}

QCoro::Task<ApiResponse> ApiService::send(QString path, QByteArray body, Caller caller) {
    std::shared_ptr<HttpExchange> exchange;
    try {
        // The path is joined as plain text, relying on the base address ending in a slash.
        // StrictMode makes a malformed address invalid instead of repairing it, so the check below
        // can refuse it.
        const QUrl url(m_config.baseAddress.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
            throw ApiError("the address does not parse");
        }
        // The token and the account's data never travel in clear.
        if (url.scheme() != QLatin1String("https")) {
            throw ApiError("refused to send: the address is not https");
        }
        HttpRequest request;
        request.url = url;
        request.headers = m_mainHeaders;
        request.body = std::move(body);
        request.timeLimit = m_config.timeLimit;
        request.extraCaCertificates = m_config.extraCaCertificates;
        request.caller = std::move(caller);
        // Finished exchanges are dropped before a new one is added, which keeps the list from
        // growing over the service's life. The entries are weak; this coroutine's own pointer
        // keeps its exchange alive through the wait.
        std::erase_if(m_running, [](const auto& weak) { return weak.expired(); });
        exchange = m_transport.post(std::move(request));
        m_running.push_back(exchange);
    } catch (const std::exception& e) {
        kit::debugLog(QStringLiteral("====> API Failed: ") + path + QStringLiteral(": ") +
                      QString::fromUtf8(e.what()));
        // No exchange was obtained, so bodySent stays false. requestOutcome is not consulted on
        // this path; the reason goes straight into the outcome's message.
        ApiResponse failed = ApiResponse::failure();
        failed.outcome.message = QString::fromUtf8(e.what());
        co_return failed;
    }

    // The service may be gone when the wait ends: from here on only what
    // this frame holds is used.
    RequestEnd end;
    std::optional<HttpReply> reply;
    try {
        reply = co_await exchange->result();
        end.requestSent = true; // a whole reply comes only after the whole request
        end.status = reply->statusCode;
        end.reasonPhrase = reply->reasonPhrase;
        end.reading = readReply(headerValue(reply->headers, QStringLiteral("content-type")), reply->body);
    } catch (const TransportError& e) {
        end.requestSent = e.bodySent();
        end.cancelled = e.cancelled();
        // An exchange that broke off may still carry a status. It is passed on together with cut,
        // so that requestOutcome can tell it from a whole reply.
        end.status = e.partialStatus();
        end.reasonPhrase = e.partialReason();
        end.cut = true;
        end.failure = QString::fromUtf8(e.what());
        kit::debugLog(QStringLiteral("====> API Failed: ") + path + QStringLiteral(": ") + end.failure +
                      (end.requestSent ? QStringLiteral(" (after the whole body was sent)") : QString()));
    } catch (const std::exception& e) {
        end.requestSent = true; // not known: never told as "not sent"
        end.cut = true;
        end.failure = QString::fromUtf8(e.what());
        kit::debugLog(QStringLiteral("====> API Failed: ") + path + QStringLiteral(": ") + end.failure);
    }
    // Must come before makeResponse, which takes end.reading by move and would leave nothing to
    // judge.
    UploadOutcome outcome = requestOutcome(end);
    if (outcome.result != UploadResult::Accepted) {
        kit::debugLog(QStringLiteral("====> API Outcome: %1 %2: %3")
                          .arg(path, uploadResultName(outcome.result), outcome.message));
    }
    ApiResponse response = ApiResponse::failure(end.requestSent);
    if (reply) {
        try {
            response = makeResponse(*reply, std::move(end.reading));
        } catch (const std::exception& e) {
            kit::debugLog(QStringLiteral("====> API Failed: ") + path + QStringLiteral(": ") +
                          QString::fromUtf8(e.what()));
            response = ApiResponse::failure(true);
        }
    }
    // Set last, because failure and makeResponse each build a fresh response that knows nothing of
    // the outcome decided above.
    response.bodySent = end.requestSent;
    response.outcome = std::move(outcome);
    co_return response;
}

ApiResponse ApiService::handleResponse(const HttpReply& reply) {
    return makeResponse(reply,
                        readReply(headerValue(reply.headers, QStringLiteral("content-type")), reply.body));
}

ApiResponse ApiService::makeResponse(const HttpReply& reply, ReplyReading reading) {
    // A large reply is held twice at most: its bytes (which the UTF-8 text
    // shares) and the parsed document.
    if (!reading.json) {
        kit::debugLog(
            QStringLiteral("====> API Reply, status %1: %2").arg(reply.statusCode).arg(reading.unreadable));
        // A reply did arrive, so the request counts as sent although its answer is unusable.
        return ApiResponse::failure(true);
    }
    Json parsed = std::move(*reading.json);
    const QByteArray text = reading.text.value_or(QByteArray());

    if (kit::DebugLog::isEnabled()) {
        kit::debugLog(QStringLiteral("====> API Reply: %1 ").arg(reply.statusCode) + loggable(parsed));
    }

    ApiResponse response;
    response.bodySent = true;
    response.statusCode = reply.statusCode;
    response.statusText = reply.reasonPhrase;
    response.headers = reply.headers;
    response.bodyText = text;
    if (parsed.is_null()) {
        // A JSON null keeps its literal text as the body, so hasBody() still tells it from the
        // fixed failure.
        response.body = QString::fromUtf8(text);
    } else {
        response.body = std::move(parsed);
    }
    // Returning for a text body guarantees that json() is not null below. Statuses other than 200,
    // even 201, go on to the error check.
    if (response.statusCode == 200 || response.text()) {
        return response;
    }

    const Json& json = *response.json();
    std::string rendered;
    // For example {"errors":[{"code":7}]} renders as "{errors: [{code: 7}]}" and matches the first
    // form, while {"message":"Expired"} renders as "{message: Expired}" and matches the second.
    render(json, rendered, 64); // enough to tell the two error forms apart
    std::optional<QString> message;
    if (rendered.starts_with("{errors: [{code:")) {
        const ErrorResponse errors = ErrorResponse::fromJson(json);
        if (errors.errors.empty()) {
            throw ApiError("error body without entries");
        }
        // Only the first entry supplies the message. Without one, the status text ends up as none,
        // not as the reply's reason phrase.
        if (errors.errors.front().message) {
            message = QString::fromStdString(*errors.errors.front().message);
        }
    } else if (rendered.starts_with("{message")) {
        if (const auto text = json_fields::optionalText(json, "message")) {
            message = QString::fromStdString(*text);
        }
    } else {
        // JSON of another shape is returned as received, with its headers, body text and reason
        // phrase.
        return response;
    }

    // A mapped response leaves out headers and body text. The reference json points into
    // response.body, so the message has to be read before the body is moved out.
    ApiResponse mapped;
    mapped.bodySent = true;
    mapped.statusCode = response.statusCode;
    mapped.statusText = message;
    mapped.body = std::move(response.body);
    return mapped;
}

// Uses the service's notifier, so code resuming from a wait must check its alive() token before
// calling this.
void ApiService::showErrorSnackBar(const QString& message) {
    kit::Notification notification;
    notification.kind = kit::Notification::Kind::Error;
    notification.title = QStringLiteral("Error");
    notification.message = message;
    notification.icon = kit::Notification::Icon::Error;
    notification.duration = kit::Notification::kUntilDismissed;
    notification.position = kit::Notification::Position::Top;
    m_notifier.show(notification);
}

} // namespace app
