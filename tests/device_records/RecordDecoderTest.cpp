/*
 * Checks how raw terminal tables become times, counters, users and punches. Inputs are built with
 * the helpers from RecordBytes.h, passed to the static RecordDecoder functions and compared field
 * by field or as whole structs. For users and punches the record size is derived from the table's
 * size word and the record count, so many cases vary those two numbers while the record bytes stay
 * the same. Log lines are part of the expected result, which is why a capture is opened before the
 * decoder is called.
 */
#include "device/RecordDecoder.h"

#include "RecordBytes.h"
#include "kit/DebugLog.h"

#include <gtest/gtest.h>
#include <stdexcept>

using device::AttendanceLog;
using device::RecordDecoder;
using device::UserInfo;
using device::UserType;
using kit::LocalDateTime;
using namespace recordbytes;

namespace {

LocalDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return LocalDateTime::fromFields(year, month, day, hour, minute, second);
}

// Sets only the two fields that punch decoding matches on; nullopt stands for a user that lacks
// one of them.
UserInfo user(std::optional<int> uid, std::optional<QString> userId) {
    UserInfo info;
    info.uid = uid;
    info.userId = std::move(userId);
    return info;
}

// ---- Encoded time -------------------------------------------------------

struct TimeCase {
    // Becomes part of the test's name, so it has to be unique in the suite and made of letters and
    // digits.
    const char* name;
    uint32_t encoded;
    LocalDateTime expected;
};

class DecodeTime : public testing::TestWithParam<TimeCase> {};

TEST_P(DecodeTime, GivesTheWallClockTime) {
    EXPECT_EQ(RecordDecoder::decodeTime(GetParam().encoded), GetParam().expected);
}

// Impossible dates roll over instead of failing: February 2024 has 29 days, so its 31st is 2
// March. The largest value needs unsigned arithmetic: 4294967295 seconds leave 15 s, 28 min, 6 h,
// day 18 and 1603 months, which is 133 years and 7 months after January 2000.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTime,
    testing::Values(TimeCase{"StoredBytes", 0x2E5EF9B5u, at(2024, 3, 15, 8, 30, 45)},
                    TimeCase{"Zero", 0, at(2000, 1, 1)},
                    TimeCase{"ThirtyFirstFebruaryRollsOver", encodeTime(2024, 2, 31), at(2024, 3, 2)},
                    TimeCase{"ThirtyFirstAprilRollsOver", encodeTime(2023, 4, 31, 23, 59, 59),
                             at(2023, 5, 1, 23, 59, 59)},
                    TimeCase{"LastDayOfYear", encodeTime(2025, 12, 31, 12), at(2025, 12, 31, 12)},
                    TimeCase{"Largest", 0xFFFFFFFFu, at(2133, 8, 18, 6, 28, 15)}),
    [](const auto& info) { return std::string(info.param.name); });

// Ties the test encoder to a fixed value, so the cases built with encodeTime do not rest on the
// encoder alone.
TEST(DecodeTimeFixture, EncoderMatchesTheStoredBytes) {
    EXPECT_EQ(encodeTime(2024, 3, 15, 8, 30, 45), 0x2E5EF9B5u);
}

// ---- Counters -----------------------------------------------------------

QByteArray countersPayload(int size) {
    // Words 0 to 18 hold 100 plus their index, so a decoded value tells which word it came from:
    // 104 is word 4, at byte 16. Word 19 is negative to test the sign.
    Bytes bytes;
    for (int index = 0; index < 20; ++index) {
        bytes.i32(index == 19 ? -5 : 100 + index);
    }
    // The face block, words 20 to 22. The 999 between the face count and its capacity must not
    // turn up in either field.
    bytes.i32(7).i32(999).i32(50);
    return bytes.bytes().left(size);
}

TEST(ReadCounters, ReadsEachCounterFromItsIndex) {
    const auto counters = RecordDecoder::readCounters(countersPayload(80));
    // Stops before the dereferences below when nothing was decoded.
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->users, 104);
    EXPECT_EQ(counters->fingers, 106);
    EXPECT_EQ(counters->records, 108);
    EXPECT_EQ(counters->dummy, 110);
    EXPECT_EQ(counters->cards, 112);
    EXPECT_EQ(counters->fingersCap, 114);
    EXPECT_EQ(counters->usersCap, 115);
    EXPECT_EQ(counters->recCap, 116);
    EXPECT_EQ(counters->fingersAv, 117);
    EXPECT_EQ(counters->usersAv, 118);
    EXPECT_EQ(counters->recAv, -5); // counters are signed
}

