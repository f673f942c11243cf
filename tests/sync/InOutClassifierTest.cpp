/*
 * Checks how punches become check-ins and check-outs, both for a whole list through
 * classifyInOut() and one at a time through InOutClassifier::add(). The expected rule is that, for
 * each user number and calendar day, punches alternate in the order they arrive, starting with a
 * check-in, whatever their clock times. Further tests cover the record kept per staff member and
 * day, and the punches refused for their user id.
 */
#include "app/logic/InOutClassifier.h"

#include "app/logic/AttendanceFilter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using app::classifyInOut;
using app::InOutClassifier;
using app::StaffDayLastInOut;
using app::ValidatedAttendanceLog;
using device::AttendanceLog;
using kit::LocalDateTime;

namespace {

// A punch of user id `id` on day `day` of May 2024 (32 is 1 June) at h:m:s.
// The terminal's state and type fields get values that would suggest the
// opposite classification if anything looked at them.
AttendanceLog punch(const char* id, int day, int h, int m, int s = 0) {
    AttendanceLog log;
    log.uid = 900;
    log.id = QString::fromLatin1(id);
    log.state = 1;
    log.type = 1;
    log.timestamp = LocalDateTime::fromFields(2024, 5, day, h, m, s);
    return log;
}

struct Case {
    const char* name;
    std::vector<AttendanceLog> punches;
    // Read by the index of the resulting log, so it must be as long as `punches`.
    std::vector<bool> isOut; // expected, one per punch, in list order
};

TEST(InOutClassifierTest, ClassifiesPerStaffMemberAndDayInListOrder) {
    // In the interleaved case 7 and 8 each keep their own alternation: 7 in, 8 in, 7 out, 8 out.
    // One shared alternation would give in, out, in, out.
    const Case cases[] = {
        {"four punches of a day alternate",
         {punch("7", 1, 9, 0), punch("7", 1, 13, 0), punch("7", 1, 14, 0), punch("7", 1, 18, 0)},
         {false, true, false, true}},
        {"an odd last punch stays a check-in",
         {punch("7", 1, 9, 0), punch("7", 1, 13, 0), punch("7", 1, 18, 0)},
         {false, true, false}},
        {"each day starts with a check-in",
         {punch("7", 1, 9, 0), punch("7", 2, 9, 0), punch("7", 2, 17, 0), punch("7", 3, 9, 0)},
         {false, false, true, false}},
        {"interleaved staff members are independent",
         {punch("7", 1, 9, 0), punch("8", 1, 9, 5), punch("7", 1, 17, 0), punch("8", 1, 17, 30)},
         {false, false, true, true}},
        {"list order wins over time order", {punch("7", 1, 18, 0), punch("7", 1, 9, 0)}, {false, true}},
        {"midnight separates two check-ins",
         {punch("7", 31, 23, 59, 59), punch("7", 32, 0, 0, 1)},
         {false, false}},
        {"no punches", {}, {}},
        {"two identical punches are in and out", {punch("7", 1, 9, 0), punch("7", 1, 9, 0)}, {false, true}},
        {"leading zeros name the same number", {punch("7", 1, 9, 0), punch("007", 1, 17, 0)}, {false, true}},
        {"a day goes on after another day came between",
         {punch("7", 1, 9, 0), punch("7", 2, 9, 0), punch("7", 1, 17, 0)},
         {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ValidatedAttendanceLog> logs = classifyInOut({}, c.punches);
        // Stops the test on a wrong size, since the loop indexes the case's vectors by the
        // result's length.
        ASSERT_EQ(logs.size(), c.punches.size());
        for (std::size_t i = 0; i < logs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(logs[i].isOut, c.isOut[i]);
            EXPECT_EQ(logs[i].dateTime, c.punches[i].timestamp);
            // The number is dereferenced unchecked, so ids in this table must be decimal; others
            // belong in the test of refused punches.
            EXPECT_EQ(logs[i].biometricEmployeeId, *app::punchUserNumber(c.punches[i].id));
        }
    }
}

TEST(InOutClassifierTest, KeepsOneRecordPerStaffDayWithItsLatestClassification) {
    InOutClassifier classifier;
    // On 1 May user 7 goes in and out, so the record ends as true, while 8 has one check-in. On 1
    // June "7", "007" and "7" are one person: in, out, in, which ends as false.
    for (const auto& p : {punch("7", 1, 9, 0), punch("8", 1, 9, 5), punch("7", 1, 17, 0),
                          punch("7", 32, 8, 0), punch("007", 32, 9, 0), punch("7", 32, 12, 0)}) {
        EXPECT_TRUE(classifier.add(p));
    }
    const std::vector<StaffDayLastInOut> expected = {
        {QStringLiteral("01-05-2024"), 7, true},
        {QStringLiteral("01-05-2024"), 8, false},
        {QStringLiteral("01-06-2024"), 7, false},
    };
    EXPECT_EQ(classifier.staffDays(), expected);
}

// A user id that is not a decimal number has no number to send; such a punch
// is left out instead of being sent as some other staff member's.
TEST(InOutClassifierTest, LeavesOutPunchesWithoutADecimalUserId) {
    InOutClassifier classifier;
    EXPECT_TRUE(classifier.add(punch("7", 1, 9, 0)));
    // The last id is a decimal number, but too large for 64 bits.
    for (const char* id : {"", "A7", "7 ", "-7", "+7", "7.0", "99999999999999999999"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(classifier.add(punch(id, 1, 10, 0)));
    }
    EXPECT_TRUE(classifier.add(punch("7", 1, 17, 0)));
    ASSERT_EQ(classifier.validatedLogs().size(), 2u);
    // The refused punches did not disturb user 7's alternation. Had "7 " alone been read as 7, it
    // would have become the check-out and this punch a check-in.
    EXPECT_TRUE(classifier.validatedLogs()[1].isOut);
    // Equals the number of ids in the loop above, so the two change together.
    EXPECT_EQ(classifier.skipped(), 7u);
    EXPECT_EQ(classifier.staffDays().size(), 1u);
}

} // namespace
