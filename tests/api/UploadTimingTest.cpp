// The time limit of an upload bounds each wait, never a transfer that keeps
// moving: the connection, any stretch in which no byte moves, and the reply
// once the body is sent. Every bound from both sides, against a stand-in
// that reads slowly, stops reading, answers late or stalls in its reply.

#include "StandinFixture.h"
#include "app/logic/SyncBody.h"
#include "app/services/api/AttendanceService.h"
#include "app/services/api/AuthService.h"

#include <QElapsedTimer>

using app::AttendanceService;
using app::UploadOutcome;
using app::UploadResult;
using app::ValidatedAttendanceLog;
using kit::LocalDateTime;

namespace apitest {
namespace {

constexpr auto kLimit = std::chrono::milliseconds(2500);

class UploadTimingTest : public StandinFixture {
protected:
    // A small receive buffer: a slow read holds the client's bytes back on
    // the wire instead of in the stand-in's buffer.
    static void SetUpTestSuite() {
        testsupport::StandinProcess::Options options;
        options.fixedTokens << QString::fromLatin1(kFixedToken);
        options.receiveBuffer = 32 * 1024;
        standin = new testsupport::StandinProcess(options);
    }

    void SetUp() override {
        StandinFixture::SetUp();
        signIn();
        service = make<AttendanceService>(config(kLimit));
    }

    static std::vector<ValidatedAttendanceLog> punches(int count) {
        std::vector<ValidatedAttendanceLog> logs;
        for (int i = 0; i < count; ++i) {
            logs.push_back({LocalDateTime::fromFields(2024, 5, 1 + i % 28, 8 + i % 10, i % 60, 0), 1 + i % 50,
                            i % 2 == 1});
        }
        return logs;
    }

    // An upload of ten punches whose body is padded with `padding` blanks
    // (still the same JSON): large on the wire, quick for the stand-in to
    // read once it is all there.
    UploadOutcome upload(qsizetype padding = 0) {
        QByteArray body =
            app::syncBody(QStringLiteral("2024-05-01"), punches(10), QStringLiteral("2024-05-31"));
        body.insert(1, QByteArray(padding, ' '));
        QElapsedTimer timer;
        timer.start();
        UploadOutcome outcome =
            testsupport::await(service->uploadSyncBody(std::move(body)), std::chrono::seconds(60));
        elapsedMs = timer.elapsed();
        return outcome;
    }

    std::unique_ptr<AttendanceService> service;
    qint64 elapsedMs = 0;
};

// Waiting for the reply after the body, and a reply that stops half-way.
TEST_F(UploadTimingTest, AReplyLateBeyondTheLimitIsUnknownAndWithinItIsAccepted) {
    const Json accepted = {{"status", true}, {"msg", "synced"}};
    const struct {
        const char* name;
        Json reply;
        UploadResult expected;
    } cases[] = {
        {"late within the limit", {{"delay_ms", 500}, {"body_json", accepted}}, UploadResult::Accepted},
        {"late beyond the limit", {{"delay_ms", 6000}, {"body_json", accepted}}, UploadResult::Unknown},
        {"stalled within the limit", {{"stall_ms", 500}, {"body_json", accepted}}, UploadResult::Accepted},
        {"stalled beyond the limit", {{"stall_ms", 6000}, {"body_json", accepted}}, UploadResult::Unknown},
        // 33 bytes as the stand-in writes them, one every 40 ms: whole after 1.3 s.
        {"trickled within the limit", {{"trickle_ms", 40}, {"body_json", accepted}}, UploadResult::Accepted},
        // One every 300 ms: it keeps moving, and would take 10 s.
        {"trickled past the limit", {{"trickle_ms", 300}, {"body_json", accepted}}, UploadResult::Unknown},
        {"cut before the last byte", {{"cut_at", 29}, {"body_json", accepted}}, UploadResult::Unknown},
        {"cut after the whole reply", {{"cut_at", 33}, {"body_json", accepted}}, UploadResult::Accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin->reset();
        Json reply = c.reply;
        reply["path"] = "sync-to-zel";
        standin->queueReply(reply);
        EXPECT_EQ(upload().result, c.expected);
        // Ended by the limit, not by the stand-in's reply.
        EXPECT_LT(elapsedMs, kLimit.count() + 2000);
        EXPECT_EQ(standin->requests().size(), 1u);
    }
}

// Every request's whole reply is bounded, not only the upload's: a reply
// that trickles ends at the limit, one that finishes just within it is read.
TEST_F(UploadTimingTest, EveryEndpointEndsATrickledReplyAtTheLimit) {
    auto auth = make<app::AuthService>(config(kLimit));
    const Json staffs = {{"status", true}, {"data", Json::array()}, {"msg", ""}};
    for (const int trickleMs : {30, 300}) {
        SCOPED_TRACE(trickleMs);
        const bool within = trickleMs == 30;
        standin->reset();
        standin->queueReply({{"path", "get-staffs"}, {"trickle_ms", trickleMs}, {"body_json", staffs}});
        standin->queueReply({{"path", "assign-staff"},
                             {"trickle_ms", trickleMs},
                             {"body_json", {{"status", true}, {"msg", "linked"}}}});
        standin->queueReply({{"path", "login"},
                             {"trickle_ms", trickleMs},
                             {"body_json", {{"status", "error"}, {"msg", "Invalid email or password"}}}});
        QElapsedTimer timer;
        timer.start();
        if (within) {
            EXPECT_TRUE(testsupport::await(service->getStaffs()).empty());
            EXPECT_TRUE(testsupport::await(service->assignStaff(QStringLiteral("7"), QStringLiteral("501"))));
        } else {
            EXPECT_THROW(testsupport::await(service->getStaffs()), app::ApiError);
            EXPECT_THROW(testsupport::await(service->assignStaff(QStringLiteral("7"), QStringLiteral("501"))),
                         app::ApiError);
        }
        const app::ApiResponse login =
            testsupport::await(auth->login(QStringLiteral("a@b.test"), QStringLiteral("pw")));
        EXPECT_EQ(login.json() != nullptr, within);
        EXPECT_LT(timer.elapsed(), 3 * (kLimit.count() + 1500));
    }
}

// A large body read slowly goes on for far longer than the limit and is
// accepted; once the server stops reading, the upload ends after the limit
// as failed (the body never went out whole) and nothing was taken.
TEST_F(UploadTimingTest, AnUploadThatKeepsMovingOutlastsTheLimitAndOneThatStopsFails) {
    constexpr qsizetype kPadding = 2'400'000; // about 6 seconds at the pace
    standin->pace(400 * 1024);
    EXPECT_EQ(upload(kPadding).result, UploadResult::Accepted);
    EXPECT_GT(elapsedMs, 2 * kLimit.count());
    EXPECT_EQ(standin->state()["logs"].size(), 10u);

    standin->reset();
    standin->pace(400 * 1024, 256 * 1024);
    const UploadOutcome stopped = upload(kPadding);
    EXPECT_EQ(stopped.result, UploadResult::Failed);
    EXPECT_LT(elapsedMs, kLimit.count() + 3000);
    EXPECT_TRUE(standin->requests().empty());
    standin->release();
}

} // namespace
} // namespace apitest
