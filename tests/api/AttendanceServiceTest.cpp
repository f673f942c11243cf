#include "app/services/api/AttendanceService.h"

#include "StandinFixture.h"
#include "app/logic/SyncBody.h"
#include "app/services/api/AuthService.h"

#include <functional>

using app::ApiError;
using app::AttendanceService;
using app::RecordFormatError;
using app::Staff;
using app::UploadOutcome;
using app::UploadResult;
using app::ValidatedAttendanceLog;
using kit::LocalDateTime;

namespace apitest {
namespace {

class AttendanceServiceTest : public StandinFixture {
protected:
    void SetUp() override {
        // The base goes first: it opens the store that signIn() writes to. The user is stored
        // before the service is built, so it does not matter when the service reads the token.
        StandinFixture::SetUp();
        signIn();
        service = make<AttendanceService>();
    }

    std::vector<Staff> getStaffs() { return testsupport::await(service->getStaffs()); }
    bool assign(const char* uid, const char* staffId) {
        return testsupport::await(
            service->assignStaff(QString::fromLatin1(uid), QString::fromLatin1(staffId)));
    }
    // The log list sits between the two dates in the service's signature. The range is always 1 to
    // 31 May 2024, and sync({}) uploads an empty list.
    UploadOutcome sync(std::vector<ValidatedAttendanceLog> logs) {
        return testsupport::await(
            service->syncToZel(QStringLiteral("2024-05-01"), std::move(logs), QStringLiteral("2024-05-31")));
    }

