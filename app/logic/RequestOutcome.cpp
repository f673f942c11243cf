/*
 * Turns the end of an upload request into a result and the words that explain it. readReply
 * decodes the reply by its declared character set, limits its nesting and parses it, keeping
 * either the JSON or the reason there is none. requestOutcome then weighs the HTTP status, whether
 * the reply came whole, whether the request was fully sent and the reply's boolean "status". What
 * guides it is whether the server may have taken the punches: Failed is kept for requests not
 * fully sent, and Unknown covers the cases that cannot be settled.
 */
#include "RequestOutcome.h"

#include "kit/JsonDepth.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <array>
#include <string_view>

namespace app {

namespace {

// The charsets a reply may name, with their registered aliases.
enum class Charset { Utf8, UsAscii, Latin1 };

// Entries must be in lower case: isOneOf lowers the name it looks up, not the list.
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

// The first charset parameter decides, in any letter case and with or without quotes: `text/plain;
// Charset="UTF-8"` gives Utf8. The media type matters only when no charset is named.
Charset replyCharset(const std::optional<QString>& contentType) {
    if (!contentType) {
        return Charset::Latin1;
    }
    const QStringList parts = contentType->split(u';');
    const QString mediaType = parts.front().trimmed().toLower();
    std::optional<QString> charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf(u'=');
        // compare gives 0 for equal texts, so a nonzero result means some other parameter.
        if (equals < 0 ||
            parameter.left(equals).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive)) {
            continue;
        }
        QString value = parameter.mid(equals + 1).trimmed();
        // The size check keeps a single quote character from counting as both the opening and the
        // closing one.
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

// char may be signed, which would make bytes from 0x80 up negative; the cast lets them compare as
// 128 to 255.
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
        // bytes[end] is the first byte after the slice. While it is a continuation byte (10xxxxxx)
        // the end moves back, three steps at most, since a UTF-8 character has up to four bytes. A
        // three-byte character starting at 65535 moves the end from 65536 to 65535 and opens the
        // next slice. Keeping end above start + 1 leaves at least one byte in the slice, so the
        // loop always advances.
        for (int back = 0; back < 3 && end < bytes.size() && end > start + 1 &&
                           (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80;
             ++back) {
            --end;
        }
        // Stateless makes a character cut off at the end of the input an error instead of
        // something kept for a next call.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        // decode returns a lazy object; turning it into a QString is what runs the decoder, and
        // hasError means nothing before that.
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
        // Each byte from 0x80 up becomes two bytes, so size plus this count is the exact length of
        // the result.
        const auto high = std::count_if(bytes.begin(), bytes.end(),
                                        [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; });
        QByteArray text;
        text.reserve(bytes.size() + high);
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            if (b < 0x80) {
                text.append(byte);
            } else {
                // Latin-1 values are the code points themselves, split into the top two and the
                // low six bits: 0xE9 becomes 0xC3 0xA9.
                text.append(static_cast<char>(0xC0 | (b >> 6)));
                text.append(static_cast<char>(0x80 | (b & 0x3F)));
            }
        }
        return text;
    }
    }
    return std::nullopt;
}

// A member of another type, null included, counts as absent.
std::optional<QString> textMember(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it != object.end() && it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return std::nullopt;
}

// "401 Unauthorized", or "HTTP 418" without a reason phrase.
QString statusLine(const RequestEnd& end) {
    if (end.reasonPhrase && !end.reasonPhrase->isEmpty()) {
        return QStringLiteral("%1 %2").arg(end.status).arg(*end.reasonPhrase);
    }
    return QStringLiteral("HTTP %1").arg(end.status);
}

// What a "status" member that is neither boolean is, for the words.
QString describeStatus(const Json& status) {
    if (status.is_string()) {
        return QStringLiteral("the text \"%1\"").arg(QString::fromStdString(status.get<std::string>()));
    }
    // Compact JSON, such as null or 1. The replace handler puts a substitute for invalid UTF-8,
    // where the default handler would throw.
    return QString::fromStdString(status.dump(-1, ' ', false, Json::error_handler_t::replace));
}

UploadOutcome make(UploadResult result, QString message) {
    UploadOutcome outcome;
    outcome.result = result;
    outcome.message = std::move(message);
    return outcome;
}

// The server's own words come first, then its "error" text, then a general sentence. `object` is
// null when the reply was cut or is not a JSON object.
UploadOutcome refused(const RequestEnd& end, const Json* object) {
    QString words;
    if (object) {
        words = refusalWords(*object).value_or(textMember(*object, "error").value_or(QString()));
    }
    if (words.isEmpty()) {
        // Outside 4xx a refusal comes from a "status" of false, so the HTTP code, perhaps 200,
        // would explain nothing.
        words = end.status >= 400 && end.status < 500
                    ? QStringLiteral("the server answered %1").arg(statusLine(end))
                    : QStringLiteral("the server refused without giving a reason");
    }
    if (end.status == 401) {
        words += QStringLiteral(" (sign in again)");
    }
    return make(UploadResult::Refused, words);
}

