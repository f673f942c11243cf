#include "StandinFixture.h"
#include "app/logic/UploadRecord.h"
#include "kit/DebugLog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <iostream>

using app::ApiResponse;
using app::ApiService;

namespace apitest {
namespace {

using Body = ApiResponse::Body;

// What a reply should turn into. A mapped response has no headers and no
// body text; the fixed failure response is mapped with status 1.
struct ReplyCase {
    // Becomes the test's name through the generator at the instantiation, so it must be unique and
    // hold only letters, digits and underscores.
    const char* name;
    Json canned; // the stand-in's reply, see tools/zel_standin.py
    // The status expected in the response, which is not always the one in `canned`: the failure
    // cases send 200, 400, 422 or 500 and expect 1.
    int status;
    // No value means that the reply was mapped but held no message to show.
    std::optional<QString> statusText;
    // Also true for the failure response, which likewise carries neither headers nor body text.
    bool mapped;
    Body body;
};

// Throws on malformed text. The table below is built before any test runs, so a typing error in
// one of its literals stops the whole program and not just one case.
Json json(const char* text) {
    return Json::parse(text);
}
Body text(const char* text) {
    return QString::fromUtf8(text);
}
const Body none{};
const QString failureText = ApiResponse::kFailureText;

// Whatever the server sent, the expected result is the same: status 1, the fixed text and no body.
// The HTML page sent with status 500, for instance, must come out as 1.
ReplyCase failureCase(const char* name, Json canned) {
    return {name, std::move(canned), 1, failureText, true, none};
}

// The first cases pin down which replies count as errors: the object must begin with a member
// whose name starts with "message", or with "errors" whose first entry begins with "code". The
// same members in another place leave the reply unchanged, with the server's reason phrase as its
// text. The charset cases reuse one byte sequence: it is read when the header names LATIN1 or
// windows-1252, and is a failure when no charset is given, since UTF-8 is then assumed and checked
// strictly.
const ReplyCase replyCases[] = {
    {"ErrorsArrayGivesFirstMessage",
     {{"status", 422},
      {"body_json", json(R"({"errors":[{"code":"invalid","message":"The email field is required."},
                                                          {"code":"invalid","message":"Second."}],"extra":1})")}},
     422,
     QStringLiteral("The email field is required."),
     true,
     json(R"({"errors":[{"code":"invalid","message":"The email field is required."},
                        {"code":"invalid","message":"Second."}],"extra":1})")},
    {"ErrorsEntryWithoutMessageGivesNoText",
     {{"status", 422}, {"body_json", json(R"({"errors":[{"code":"x"}]})")}},
     422,
     std::nullopt,
     true,
     json(R"({"errors":[{"code":"x"}]})")},
    {"MessageObjectGivesMessage",
     {{"status", 401}, {"body_json", json(R"({"message":"Unauthenticated."})")}},
     401,
     QStringLiteral("Unauthenticated."),
     true,
     json(R"({"message":"Unauthenticated."})")},
    {"MemberNameStartingWithMessageIsMappedWithoutText",
     {{"status", 400}, {"body_json", json(R"({"messages":["a"]})")}},
     400,
     std::nullopt,
     true,
     json(R"({"messages":["a"]})")},
    {"OnlyStatus200IsLeftUnmapped",
     {{"status", 201}, {"body_json", json(R"({"message":"Created."})")}},
     201,
     QStringLiteral("Created."),
     true,
     json(R"({"message":"Created."})")},
    {"ArrayIsReturnedUnchanged",
     {{"status", 404}, {"reason", "Gone Away"}, {"body_json", json(R"([{"message":"x"}])")}},
     404,
     QStringLiteral("Gone Away"),
     false,
     json(R"([{"message":"x"}])")},
    {"ErrorsWhoseFirstEntryDoesNotBeginWithCodeIsUnchanged",
     {{"status", 422},
      {"reason", "Unprocessable"},
      {"body_json", json(R"({"errors":[{"message":"m","code":"c"}]})")}},
     422,
     QStringLiteral("Unprocessable"),
     false,
     json(R"({"errors":[{"message":"m","code":"c"}]})")},
    {"MessageLaterInTheObjectIsUnchanged",
     {{"status", 500}, {"reason", "Oops"}, {"body_json", json(R"({"code":5,"message":"late"})")}},
     500,
     QStringLiteral("Oops"),
     false,
     json(R"({"code":5,"message":"late"})")},
    {"NullGivesTheTextItself",
     {{"status", 200}, {"body_text", "null"}},
     200,
     QStringLiteral("OK"),
     false,
     text("null")},
    {"NullIsTextAndSoUnmappedOnAnyStatus",
     {{"status", 401}, {"reason", "Who"}, {"body_text", " null "}},
     401,
     QStringLiteral("Who"),
     false,
     text(" null ")},
    {"Utf8WithoutCharsetIsReadAsUtf8",
     {{"status", 200}, {"body_text", R"({"name":"José Ñúñez Gößl"})"}},
     200,
     QStringLiteral("OK"),
     false,
     json(R"({"name":"José Ñúñez Gößl"})")},
    {"Utf8CharsetIsReadAsUtf8",
     {{"status", 200},
      {"content_type", "application/json; charset=\"utf-8\""},
      {"body_text", R"({"n":"é"})"}},
     200,
     QStringLiteral("OK"),
     false,
     json(R"({"n":"é"})")},
    {"Latin1CharsetReadsUtf8BytesAsTwoLetters",
     {{"status", 200},
      {"content_type", "application/json; charset=ISO-8859-1"},
      {"body_text", R"({"n":"é"})"}},
     200,
     QStringLiteral("OK"),
     false,
     json(R"({"n":"Ã©"})")},
    {"Latin1AliasIsReadAsLatin1",
     {{"status", 200},
      {"content_type", "application/json;Charset=LATIN1"},
      {"body_bytes_hex", "7b226e223a22e9227d"}},
     200,
     QStringLiteral("OK"),
     false,
     json(R"({"n":"é"})")},
    {"UnknownCharsetIsReadAsLatin1",
     {{"status", 200},
      {"content_type", "application/json; charset=windows-1252"},
      {"body_bytes_hex", "7b226e223a22e9227d"}},
     200,
     QStringLiteral("OK"),
     false,
     json(R"({"n":"é"})")},
    {"AsciiCharsetReadsPlainText",
     {{"status", 200}, {"content_type", "application/json; charset=us-ascii"}, {"body_text", R"({"n":"e"})"}},
     200,
     QStringLiteral("OK"),
     false,
     json(R"({"n":"e"})")},
    failureCase("InvalidUtf8WithoutCharsetFails",
                {{"status", 200}, {"body_bytes_hex", "7b226e223a22e9227d"}}),
    failureCase("OverlongUtf8Fails", {{"status", 200}, {"body_bytes_hex", "7b226e223a22c0af227d"}}),
    failureCase("NonAsciiByteInAsciiCharsetFails",
                {{"status", 200},
                 {"content_type", "application/json; charset=ANSI_X3.4-1968"},
                 {"body_text", R"({"n":"é"})"}}),
    failureCase("HtmlErrorPageFails", {{"status", 500},
                                       {"content_type", "text/html"},
                                       {"body_text", "<html><body>Server Error</body></html>"}}),
    failureCase("EmptyBodyFails", {{"status", 200}}),
    failureCase("NumberInMessageFails", {{"status", 400}, {"body_json", json(R"({"message":42})")}}),
    failureCase("ErrorsEntryThatIsNotAnObjectFails",
                {{"status", 422}, {"body_json", json(R"({"errors":[{"code":"c","message":"m"},"x"]})")}}),
    // Rendered, the text "[{code: …" looks like an error list: recognised,
    // then unreadable as one.
    failureCase("ErrorsTextThatRendersLikeAListFails",
                {{"status", 422}, {"body_json", json(R"({"errors":"[{code: 1}]"})")}}),
    failureCase("DroppedConnectionFails", {{"drop", true}}),
};

class ReplyMappingTest : public StandinFixture, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyMappingTest, ReplyBecomesResponse) {
    const ReplyCase& c = GetParam();
    standin->queueReply(c.canned);
    auto service = make<ApiService>();

