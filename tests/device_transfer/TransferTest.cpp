// The buffered table transfer against the simulated terminal, on TCP and UDP.

#include "device/FingerBridge.h"
#include "device/Util.h"
#include "device/error/ZKErrorConnection.h"
#include "device/error/ZKNetworkError.h"
#include "tests/device_transfer/SimSession.h"

#include <QTemporaryDir>

using device::Codes;
using device::FingerBridge;
using device::ReadBufferResult;
using device::ZKErrorConnection;
using device::ZKNetworkError;
using testsupport::await;
using transfertest::failureOf;
using namespace std::chrono_literals;

namespace {

// 3300 punches of 40 bytes: a table of 132004 bytes, more than two TCP slices.
const QStringList kBigTable{"--records", "3300", "--today", "2024-03-20", "--inline-limit", "0"};

class Transfer : public transfertest::SimSession {
protected:
    // Has to match the slice size the device code uses per transport, since the expected requests
    // are computed from it. The 132004 bytes of kBigTable make 3 slices on TCP (65472, 65472,
    // 1060) and 9 on UDP (eight of 16384 and one of 932).
    qint64 limit() const { return tcp() ? 65472 : 16384; }
};

INSTANTIATE_TEST_SUITE_P(Transport, Transfer, ::testing::Values(true, false), transfertest::transportName);

TEST_P(Transfer, EmptyTableAsksForNoSlice) {
    start({"--announce-size", "0", "--inline-limit", "0"});
    const ReadBufferResult result = await(FingerBridge::readWithBuffer(*session, Codes::attendanceTable));
    EXPECT_TRUE(result.bytes.isEmpty());
    // An announced 0 is taken as a finished, empty table, neither as an error nor as a reason to
    // ask for a slice of size 0.
    EXPECT_EQ(result.size, 0);
    EXPECT_EQ(requestsOf(Codes::prepareBuffer), 1);
    EXPECT_TRUE(sliceRequests().empty());
}

// The announced size is cut into full slices of the transport's limit and
// one shorter last slice, requested in order.
TEST_P(Transfer, AnnouncedSizeIsReadInSlices) {
    // 131044 bytes end in a slice of 100 on TCP and of 16356 on UDP; 16384 is exactly one full
    // slice on UDP and must not be followed by an empty one; 100 fits in a single short slice on
    // both.
    const qint64 sizes[] = {2 * 65472 + 100, 16384, 100};
    for (const qint64 announced : sizes) {
        SCOPED_TRACE(announced);
        QStringList arguments = kBigTable;
        arguments << "--announce-size" << QString::number(announced);
        start(arguments);
        const ReadBufferResult result = await(FingerBridge::readWithBuffer(*session, Codes::attendanceTable));
        EXPECT_EQ(result.size, announced);
        EXPECT_EQ(result.bytes.size(), announced);

        std::vector<std::pair<qint64, qint64>> expected;
        for (qint64 start = 0; start < announced; start += limit()) {
            expected.emplace_back(start, std::min(limit(), announced - start));
        }
        EXPECT_EQ(sliceRequests(), expected);
        EXPECT_TRUE(log.contains(QStringLiteral("Size will be %1").arg(announced)));
        EXPECT_TRUE(log.contains(QStringLiteral("_read w/chunk %1 bytes").arg(announced)));
    }
}

TEST_P(Transfer, SliceRefusedThreeTimes) {
    start({"--announce-size", "100", "--inline-limit", "0", "--fail-chunk-always"});
    EXPECT_EQ(failureOf<ZKErrorConnection>(FingerBridge::readWithBuffer(*session, Codes::attendanceTable)),
              "Can't read chunk 0:[100]");
    // The same start and size three times: a refused slice is asked for again unchanged, and the
    // third refusal gives the error that names them.
    EXPECT_EQ(sliceRequests(), (std::vector<std::pair<qint64, qint64>>(3, {0, 100})));
}

TEST_P(Transfer, OversizedAnnouncementIsRefusedBeforeAnySlice) {
    // One byte above 64 MiB, and the largest unsigned 32-bit number, which would be -1 if read as
    // signed and so slip under an upper limit. The message has to repeat the number as announced.
    for (const char* announced : {"67108865", "4294967295"}) {
        SCOPED_TRACE(announced);
        start({"--announce-size", announced, "--inline-limit", "0"});
        const QString message =
            failureOf<ZKNetworkError>(FingerBridge::readWithBuffer(*session, Codes::attendanceTable));
        EXPECT_TRUE(message.contains(announced)) << message.toStdString();
        EXPECT_TRUE(message.contains("exceeds the limit")) << message.toStdString();
        EXPECT_TRUE(sliceRequests().empty());
    }
}

TEST_P(Transfer, RefusalsAndShortReplies) {
    struct Case {
        const char* name;
        QStringList simArguments;
        QString message;
    };
    // The top adds 8 bytes on TCP: 16 + 3 = 19 against 8 + 3 = 11.
    const QString shortBytes = tcp() ? "19" : "11"; // the header and 3 payload bytes
    const Case cases[] = {
        {"prepare refused", {"--fail-on", "1503"}, "RWB Not supported"},
        // On TCP the top promises more bytes than come: the rest is waited
        // for, within the reply bound.
        {"size unreadable",
         {"--inline-limit", "0", "--short-reply-on", "1503", "--short-reply-bytes", shortBytes},
         tcp() ? "ZKNetworkError: No reply from device within 3 s"
               : "prepareBuffer reply too short to hold the table size (3 payload bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.simArguments);
        EXPECT_EQ(failureOf<ZKNetworkError>(FingerBridge::readWithBuffer(*session, Codes::attendanceTable)),
                  c.message);
    }
}

TEST_P(Transfer, ReleaseRefused) {
    start({"--refuse-release"});
    EXPECT_EQ(failureOf<ZKNetworkError>(FingerBridge::freeData(*session)), "Can't free data");
    // start() brings up a new simulator without the refusal, so the same call is now seen to
    // succeed.
    start();
    EXPECT_TRUE(await(FingerBridge::freeData(*session)));
}

// The table read by slices in every way the terminal may deliver them is
// the table read inline in one reply.
TEST_P(Transfer, EveryDeliveryGivesTheSameTable) {
    // One data set for every case (the seed also moves the split positions),
    // read once inline over TCP as the reference.
    QTemporaryDir dir;
    const QString data = dir.filePath("data.json");
    QByteArray reference;
    {
        // TCP even in the UDP run, so both are held to the same bytes. It relies on the later
        // --inline-limit winning over the 0 already in kBigTable.
        testsupport::SimProcess referenceSim(QStringList(kBigTable)
                                             << "--dump-data" << data << "--inline-limit"
                                             << "100000000");
        ASSERT_TRUE(referenceSim.isRunning());
        device::ZKTeco referenceSession(referenceSim.host(), referenceSim.tcpPort(), true, 5s,
                                        std::make_shared<testsupport::FakeProbe>());
        ASSERT_TRUE(await(device::Connect::connect(referenceSession)));
        reference = await(FingerBridge::readWithBuffer(referenceSession, Codes::attendanceTable)).bytes;
    }
    // 4 bytes in front and 3300 * 40 of records, 132004 in all. Fatal, because a short reference
    // would make the comparisons below worthless.
    ASSERT_EQ(reference.size(), 4 + 3300 * 40);

    // attemptsPerSlice holds for every slice of the table: damage to the first attempt hits each
    // slice once, not just the one at 0. An empty logLine means no log check.
    struct Case {
        const char* name;
        QStringList simArguments;
        bool tcpOnly;
        int attemptsPerSlice;
        QString logLine;
    };
    const Case cases[] = {
        {"data packets", {}, false, 1, tcp() ? "Chunk TCP ACK OK!" : "# packet response is: 2000"},
        {"slices inline", {"--chunk-mode", "inline"}, false, 1, ""},
        {"several data packets per slice", {"--tcp-data-max", "4000"}, true, 1, "Chunk TCP ACK OK!"},
        {"all in one unit", {"--tcp-delivery", "onepiece"}, true, 1, "Chunk TCP ACK OK!"},
        {"split 1", {"--tcp-delivery", "split", "--seed", "1"}, true, 1, ""},
        {"split 2", {"--tcp-delivery", "split", "--seed", "2"}, true, 1, ""},
        {"split 3", {"--tcp-delivery", "split", "--seed", "3"}, true, 1, ""},
        {"split, several packets",
         {"--tcp-delivery", "split", "--seed", "4", "--tcp-data-max", "1000"},
         true,
         1,
         ""},
        {"split, inline slices",
         {"--tcp-delivery", "split", "--seed", "5", "--chunk-mode", "inline"},
         true,
         1,
         ""},
        {"first attempt refused", {"--damage-first-chunk", "fail"}, false, 2, ""},
        {"bad acknowledgement first", {"--damage-first-chunk", "bad-ack"}, true, 2, "Bad response "},
        // A slice whose end is not acknowledged is asked for again, like on TCP.
        {"bad acknowledgement on UDP", {"--damage-first-chunk", "bad-ack"}, false, 2, "Broken!"},
        // The damaged buffer already holds the acknowledgement; the terminal
        // sends nothing more, so the slice is asked for again at once.
        {"bad top first", {"--damage-first-chunk", "bad-top"}, true, 2, "Invalid chunk TCP ACK OK"},
    };
    for (const Case& c : cases) {
        if (c.tcpOnly && !tcp()) {
            continue;
        }
        // No field marks a row as UDP only, so this one is picked by its name, and the text here
        // has to follow the row. std::string makes == compare the characters instead of two
        // pointers.
        if (c.name == std::string("bad acknowledgement on UDP") && tcp()) {
            continue;
        }
        SCOPED_TRACE(c.name);
        // Several rows expect the same line, so what an earlier row logged must be gone before
        // this one starts.
        log.clear();
        start(QStringList{"--data", data, "--inline-limit", "0"} << c.simArguments);
        const ReadBufferResult result = await(FingerBridge::readWithBuffer(*session, Codes::attendanceTable));
        EXPECT_EQ(result.size, reference.size());
        // EXPECT_TRUE on ==, since EXPECT_EQ would print both tables of 132004 bytes on a
        // mismatch.
        EXPECT_TRUE(result.bytes == reference);
        // Rounds up: (132004 + 65471) / 65472 = 3 on TCP and (132004 + 16383) / 16384 = 9 on UDP,
        // so a row with two attempts expects 6 or 18 requests.
        const qint64 slices = (reference.size() + limit() - 1) / limit();
        EXPECT_EQ(static_cast<qint64>(sliceRequests().size()), slices * c.attemptsPerSlice);
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(log.contains(c.logLine)) << log.joined().right(3000).toStdString();
        }
        // The session is still in step with the terminal.
        EXPECT_TRUE(await(FingerBridge::freeData(*session)));
    }
}

TEST_P(Transfer, SmallTableComesInline) {
    start({"--users", "3", "--records", "5"});
    const ReadBufferResult users = await(FingerBridge::readWithBuffer(*session, Codes::userTable, 5));
    // 4 bytes in front and three records of 72 bytes give 220; size counts the 4 bytes too.
    EXPECT_EQ(users.bytes.size(), 4 + 3 * 72);
    EXPECT_EQ(users.size, users.bytes.size());
    EXPECT_TRUE(sliceRequests().empty());
    // Kept in a variable so that begin(), end() and the iterator found all belong to the same
    // list.
    const auto packets = sim->recordedPackets();
    const auto prepare = std::find_if(packets.begin(), packets.end(),
                                      [](const auto& p) { return p.command == Codes::prepareBuffer; });
    // Dereferencing end() is undefined, so a missing request has to stop the test here.
    ASSERT_NE(prepare, packets.end());
    // Numbers go out low byte first: table 9 is 09 00.
    EXPECT_EQ(prepare->payload.toHex(), "0109000500000000000000"); // flag, table 9, fct 5, 0
}

} // namespace
