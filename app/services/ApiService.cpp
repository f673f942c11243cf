#include "ApiService.h"

#include "LocalStorageService.h"
#include "app/data/ErrorResponse.h"
#include "kit/DebugLog.h"
#include "kit/JsonDepth.h"
#include "kit/Redact.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

namespace app {

namespace {

const QString kAuthorization = QStringLiteral("Authorization");

// Deeper replies are unreadable: none of the server's is nearly as deep, and
// every recursive walk over a reply stays within this many levels.
constexpr int kMaxReplyDepth = 64;

// The charsets a reply may name, with their registered aliases.
enum class Charset { Utf8, UsAscii, Latin1 };

constexpr std::array kUtf8Names{std::string_view("utf-8"), std::string_view("csutf8")};
constexpr std::array kUsAsciiNames{std::string_view("us-ascii"),
                                   std::string_view("iso-ir-6"),
                                   std::string_view("ansi_x3.4-1968"),
                                   std::string_view("ansi_x3.4-1986"),
                                   std::string_view("iso_646.irv:1991"),
                                   std::string_view("iso646-us"),
                                   std::string_view("us"),
                                   std::string_view("ibm367"),
                                   std::string_view("cp367"),
                                   std::string_view("csascii")};
// ISO-8859-1 and its aliases (latin1, l1, cp819, …) need no list: they, any
// other name, and anything but JSON without a charset read as Latin-1.

template <size_t N> bool isOneOf(const QString& name, const std::array<std::string_view, N>& names) {
    const std::string lower = name.toLower().toStdString();
    return std::find(names.begin(), names.end(), lower) != names.end();
}

std::optional<QString> headerValue(const HttpHeaders& headers, const QString& name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

// The charset of a reply from its Content-Type. JSON without a charset is
// UTF-8 (RFC 8259); a charset that is not UTF-8 or US-ASCII, and anything
// else without one, is read as Latin-1.
Charset replyCharset(const HttpHeaders& headers) {
    const auto contentType = headerValue(headers, QStringLiteral("content-type"));
    if (!contentType) {
        return Charset::Latin1;
    }
    const QStringList parts = contentType->split(u';');
    const QString mediaType = parts.front().trimmed().toLower();
    std::optional<QString> charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals < 0 ||
            parameter.left(equals).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive)) {
            continue;
        }
        QString value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) {
            value = value.mid(1, value.size() - 2);
        }
        charset = value;
        break;
    }
    if (!charset) {
        const bool json =
            mediaType == QLatin1String("application/json") || mediaType.endsWith(QLatin1String("+json"));
        return json ? Charset::Utf8 : Charset::Latin1;
    }
    if (isOneOf(*charset, kUtf8Names)) {
        return Charset::Utf8;
    }
    if (isOneOf(*charset, kUsAsciiNames)) {
        return Charset::UsAscii;
    }
    return Charset::Latin1;
}

bool isAscii(const QByteArray& bytes) {
    return std::none_of(bytes.begin(), bytes.end(),
                        [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; });
}

// Whether the bytes are valid UTF-8, checked a slice at a time so that no
// decoded copy of a large reply is ever whole. Slices end before a
// character's first byte.
bool isUtf8(const QByteArray& bytes) {
    constexpr qsizetype kSlice = 64 * 1024;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = std::min(bytes.size(), start + kSlice);
        for (int back = 0; back < 3 && end < bytes.size() && end > start + 1 &&
                           (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80;
             ++back) {
            --end;
        }
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        [[maybe_unused]] const QString slice =
            decoder.decode(QByteArrayView(bytes).sliced(start, end - start));
        if (decoder.hasError()) {
            return false;
        }
        start = end;
    }
    return true;
}