    const ApiResponse response =
        testsupport::await(service->postData(QStringLiteral("get-staffs"), Json::object()));

    EXPECT_EQ(response.statusCode, c.status);
    EXPECT_EQ(response.statusText, c.statusText);
    // On a mismatch the parsed document is printed, which shows more than the bare comparison
    // would.
    EXPECT_EQ(response.body, c.body) << (response.json() ? response.json()->dump()
                                                         : std::string("(no JSON)"));
    // Mapping drops the headers and the raw text, and an unmapped reply keeps both, so these
    // fields show which way the reply went even where status and body would agree.
    if (c.mapped) {
        EXPECT_TRUE(response.headers.empty());
        EXPECT_EQ(response.bodyText, std::nullopt);
    } else {
        EXPECT_FALSE(response.headers.empty());
        // Has to stop the test here, because the lines below dereference the optional.
        ASSERT_TRUE(response.bodyText);
        if (const QString* bodyText = response.text()) {
            EXPECT_EQ(QString::fromUtf8(*response.bodyText), *bodyText);
        } else {
            // For the Latin-1 cases this also shows that bodyText was converted: Json::parse()
            // accepts only UTF-8, so the bytes as received would not parse.
            EXPECT_EQ(Json::parse(response.bodyText->toStdString()), *response.json());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyMappingTest, ::testing::ValuesIn(replyCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ApiServiceTest : public StandinFixture {};

// A refusal sent with status 200 is not mapped: the caller gets the document with its
// "status":false and has to look at it. The reason phrase is an unusual one, so that a text filled
// in from the status number would be noticed.
TEST_F(ApiServiceTest, RefusalWith200IsReturnedWithReasonPhraseHeadersAndText) {
    standin->queueReply({{"status", 200},
                         {"reason", "Fine Thanks"},
                         {"headers", Json::array({Json::array({"X-Request-Id", "abc-1"})})},
                         {"body_text", R"({"status":false,"msg":"No staff for this company"})"}});
    auto service = make<ApiService>();

    const ApiResponse response =
        testsupport::await(service->postData(QStringLiteral("get-staffs"), Json::object()));

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.statusText, QStringLiteral("Fine Thanks"));
    EXPECT_EQ(response.bodyText, QByteArray(R"({"status":false,"msg":"No staff for this company"})"));
    ASSERT_TRUE(response.json());
    // Compared as text, so the order of the members counts too.
    EXPECT_EQ(response.json()->dump(), R"({"status":false,"msg":"No staff for this company"})");
    const auto has = [&](const char* name, const char* value) {
        return std::find(response.headers.begin(), response.headers.end(),
                         app::HttpHeader{QString::fromLatin1(name), QString::fromLatin1(value)}) !=
               response.headers.end();
    };
    EXPECT_TRUE(has("X-Request-Id", "abc-1"));
    EXPECT_TRUE(has("Content-Type", "application/json"));
}

TEST_F(ApiServiceTest, RequestCarriesTheMainHeadersInOrderAndTheBodyAsCompactJson) {
    signIn();
    auto service = make<ApiService>();
    Json body = Json::object();
    // Put in before "alpha" on purpose: a writer that sorts its members would send "alpha" first
    // and fail the comparison of the body below.
    body["zeta"] = "ä";
    body["alpha"] = Json::array({1, 2});

    const ApiResponse response = testsupport::await(service->postData(QStringLiteral("login"), body));
    EXPECT_EQ(response.statusCode, 422) << "no email member";

    const Json request = onlyRequest();
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["path"], "/api/attendance/login");
    EXPECT_EQ(request["body"], "{\"zeta\":\"ä\",\"alpha\":[1,2]}");
    std::vector<std::string> order;
    // Picks out the three headers under test and keeps their order. Others that the transport adds
    // may stand anywhere between them.
    for (const auto& header : request["headers"]) {
        const std::string name = header[0];
        if (name == "Content-Type" || name == "Accept" || name == "Authorization") {
            order.push_back(name + ": " + header[1].get<std::string>());
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Content-Type: application/json; charset=UTF-8",
                                               "Accept: application/json",
                                               std::string("Authorization: Bearer ") + kFixedToken}));
}

// Finds the first header with exactly this name; upper and lower case count. A missing one is
// recorded as a failure and gives an empty string, so the test goes on and the caller's comparison
// fails as well.
std::string headerOf(const Json& request, const std::string& name) {
    for (const auto& header : request["headers"]) {
        if (header[0] == name) {
            return header[1];
        }
    }
    ADD_FAILURE() << "no header " << name;
    return {};
}

TEST_F(ApiServiceTest, WithoutAnAccountAuthorizationIsBearerAndNothingElse) {
    auto service = make<ApiService>();
    const ApiResponse response =
        testsupport::await(service->postData(QStringLiteral("get-staffs"), Json::object()));
    EXPECT_EQ(response.statusCode, 401);
    EXPECT_EQ(response.statusText, QStringLiteral("Unauthenticated."));
    // The space after "Bearer" stays although no token follows it.
    EXPECT_EQ(headerOf(onlyRequest(), "Authorization"), "Bearer ");
}

// Both services are made before either sends. If the first had sent before the second sign-in, a
// service that reads the token at each request would pass too.
TEST_F(ApiServiceTest, TokenIsReadOnceWhenTheServiceIsMade) {
    signIn("first-token");
    auto early = make<ApiService>();
    signIn("second-token");
    auto late = make<ApiService>();

    testsupport::await(early->postData(QStringLiteral("get-staffs"), Json::object()));
    testsupport::await(late->postData(QStringLiteral("get-staffs"), Json::object()));

    const Json requests = standin->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(headerOf(requests[0], "Authorization"), "Bearer first-token");
    EXPECT_EQ(headerOf(requests[1], "Authorization"), "Bearer second-token");
}

// An upload's body in the debug log: named by its size and digest (as the
// upload history keeps it), and no more than its first 2 KB.
TEST_F(ApiServiceTest, AnUploadBodyIsLoggedByItsSizeAndDigestAndItsStartOnly) {
    kit::DebugLogCapture log;
    auto service = make<ApiService>();
    // The first body is 11 bytes long and must appear whole. The second has 100,011 bytes, of
    // which the first 2048 must appear.
    const struct {
        QByteArray body;
        qsizetype shown;
    } cases[] = {{QByteArray("{\"logs\":[]}"), 11},
                 {"{\"logs\":\"" + QByteArray(100'000, 'x') + "\"}", 2048}};
    for (const auto& c : cases) {
        // Without this, the line of the first body could be taken for that of the second.
        log.clear();
        testsupport::await(service->postJsonText(QStringLiteral("sync-to-zel"), c.body));
        const QString name = QStringLiteral("====> API Body: %1 bytes, sha256 %2")
                                 .arg(c.body.size())
                                 .arg(app::uploadDigest(c.body));
        QString line;
        for (const QString& l : log.lines()) {
            if (l.startsWith(QStringLiteral("====> API Body: "))) {
                line = l;
            }
        }
        EXPECT_TRUE(line.startsWith(name)) << line.left(200).toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.body.left(c.shown))));
        // The 40 leave room for the words between the name and the start of the body.
        EXPECT_LE(line.size(), name.size() + 40 + 2048) << "at most the first 2 KB";
    }
}

TEST_F(ApiServiceTest, DebugLinesNeverShowTokenAuthorizationOrPassword) {
    const char* token = "9|secret-token-value-XYZ";
    const char* password = "pa55-w0rd-very-secret";
    // Capturing starts before the sign-in and before the service is made, so that the line about
    // the token, checked below, is caught.
    kit::DebugLogCapture log;
    signIn(token);
    auto service = make<ApiService>();
    Json body = Json::object();
    body["email"] = "ana@example.test";
    body["password"] = password;
    // The same password one level down: hiding it only among the outermost members would not be
    // enough.
    body["nested"] = {{"password", password}};
    standin->queueReply({{"status", 500}, {"content_type", "text/html"}, {"body_text", "<html/>"}});
    testsupport::await(service->postData(QStringLiteral("login"), body));
    testsupport::await(service->postData(QStringLiteral("login"), body));

    // The searches for secrets at the end would also succeed on an empty log. This check and the
    // ones for expected lines prove that the places where secrets occur were really logged.
    ASSERT_GE(log.lines().size(), 5);
    EXPECT_TRUE(log.contains(QStringLiteral("Token: "))) << log.joined().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("====> API Call: login\nHeader: {Content-Type: application/json; "
                                            "charset=UTF-8, Accept: application/json, Authorization: ")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("====> API Body: {\"email\":\"ana@example.test\",\"password\":")));
    // The demo account's sign-in reply carries a new token.
    Json demo = Json::object();
    demo["email"] = "admin@demo.pelodex.test";
    demo["password"] = "demo-password";
    const ApiResponse signedIn = testsupport::await(service->postData(QStringLiteral("login"), demo));
    ASSERT_TRUE(signedIn.json());
    // This token is first seen in a reply, so it can only be hidden by its member name and not by
    // comparing with the token signed in with.
    const std::string newToken = signedIn.json()->at("data").at("token");

    EXPECT_TRUE(log.contains(QStringLiteral("Authorization: <hidden>}"))) << log.joined().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"password\":\"<hidden>\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("====> API Reply: 200 {\"status\":true,\"data\":")));
    EXPECT_TRUE(log.contains(QStringLiteral("\"token\":\"<hidden>\"")));
    // Every line is searched for each secret, wherever it might turn up, and not just the lines
    // checked above.
    for (const QString& line : log.lines()) {
        for (const std::string& secret : {std::string(token), std::string(password), newToken}) {
            EXPECT_FALSE(line.contains(QString::fromStdString(secret))) << line.toStdString();
        }
    }
}

