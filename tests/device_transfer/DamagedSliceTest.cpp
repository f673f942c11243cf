// Slices that arrive other than asked for are asked for again, and a table
// that does not fit its size word or the counters is never decoded.

#include "device/Attendance.h"
#include "device/FingerBridge.h"
#include "device/User.h"
#include "device/error/ZKErrorConnection.h"
#include "device/error/ZKNetworkError.h"
#include "tests/device_transfer/SimSession.h"

#include <QTemporaryDir>

using device::Codes;
using device::FingerBridge;
using device::ZKNetworkError;
using testsupport::await;
using transfertest::failureOf;
using namespace std::chrono_literals;

namespace {

// 3300 punches of 40 bytes: 132004 bytes, three TCP slices, nine UDP ones.
const QStringList kTable{"--records", "3300", "--today", "2024-03-20", "--inline-limit", "0"};

class DamagedSlice : public transfertest::SimSession {
protected:
    void SetUp() override {
        const QString data = dir.filePath("data.json");
        testsupport::SimProcess referenceSim(QStringList(kTable) << "--dump-data" << data);
        ASSERT_TRUE(referenceSim.isRunning());
        device::ZKTeco referenceSession(referenceSim.host(), referenceSim.tcpPort(), true, 5s,
                                        std::make_shared<testsupport::FakeProbe>());
        ASSERT_TRUE(await(device::Connect::connect(referenceSession)));
        reference = await(FingerBridge::readWithBuffer(referenceSession, Codes::attendanceTable)).bytes;
        ASSERT_EQ(reference.size(), 4 + 3300 * 40);
        dataFile = data;
    }

    qint64 slices() const {
        const qint64 limit = tcp() ? 65472 : 16384;
        return (reference.size() + limit - 1) / limit;
    }

    void startWith(const QStringList& faults) {
        start(QStringList{"--data", dataFile, "--inline-limit", "0"} << faults);
    }