// The reply as UTF-8 text: its own bytes (shared, not copied) when they are
// UTF-8 already. Strict: bytes that are not valid in the charset give none.
std::optional<QByteArray> utf8Text(const QByteArray& bytes, Charset charset) {
    switch (charset) {
    case Charset::Utf8:
        if (!isUtf8(bytes)) {
            return std::nullopt;
        }
        return bytes;
    case Charset::UsAscii:
        if (!isAscii(bytes)) {
            return std::nullopt;
        }
        return bytes;
    case Charset::Latin1: {
        if (isAscii(bytes)) {
            return bytes;
        }
        const auto high = std::count_if(bytes.begin(), bytes.end(),
                                        [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; });
        QByteArray text;
        text.reserve(bytes.size() + high);
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            if (b < 0x80) {
                text.append(byte);
            } else {
                text.append(static_cast<char>(0xC0 | (b >> 6)));
                text.append(static_cast<char>(0x80 | (b & 0x3F)));
            }
        }
        return text;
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

constexpr qsizetype kMaxLogged = 2000;

// A request or reply body in the debug log: secrets masked, long bodies cut.
QString loggable(const Json& body) {
    QString text =
        QString::fromStdString(kit::maskSecrets(body).dump(-1, ' ', false, Json::error_handler_t::replace));
    if (text.size() > kMaxLogged) {
        const qsizetype more = text.size() - kMaxLogged;
        text = text.left(kMaxLogged) + QStringLiteral("… (%1 more characters)").arg(more);
    }
    return text;
}

// A body written as JSON text, for the debug log: its start only.
QString loggableText(const QByteArray& body) {
    if (body.size() <= kMaxLogged) {
        return QString::fromUtf8(body);
    }
    return QString::fromUtf8(body.left(kMaxLogged)) +
           QStringLiteral("… (%1 more bytes)").arg(body.size() - kMaxLogged);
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
    m_guard.revoke();
    for (const auto& weak : m_running) {
        if (const auto exchange = weak.lock()) {
            exchange->cancel();
        }
    }
}

void ApiService::updateHeader(const QString& token) {
    m_mainHeaders = {
        {QStringLiteral("Content-Type"), QStringLiteral("application/json; charset=UTF-8")},
        {QStringLiteral("Accept"), QStringLiteral("application/json")},
        {kAuthorization, QStringLiteral("Bearer ") + token},
    };
}

void ApiService::throwIfCancelled(const kit::LifeGuard::Token& service, const Caller& caller) {
    if (!service) {
        throw RequestCancelled("the request was cancelled: its service was discarded");
    }
    if (caller && !*caller) {
        throw RequestCancelled("the request was cancelled: the screen that asked for it was closed");
    }
}

QCoro::Task<ApiResponse> ApiService::postData(QString path, Json body, Caller caller) {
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
        std::erase_if(m_running, [](const auto& weak) { return weak.expired(); });
        exchange = m_transport.post(std::move(request));
        m_running.push_back(exchange);
    } catch (const std::exception& e) {
        kit::debugLog(QStringLiteral("====> API Failed: ") + path + QStringLiteral(": ") +
                      QString::fromUtf8(e.what()));
        co_return ApiResponse::failure();
    }

    // The service may be gone when the wait ends: from here on only what
    // this frame holds is used.
    bool bodySent = false;
    try {
        const HttpReply reply = co_await exchange->result();
        co_return handleResponse(reply);
    } catch (const TransportError& e) {
        bodySent = e.bodySent();
        kit::debugLog(QStringLiteral("====> API Failed: ") + path + QStringLiteral(": ") +
                      QString::fromUtf8(e.what()) +
                      (bodySent ? QStringLiteral(" (after the whole body was sent)") : QString()));
    } catch (const std::exception& e) {
        kit::debugLog(QStringLiteral("====> API Failed: ") + path + QStringLiteral(": ") +
                      QString::fromUtf8(e.what()));
    }
    co_return ApiResponse::failure(bodySent);
}

ApiResponse ApiService::handleResponse(const HttpReply& reply) {
    // A large reply is held twice at most: its bytes (which the UTF-8 text
    // shares) and the parsed document.
    const std::optional<QByteArray> text = utf8Text(reply.body, replyCharset(reply.headers));
    if (!text) {
        kit::debugLog(QStringLiteral("====> API Reply not decodable in its charset"));
        return ApiResponse::failure();
    }
    if (kit::nestsDeeperThan(std::string_view(text->constData(), static_cast<std::size_t>(text->size())),
                             kMaxReplyDepth)) {
        kit::debugLog(QStringLiteral("====> API Reply nests deeper than %1 levels, status %2")
                          .arg(kMaxReplyDepth)
                          .arg(reply.statusCode));
        return ApiResponse::failure();
    }
    Json parsed = Json::parse(text->constBegin(), text->constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        kit::debugLog(QStringLiteral("====> API Reply is not JSON, status %1").arg(reply.statusCode));
        return ApiResponse::failure();
    }

    if (kit::DebugLog::isEnabled()) {
        kit::debugLog(QStringLiteral("====> API Reply: %1 ").arg(reply.statusCode) + loggable(parsed));
    }

    ApiResponse response;
    response.statusCode = reply.statusCode;
    response.statusText = reply.reasonPhrase;
    response.headers = reply.headers;
    response.bodyText = *text;
    if (parsed.is_null()) {
        response.body = QString::fromUtf8(*text);
    } else {
        response.body = std::move(parsed);
    }
    if (response.statusCode == 200 || response.text()) {
        return response;
    }

    const Json& json = *response.json();
    std::string rendered;
    render(json, rendered, 64); // enough to tell the two error forms apart
    std::optional<QString> message;
    if (rendered.starts_with("{errors: [{code:")) {
        const ErrorResponse errors = ErrorResponse::fromJson(json);
        if (errors.errors.empty()) {
            throw ApiError("error body without entries");
        }
        if (errors.errors.front().message) {
            message = QString::fromStdString(*errors.errors.front().message);
        }
    } else if (rendered.starts_with("{message")) {
        if (const auto text = json_fields::optionalText(json, "message")) {
            message = QString::fromStdString(*text);
        }
    } else {
        return response;
    }

    ApiResponse mapped;
    mapped.statusCode = response.statusCode;
    mapped.statusText = message;
    mapped.body = std::move(response.body);
    return mapped;
}

void ApiService::showErrorSnackBar(const QString& message) {
    kit::Notification notification;
    notification.kind = kit::Notification::Kind::Error;
    notification.title = QStringLiteral("Error");
    notification.message = message;
    notification.icon = kit::Notification::Icon::Error;
    notification.duration = std::chrono::seconds(3);
    notification.position = kit::Notification::Position::Top;
    m_notifier.show(notification);
}

} // namespace app