// The words of an answer that is neither yes nor no.
QString unclearAnswer(const RequestEnd& end, const Json* object) {
    QString words = QStringLiteral("the server answered %1").arg(statusLine(end));
    const ReplyReading& reading = end.reading;
    if (!reading.json) {
        return words + QStringLiteral(", and ") + reading.unreadable;
    }
    if (!object) {
        return words + QStringLiteral(" with a reply that is not a JSON object");
    }
    const auto status = object->find("status");
    // A missing or odd "status" is worth telling only for a 2xx, where it is what kept the answer
    // from being a yes. A boolean does not get here with a 2xx, as requestOutcome has settled both
    // values before. {"status":1} gives: the server answered 200 OK with a "status" that is 1,
    // neither true nor false.
    if (end.status >= 200 && end.status < 300) {
        words += status == object->end()
                     ? QStringLiteral(" without a \"status\"")
                     : QStringLiteral(" with a \"status\" that is %1, neither true nor false")
                           .arg(describeStatus(*status));
    }
    if (const auto said = refusalWords(*object)) {
        words += QStringLiteral(": \"%1\"").arg(*said);
    } else if (const auto error = textMember(*object, "error")) {
        words += QStringLiteral(": \"%1\"").arg(*error);
    }
    return words;
}

} // namespace

// On return either `json` or `unreadable` is set. `text` stays set when only the nesting or the
// parsing failed, so the decoded reply is still at hand.
ReplyReading readReply(const std::optional<QString>& contentType, const QByteArray& bytes) {
    ReplyReading reading;
    if (bytes.isEmpty()) {
        reading.text = bytes;
        reading.unreadable = QStringLiteral("the reply is empty");
        return reading;
    }
    reading.text = utf8Text(bytes, replyCharset(contentType));
    if (!reading.text) {
        reading.unreadable = QStringLiteral("the reply is not valid text in its character set");
        return reading;
    }
    const QByteArray& text = *reading.text;
    // Measured on the text before parsing, so that no tree deeper than the limit is built; dump,
    // used for an odd "status", walks a tree recursively.
    if (kit::nestsDeeperThan(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                             kMaxReplyDepth)) {
        reading.unreadable = QStringLiteral("the reply nests deeper than %1 levels").arg(kMaxReplyDepth);
        return reading;
    }
    // The last argument turns exceptions off: bad input gives a discarded value, tested next.
    Json parsed = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        // Not JSON, trailing bytes after it, or a number this reader cannot
        // hold: all the same to the caller.
        reading.unreadable = QStringLiteral("the reply is not JSON that can be read");
        return reading;
    }
    reading.json = std::move(parsed);
    return reading;
}

// An empty "msg" is passed over for "message", and then for the first entry of "errors"; later
// entries are not read.
std::optional<QString> refusalWords(const Json& body) {
    if (!body.is_object()) {
        return std::nullopt;
    }
    for (const char* member : {"msg", "message"}) {
        if (auto text = textMember(body, member); text && !text->isEmpty()) {
            return text;
        }
    }
    const auto errors = body.find("errors");
    if (errors != body.end() && errors->is_array() && !errors->empty() && errors->front().is_object()) {
        return textMember(errors->front(), "message");
    }
    return std::nullopt;
}

// Order matters: a whole reply is judged by code and body, a cut one by its code if that is 4xx,
// and the rest by whether the request had gone out.
UploadOutcome requestOutcome(const RequestEnd& end) {
    // Status 0 stands for no answer at all.
    const bool whole = end.status != 0 && !end.cut;
    const bool clientError = end.status >= 400 && end.status < 500;
    if (whole) {
        // Both pointers point into `end.reading`, so they hold only as long as `end` does.
        const Json* object = end.reading.json && end.reading.json->is_object() ? &*end.reading.json : nullptr;
        const Json* status = nullptr;
        if (object) {
            if (const auto it = object->find("status"); it != object->end()) {
                status = &*it;
            }
        }
        // Only a real boolean counts: the text "true" or the number 1 leaves both flags false and
        // ends as an unclear answer.
        const bool saysTrue = status && status->is_boolean() && status->get<bool>();
        const bool saysFalse = status && status->is_boolean() && !status->get<bool>();
        if (end.status >= 200 && end.status < 300 && saysTrue) {
            // A yes to a request that was not fully sent cannot cover all of its punches for
            // certain, so it is not reported as accepted.
            if (end.requestSent) {
                UploadOutcome accepted = make(UploadResult::Accepted, {});
                if (const auto words = textMember(*object, "msg")) {
                    accepted.message = *words;
                }
                return accepted;
            }
            return make(UploadResult::Unknown,
                        QStringLiteral("the server answered that it accepted the request before all of it "
                                       "was sent"));
        }
        // A 4xx is a refusal even if the body says true. A false with a 5xx is not: a 500 with
        // "status" false goes on as unclear, and ends as Unknown once the request was sent.
        if (clientError || (saysFalse && end.status < 500)) {
            return refused(end, object);
        }
        const QString words = unclearAnswer(end, object);
        if (!end.requestSent) {
            return make(UploadResult::Failed, words + QStringLiteral(", before the whole request was sent"));
        }
        return make(UploadResult::Unknown, words);
    }
    // The code alone settles a 4xx, so a cut reply is enough; its body is not consulted.
    if (clientError) {
        return refused(end, nullptr);
    }
    UploadOutcome outcome;
    if (!end.requestSent) {
        outcome = make(UploadResult::Failed, end.failure);
    } else if (end.status != 0) {
        outcome = make(UploadResult::Unknown,
                       QStringLiteral("the server began to answer %1 but the reply was cut short: %2")
                           .arg(statusLine(end), end.failure));
    } else {
        // The request went out and no answer came, so the server may or may not have acted on it.
        outcome = make(UploadResult::Unknown, end.failure);
    }
    // Copied on this path only: a whole reply or a 4xx outweighs a cancellation that came too
    // late.
    outcome.cancelled = end.cancelled;
    return outcome;
}

} // namespace app