    QTemporaryDir dir;
    QString dataFile;
    QByteArray reference;
};

INSTANTIATE_TEST_SUITE_P(Transport, DamagedSlice, ::testing::Values(true, false),
                         transfertest::transportName);

struct Fault {
    const char* name;
    bool tcp; // the transport the fault exists on
    QStringList simArguments;
    int extraAttempts; // slices asked for again
};

// Each damage on the first attempt of the first slice (or of every slice)
// costs one more request per damaged slice and yields the very table.
TEST_P(DamagedSlice, DamagedSliceIsAskedForAgainAndTheTableIsExact) {
    const Fault faults[] = {
        {"datagram lost", false, {"--udp-fault", "lose"}, 1},
        {"datagram duplicated", false, {"--udp-fault", "duplicate"}, 1},
        {"datagram cut", false, {"--udp-fault", "cut"}, 1},
        {"foreign packet ends the slice", false, {"--udp-fault", "foreign"}, 1},
        {"empty datagram in the slice", false, {"--udp-fault", "empty"}, 1},
        {"later data packet damaged", true, {"--tcp-data-max", "4000", "--damage-packet", "3"}, 1},
        {"every slice damaged in a later packet",
         true,
         {"--tcp-data-max", "4000", "--damage-packet", "5", "--fault-every-slice"},
         2}, // the last slice is a single packet
        {"slice longer than asked", true, {"--slice-size-delta", "16"}, 3},
        {"slice longer than asked", false, {"--slice-size-delta", "16"}, 9},
        {"slice shorter than asked", true, {"--slice-size-delta", "-100"}, 3},
        {"slice shorter than asked", false, {"--slice-size-delta", "-100"}, 9},
        {"slice as thousands of tiny packets", true, {"--tcp-data-min", "1", "--tcp-data-max", "8"}, 0},
        {"stale second answer to a slice", true, {"--stale-answer-on", "1504"}, 0},
        {"stale second answer to a slice", false, {"--stale-answer-on", "1504"}, 0},
    };
    for (const Fault& f : faults) {
        if (f.tcp != tcp()) {
            continue;
        }
        SCOPED_TRACE(f.name);
        log.clear();
        startWith(f.simArguments);
        const auto result = await(FingerBridge::readWithBuffer(*session, Codes::attendanceTable), 300s);
        EXPECT_EQ(result.size, reference.size());
        EXPECT_TRUE(result.bytes == reference) << "the table differs from the one served";
        if (f.extraAttempts >= 0) {
            EXPECT_EQ(static_cast<qint64>(sliceRequests().size()), slices() + f.extraAttempts);
        } else {
            EXPECT_GT(static_cast<qint64>(sliceRequests().size()), slices());
        }
        // Still in step: the release gets its own answer.
        EXPECT_TRUE(await(FingerBridge::freeData(*session)));
        EXPECT_TRUE(sim->badRequests().empty());
    }
}

// The short last datagram of a slice arriving before a full one. (Two full
// datagrams swapped cannot be told apart: the data datagrams carry no
// sequence number.)
TEST_P(DamagedSlice, ReorderedDatagramsAreAskedForAgain) {
    if (tcp()) {
        GTEST_SKIP() << "UDP only";
    }
    // 50 punches: one slice of 2004 bytes, datagrams of 1024 and 980 bytes.
    start({"--records", "50", "--inline-limit", "0", "--udp-fault", "reorder", "--udp-fault-datagram", "1"});
    const auto result = await(FingerBridge::readWithBuffer(*session, Codes::attendanceTable));
    EXPECT_EQ(result.bytes.size(), 2004);
    EXPECT_EQ(sliceRequests().size(), 2u);
    const auto punches = await(device::Attendance::getOrThrow(*session));
    EXPECT_EQ(punches.size(), 50u);
    for (size_t i = 1; i < punches.size(); ++i) {
        EXPECT_LE(punches[i - 1].timestamp, punches[i].timestamp) << "punches out of order at " << i;
    }
}

TEST_P(DamagedSlice, DamageOnEveryAttemptFailsTheRead) {
    const QStringList fault =
        tcp() ? QStringList{"--tcp-data-max", "4000", "--damage-packet", "2", "--fault-always"}
              : QStringList{"--udp-fault", "lose", "--fault-always"};
    for (const QStringList& arguments : {fault, QStringList{"--slice-size-delta", "8", "--fault-always"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        startWith(arguments);
        const QString message =
            failureOf<ZKNetworkError>(FingerBridge::readWithBuffer(*session, Codes::attendanceTable));
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("Can't read chunk 0:[%1]: ").arg(tcp() ? 65472 : 16384)))
            << message.toStdString();
        EXPECT_EQ(sliceRequests().size(), 3u);
    }
}

// An inline table is exactly the bytes its packet states, even when more
// follow in the same write.
TEST_P(DamagedSlice, InlineTableEndsAtItsStatedLength) {
    start({"--users", "6", "--records", "20", "--inline-limit", "100000", "--inline-trailing"});
    const auto users = await(device::User::get(*session));
    EXPECT_EQ(users.size(), 6u);
    const auto punches = await(device::Attendance::getOrThrow(*session));
    EXPECT_EQ(punches.size(), 20u);
    EXPECT_TRUE(sim->badRequests().empty());
}

// A table size that the counters cannot explain fails the read before a
// slice is asked for.
TEST_P(DamagedSlice, TableSizeAgainstTheCounters) {
    struct Case {
        const char* name;
        QStringList simArguments;
        bool users;
        QString message;
    };
    const Case cases[] = {
        {"6 users in 64 MiB of padding",
         {"--users", "6", "--user-layout", "72", "--inline-limit", "0", "--table-size", "67108864",
          "--announce-table", "users"},
         true,
         "far more than its counters allow"},
        {"no punches while 8 are counted",
         {"--records", "8", "--inline-limit", "0", "--table-size", "0", "--announce-table", "attendance"},
         false,
         "empty attendance table"},
        {"3 bytes while 8 punches are counted",
         {"--records", "8", "--inline-limit", "0", "--table-size", "3", "--announce-table", "attendance"},
         false,
         "empty attendance table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.simArguments);
        const QString message = c.users ? failureOf<ZKNetworkError>(device::User::get(*session))
                                        : failureOf<ZKNetworkError>(device::Attendance::getOrThrow(*session));
        EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
        if (c.users) {
            EXPECT_TRUE(sliceRequests().empty());
        }
    }
}

// Padding after the records (a table announced larger than its size word)
// is not decoded into records.
TEST_P(DamagedSlice, PaddingAfterTheRecordsIsNoRecord) {
    start({"--users", "6", "--records", "30", "--inline-limit", "0", "--table-size", "900",
           "--announce-table", "users"});
    EXPECT_EQ(await(device::User::get(*session)).size(), 6u);
    EXPECT_EQ(await(device::Attendance::getOrThrow(*session)).size(), 30u);
}

} // namespace
