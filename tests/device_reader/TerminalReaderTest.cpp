// The reader against the simulated terminal: what it reads, the progress it
// reports, and how cancel and the deadline end it.

#include "device/TerminalReader.h"

#include "device/Codes.h"
#include "device/ZKTeco.h"
#include "device/error/ZKNetworkError.h"
#include "kit/BackgroundWork.h"
#include "kit/DebugLog.h"
#include "tests/device/FakeProbe.h"
#include "tests/support/Await.h"
#include "tests/support/SimProcess.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using device::Codes;
using device::ReadCancelled;
using device::ReadProgress;
using device::ReadRequest;
using device::TerminalReader;
using device::ZKTeco;
using testsupport::await;
using namespace std::chrono_literals;
using Phase = ReadProgress::Phase;

namespace {

// Awaits the task for up to 120 s and gives the text of the Error it ends with. An exception of
// another type is not caught here and fails the test by itself. A task that succeeds is recorded
// as a failure and yields a null string, so the caller's comparison fails as well.
template <typename Error> QString failureOf(QCoro::Task<device::ReadResult> task) {
    try {
        await(std::move(task), 120s);
    } catch (const Error& error) {
        return error.toString();
    }
    ADD_FAILURE() << "no failure of the expected type";
    return {};
}

// Each test runs once per transport: the parameter is true for TCP and false for UDP, and it
// selects both the simulator's port and the session's mode.
class Reader : public ::testing::TestWithParam<bool> {
protected:
    bool tcp() const { return GetParam(); }

    // Must come first in a test, since the other members are null until then. The simulator has to
    // be running before the session is built, because host and port come from it. Without a probe
    // argument a FakeProbe stands in.
    void start(const QStringList& simArguments, std::shared_ptr<device::Probe> probe = nullptr) {
        sim = std::make_unique<testsupport::SimProcess>(simArguments);
        sim->requireRunning();
        session = std::make_unique<ZKTeco>(sim->host(), sim->port(tcp()), tcp(), 5s,
                                           probe ? probe : std::make_shared<testsupport::FakeProbe>());
        session->setReplyTimeout(20s);
        reader = std::make_unique<TerminalReader>(*session);
        // Connected before a read can start, so seen holds the reports from the first one on, in
        // the order they were emitted.
        QObject::connect(reader.get(), &TerminalReader::progress,
                         [this](const ReadProgress& progress) { seen.push_back(progress); });
    }

    // Command codes in the order the simulator recorded them. The tests look at the end of this
    // list to see how a session was wound up.
    std::vector<int> commands() const {
        std::vector<int> codes;
        for (const auto& packet : sim->recordedPackets()) {
            codes.push_back(packet.command);
        }
        return codes;
    }

    int count(int code) const {
        const auto codes = commands();
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }

    kit::DebugLogCapture log;
    // The order of these three matters: members are destroyed in reverse, so the reader goes
    // before the session it was built on, and the session before its simulator.
    std::unique_ptr<testsupport::SimProcess> sim;
    std::unique_ptr<ZKTeco> session;
    std::unique_ptr<TerminalReader> reader;
    std::vector<ReadProgress> seen;
};

INSTANTIATE_TEST_SUITE_P(Transport, Reader, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Tcp" : "Udp"; });

TEST_P(Reader, ReadsUsersAndPunchesAndReportsProgress) {
    start({"--users", "40", "--records", "5000", "--inline-limit", "0", "--today", "2024-03-20"});
    ReadRequest request;
    request.connect = true;
    request.users = true;
    request.attendances = true;
    const device::ReadResult result = await(reader->read(request), 120s);
    EXPECT_EQ(result.users.size(), 40u);
    EXPECT_EQ(result.attendances.size(), 5000u);

    std::vector<Phase> phases;
    for (const ReadProgress& progress : seen) {
        // Only neighbouring repeats are folded together, so many reports of one phase count once
        // while Releasing still shows up twice, after the users and after the punches.
        if (phases.empty() || phases.back() != progress.phase) {
            phases.push_back(progress.phase);
        }
    }
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::Connecting, Phase::Counters, Phase::Users, Phase::Releasing,
                                          Phase::Punches, Phase::Releasing, Phase::Closing}));
    // Punches: 200004 bytes, so more than one report on the way, each
    // within 64 KiB of the last.
    qint64 last = 0;
    int reports = 0;
    for (const ReadProgress& progress : seen) {
        // Reports with no bytes yet are left out. The expected total is the 4-byte size word plus
        // 5000 records of 40 bytes. As last starts at 0, the first report is held to the 64 KiB
        // step too.
        if (progress.phase == Phase::Punches && progress.bytesReceived > 0) {
            EXPECT_EQ(progress.bytesTotal, 4 + 5000 * 40);
            EXPECT_LE(progress.bytesReceived - last, 64 * 1024);
            last = progress.bytesReceived;
            ++reports;
        }
    }
    EXPECT_GE(reports, 3);
    // One release for each of the two tables.
    EXPECT_EQ(count(Codes::releaseBuffer), 2);
    EXPECT_EQ(commands().back(), Codes::closeSession);
    EXPECT_FALSE(session->isConnected);
    EXPECT_TRUE(sim->badRequests().empty());
}