struct CountersCase {
    int size;
    bool hasCounters;
    std::optional<int> faces;
    std::optional<int> facesCap;
};

class ReadCountersBySize : public testing::TestWithParam<CountersCase> {};

// Fewer than 80 bytes give no counters at all. From 80 to 91 bytes the counters are read and the
// face fields stay absent, even though part of the block is there. Only at 92 bytes are the faces
// read.
TEST_P(ReadCountersBySize, FaceBlockOnlyWhenWhole) {
    const auto counters = RecordDecoder::readCounters(countersPayload(GetParam().size));
    ASSERT_EQ(counters.has_value(), GetParam().hasCounters);
    if (counters) {
        EXPECT_EQ(counters->users, 104);
        EXPECT_EQ(counters->faces, GetParam().faces);
        EXPECT_EQ(counters->facesCap, GetParam().facesCap);
    }
}

// The sizes sit on both sides of each limit: 79 and 80 for the counters, 91 and 92 for the face
// block.
INSTANTIATE_TEST_SUITE_P(Sizes, ReadCountersBySize,
                         testing::Values(CountersCase{0, false, {}, {}}, CountersCase{79, false, {}, {}},
                                         CountersCase{80, true, {}, {}}, CountersCase{91, true, {}, {}},
                                         CountersCase{92, true, 7, 50}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.size); });

// ---- Users: record size -------------------------------------------------

struct UserSizeCase {
    const char* name;
    // Goes into the size word only. The fixture always holds three records, so a total of 2800
    // stands in front of just 84 bytes.
    uint32_t total;
    // The user count from the counters; nullopt when there are none.
    std::optional<int> count;
    int layout; // width of the records in the fixture
    qsizetype decoded;
    const char* warning; // nullptr: no warning
};

class DecodeUsersRecordSize : public testing::TestWithParam<UserSizeCase> {};

TEST_P(DecodeUsersRecordSize, PicksTheLayoutOrWarns) {
    const auto& c = GetParam();
    QByteArray records;
    for (int i = 1; i <= 3; ++i) {
        // Both branches are converted explicitly because the two builders are different types and
        // the conditional needs a common one.
        records += c.layout == 28
                       ? QByteArray(ShortUser().uid(i).name("N").userId(10 + i))
                       : QByteArray(LongUser().uid(i).name("N").userId(QByteArray::number(10 + i)));
    }
    kit::DebugLogCapture log;
    const auto users = RecordDecoder::decodeUsers(table(c.total, records), c.count);
    // Has to stop the test on a mismatch, since users[2] is read next. The third record is the
    // telling one: a wrong record width would have shifted it the furthest.
    ASSERT_EQ(qsizetype(users.size()), c.decoded);
    if (c.decoded > 0) {
        EXPECT_EQ(users[2].uid, 3);
        EXPECT_EQ(users[2].userId, "13");
    }
    if (c.warning) {
        // Compares the whole log, so an additional line fails the case too.
        EXPECT_EQ(log.lines(), QStringList{c.warning});
    } else {
        EXPECT_TRUE(log.lines().isEmpty()) << log.joined().toStdString();
    }
}

