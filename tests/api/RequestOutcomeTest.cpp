// The one decision of what a server request came to, over every kind of
// reply a server, a proxy or a gateway gives, before and after the whole
// request had left.

#include "app/logic/RequestOutcome.h"

#include <gtest/gtest.h>

using app::RequestEnd;
using app::UploadResult;

namespace {

// Short names keep each row's two expected results, after and before the whole request had left,
// readable side by side.
constexpr auto A = UploadResult::Accepted;
constexpr auto R = UploadResult::Refused;
constexpr auto U = UploadResult::Unknown;
constexpr auto F = UploadResult::Failed;

// A reply as it stands on the wire. A null reason or contentType means the reply came without one,
// which differs from an empty text.
struct Reply {
    int status = 200;
    const char* reason = "OK";
    const char* contentType = "application/json";
    QByteArray body;
};

// Builds the end of a request whose reply came complete. The body goes through the real readReply,
// so each row tests the reading and the decision together; cut, failure and cancelled keep their
// defaults.
RequestEnd whole(const Reply& reply, bool sent) {
    RequestEnd end;
    end.requestSent = sent;
    end.status = reply.status;
    if (reply.reason) {
        end.reasonPhrase = QString::fromLatin1(reply.reason);
    }
    // A missing content type is passed as nullopt, not as an empty string; the 413 and 204 rows
    // take this path.
    end.reading = app::readReply(
        reply.contentType ? std::optional<QString>(QString::fromLatin1(reply.contentType)) : std::nullopt,
        reply.body);
    return end;
}

// Builds an end without a complete reply. Status 0 stands for no reply at all and then gets no
// reason phrase; any other status gets "OK", even 403, so that row looks only for the number. The
// reading is left as constructed, since there is no whole body to read.
RequestEnd cut(bool sent, int status, const char* failure, bool cancelled = false) {
    RequestEnd end;
    end.requestSent = sent;
    end.status = status;
    if (status) {
        end.reasonPhrase = QStringLiteral("OK");
    }
    end.cut = true;
    end.failure = QString::fromLatin1(failure);
    end.cancelled = cancelled;
    return end;
}

// One end and what requestOutcome must make of it. The last field has a default, so only the rows
// for a stop by the caller spell it out.
struct Case {
    const char* name;
    RequestEnd end;
    UploadResult result;
    // Words the outcome must carry (empty: none required).
    const char* says;
    bool cancelled = false;
};

const QByteArray kHtml502 = "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>";
// 100 opening and 100 closing brackets: balanced, so the depth is the only thing wrong with it.
const QByteArray kDeep = QByteArray(100, '[') + QByteArray(100, ']');

std::vector<Case> cases() {
    std::vector<Case> all;
    // Adds each reply twice under one name: first with the request sent whole, expecting after,
    // then not sent whole, expecting before. The words must be the same in both.
    const auto both = [&all](const char* name, const Reply& reply, UploadResult after, UploadResult before,
                             const char* says) {
        all.push_back({name, whole(reply, true), after, says});
        all.push_back({name, whole(reply, false), before, says});
    };
    // Yes.
    both("accepted", {200, "OK", "application/json", R"({"status":true,"msg":"3 logs synced"})"}, A, U, "");
    // Any 2xx with a true status counts as a yes, not only 200. The same yes before the whole
    // request had left is expected as Unknown, neither Accepted nor Failed.
    both("accepted with 201", {201, "Created", "application/json", R"({"status":true})"}, A, U, "");
    // No, said by the server.
    both("status false with msg",
         {200, "OK", "application/json", R"({"status":false,"msg":"Period closed"})"}, R, R, "Period closed");
    both("status false with message", {200, "OK", "application/json", R"({"status":false,"message":"No"})"},
         R, R, "No");
    both("status false without words", {200, "OK", "application/json", R"({"status":false})"}, R, R,
         "without giving a reason");
    // A msg that is the number 5 is not turned into text; the outcome reads as if no reason had
    // been given.
    both("status false with msg not a text", {200, "OK", "application/json", R"({"status":false,"msg":5})"},
         R, R, "without giving a reason");
    // The hint to sign in again follows the server's own words here, and the status and reason
    // phrase in the next row, where the body offers no words.
    both("401 with message", {401, "Unauthorized", "application/json", R"({"message":"Unauthenticated."})"},
         R, R, "Unauthenticated. (sign in again)");
    both("401 without words", {401, "Unauthorized", "text/html", "<h1>401</h1>"}, R, R,
         "401 Unauthorized (sign in again)");
    both("422 errors",
         {422, "Unprocessable Entity", "application/json",
          R"({"errors":[{"code":"invalid","message":"The from date is required."}]})"},
         R, R, "The from date is required.");
    both("404 HTML", {404, "Not Found", "text/html", "<h1>Not Found</h1>"}, R, R, "404 Not Found");
    both("429 with message", {429, "Too Many Requests", "application/json", R"({"message":"Slow down"})"}, R,
         R, "Slow down");
    // With no reason phrase, type or body, the message falls back to the bare status number.
    both("413 empty", {413, nullptr, nullptr, ""}, R, R, "HTTP 413");
    // Neither: the server may have the request once it left whole.
    both("proxy 502 HTML", {502, "Bad Gateway", "text/html", kHtml502}, U, F, "502 Bad Gateway");
    both("proxy 504 HTML", {504, "Gateway Timeout", "text/html", "<html>504</html>"}, U, F,
         "504 Gateway Timeout");
    both("gateway 504 message",
         {504, "Gateway Timeout", "application/json", R"({"message":"Endpoint request timed out"})"}, U, F,
         "Endpoint request timed out");
    both("500 error", {500, "Internal Server Error", "application/json", R"({"error":"Database down"})"}, U,
         F, "Database down");
    // The 5xx status outweighs the body: status false is a refusal with 200 but not here.
    both("500 status false",
         {500, "Internal Server Error", "application/json", R"({"status":false,"msg":"x"})"}, U, F,
         "500 Internal Server Error");
    both("empty 200", {200, "OK", "application/json", ""}, U, F, "empty");
    both("204", {204, "No Content", nullptr, ""}, U, F, "empty");
    // The bytes ff and fe never occur in UTF-8, so the body is unreadable although its status
    // looks true.
    both("not UTF-8", {200, "OK", "application/json", "{\"status\":true,\"msg\":\"\xff\xfe\"}"}, U, F,
         "character set");
    both("empty array", {200, "OK", "application/json", "[]"}, U, F, "not a JSON object");
    both("null", {200, "OK", "application/json", "null"}, U, F, "not a JSON object");
    both("bare text", {200, "OK", "application/json", R"("text")"}, U, F, "not a JSON object");
    both("nested too deep", {200, "OK", "application/json", kDeep}, U, F, "deeper");
    // The text starts with a complete accepting object; the stray x after it must spoil the whole
    // reply.
    both("trailing garbage", {200, "OK", "application/json", R"({"status":true} x)"}, U, F, "not JSON");
    // 1e400 is beyond the range of a double (about 1.8e308), so the reply is not read at all, even
    // with a true status beside it.
    both("number out of range",
         {200, "OK", "application/json", R"({"status":true,"data":{"received":1e400}})"}, U, F, "not JSON");
    // Only the JSON boolean counts as a yes. The text "true" leaves the result open, yet the
    // server's words still reach the message.
    both("status as the text true",
         {200, "OK", "application/json", R"({"status":"true","msg":"1316 logs synced"})"}, U, F,
         "1316 logs synced");
    both("status 1", {200, "OK", "application/json", R"({"status":1})"}, U, F, "neither true nor false");
    both("status missing", {200, "OK", "application/json", R"({"data":[]})"}, U, F, "without a \"status\"");
    both("HTML 200", {200, "OK", "text/html", "<html>Welcome</html>"}, U, F, "not JSON");
    both("redirect", {302, "Found", "text/html", ""}, U, F, "302 Found");

    // Replies that never came whole, and no reply.
    all.push_back({"trickle cut by the limit",
                   cut(true, 200, "the whole reply did not come within the time limit"), U, "time limit"});
    // A 200 alone is no yes: without the whole body the answer is unknown.
    all.push_back({"drop before the reply's last byte",
                   cut(true, 200, "the connection closed before the whole reply came"), U, "cut short"});
    // A 4xx refuses by its status alone, so losing the rest of the reply changes nothing.
    all.push_back({"4xx cut short", cut(true, 403, "connection closed"), R, "403"});
    all.push_back({"no reply in time", cut(true, 0, "no reply came within the time limit"), U, "time limit"});
    all.push_back(
        {"drop after the whole request", cut(true, 0, "the connection closed with no reply"), U, "no reply"});
    // From here the request never left whole, so the result is Failed instead of Unknown.
    all.push_back({"drop before the request's last byte",
                   cut(false, 0, "Send failure: Connection reset by peer"), F, "reset"});
    all.push_back({"refused connection", cut(false, 0, "Couldn't connect to server"), F, "connect"});
    all.push_back(
        {"TLS failure", cut(false, 0, "SSL peer certificate or SSH remote key was not OK"), F, "SSL"});
    all.push_back({"request stopped moving",
                   cut(false, 0, "the request stopped moving within the time limit"), F, "stopped moving"});
    // A stop by the caller is a stop only when it ended the wait.
    all.push_back({"cancelled after the send", cut(true, 0, "cancelled", true), U, "cancelled", true});
    // Stopping does not change the result, which still depends on whether the request had left
    // whole; it only sets the cancelled flag as well.
    all.push_back({"cancelled during the send", cut(false, 0, "cancelled", true), F, "cancelled", true});
    return all;
}

TEST(RequestOutcomeTest, EveryKindOfEndGivesItsOutcome) {
    for (const Case& c : cases()) {
        // Both halves of a pair share a name, so the trace adds which one failed.
        SCOPED_TRACE(std::string(c.name) + (c.end.requestSent ? " (sent whole)" : " (not sent whole)"));
        const app::UploadOutcome outcome = app::requestOutcome(c.end);
        // Comparing names instead of enum values makes a failure print readable words.
        EXPECT_EQ(app::uploadResultName(outcome.result), app::uploadResultName(c.result));
        // Every text contains the empty one, so rows with empty words pass here.
        EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(c.says))) << outcome.message.toStdString();
        EXPECT_EQ(outcome.cancelled, c.cancelled);
        // Anything but a yes must explain itself. For the two accepting replies that came before
        // the whole request had left, whose rows ask for no words, this is the only check on the
        // message.
        if (outcome.result != UploadResult::Accepted) {
            EXPECT_FALSE(outcome.message.isEmpty());
        }
    }
}

