#pragma once

#include "app/data/JsonFields.h"
#include "app/logic/UploadOutcome.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace app {

// A reply body as the server client reads it: decoded in the charset of its
// Content-Type (strictly), checked for depth and parsed as JSON. A body that
// fails any step has no JSON and says why.
struct ReplyReading {
    std::optional<Json> json;
    // The body as UTF-8 text when it could be decoded.
    std::optional<QByteArray> text;
    // Why there is no JSON ("the reply is empty", "the reply is not JSON", …).
    QString unreadable;
};

// Deeper replies are unreadable: none of the server's is nearly as deep.
inline constexpr int kMaxReplyDepth = 64;

// Reads `bytes` as described above. JSON without a charset is UTF-8; a
// charset that is not UTF-8 or US-ASCII, and anything else without one, is
// Latin-1.
ReplyReading readReply(const std::optional<QString>& contentType, const QByteArray& bytes);

// How one server request ended, as the transport saw it.
struct RequestEnd {
    // Every byte of the request left for the server.
    bool requestSent = false;
    // The reply's HTTP status; 0 when no status line came.
    int status = 0;
    std::optional<QString> reasonPhrase;
    // The reply stopped before its last byte: the time limit ended it or
    // the connection closed. Only a whole reply is read.
    bool cut = false;
    // The body of a whole reply, read.
    ReplyReading reading;
    // Without a whole reply: what happened instead, in words.
    QString failure;
    // The caller went away and the wait was ended for it.
    bool cancelled = false;
};

// The one decision of what a request came to, for every endpoint and every
// caller (screens and command line alike):
// - accepted: a whole 2xx reply, a JSON object whose "status" is the boolean
//   true (the server's "msg" kept as its words);
// - refused: a whole reply that says no: a JSON object whose "status" is the
//   boolean false (below 500), or any 4xx (also one cut short: its status line
//   says no); with the server's words when they can be read, else the status
//   line; a 401 adds that the account must sign in again;
// - failed: the request did not leave whole and no answer said otherwise;
// - unknown: anything else once the whole request was sent (5xx, a reply that
//   cannot be read or is not an object, a "status" that is not a boolean, a
//   reply cut short by the time limit or a closed connection, no reply) and
//   an acceptance of a request that never left whole: the server may have
//   acted on it.
// `cancelled` is set only when the caller's going away ended the wait.
UploadOutcome requestOutcome(const RequestEnd& end);

// The words of a refusal in a reply body: its "msg" text, else its "message"
// text, else the message of the first entry of its "errors" array; none
// when there is no such text.
std::optional<QString> refusalWords(const Json& body);

// How the command line and the screens end the words of an unknown outcome.
inline const QString kMayHaveReceived =
    QStringLiteral("the server may have received the punches: check before sending them again");

} // namespace app
