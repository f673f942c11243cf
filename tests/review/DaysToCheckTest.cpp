/*
 * Pins down, with tables of punches, when a staff member's day needs checking: it ends without a
 * check-out, or it holds two scans less than two minutes apart. Small helpers build punches and
 * dates in one fixed month and read the reasons back row by row. findDaysToCheck makes the full
 * pass over the logs; followFlip updates its result in place after one punch changes direction,
 * and is held against a new full pass. The summary and the notes are tested from hand-made values,
 * without a pass over logs.
 */
#include "app/logic/DaysToCheck.h"

#include <gtest/gtest.h>

using app::DaysToCheck;
using app::DayToCheck;
using app::ValidatedAttendanceLog;
using kit::LocalDateTime;

namespace {

// Names for the isOut flag, so that a row of test data reads as a direction.
constexpr bool In = false;
constexpr bool Out = true;

ValidatedAttendanceLog punch(int64_t id, int day, int hour, int minute, int second, bool isOut) {
    return {LocalDateTime::fromFields(2025, 3, day, hour, minute, second), id, isOut};
}

QDate march(int day) {
    return QDate(2025, 3, day);
}

// Collects the reasons of rows 0 to rows - 1 and, on the way, requires isFlagged to agree with
// them: a row is flagged exactly when its reason is not empty.
std::vector<QString> rowReasons(const DaysToCheck& checks, std::size_t rows) {
    std::vector<QString> reasons;
    for (std::size_t row = 0; row < rows; ++row) {
        reasons.push_back(checks.rowReason(row));
        EXPECT_EQ(checks.isFlagged(row), !reasons.back().isEmpty()) << row;
    }
    return reasons;
}

const QString none;
const QString noOut = QStringLiteral("no check-out");
const QString repeated = QStringLiteral("repeated within 2 minutes");
const QString both = QStringLiteral("no check-out; repeated within 2 minutes");

TEST(DaysToCheck, FlagsUnfinishedDaysAndDoubleScansPerStaffDay) {
    struct Case {
        const char* name;
        std::vector<ValidatedAttendanceLog> logs;
        std::vector<DayToCheck> days;
        std::vector<QString> rows;
    };
    // The expected days give id, date, no check-out, repeated. The limit is strict: 119 seconds
    // apart is a repeat, 120 is not. The last punch listed for a day decides whether it is
    // finished, not the latest in time: 08:01 In followed by 08:00 Out counts as finished. A
    // reason marks all rows of its staff-day, even those outside the double scan. From 23:59:30 to
    // 00:00:20 is 50 seconds, yet no repeat, because the dates differ.
    const Case cases[] = {
        {"a lone check-in", {punch(7, 3, 8, 0, 0, In)}, {{7, march(3), true, false}}, {noOut}},
        {"a finished day", {punch(7, 3, 8, 0, 0, In), punch(7, 3, 17, 0, 0, Out)}, {}, {none, none}},
        {"1:59 apart",
         {punch(7, 3, 8, 0, 0, In), punch(7, 3, 8, 1, 59, Out)},
         {{7, march(3), false, true}},
         {repeated, repeated}},
        {"2:00 apart", {punch(7, 3, 8, 0, 0, In), punch(7, 3, 8, 2, 0, Out)}, {}, {none, none}},
        {"listed later but earlier in time",
         {punch(7, 3, 8, 1, 0, In), punch(7, 3, 8, 0, 0, Out)},
         {{7, march(3), false, true}},
         {repeated, repeated}},
        {"in, out, in",
         {punch(7, 3, 8, 0, 0, In), punch(7, 3, 12, 0, 0, Out), punch(7, 3, 13, 0, 0, In)},
         {{7, march(3), true, false}},
         {noOut, noOut, noOut}},
        {"double scan then nothing",
         {punch(7, 3, 8, 0, 0, In), punch(7, 3, 8, 0, 5, Out), punch(7, 3, 9, 0, 0, In)},
         {{7, march(3), true, true}},
         {both, both, both}},
        {"a double scan across midnight",
         {punch(7, 3, 8, 0, 0, In), punch(7, 3, 23, 59, 30, Out), punch(7, 4, 0, 0, 20, In),
          punch(7, 4, 17, 0, 0, Out)},
         {},
         {none, none, none, none}},
        {"two staff interleaved",
         {punch(7, 3, 8, 0, 0, In), punch(8, 3, 8, 0, 30, In), punch(7, 3, 8, 1, 0, Out),
          punch(8, 3, 17, 0, 0, Out), punch(9, 3, 9, 0, 0, In)},
         {{7, march(3), false, true}, {9, march(3), true, false}},
         {repeated, none, repeated, none, noOut}},
        {"the same staff member on two days",
         {punch(7, 3, 8, 0, 0, In), punch(7, 4, 8, 0, 0, In), punch(7, 4, 17, 0, 0, Out)},
         {{7, march(3), true, false}},
         {noOut, none, none}},
        {"a check-out flipped to a check-in",
         {punch(7, 3, 8, 0, 0, In), punch(7, 3, 17, 0, 0, In)},
         {{7, march(3), true, false}},
         {noOut, noOut}},
        {"a lone check-in flipped to a check-out", {punch(7, 3, 8, 0, 0, Out)}, {}, {none}},
        {"an empty list", {}, {}, {}},
    };
    for (const auto& c : cases) {
        const DaysToCheck checks = app::findDaysToCheck(c.logs);
        EXPECT_EQ(checks.days, c.days) << c.name;
        EXPECT_EQ(rowReasons(checks, c.logs.size()), c.rows) << c.name;
        // The first index past the end of the list must read as not flagged.
        EXPECT_FALSE(checks.isFlagged(c.logs.size())) << c.name;
    }
}

TEST(DaysToCheck, AFlipFollowedInPlaceGivesWhatANewPassGives) {
    // Four staff-days: 7 on the 3rd (finished), 8 on the 3rd (a double scan,
    // finished), 7 on the 4th (unfinished), 9 on the 4th (finished).
    std::vector<ValidatedAttendanceLog> logs = {
        punch(7, 3, 8, 0, 0, In),   punch(8, 3, 8, 0, 0, In),   punch(8, 3, 8, 1, 0, Out),
        punch(7, 3, 17, 0, 0, Out), punch(7, 4, 8, 0, 0, In),   punch(9, 4, 8, 0, 0, In),
        punch(8, 3, 12, 0, 0, In),  punch(8, 3, 17, 0, 0, Out), punch(9, 4, 17, 0, 0, Out),
    };
    DaysToCheck checks = app::findDaysToCheck(logs);
    // The flips add up, since logs is not reset between them. Rows 3, 7, 4 and 8 are the last of
    // their staff-days, so flipping one changes whether that day is finished; row 0 is not a last
    // punch. Row 3 turned to In leaves 7 on the 3rd unfinished, turning row 0 does not alter that,
    // and the second flip of row 3 takes the day out again.
    const struct {
        const char* name;
        std::size_t row;
    } flips[] = {
        {"the first day's last punch: the day joins before the others", 3},
        {"a day that stays flagged, with another reason", 7},
        {"the last day's last punch: it joins at the end", 8},
        {"a punch that is not its day's last", 0},
        {"the first day leaves", 3},
        {"the unfinished day becomes finished", 4},
        {"the double-scanned day's reason goes back", 7},
        {"the last day leaves", 8},
        {"the unfinished day again", 4},
    };
    for (const auto& flip : flips) {
        // The punch changes in logs first, because followFlip is given the list as it stands after
        // the flip.
        logs[flip.row].isOut = !logs[flip.row].isOut;
        app::followFlip(checks, logs, flip.row);
        const DaysToCheck fresh = app::findDaysToCheck(logs);
        EXPECT_EQ(checks.days, fresh.days) << flip.name;
        EXPECT_EQ(checks.rowDay, fresh.rowDay) << flip.name;
    }
}

TEST(DaysToCheck, SummaryCountsTheDays) {
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "Nothing to check"},
        {1, "1 day to check"},
        {2, "2 days to check"},
        {3, "3 days to check"},
    };
    for (const auto& [days, text] : cases) {
        EXPECT_EQ(app::daysToCheckSummary(days), QString::fromUtf8(text)) << days;
    }
}

TEST(DaysToCheck, NotesNameTheStaffMemberOrFallBackToTheId) {
    // Days are matched on the third field, the biometric id, not on the first: day 7 finds the
    // entry whose first field is 1. An absent name, an empty name and an id without an entry (10)
    // fall back to the bare number.
    std::vector<app::Staff> staffs(4);
    staffs[0] = {1, std::string("Zoë Müller"), 7};
    staffs[1] = {2, std::string("Someone Else"), 7}; // a second entry with the same id loses
    staffs[2] = {3, std::nullopt, 8};
    staffs[3] = {4, std::string(), 9};
    DaysToCheck checks;
    checks.days = {{7, march(3), true, false},
                   {8, march(4), false, true},
                   {9, march(5), true, true},
                   {10, march(6), true, false}};

    const QStringList expected = {
        QStringLiteral("note: Zoë Müller 2025-03-03: no check-out"),
        QStringLiteral("note: 8 2025-03-04: repeated within 2 minutes"),
        QStringLiteral("note: 9 2025-03-05: no check-out; repeated within 2 minutes"),
        QStringLiteral("note: 10 2025-03-06: no check-out"),
    };
    EXPECT_EQ(app::daysToCheckNotes(checks, staffs), expected);
}

} // namespace