// The limit covers the whole exchange: a reply that comes after some wait
// inside the limit is read; a reply held back for good ends the call as the
// failure response once the limit has passed, and not before.
TEST_F(ApiServiceTest, TimeLimitIsHeldFromBothSides) {
    const auto limit = 2000ms;
    auto service = make<ApiService>(config(limit));
    // 600 ms is a clear wait but well inside the limit of 2000 ms.
    standin->queueReply({{"delay_ms", 600}, {"status", 200}, {"body_json", {{"status", true}}}});
    const ApiResponse inTime =
        testsupport::await(service->postData(QStringLiteral("get-staffs"), Json::object()));
    EXPECT_EQ(inTime.statusCode, 200);

    // Held until release() is called, so only the service's own limit can end this call.
    standin->queueReply({{"hold", true}, {"status", 200}, {"body_json", {{"status", true}}}});
    QElapsedTimer clock;
    clock.start();
    const ApiResponse late =
        testsupport::await(service->postData(QStringLiteral("get-staffs"), Json::object()));
    EXPECT_EQ(late.statusCode, 1);
    EXPECT_EQ(late.statusText, ApiResponse::kFailureText);
    // 100 ms less than the limit, to allow for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), 1900);
    standin->release();
}

// Nothing is sent to an address that is not https, whatever the build
// allowed: the token would travel in clear.
TEST_F(ApiServiceTest, AddressThatIsNotHttpsIsRefusedWithoutSending) {
    // A real listener on a free port chosen by the system, so that the refused addresses point at
    // something that would accept a connection.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    // Signed in so that there is a token which a request would carry.
    signIn();
    // The upper-case spelling checks that letter case makes no difference to the refusal.
    for (const char* scheme : {"http", "ftp", "HTTP"}) {
        app::ApiConfig target = config();
        target.baseAddress = QUrl(QStringLiteral("%1://127.0.0.1:%2/api/attendance/")
                                      .arg(QString::fromLatin1(scheme))
                                      .arg(listener.serverPort()));
        auto service = make<ApiService>(target);
        // A new capture for each scheme, so the message found below belongs to this attempt and
        // not to an earlier one.
        kit::DebugLogCapture log;
        const ApiResponse response =
            testsupport::await(service->postData(QStringLiteral("get-staffs"), Json::object()));
        EXPECT_EQ(response.statusCode, 1) << scheme;
        EXPECT_TRUE(log.contains(QStringLiteral("not https"))) << log.joined().toStdString();
    }
    EXPECT_FALSE(listener.waitForNewConnection(300)) << "a connection reached the plain listener";
}

