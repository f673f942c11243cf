/*
 * Pins the byte layout of the device protocol with hand-worked packets. A packet is four
 * little-endian 16-bit fields, command, checksum, session id and reply id, followed by the
 * payload, and createTcpTop puts eight more bytes in front for TCP. The Codec tests call pure
 * functions, while the GetSize tests fill in a session's header and data by hand, as if a reply
 * had arrived.
 */
#include "device/Codes.h"
#include "device/Util.h"
#include "device/ZKTeco.h"
#include "kit/DebugLog.h"
#include "tests/device/FakeProbe.h"

#include <gtest/gtest.h>
#include <memory>

using device::Codes;
using device::Util;

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

TEST(Codec, FirstPacketOfASession) {
    // The checksum covers the held reply id, 65534, although the packet carries the next one, 0:
    // 1000 + 65534 folds to 999, and 65534 - 999 is 0xFC17, sent as 17 FC. Summing the sent id
    // would give 16 FC.
    const QByteArray packet = Util::createHeader(Codes::openSession, 0, 65534);
    EXPECT_EQ(packet, hex("E8 03 17 FC 00 00 00 00"));
    EXPECT_EQ(Util::createTcpTop(packet), hex("50 50 82 7D 08 00 00 00 E8 03 17 FC 00 00 00 00"));
}

TEST(Codec, OddLengthPacketAddsTheLastByteByItself) {
    EXPECT_EQ(Util::createHeader(Codes::closeSession, 0x1234, 5, hex("07")),
              hex("E9 03 D5 E9 34 12 06 00 07"));
}

TEST(Codec, ReplyIdAdvancesAndWraps) {
    struct Case {
        int held;
        int sent;
    };
    // Ids run from 0 to 65534, so 65535 is never sent.
    for (const Case c : {Case{5, 6}, Case{65533, 65534}, Case{65534, 0}}) {
        const QByteArray packet = Util::createHeader(Codes::readCounters, 1, c.held);
        EXPECT_EQ(Util::decodeHeader(packet).at(3), c.sent) << "held " << c.held;
    }
}

TEST(Codec, ChecksumFoldsAndComplements) {
    struct Case {
        const char* bytes;
        const char* checksum;
    };
    const Case cases[] = {
        {"", "FE FF"},            // sum 0
        {"FF FF", "FE FF"},       // sum 65535 reads like 0
        {"FE FF", "00 00"},       // sum 65534
        {"FF FF 02 00", "FC FF"}, // 65535 + 2 folds to 2
        {"01 00 05", "F8 FF"},    // odd tail added alone: 1 + 5
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Util::createChkSum(hex(c.bytes)), hex(c.checksum)) << c.bytes;
    }
}

TEST(Codec, TcpTopIsRecognisedOnlyWithBothMarkersAndABody) {
    struct Case {
        const char* bytes;
        qint64 length;
    };
    // The result is the length field at bytes 4 to 7, or 0 when the top is rejected: a lone top,
    // swapped markers, a wrong second marker and a cut-off input.
    const Case cases[] = {
        {"50 50 82 7D 08 00 00 00", 0}, // a top alone is not enough
        {"50 50 82 7D 08 00 00 00 E8 03 17 FC 00 00 00 00", 8},
        {"82 7D 50 50 08 00 00 00 E8 03 17 FC 00 00 00 00", 0},
        {"50 50 82 7E 08 00 00 00 E8 03 17 FC 00 00 00 00", 0},
        {"50 50 82", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Util::testTcpTop(hex(c.bytes)), c.length) << c.bytes;
    }
}

TEST(Codec, CommKeyFollowsTheKeyAlgorithm) {
    // 0x1234 -> 34 12 00 00, ^ "ZKSO" -> 6E 59 53 4F, halves swapped ->
    // 53 4F 6E 59, ^ 0x32 with byte 2 fixed -> 61 7D 32 6B.
    EXPECT_EQ(Util::makeCommKey(0x1234), hex("61 7D 32 6B"));
    // The high byte of a session id reaches the key.
    EXPECT_NE(Util::makeCommKey(0x1234), Util::makeCommKey(0x1334));
    // The step of 97 shares no factor with 65536, so the samples vary both bytes of the session id
    // without trying every value.
    for (int sessionId = 0; sessionId < 65536; sessionId += 97) {
        const QByteArray key = Util::makeCommKey(sessionId);
        ASSERT_EQ(key.size(), 4);
        EXPECT_EQ(static_cast<quint8>(key.at(2)), 0x32) << sessionId;
    }
}

TEST(Codec, ReplyHeaderFieldsInOrder) {
    // The trailing AA is payload and is ignored; one byte fewer than eight yields an empty list,
    // not a partial header.
    EXPECT_EQ(Util::decodeHeader(hex("D0 07 34 12 78 56 07 00 AA")), (QList<int>{2000, 0x1234, 0x5678, 7}));
    EXPECT_TRUE(Util::decodeHeader(hex("D0 07 34 12 78 56 07")).isEmpty());
}

class GetSize : public ::testing::Test {
protected:
    device::ZKTeco session{QStringLiteral("127.0.0.1"), 4370, true, std::chrono::seconds(1),
                           std::make_shared<testsupport::FakeProbe>()};
    kit::DebugLogCapture log;
};

TEST_F(GetSize, ReadsTheAnnouncedSizeOfADataFollowsReply) {
    session.header = {Codes::replyDataFollows, 0, 1, 2};
    // 10 27 00 00 read as little-endian is 0x2710, or 10000.
    session.data = hex("10 27 00 00 00 00 00 00");
    EXPECT_EQ(Util::getSize(session), 10000);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Extracted size: 10000")));
}

TEST_F(GetSize, YieldsNothingForOtherRepliesOrShortPayloads) {
    session.header = {Codes::replyOk, 0, 1, 2};
    // This payload is long enough to hold a size, so only the reply code can cause the rejection.
    session.data = hex("10 27 00 00 00");
    EXPECT_EQ(Util::getSize(session), std::nullopt);
    session.header = {Codes::replyDataFollows, 0, 1, 2};
    session.data = hex("10 27 00");
    EXPECT_EQ(Util::getSize(session), std::nullopt);
    // An empty header must be caught before its first field is read.
    session.header.clear();
    EXPECT_EQ(Util::getSize(session), std::nullopt);
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