    // Held by pointer so that a test can replace it after signing in differently. As a member of
    // the derived class it is destroyed before the store, notifier and transport it was built
    // with.
    std::unique_ptr<AttendanceService> service;
};

// The raw request bodies, member order included.
TEST_F(AttendanceServiceTest, RequestsAreWrittenWithTheirMembersInOrder) {
    // The call is stored as a function so that it runs inside the loop, after the reset, and not
    // while the table is built.
    struct Case {
        const char* path;
        std::function<void()> call;
        const char* body;
    };
    const Case cases[] = {
        {"/api/attendance/get-staffs", [&] { getStaffs(); }, "{}"},
        {"/api/attendance/assign-staff", [&] { assign("7", "501"); }, R"({"uid":"7","staff_id":"501"})"},
        {"/api/attendance/sync-to-zel",
         [&] {
             // The two times cover both fraction widths: without a fraction the text ends in
             // ".000", while 250 microseconds need six digits and give ".000250".
             sync({{LocalDateTime::fromFields(2024, 5, 1, 9, 5, 0), 7, false},
                   {LocalDateTime::fromFields(2024, 5, 1, 17, 30, 15, 250), 7, true}});
         },
         R"({"from_date":"2024-05-01","to_date":"2024-05-31","logs":[)"
         R"({"dateTime":"2024-05-01T09:05:00.000","biometricEmployeeId":7,"isOut":false},)"
         R"({"dateTime":"2024-05-01T17:30:15.000250","biometricEmployeeId":7,"isOut":true}]})"},
        {"/api/attendance/sync-to-zel", [&] { sync({}); },
         R"({"from_date":"2024-05-01","to_date":"2024-05-31","logs":[]})"},
        {"/api/attendance/login",
         [&] {
             auto auth = make<app::AuthService>();
             testsupport::await(auth->login(QStringLiteral("Ana@Example.test"), QStringLiteral("pä ss")));
         },
         R"({"email":"Ana@Example.test","password":"pä ss"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Forgets the request of the previous case; onlyRequest() expects exactly one.
        standin->reset();
        c.call();
        const Json request = onlyRequest();
        EXPECT_EQ(request["path"], c.path);
        // Compared as text, not as parsed JSON, so a changed member order or number format fails
        // here.
        EXPECT_EQ(request["body"], c.body);
    }
}

TEST_F(AttendanceServiceTest, DemoStaffListIsRead) {
    const std::vector<Staff> staffs = getStaffs();
    const Json expected = standin->state()["staffs"];
    ASSERT_EQ(staffs.size(), expected.size());
    // Two empty lists would have equal sizes and skip the loop, passing without comparing
    // anything.
    ASSERT_FALSE(staffs.empty());
    for (size_t i = 0; i < staffs.size(); ++i) {
        EXPECT_EQ(staffs[i], Staff::fromJson(expected[i]));
    }
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(AttendanceServiceTest, MissingOrNullBiometricIdReadsAsNoneAndEmptyListIsNoRefusal) {
    standin->queueReply({{"path", "get-staffs"},
                         {"body_json",
                          {{"status", true},
                           {"data", Json::parse(R"([{"id":1,"name":"José","biometric_employee_id":null},
                                                     {"id":2,"name":"Bea"},
                                                     {"id":3,"name":"Cy","biometric_employee_id":12}])")},
                           {"msg", ""}}}});
    // An explicit null and an absent member must both give nullopt, while 12 is kept as a number.
    EXPECT_EQ(getStaffs(),
              (std::vector<Staff>{{1, "José", std::nullopt}, {2, "Bea", std::nullopt}, {3, "Cy", 12}}));

    // A refusal also returns an empty list, so only the silent notifier tells this accepted, empty
    // reply from a refused one.
    standin->queueReply({{"path", "get-staffs"}, {"body_json", {{"status", true}, {"data", Json::array()}}}});
    EXPECT_TRUE(getStaffs().empty());
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(AttendanceServiceTest, MalformedStaffListFailsTheCall) {
    // Every body says status true, so the call gets past the refusal check and fails on the data:
    // an id given as text, a fractional id, an object instead of a list, a number instead of a
    // record, and no data at all.
    const Json malformed[] = {
        {{"status", true}, {"data", Json::parse(R"([{"id":1,"name":"A","biometric_employee_id":"12"}])")}},
        {{"status", true}, {"data", Json::parse(R"([{"id":1.5,"name":"A"}])")}},
        {{"status", true}, {"data", Json::parse(R"({"id":1})")}},
        {{"status", true}, {"data", Json::parse(R"([7])")}},
        {{"status", true}},
    };
    for (const Json& body : malformed) {
        SCOPED_TRACE(body.dump());
        standin->queueReply({{"body_json", body}});
        EXPECT_THROW(getStaffs(), RecordFormatError);
    }
    EXPECT_TRUE(notifier.shown.empty());
}

// A "status" of false is a refusal: its "msg" is shown in red, and an
// upload's refusal comes back with the server's words, shown by no one.
TEST_F(AttendanceServiceTest, RefusalShowsTheMessageAndGivesEmptyListOrFalse) {
    const Json statuses[] = {false};
    for (const Json& status : statuses) {
        SCOPED_TRACE(status.dump());
        notifier.shown.clear();
        standin->queueReply(Json::array({
            {{"path", "get-staffs"},
             {"body_json",
              {{"status", status}, {"data", Json::array({{{"id", 1}}})}, {"msg", "Company suspended"}}}},
            {{"path", "assign-staff"}, {"body_json", {{"status", status}, {"msg", "Link refused"}}}},
            {{"path", "sync-to-zel"}, {"body_json", {{"status", status}, {"msg", "Sync refused"}}}},
        }));
        EXPECT_TRUE(getStaffs().empty());
        EXPECT_FALSE(assign("7", "501"));
        const UploadOutcome upload = sync({});
        EXPECT_EQ(upload.result, UploadResult::Refused);
        EXPECT_EQ(upload.message, QStringLiteral("Sync refused"));
        ASSERT_EQ(notifier.shown.size(), 2u);
        const char* messages[] = {"Company suspended", "Link refused"};
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(notifier.shown[i].kind, kit::Notification::Kind::Error);
            EXPECT_EQ(notifier.shown[i].title, QStringLiteral("Error"));
            EXPECT_EQ(notifier.shown[i].message, QString::fromLatin1(messages[i]));
        }
    }
}

TEST_F(AttendanceServiceTest, ServerRefusalsOfUnknownStaffAndBadDatesAreShown) {
    EXPECT_FALSE(assign("7", "999999"));
    const UploadOutcome upload = testsupport::await(
        service->syncToZel(QStringLiteral("2024-13-01"), {}, QStringLiteral("2024-05-31")));
    EXPECT_EQ(upload.result, UploadResult::Refused);
    EXPECT_FALSE(upload.message.isEmpty());
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].message, QStringLiteral("Staff not found"));
    EXPECT_TRUE(standin->state()["syncs"].empty());
}

// A refusal without "msg" says why in "message" (a 401 carries only that, and
// adds that the account must sign in again): its words are shown, "msg"
// first when both are there; without any words, the status line or a plain
// "refused" is said.
TEST_F(AttendanceServiceTest, RefusalWithoutMsgShowsTheServersMessage) {
    const struct {
        Json reply;
        const char* shown;
    } cases[] = {
        {{{"status", 401}, {"body_json", {{"message", "Unauthenticated."}}}},
         "Unauthenticated. (sign in again)"},
        {{{"status", 401}, {"body_json", {{"error", "Unauthenticated."}}}},
         "Unauthenticated. (sign in again)"},
        {{{"status", 403}, {"content_type", "text/html"}, {"body_text", "<h1>Forbidden</h1>"}},
         "the server answered 403 Forbidden"},
        {{{"status", 429}, {"body_json", {{"message", "Too Many Attempts."}, {"retry", 60}}}},
         "Too Many Attempts."},
        {{{"status", 200}, {"body_json", {{"status", false}, {"message", "Company suspended"}}}},
         "Company suspended"},
        {{{"status", 200}, {"body_json", {{"status", false}, {"message", "second"}, {"msg", "first"}}}},
         "first"},
        {{{"status", 200}, {"body_json", {{"status", false}, {"msg", nullptr}, {"message", "kept"}}}},
         "kept"},
        {{{"status", 200}, {"body_json", {{"status", false}, {"msg", 5}}}},
         "the server refused without giving a reason"},
        {{{"status", 200}, {"body_json", {{"status", false}}}}, "the server refused without giving a reason"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        notifier.shown.clear();
        for (const char* path : {"get-staffs", "assign-staff", "sync-to-zel"}) {
            Json canned = c.reply;
            canned["path"] = path;
            standin->queueReply(canned);
        }
        EXPECT_TRUE(getStaffs().empty());
        EXPECT_FALSE(assign("7", "501"));
        const UploadOutcome upload = sync({});
        EXPECT_EQ(upload.result, UploadResult::Refused);
        EXPECT_EQ(upload.message, QString::fromUtf8(c.shown));
        ASSERT_EQ(notifier.shown.size(), 2u);
        for (const auto& shown : notifier.shown) {
            EXPECT_EQ(shown.title, QStringLiteral("Error"));
            EXPECT_EQ(shown.message, QString::fromUtf8(c.shown));
        }
    }
}

// The stand-in's own answer to a token it does not know.
TEST_F(AttendanceServiceTest, UnknownTokenIsShownAsTheServersRefusal) {
    signIn("1|no-such-token");
    service = make<AttendanceService>();
    EXPECT_TRUE(getStaffs().empty());
    const UploadOutcome upload = sync({{LocalDateTime::fromFields(2024, 5, 2, 8, 0, 0), 12, false}});
    EXPECT_EQ(upload.result, UploadResult::Refused);
    EXPECT_EQ(upload.message, QStringLiteral("Unauthenticated. (sign in again)"));
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].message, QStringLiteral("Unauthenticated. (sign in again)"));
    EXPECT_TRUE(standin->state()["syncs"].empty());
}

// An answer that says neither yes nor no, or none at all: the caller gets an
// error with the words and nothing is shown; the upload is unknown, with the
// server's words when it gave any.
TEST_F(AttendanceServiceTest, UnclearAnswerRaisesWithoutNotification) {
    const struct {
        Json reply;
        const char* says;
    } cases[] = {
        {{{"drop", true}}, "closed with no reply"},
        {{{"status", 200}, {"body_json", Json::array({true})}}, "not a JSON object"},
        {{{"status", 200}, {"body_text", "null"}}, "not a JSON object"},
        {{{"status", 200}, {"body_json", {{"status", "true"}, {"msg", "1316 logs synced"}}}},
         "1316 logs synced"},
        {{{"status", 200}, {"body_json", {{"status", 1}, {"msg", "ok"}}}}, "neither true nor false"},
        {{{"status", 200}, {"body_json", {{"status", nullptr}}}}, "neither true nor false"},
        {{{"status", 500}, {"body_json", {{"error", "Database down"}}}}, "Database down"},
        {{{"status", 504}, {"body_json", {{"message", "Endpoint request timed out"}}}},
         "Endpoint request timed out"},
        {{{"status", 502}, {"content_type", "text/html"}, {"body_text", "<h1>Bad Gateway</h1>"}},
         "502 Bad Gateway"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        for (const char* path : {"get-staffs", "assign-staff", "sync-to-zel"}) {
            Json canned = c.reply;
            canned["path"] = path;
            standin->queueReply(canned);
        }
        EXPECT_THROW(getStaffs(), app::UnknownOutcomeError);
        EXPECT_THROW(assign("7", "501"), app::UnknownOutcomeError);
        const UploadOutcome upload = sync({});
        EXPECT_EQ(upload.result, UploadResult::Unknown);
        EXPECT_TRUE(upload.message.contains(QString::fromUtf8(c.says))) << upload.message.toStdString();
    }
    EXPECT_TRUE(notifier.shown.empty());
}

// A transport whose reply is on its way before the caller goes away.
class AcceptingTransport : public app::HttpTransport {
public:
    std::shared_ptr<app::HttpExchange> post(app::HttpRequest) override {
        auto exchange = std::make_shared<app::HttpExchange>();
        app::HttpReply reply;
        reply.statusCode = 200;
        reply.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        reply.body = R"({"status":true,"msg":"2 logs synced"})";
        exchange->complete(app::HttpExchange::Outcome::replied(std::move(reply)));
        return exchange;
    }
};

// A stop (Ctrl-C) that comes after the reply did not stop anything: the
// upload is what the reply said, never "cancelled".
TEST_F(AttendanceServiceTest, AStopThatRacesTheReplyKeepsTheReplysOutcome) {
    AcceptingTransport accepting;
    AttendanceService racing(store, notifier, accepting, config());
    kit::LifeGuard caller;
    auto task = racing.uploadSyncBody(
        app::syncBody(QStringLiteral("2024-05-01"), {}, QStringLiteral("2024-05-31")), caller.token());
    caller.revoke(); // before the reply is handed to the waiting frame
    const UploadOutcome outcome = testsupport::await(std::move(task));
    EXPECT_EQ(outcome.result, UploadResult::Accepted);
    EXPECT_FALSE(outcome.cancelled);
}

// A server that closes the connection without a reply, before or after it
// stored the upload, gets the upload exactly once: the client never sends a
// request again, and the caller learns that the outcome is unknown (the body
// had gone out: the server may have stored it).
TEST_F(AttendanceServiceTest, DroppedConnectionSendsTheUploadOnceAndIsUnknown) {
    // "read" drops the connection before the upload is stored, "handled" after it, hence 0 and 1
    // stored uploads.
    const struct {
        const char* when;
        std::size_t stored;
    } cases[] = {{"read", 0}, {"handled", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        standin->reset();
        standin->dropConnections(QString::fromLatin1(c.when));

        EXPECT_EQ(sync({{LocalDateTime::fromFields(2024, 5, 2, 8, 0, 0), 12, false}}).result,
                  UploadResult::Unknown);

        const Json requests = standin->requests();
        // A second request here would mean a resend, which in the "handled" case could store the
        // same logs twice.
        ASSERT_EQ(requests.size(), 1u) << requests.dump();
        EXPECT_EQ(requests[0]["path"], "/api/attendance/sync-to-zel");
        EXPECT_EQ(standin->state()["syncs"].size(), c.stored);
    }
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(AttendanceServiceTest, AssignedUidComesBackAsBiometricId) {
    const std::vector<Staff> before = getStaffs();
    ASSERT_FALSE(before.empty());
    const Staff& target = before.front();
    // Asserted because the id is dereferenced below to build the argument.
    ASSERT_TRUE(target.id);
    // If the demo data already held 4242, the check after assigning would pass without any change.
    EXPECT_NE(target.biometricEmployeeId, 4242);

    // The temporary string lives until the end of the full expression, and assign() waits for the
    // reply inside it, so the pointer stays valid.
    EXPECT_TRUE(assign("4242", std::to_string(*target.id).c_str()));

    const std::vector<Staff> after = getStaffs();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.front().biometricEmployeeId, 4242);
    // Makes sure the first record is still the same person, so the new id was not read from a
    // reordered list.
    EXPECT_EQ(after.front().id, target.id);
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(AttendanceServiceTest, AcceptedUploadReachesTheServer) {
    EXPECT_EQ(sync({{LocalDateTime::fromFields(2024, 5, 2, 8, 0, 0), 12, false},
                    {LocalDateTime::fromFields(2024, 5, 2, 17, 0, 0), 12, true}})
                  .result,
              UploadResult::Accepted);
    const Json state = standin->state();
    // Both logs must arrive in a single upload: one entry in "syncs", two in "logs".
    ASSERT_EQ(state["syncs"].size(), 1u);
    EXPECT_EQ(state["syncs"][0]["from_date"], "2024-05-01");
    EXPECT_EQ(state["logs"].size(), 2u);
    EXPECT_TRUE(notifier.shown.empty());
}

} // namespace
} // namespace apitest