// With a count, the size is total / count, rounded: 2790 / 100 = 27.9 gives 28 and 7150 / 100 =
// 71.5 gives 72. The 28.5 of 2850 / 100 must give 29, where rounding to even would give 28 and
// decode. A zero count is reported as size 0. Without a count 72 is tried before 28, so 504, which
// is 7 * 72 and 18 * 28, is read as 72.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUsersRecordSize,
    testing::Values(UserSizeCase{"Exact28", 2800, 100, 28, 3, nullptr},
                    UserSizeCase{"RoundedUpTo28", 2790, 100, 28, 3, nullptr},
                    UserSizeCase{"Exact72", 7200, 100, 72, 3, nullptr},
                    UserSizeCase{"HalfRoundsAwayFromZeroTo72", 7150, 100, 72, 3, nullptr},
                    UserSizeCase{"HalfRoundsAwayFromZeroTo29", 2850, 100, 28, 0,
                                 "WRN packet size would be 29"},
                    UserSizeCase{"OddSize", 5000, 100, 28, 0, "WRN packet size would be 50"},
                    UserSizeCase{"ZeroCount", 2800, 0, 28, 0, "WRN packet size would be 0"},
                    // Without counters the total alone decides.
                    UserSizeCase{"NoCountersMultipleOf72", 216, std::nullopt, 72, 3, nullptr},
                    UserSizeCase{"NoCountersMultipleOf28", 84, std::nullopt, 28, 3, nullptr},
                    UserSizeCase{"NoCountersMultipleOfBothIs72", 504, std::nullopt, 72, 3, nullptr},
                    UserSizeCase{"NoCountersNeither", 100, std::nullopt, 28, 0,
                                 "WRN: user record size unknown without counters"},
                    UserSizeCase{"NoCountersZeroTotal", 0, std::nullopt, 28, 0,
                                 "WRN: user record size unknown without counters"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeUsers, StopsBeforeAPartialRecordAndOnShortTables) {
    const QByteArray two = QByteArray(ShortUser().userId(1)) + ShortUser().userId(2);
    // The 27 bytes left over are one short of a record and are ignored.
    EXPECT_EQ(RecordDecoder::decodeUsers(table(56, two + QByteArray(27, 'x')), 2).size(), 2u);
    // Two bytes cannot even hold the size word. The next case has the size word and nothing after
    // it.
    EXPECT_TRUE(RecordDecoder::decodeUsers(QByteArray("\x38\x00", 2), 2).empty());
    EXPECT_TRUE(RecordDecoder::decodeUsers(table(56, {}), 2).empty());
}

// ---- Users: fields ------------------------------------------------------

TEST(DecodeUsers, ReadsEveryFieldOfA28ByteRecord) {
    // The values sit at the edges of their fields: the uid shows the byte order, the password
    // fills its 5 bytes with no terminator, and the user id is too large for a signed 32-bit
    // number.
    const QByteArray records = QByteArray(ShortUser()
                                              .uid(0x0102)
                                              .privilege(14)
                                              .password("12345")
                                              .name(" Ana B ")
                                              .cardNo(0xA1B2C3D4)
                                              .group(200)
                                              .userId(4000000000u)) +
                               ShortUser().uid(2).privilege(3).userId(17);
    const auto users = RecordDecoder::decodeUsers(table(56, records), 2);
    ASSERT_EQ(users.size(), 2u);
    // The name comes back trimmed, and the numeric user id and group as text.
    EXPECT_EQ(users[0],
              (UserInfo{0x0102, "4000000000", "Ana B", UserType::admin, "12345", 0xA1B2C3D4, "200"}));
    // A record without a name is called NN- plus its user id. Privilege 3 gives a plain user,
    // while 14 above gives an admin.
    EXPECT_EQ(users[1], (UserInfo{2, "17", "NN-17", UserType::user, "", 0, "1"}));
}

TEST(DecodeUsers, ReadsEveryFieldOfA72ByteRecord) {
    // The password's length is passed explicitly to keep its zero byte. The second user id begins
    // with a zero byte and the third name is only spaces, so both count as empty.
    const QByteArray records =
        QByteArray(LongUser()
                       .uid(65535)
                       .privilege(14)
                       .password(QByteArray("pa\0ss", 5))
                       .name("  Zo\xeb M\xfcller ")
                       .cardNo(42)
                       .group(" night shift ")
                       .userId("1234")) +
        LongUser().uid(2).privilege(1).userId(QByteArray(3, '\0').replace(1, 2, "99")) +
        LongUser().uid(3).name("   ").userId("77");
    const auto users = RecordDecoder::decodeUsers(table(216, records), 3);
    ASSERT_EQ(users.size(), 3u);
    // The password ends at its zero byte. The bytes 0xEB and 0xFC are not valid UTF-8 in this name
    // and still come out as ë and ü.
    EXPECT_EQ(users[0], (UserInfo{65535, "1234", QString::fromUtf8("Zoë Müller"), UserType::admin, "pa", 42,
                                  "night shift"}));
    // With an empty user id the substitute name is the bare prefix.
    EXPECT_EQ(users[1], (UserInfo{2, "", "NN-", UserType::user, "", 0, ""}));
    EXPECT_EQ(users[2].name, "NN-77");
}

// ---- Attendance ---------------------------------------------------------

TEST(DecodeAttendance, EightByteRecordsTakeTheIdOfTheFirstUserWithTheUid) {
    // An 8-byte punch holds only a uid, so the id is looked up in the user list, and of the two
    // users with uid 1 the first one wins. The uid itself, as text, serves when no user or no user
    // id is found.
    const std::vector<UserInfo> users{user(1, "1001"), user(1, "other"), user(2, std::nullopt),
                                      user(std::nullopt, "9")};
    const QByteArray records = punch8(1, 4, encodeTime(2024, 3, 15, 8, 30, 45), 15) + punch8(2, 0, 0, 1) +
                               punch8(3, 1, encodeTime(2024, 5, 1), 0) + punch8(1, 2, 0, 0);
    kit::DebugLogCapture log;
    // 32 / 4 gives the record size 8. The 7 bytes at the end are less than a record and yield no
    // punch.
    const auto logs = RecordDecoder::decodeAttendance(table(32, records + QByteArray(7, '\0')), 4, users);
    EXPECT_EQ(log.lines(), QStringList{"record_size is 8"});
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[0], (AttendanceLog{1, "1001", 4, at(2024, 3, 15, 8, 30, 45), 15}));
    EXPECT_EQ(logs[1], (AttendanceLog{2, "2", 0, at(2000, 1, 1), 1})); // user without a user id
    EXPECT_EQ(logs[2], (AttendanceLog{3, "3", 1, at(2024, 5, 1), 0})); // no such user
    EXPECT_EQ(logs[3].id, "1001");
}

