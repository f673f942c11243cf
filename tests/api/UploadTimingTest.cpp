// The time limit of an upload bounds each wait, never a transfer that keeps
// moving: the connection, any stretch in which no byte moves, and the reply
// once the body is sent. Every bound from both sides, against a stand-in
// that reads slowly, stops reading, answers late or stalls in its reply.

#include "StandinFixture.h"
#include "app/logic/SyncBody.h"
#include "app/services/api/AttendanceService.h"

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