TEST_P(Reader, CancelDuringConnectEndsTheWaitAtOnce) {
    auto probe = std::make_shared<testsupport::StalledProbe>();
    start({}, probe);
    ReadRequest request;
    request.connect = true;
    request.attendances = true;
    // The reader is the timer's context object, so the cancel is dropped if the reader is gone
    // before the 200 ms are over.
    QTimer::singleShot(200ms, reader.get(), [this] { reader->cancel(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failureOf<ReadCancelled>(reader->read(request)),
              QStringLiteral("ReadCancelled: Read cancelled"));
    EXPECT_LT(clock.elapsed(), 30000) << "the cancel waited for the ping";
    // The probe runs ahead of the connection, so a cancel at this stage leaves no packet at the
    // simulator and no transport in the session.
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(session->transport(), nullptr);
    // The ping itself was stopped too: nothing of the read runs on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return kit::BackgroundWork::running() == 0; }, 20000));
    EXPECT_EQ(probe->started, 1);
    EXPECT_EQ(probe->stopped, 1);
}

TEST_P(Reader, CancelDuringASliceReleasesTheBufferAndCloses) {
    // Small TCP packets and 5 ms gaps stretch the 800004-byte punch table, so the cancel arrives
    // while data is still on its way.
    start({"--records", "20000", "--inline-limit", "0", "--tcp-data-max", "1024", "--tcp-gap-ms", "5",
           "--udp-gap-ms", "5"});
    ReadRequest request;
    request.connect = true;
    request.attendances = true;
    bool asked = false;
    QObject::connect(reader.get(), &TerminalReader::progress, [&](const ReadProgress& progress) {
        // Cancels from inside the progress handler, once, at the first report that carries punch
        // bytes. The flag keeps later reports from cancelling again and proves below that the
        // cancel was really asked for.
        if (!asked && progress.phase == Phase::Punches && progress.bytesReceived > 0) {
            asked = true;
            reader->cancel();
        }
    });
    EXPECT_EQ(failureOf<ReadCancelled>(reader->read(request)),
              QStringLiteral("ReadCancelled: Read cancelled"));
    EXPECT_TRUE(asked);
    const auto codes = commands();
    // Stops the test here when there are fewer than two codes, as the unsigned size() - 2 would
    // wrap round and index far outside the list.
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[codes.size() - 2], Codes::releaseBuffer);
    EXPECT_EQ(codes.back(), Codes::closeSession);
    EXPECT_EQ(count(Codes::releaseBuffer), 2); // the user table's, and the cancelled one's
    EXPECT_FALSE(session->isConnected);
    EXPECT_TRUE(sim->badRequests().empty());
}

TEST_P(Reader, CancelEndsTheQueuedReadsToo) {
    start({"--records", "20000", "--inline-limit", "0", "--tcp-data-max", "1024", "--tcp-gap-ms", "5",
           "--udp-gap-ms", "5"});
    ReadRequest first;
    first.connect = true;
    first.attendances = true;
    // The copy also asks to connect, so if the queued read ever started it would show as a second
    // openSession.
    ReadRequest second = first;
    auto running = reader->read(first);
    auto queued = reader->read(second);
    QTimer::singleShot(300ms, reader.get(), [this] { reader->cancel(); });
    // The queued read is awaited first, while the other one goes on in the event loop. Both have
    // to end with the same error from a single cancel.
    EXPECT_EQ(failureOf<ReadCancelled>(std::move(queued)), QStringLiteral("ReadCancelled: Read cancelled"));
    EXPECT_EQ(failureOf<ReadCancelled>(std::move(running)), QStringLiteral("ReadCancelled: Read cancelled"));
    EXPECT_EQ(count(Codes::openSession), 1) << "the queued read started";
    // A read started after the cancel runs as usual.
    ReadRequest later;
    // The later read has to connect anew. The 12 users are what the simulator serves when no
    // --users argument is given.
    later.connect = true;
    later.users = true;
    EXPECT_EQ(await(reader->read(later)).users.size(), 12u);
}

TEST_P(Reader, DeadlineEndsTheReadAndStillReleases) {
    start({"--records", "5000", "--inline-limit", "0", "--silent-on", "1504"});
    // Raised well above the 45 s limit checked below, so a read that ends in time was ended by its
    // 1500 ms deadline and not by the reply timeout.
    session->setReplyTimeout(60s);
    ReadRequest request;
    request.connect = true;
    request.attendances = true;
    request.deadline = 1500ms;
    QElapsedTimer clock;
    clock.start();
    const QString message = failureOf<device::ZKNetworkError>(reader->read(request));
    EXPECT_TRUE(message.contains("did not finish within 1500 ms")) << message.toStdString();
    EXPECT_LT(clock.elapsed(), 45000) << "the deadline waited for the reply bound";
    // The user table's slice is never answered: its buffer is released.
    const auto codes = commands();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[codes.size() - 2], Codes::releaseBuffer);
    EXPECT_EQ(codes.back(), Codes::closeSession);
}

} // namespace