// The reverse lookup: a 16-byte punch holds only the user id, and the uid comes from the first
// user that has it. Without a match, or when the match has no uid, the user id's number becomes
// the uid.
TEST(DecodeAttendance, SixteenByteRecordsTakeTheUidOfTheFirstUserWithTheUserId) {
    const std::vector<UserInfo> users{user(7, "1234"), user(8, "1234"), user(std::nullopt, "55")};
    const QByteArray records = punch16(1234, encodeTime(2024, 3, 15, 8, 30, 45), 1, 4) +
                               punch16(99, encodeTime(2024, 3, 16), 0, 0) + punch16(55, 0, 0, 0) +
                               punch16(1234, 0, 2, 3);
    // 64 / 4 selects the 16-byte layout.
    const auto logs = RecordDecoder::decodeAttendance(table(64, records), 4, users);
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[0], (AttendanceLog{7, "1234", 1, at(2024, 3, 15, 8, 30, 45), 4}));
    EXPECT_EQ(logs[1], (AttendanceLog{99, "99", 0, at(2024, 3, 16), 0})); // no such user
    EXPECT_EQ(logs[2].uid, 55);                                           // matching user without a uid
    EXPECT_EQ(logs[3], (AttendanceLog{7, "1234", 2, at(2000, 1, 1), 3}));
}

TEST(DecodeAttendance, FortyByteLayoutIsReadAtEveryRecordSizeStep) {
    QByteArray records;
    for (int i = 0; i < 3; ++i) {
        // Each record is the 40-byte layout plus 8 filler bytes, so reading in steps of 40 would
        // put the second record inside the filler of the first.
        records +=
            punch40(uint16_t(10 + i), "ID" + QByteArray::number(i), i, encodeTime(2024, 1, 1 + i), 7, 48);
    }
    kit::DebugLogCapture log;
    // 4810 / 100 drops the remainder: record size 48.
    const auto logs = RecordDecoder::decodeAttendance(table(4810, records), 100, {user(10, "X")});
    EXPECT_EQ(log.lines(), QStringList{"record_size is 48"});
    ASSERT_EQ(logs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(logs[i], (AttendanceLog{static_cast<uint32_t>(10 + i), "ID" + QString::number(i), i,
                                          at(2024, 1, 1 + i), 7}));
    }
}