TEST_F(ApiServiceTest, RefusedConnectionAndInvalidAddressGiveTheFailureResponse) {
    quint16 closedPort = 0;
    {
        // The probe borrows a free port and gives it up at the end of the block. Nothing listens
        // there afterwards, so a connection to it is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    // The second address has a port above 65535, which QUrl rejects, so it covers an address that
    // is invalid before any connection is tried.
    for (const QString& base : {QStringLiteral("https://127.0.0.1:%1/api/attendance/").arg(closedPort),
                                QStringLiteral("https://127.0.0.1:99999/api/attendance/")}) {
        app::ApiConfig target = config();
        target.baseAddress = QUrl(base);
        auto service = make<ApiService>(target);
        const ApiResponse response =
            testsupport::await(service->postData(QStringLiteral("get-staffs"), Json::object()));
        EXPECT_EQ(response.statusCode, 1) << base.toStdString();
        EXPECT_EQ(response.statusText, ApiResponse::kFailureText);
        EXPECT_FALSE(response.hasBody());
    }
    EXPECT_TRUE(standin->requests().empty());
}

// Made, not used: nothing is sent to the build's address.
TEST_F(ApiServiceTest, BuildConfigurationWaitsThirtySecondsUnderTheAttendancePath) {
    ApiService service(store, notifier, transport);
    EXPECT_EQ(service.config().timeLimit, 30s);
    EXPECT_EQ(service.config().baseAddress.scheme(), QStringLiteral("https"));
    // The closing slash matters: endpoint names such as "login" are put after it to give
    // /api/attendance/login.
    EXPECT_TRUE(service.config().baseAddress.path().endsWith(QStringLiteral("/api/attendance/")));
}

TEST_F(ApiServiceTest, ErrorNotificationIsRedAtTheTopUntilDismissed) {
    auto service = make<ApiService>();
    service->showErrorSnackBar(QStringLiteral("Staff not found"));
    // Stops the test when nothing was shown, since front() on an empty container is undefined.
    ASSERT_EQ(notifier.shown.size(), 1u);
    const kit::Notification& shown = notifier.shown.front();
    EXPECT_EQ(shown.kind, kit::Notification::Kind::Error);
    EXPECT_EQ(shown.title, QStringLiteral("Error"));
    EXPECT_EQ(shown.message, QStringLiteral("Staff not found"));
    EXPECT_EQ(shown.icon, kit::Notification::Icon::Error);
    EXPECT_EQ(shown.duration, kit::Notification::kUntilDismissed);
    EXPECT_EQ(shown.position, kit::Notification::Position::Top);
}

// How deep a reply may nest: depth 64 is read, anything deeper is an
// unreadable reply (the fixed failure response), whatever its status; a
// reply of a hundred thousand brackets neither parses nor crashes the
// helpers that walk the document.
struct DepthCase {
    const char* name;
    int status;
    std::string body;
    // True expects a parsed document, false the failure response; there is no case in between.
    bool readable;
};

// nested(2) gives [[]]. The depth must not be negative, because the cast would turn it into a huge
// length.
std::string nested(int depth, char open = '[', char close = ']') {
    return std::string(static_cast<std::size_t>(depth), open) +
           std::string(static_cast<std::size_t>(depth), close);
}

// objects(2) gives {"a":{"a":1}}. The number in the middle adds no level, so objects(64) is
// exactly at the limit.
std::string objects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += R"({"a":)";
    }
    text += "1";
    return text + std::string(static_cast<std::size_t>(depth), '}');
}