// Reading is strict and keeps the text of what it read.
TEST(RequestOutcomeTest, RepliesAreReadInTheirCharset) {
    // The letter ü is the two bytes c3 bc in UTF-8 and the single byte fc in ISO-8859-1. JSON
    // without a charset is read as UTF-8, us-ascii refuses bytes above 7f, and text/plain without
    // a charset still reads fc as ü. Two objects in a row are not one reply.
    const struct {
        const char* contentType;
        QByteArray bytes;
        bool readable;
    } cases[] = {
        {"application/json", "{\"msg\":\"M\xc3\xbcller\"}", true},
        {"application/json; charset=us-ascii", "{\"msg\":\"M\xc3\xbcller\"}", false},
        {"application/json; charset=ISO-8859-1", "{\"msg\":\"M\xfcller\"}", true},
        {"text/plain", "{\"msg\":\"M\xfcller\"}", true},
        {nullptr, "{}", true},
        {"application/json", "{\"a\":1}{\"b\":2}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        const app::ReplyReading reading = app::readReply(
            c.contentType ? std::optional<QString>(QString::fromLatin1(c.contentType)) : std::nullopt,
            c.bytes);
        EXPECT_EQ(reading.json.has_value(), c.readable) << reading.unreadable.toStdString();
        // The "{}" row is readable but has no msg, and at() would throw on it.
        if (reading.json && reading.json->contains("msg")) {
            // The parsed text is UTF-8 whatever the reply's charset was, so one expected word
            // serves both encodings.
            EXPECT_EQ(reading.json->at("msg").get<std::string>(), "Müller");
        }
    }
}

} // namespace
