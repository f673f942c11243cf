// The punches of several terminals as one list, and a terminal's role in
// the classification.
#include "app/logic/TerminalMerge.h"

#include "app/logic/InOutClassifier.h"

#include <gtest/gtest.h>

namespace {

using device::AttendanceLog;

// Puts each punch on the same fixed day, so cases differ only by user ID and time of day. The ID
// stays text, and seconds and microseconds default to zero, which makes two calls with the same
// hour and minute tie exactly.
AttendanceLog punch(const char* id, int hour, int minute, int second = 0, int microsecond = 0) {
    return AttendanceLog(0, QString::fromLatin1(id), 0,
                         kit::LocalDateTime::fromFields(2024, 3, 4, hour, minute, second, microsecond), 0);
}

TEST(TerminalMerge, InterleavesByTimeAndCountsAPunchOnTwoTerminalsOnce) {
    const struct {
        const char* what;
        // One inner vector per terminal, in the order that terminal was read. The position of a
        // terminal matters, because the earlier one keeps a punch found on both.
        std::vector<std::vector<AttendanceLog>> tables;
        // Each pair is terminal index, then row within that terminal. In the "two terminals by
        // time" case, {1, 0} is the 9:00 punch of the second terminal, placed between the 8:00 and
        // 17:00 punches of the first.
        std::vector<app::PunchSource> order;
        // Counts dropped rows, so the length of the order plus this number equals the rows put in:
        // in the tie case, two kept and two dropped make four.
        std::size_t duplicates;
    } cases[] = {
        {"one terminal comes out as read, out of time order too",
         {{punch("1", 9, 0), punch("2", 8, 0), punch("1", 17, 0)}},
         {{0, 0}, {0, 1}, {0, 2}},
         0},
        {"two terminals by time",
         {{punch("1", 8, 0), punch("1", 17, 0)}, {punch("2", 9, 0), punch("2", 16, 0)}},
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
         0},
        {"same user, same second on two terminals: the first terminal's",
         {{punch("1", 8, 0, 5)}, {punch("1", 8, 0, 5), punch("1", 17, 0)}},
         {{0, 0}, {1, 1}},
         1},
        {"the second terminal's copy is dropped whichever comes first in a tie",
         {{punch("2", 8, 0), punch("1", 8, 0)}, {punch("1", 8, 0), punch("2", 8, 0)}},
         {{0, 0}, {0, 1}},
         2},
        {"same user, next second: two punches",
         {{punch("1", 8, 0, 5)}, {punch("1", 8, 0, 6)}},
         {{0, 0}, {1, 0}},
         0},
        {"within one second, microseconds do not tell punches apart",
         {{punch("1", 8, 0, 5, 200)}, {punch("1", 8, 0, 5, 900)}},
         {{0, 0}},
         1},
        {"another user in the same second stays",
         {{punch("1", 8, 0)}, {punch("2", 8, 0)}},
         {{0, 0}, {1, 0}},
         0},
        {"one terminal's two punches of a second are both kept",
         {{punch("1", 8, 0), punch("1", 8, 0)}, {punch("1", 8, 0)}},
         {{0, 0}, {0, 1}},
         1},
        {"three terminals, one empty",
         {{}, {punch("3", 10, 0)}, {punch("3", 7, 0), punch("3", 10, 0)}},
         {{2, 0}, {1, 0}},
         1},
        {"no terminal", {}, {}, 0},
    };
    for (const auto& c : cases) {
        const app::MergedPunches merged = app::mergeTerminalPunches(c.tables);
        EXPECT_EQ(merged.order, c.order) << c.what;
        EXPECT_EQ(merged.duplicates, c.duplicates) << c.what;
    }
}

TEST(TerminalMerge, ARoleDecidesBeforeAnyOtherRuleAndTheDayAlternatesOnFromIt) {
    const struct {
        const char* what;
        app::InOutFrom from;
        // With keys in use, state 0 is expected to read as In and 1 as Out. In "the role wins over
        // the key pressed", the middle punch has state 0 but comes from an exit terminal, so it
        // must be an Out.
        std::vector<std::pair<int /*state*/, app::TerminalRole>> punches;
        std::vector<bool> outs;
        std::vector<app::PunchReason> reasons;
    } cases[] = {
        {"an exit terminal's first punch of the day is an Out",
         app::InOutFrom::Alternate,
         {{0, app::TerminalRole::OutOnly}, {0, app::TerminalRole::Both}},
         {true, false},
         {app::PunchReason::TerminalRole, app::PunchReason::Alternation}},
        {"an entrance terminal twice: two Ins",
         app::InOutFrom::Alternate,
         {{0, app::TerminalRole::InOnly}, {0, app::TerminalRole::InOnly}, {0, app::TerminalRole::Both}},
         {false, false, true},
         {app::PunchReason::TerminalRole, app::PunchReason::TerminalRole, app::PunchReason::Alternation}},
        {"the role wins over the key pressed",
         app::InOutFrom::Terminal,
         {{0, app::TerminalRole::Both}, {0, app::TerminalRole::OutOnly}, {1, app::TerminalRole::Both}},
         {false, true, true},
         {app::PunchReason::TerminalKey, app::PunchReason::TerminalRole, app::PunchReason::TerminalKey}},
        {"a role punch has no key to miss: the keys of the day still count",
         app::InOutFrom::Terminal,
         {{9, app::TerminalRole::InOnly}, {1, app::TerminalRole::Both}},
         {false, true},
         {app::PunchReason::TerminalRole, app::PunchReason::TerminalKey}},
    };
    for (const auto& c : cases) {
        app::ClassifyOptions options;
        options.inOutFrom = c.from;
        // Set for the Alternate cases as well, whose expected reasons never mention a key: there
        // the choice in inOutFrom decides, even though keys are recorded.
        options.terminalRecordsKeys = true;
        // A new classifier for each case, so alternation starts afresh and no punch carries over.
        app::InOutClassifier classifier(options);
        int minute = 0;
        for (const auto& [state, role] : c.punches) {
            // One user, one minute apart from 9:00, so the punches of a case are added in time
            // order within a single day.
            AttendanceLog log = punch("5", 9, minute++);
            log.state = state;
            // A punch that is not accepted would shift the later results against the expected
            // lists, so the test stops here.
            ASSERT_TRUE(classifier.add(log, role)) << c.what;
        }
        // Results are read only once all punches are in and the classifier has been finished.
        classifier.finish();
        std::vector<bool> outs;
        std::vector<app::PunchReason> reasons;
        // The same index is used for the log and its fact, so both lists must run in parallel.
        for (std::size_t i = 0; i < classifier.validatedLogs().size(); ++i) {
            outs.push_back(classifier.validatedLogs()[i].isOut);
            reasons.push_back(classifier.facts()[i].reason);
        }
        // Comparing whole vectors also checks their length, so a missing or extra punch fails too.
        EXPECT_EQ(outs, c.outs) << c.what;
        EXPECT_EQ(reasons, c.reasons) << c.what;
    }
    EXPECT_EQ(app::punchReasonText(app::PunchReason::TerminalRole), QStringLiteral("terminal role"));
}

} // namespace