TEST(ReplyDepth, RepliesNestedDeeperThan64AreUnreadable) {
    // Depths come in pairs on either side of the limit. In the error replies the outer object is a
    // level of its own: 1 + 63 is read, 1 + 64 is not. The last two cases hold brackets inside
    // strings, which must not count. In the very last, the escaped quote does not end the string,
    // so the 100 braces after it are still text, while the escaped backslash leaves the closing
    // quote in force.
    const DepthCase cases[] = {
        {"arrays 64 deep", 200, nested(64), true},
        {"arrays 65 deep", 200, nested(65), false},
        {"objects 64 deep", 200, objects(64), true},
        {"objects 65 deep", 200, objects(65), false},
        {"error reply 64 deep", 422, R"({"errors":)" + nested(63) + "}", true},
        {"error reply 65 deep", 422, R"({"message":)" + nested(64) + "}", false},
        {"100,000 open brackets", 200, std::string(100000, '['), false},
        {"100,000 brackets closed", 500, nested(100000), false},
        {"brackets inside a string", 200, R"({"a":")" + std::string(100000, '[') + R"("})", true},
        {"escaped quote inside a string", 200, R"({"a":"\")" + std::string(100, '{') + R"(\\"})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app::HttpReply reply;
        reply.statusCode = c.status;
        reply.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        reply.body = QByteArray::fromStdString(c.body);
        // Called on a reply built by hand, so the result depends on the nesting alone and not on
        // the transport.
        const ApiResponse response = ApiService::handleResponse(reply);
        EXPECT_EQ(response.isFailure(), !c.readable);
        EXPECT_EQ(response.json() != nullptr, c.readable);
    }
}