// A size of 120 / 10 = 12 is neither 8 nor 16, so the 40-byte layout is read at steps of 12 and
// the records overlap. The last one that fits is at 24, since 24 + 40 is exactly the 64 bytes
// given.
TEST(DecodeAttendance, SmallOtherRecordSizesOverlapWhileFortyBytesRemain) {
    Bytes data;
    for (int i = 0; i < 64; ++i) {
        // The byte at position p holds p + 1, which lets the expected fields be worked out from
        // the offset.
        data.u8(i + 1);
    }
    const auto logs = RecordDecoder::decodeAttendance(table(120, data), 10, {});
    ASSERT_EQ(logs.size(), 3u); // at 0, 12 and 24; 36 + 40 passes the end
    for (int k = 0; k < 3; ++k) {
        const int offset = 12 * k;
        // For the record at 12 the uid bytes are 13 and 14, which is 13 + 14 * 256 = 3597. State
        // and type lie 26 and 31 bytes into the record, hence + 27 and + 32.
        EXPECT_EQ(logs[k].uid, (offset + 1) | ((offset + 2) << 8));
        EXPECT_EQ(logs[k].state, offset + 27);
        EXPECT_EQ(logs[k].type, offset + 32);
        // None of the bytes is zero, so the id takes its full width.
        EXPECT_EQ(logs[k].id.size(), 24);
    }
}

TEST(DecodeAttendance, FortyByteIdEndsBeforeTheFirstZeroByte) {
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // \xe9 escape. The explicit length of 5 keeps the zero byte and the C behind it.
    const auto logs = RecordDecoder::decodeAttendance(table(40, punch40(1,
                                                                        QByteArray("A\xe9"
                                                                                   "B\0C",
                                                                                   5),
                                                                        0, 0, 0)),
                                                      1, {});
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].id, QString::fromUtf8("AéB"));
}

struct NoPunchCase {
    const char* name;
    QByteArray table;
    int count;
    const char* logLine; // nullptr: nothing logged
};

class DecodeAttendanceNothing : public testing::TestWithParam<NoPunchCase> {};

TEST_P(DecodeAttendanceNothing, YieldsNoPunches) {
    kit::DebugLogCapture log;
    // A user with the matching uid is supplied, so an empty result cannot come from a missing
    // user.
    EXPECT_TRUE(RecordDecoder::decodeAttendance(GetParam().table, GetParam().count, {user(1, "1")}).empty());
    EXPECT_EQ(log.lines(), GetParam().logLine ? QStringList{GetParam().logLine} : QStringList{});
}

// A table shorter than its size word ends before the record size is logged. A zero count gives
// size 0 without dividing, and 16 / 20 gives 0 by truncation. The last two tables are one byte
// short of a record: 7 of 8, and 39 of the 40 that the layout needs at size 48.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeAttendanceNothing,
    testing::Values(
        NoPunchCase{"ShorterThanTheSizeWord", QByteArray(3, '\x08'), 1, nullptr},
        NoPunchCase{"ZeroCount", table(16, punch8(1, 0, 0, 0) + punch8(1, 0, 0, 0)), 0, "record_size is 0"},
        NoPunchCase{"TotalBelowCount", table(16, punch8(1, 0, 0, 0) + punch8(1, 0, 0, 0)), 20,
                    "record_size is 0"},
        NoPunchCase{"PartialEightByteRecord", table(8, QByteArray(7, '\x01')), 1, "record_size is 8"},
        NoPunchCase{"FortyByteLayoutUnderFortyBytes", table(48, QByteArray(39, '\x01')), 1,
                    "record_size is 48"}),
    [](const auto& info) { return std::string(info.param.name); });

// 16 / -1 gives -16. The size is logged before the throw, so the line is there even though no
// result is returned.
TEST(DecodeAttendance, NegativeRecordSizeThrows) {
    kit::DebugLogCapture log;
    EXPECT_THROW(RecordDecoder::decodeAttendance(table(16, punch16(1, 0, 0, 0)), -1, {}), std::runtime_error);
    EXPECT_EQ(log.lines(), QStringList{"record_size is -16"});
}

} // namespace