#ifdef Q_OS_LINUX
// The process's peak resident size in KiB since the last reset.
long peakKib() {
    // Gives -1 when the file cannot be opened or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // From a line such as "VmHWM:  12345 kB" the label's six characters are cut off, then
            // the blanks, and the part before the next space gives 12345.
            return line.mid(6).trimmed().split(' ').front().toLong();
        }
    }
    return -1;
}

// Sets the peak back to what the process holds now. Where the file cannot be opened for writing
// this gives false, and the memory test is skipped.
bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// A 50 MB reply of long texts (its document about as large as its bytes):
// reading it adds about one document to the bytes, not a decoded copy and
// a second byte copy besides (which came to four times the reply).
TEST(ReplyMemory, ALargeReplyIsHeldAtMostTwice) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's own bookkeeping grows the resident size";
#endif
    // This first call only finds out whether a reset is possible; the one that counts comes after
    // the reply has been built.
    if (!resetPeak()) {
        GTEST_SKIP() << "the peak resident size cannot be reset here";
    }
    constexpr qsizetype kReply = 50 * 1024 * 1024;
    app::HttpReply reply;
    reply.statusCode = 200;
    reply.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    // 1003 bytes with quotes and comma, so 52,272 of them fill the 50 MiB. Long texts keep the
    // document close to the size of its bytes; many small values would cost far more in nodes.
    const QByteArray element = '"' + QByteArray(1000, 'x') + "\",";
    // The extra room takes the last element, which runs past kReply, and the brackets, so the
    // buffer does not have to grow.
    reply.body.reserve(kReply + element.size() + 8);
    reply.body.append('[');
    while (reply.body.size() < kReply) {
        reply.body.append(element);
    }
    // Every element ends with a comma, so one more value is needed to make the array valid.
    reply.body.append("1]");
    const bool logging = kit::DebugLog::isEnabled();
    kit::DebugLog::setEnabled(false); // the debug log's copy is measured apart
    resetPeak();
    // Taken with the reply already in memory, so the growth measured is only what reading it adds.
    const long before = peakKib();
    {
        const ApiResponse response = ApiService::handleResponse(reply);
        ASSERT_TRUE(response.json());
    }
    const long grown = peakKib() - before;
    // Puts back the setting found at the start, since it is shared by the whole process.
    kit::DebugLog::setEnabled(logging);
    const long replyKib = static_cast<long>(reply.body.size() / 1024);
    std::cout << "reply " << replyKib << " KiB, peak grew by " << grown << " KiB while it was read\n";
    // The reply is 51,200 KiB, so the growth has to stay below 102,400: one document of about that
    // size fits, a document with further full copies beside it does not.
    EXPECT_LT(grown, 2 * replyKib);
}
#endif

} // namespace
} // namespace apitest
