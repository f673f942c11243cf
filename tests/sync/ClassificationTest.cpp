// Work days, terminal keys, reasons and held-back dates: the classification
// the sync screen and pelodex-cli share.

#include "app/logic/DaysToCheck.h"
#include "app/logic/InOutClassifier.h"
#include "app/logic/PunchQuery.h"

#include <QTimeZone>
#include <ctime>
#include <gtest/gtest.h>
#include <vector>

using app::ClassifyOptions;
using app::HeldBack;
using app::InOutClassifier;
using app::InOutFrom;
using app::PunchReason;
using app::WorkDay;
using device::AttendanceLog;
using kit::LocalDateTime;

namespace {

LocalDateTime at(int year, int month, int day, int h, int m, int s = 0) {
    return LocalDateTime::fromFields(year, month, day, h, m, s);
}

// The default state 1 is the check-out key. Tests that alternate are not affected by it: a
// staff-day's first punch still comes out as In.
AttendanceLog punch(const char* id, const LocalDateTime& when, int state = 1) {
    return AttendanceLog(1, QString::fromLatin1(id), state, when, 0);
}

// The result is dereferenced unchecked, so the text must be one that WorkDay::fromText accepts,
// such as "04:00".
WorkDay startingAt(const char* text) {
    return *WorkDay::fromText(QString::fromLatin1(text));
}

// Sets the process's time zone for as long as it lives.
class ZoneScope {
public:
    // An empty and an unset TZ look the same in m_old, so m_had keeps which of the two it was.
    // Both are read before the body overwrites the variable.
    explicit ZoneScope(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // The C library keeps the zone it read earlier; tzset makes it read TZ again. The
        // destructor needs the same call after putting the old value back.
        tzset();
    }
    ~ZoneScope() {
        if (m_had) {
            qputenv("TZ", m_old);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// The rows stand on both sides of an edge. With the start at 04:00, 03:59:59 less four hours is
// 23:59:59 on 3 March, and 04:00:00 becomes midnight of 4 March. In the leap year 02:00 on 1 March
// goes back to 22:00 on 29 February.
TEST(WorkDayTest, APunchBelongsToTheDayOfItsTimeMinusTheDayStart) {
    const struct {
        const char* start;
        LocalDateTime when;
        QDate day;
    } cases[] = {
        {"00:00", at(2024, 3, 4, 0, 0, 0), QDate(2024, 3, 4)},
        {"00:00", at(2024, 3, 4, 23, 59, 59), QDate(2024, 3, 4)},
        {"04:00", at(2024, 3, 4, 3, 59, 59), QDate(2024, 3, 3)},
        {"04:00", at(2024, 3, 4, 4, 0, 0), QDate(2024, 3, 4)},
        {"04:00", at(2024, 3, 1, 2, 0, 0), QDate(2024, 2, 29)}, // leap February's end
        {"04:00", at(2025, 3, 1, 2, 0, 0), QDate(2025, 2, 28)},
        {"07:00", at(2025, 1, 1, 6, 59, 0), QDate(2024, 12, 31)}, // the year's end
        {"23:59", at(2024, 3, 4, 23, 58, 59), QDate(2024, 3, 3)},
        {"23:59", at(2024, 3, 4, 23, 59, 0), QDate(2024, 3, 4)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startingAt(c.start).of(c.when), c.day) << c.start << " " << c.when.toString().toStdString();
    }
    // A time that was never set belongs to no work day, and the answer is an invalid date.
    EXPECT_FALSE(WorkDay{}.of(LocalDateTime()).isValid());

    // The format is strict: two digits, a colon, two digits, from 00:00 to 23:59 and without
    // seconds. Only spaces around it are forgiven, as the check after the loop shows.
    for (const char* bad : {"24:00", "4:00", "04:0", "04:60", "-1:00", "04.00", "", "04:00:00"}) {
        EXPECT_FALSE(WorkDay::fromText(QString::fromLatin1(bad))) << bad;
    }
    EXPECT_EQ(WorkDay::fromText(QStringLiteral(" 07:30 "))->text(), QStringLiteral("07:30"));
}

// Months that meet take every punch exactly once, also across both clock
// changes of Europe/Berlin with the day start inside the changed hour.
TEST(WorkDayTest, MeetingRangesTakeEveryPunchOnceAcrossClockChanges) {
    // Terminal times are plain wall-clock times. In this zone a detour through UTC or local time
    // could move punches near the changed hour to another day, and the count below would show it.
    const ZoneScope zone("Europe/Berlin");
    // The starts are minutes 0, 150 and 240. 02:45 is minute 165, so in the last check only the
    // 04:00 start puts that punch on the day before.
    for (const char* start : {"00:00", "02:30", "04:00"}) {
        const WorkDay workDay = startingAt(start);
        const std::vector<app::DayRange> months = {
            app::DayRange::monthOf(QDate(2024, 3, 1)), app::DayRange::monthOf(QDate(2024, 4, 1)),
            app::DayRange::monthOf(QDate(2024, 10, 1)), app::DayRange::monthOf(QDate(2024, 11, 1))};
        // Every 15 minutes of both clock-change days and the months' edges,
        // on the wall clock as the terminal stamps it (an hour twice, an
        // hour skipped).
        std::vector<LocalDateTime> punches;
        // The first days of March and October are left out on purpose of the count: their early
        // hours can belong to February or September, which no range here covers.
        for (const QDate& day : {QDate(2024, 3, 31), QDate(2024, 4, 1), QDate(2024, 10, 27),
                                 QDate(2024, 10, 31), QDate(2024, 11, 1)}) {
            for (int minute = 0; minute < 24 * 60; minute += 15) {
                punches.push_back(at(day.year(), day.month(), day.day(), minute / 60, minute % 60));
            }
        }
        for (const LocalDateTime& when : punches) {
            // Takers are counted, so a gap (0) fails as well as an overlap (2). With the start at
            // 04:00, a punch at 02:00 on 1 April must be taken by March and refused by April.
            int takers = 0;
            for (const app::DayRange& month : months) {
                takers += month.contains(when, workDay) ? 1 : 0;
            }
            EXPECT_EQ(takers, 1) << start << " " << when.toString().toStdString();
        }
        // 31 March, 02:45 (a time the clock skips in Berlin) and 27 October
        // 02:45 (twice): each on one work day.
        EXPECT_EQ(workDay.of(at(2024, 10, 27, 2, 45)),
                  workDay.startMinute > 165 ? QDate(2024, 10, 26) : QDate(2024, 10, 27))
            << start;
    }
}

// The expected lists hold one entry for each punch, in the order added. They are compared as whole
// vectors, so a lost or extra punch fails too.
struct KeyCase {
    const char* name;
    std::vector<AttendanceLog> punches;
    std::vector<bool> isOut;
    std::vector<PunchReason> reasons;
};

// Keys 0, 3 and 4 mean in, and 1, 2 and 5 mean out. In the row with code 7, staff 1's punches on 4
// March become In, Out although the first carries the check-out key. Staff 2 on that day and staff
// 1 on 5 March keep key 1 and stay Out.
TEST(TerminalKeysTest, EachKeyCodeAndTheFallbacks) {
    const auto A = PunchReason::Alternation;
    const auto K = PunchReason::TerminalKey;
    const KeyCase cases[] = {
        {"check-in 0, check-out 1",
         {punch("1", at(2024, 3, 4, 9, 0), 0), punch("1", at(2024, 3, 4, 17, 0), 1)},
         {false, true},
         {K, K}},
        {"break out 2 and back 3",
         {punch("1", at(2024, 3, 4, 9, 0), 0), punch("1", at(2024, 3, 4, 12, 0), 2),
          punch("1", at(2024, 3, 4, 12, 30), 3), punch("1", at(2024, 3, 4, 17, 0), 1)},
         {false, true, false, true},
         {K, K, K, K}},
        {"overtime in 4 and out 5",
         {punch("1", at(2024, 3, 4, 18, 0), 4), punch("1", at(2024, 3, 4, 20, 0), 5)},
         {false, true},
         {K, K}},
        {"two check-outs stay check-outs (the key, not the order)",
         {punch("1", at(2024, 3, 4, 17, 0), 1), punch("1", at(2024, 3, 4, 17, 5), 1)},
         {true, true},
         {K, K}},
        {"an unknown code makes its staff-day alternate, and only that one",
         {punch("1", at(2024, 3, 4, 9, 0), 1), punch("1", at(2024, 3, 4, 17, 0), 7),
          punch("2", at(2024, 3, 4, 9, 0), 1), punch("1", at(2024, 3, 5, 9, 0), 1)},
         {false, true, true, true},
         {A, A, K, K}},
        {"255, as a terminal writes for no key, alternates",
         {punch("1", at(2024, 3, 4, 9, 0), 255), punch("1", at(2024, 3, 4, 17, 0), 0)},
         {false, true},
         {A, A}},
    };
    for (const auto& c : cases) {
        ClassifyOptions options;
        options.inOutFrom = InOutFrom::Terminal;
        // Said outright because a row may hold a single state: the two check-outs, judged by
        // themselves, would look like a table without keys and would alternate.
        options.terminalRecordsKeys = true;
        InOutClassifier classifier(options);
        for (const AttendanceLog& p : c.punches) {
            classifier.add(p);
        }
        // Results are read only after this call, since a later punch can change an earlier one:
        // key 1 at 09:00 turns into In when code 7 follows at 17:00.
        classifier.finish();
        std::vector<bool> isOut;
        std::vector<PunchReason> reasons;
        // validatedLogs and facts run in parallel: the same index is the same punch in both.
        for (std::size_t i = 0; i < classifier.validatedLogs().size(); ++i) {
            isOut.push_back(classifier.validatedLogs()[i].isOut);
            reasons.push_back(classifier.facts()[i].reason);
        }
        EXPECT_EQ(isOut, c.isOut) << c.name;
        EXPECT_EQ(reasons, c.reasons) << c.name;
        // Alternating a single staff-day for an unknown code is no fallback of the whole list, so
        // the flag stays off and there is no notice.
        EXPECT_FALSE(classifier.fellBack()) << c.name;
        EXPECT_TRUE(classifier.notice().isEmpty()) << c.name;
    }
    // The range takes in one value on either side of a byte, so -1, 6, 255 and 256 are all seen to
    // have no meaning.
    for (int state = -1; state <= 256; ++state) {
        const std::optional<bool> key = app::terminalKeyIsOut(state);
        EXPECT_EQ(key.has_value(), state >= 0 && state <= 5) << state;
    }
}

// A table in which every punch has the same state records no keys: the
// whole list alternates and says so once, judged on the whole table.
TEST(TerminalKeysTest, AOneStateTableAlternatesAndSaysSo) {
    const std::vector<AttendanceLog> picked = {punch("1", at(2024, 3, 4, 9, 0), 1),
                                               punch("1", at(2024, 3, 4, 17, 0), 1)};
    std::vector<AttendanceLog> table = picked;
    // Two punches of state 1 show no use of keys, and neither does an empty table.
    EXPECT_FALSE(app::terminalRecordsKeys(table));
    EXPECT_FALSE(app::terminalRecordsKeys({}));
    // One punch with another state is enough to turn the answer, even from another staff member
    // and a month earlier.
    table.push_back(punch("2", at(2024, 2, 1, 9, 0), 0));
    EXPECT_TRUE(app::terminalRecordsKeys(table));

    // The same two punches, both with state 1, are classified three times. Without a given answer
    // the classifier judges by what was added to it, finds one state and alternates; told that the
    // table records keys, it takes both as check-outs.
    const struct {
        const char* name;
        std::optional<bool> tableRecordsKeys;
        std::vector<bool> isOut;
        bool fellBack;
    } cases[] = {
        {"judged on the picked punches alone", std::nullopt, {false, true}, true},
        {"the table records no keys", false, {false, true}, true},
        {"the rest of the table has keys: both are check-outs", true, {true, true}, false},
    };
    for (const auto& c : cases) {
        ClassifyOptions options;
        options.inOutFrom = InOutFrom::Terminal;
        options.terminalRecordsKeys = c.tableRecordsKeys;
        InOutClassifier classifier(options);
        for (const AttendanceLog& p : picked) {
            classifier.add(p);
        }
        classifier.finish();
        EXPECT_EQ(classifier.validatedLogs()[0].isOut, c.isOut[0]) << c.name;
        EXPECT_EQ(classifier.validatedLogs()[1].isOut, c.isOut[1]) << c.name;
        // The flag and the notice go together: the text is there exactly in the rows that fell
        // back.
        EXPECT_EQ(classifier.fellBack(), c.fellBack) << c.name;
        EXPECT_EQ(classifier.notice(),
                  c.fellBack ? QStringLiteral("The terminal records no check-in/check-out keys; alternating")
                             : QString())
            << c.name;
    }
    // Alternation never falls back: there is nothing to fall back from.
    InOutClassifier alternating;
    alternating.add(picked[0]);
    EXPECT_FALSE(alternating.fellBack());
}

// Night and evening shifts with a day start are one work day: In, Out.
TEST(WorkDayClassificationTest, ShiftsAcrossMidnightAreOneDay) {
    // `flagged` counts days to check, not punches. On calendar days the night shift leaves one
    // punch on 4 March, two on 5 March and one on 6 March. Each day starts again with In, which
    // gives In, In, Out, In, and the two days with a single punch are flagged. With the day from
    // 07:00 the same punches make two full pairs and nothing is flagged.
    const struct {
        const char* name;
        const char* start;
        std::vector<AttendanceLog> punches;
        std::vector<bool> isOut;
        std::size_t flagged;
    } cases[] = {
        {"evening shift, day from 04:00",
         "04:00",
         {punch("1", at(2024, 3, 4, 18, 0)), punch("1", at(2024, 3, 5, 2, 0))},
         {false, true},
         0},
        {"night shift, day from 07:00",
         "07:00",
         {punch("1", at(2024, 3, 4, 22, 0)), punch("1", at(2024, 3, 5, 6, 0)),
          punch("1", at(2024, 3, 5, 22, 0)), punch("1", at(2024, 3, 6, 6, 0))},
         {false, true, false, true},
         0},
        {"night shift on calendar days",
         "00:00",
         {punch("1", at(2024, 3, 4, 22, 0)), punch("1", at(2024, 3, 5, 6, 0)),
          punch("1", at(2024, 3, 5, 22, 0)), punch("1", at(2024, 3, 6, 6, 0))},
         {false, false, true, false},
         2},
        {"a missed check-out flips only its own work day",
         "07:00",
         {punch("1", at(2024, 3, 4, 22, 0)), punch("1", at(2024, 3, 5, 22, 0)),
          punch("1", at(2024, 3, 6, 6, 0))},
         {false, false, true},
         1},
        {"a double scan across midnight in one work day counts",
         "07:00",
         {punch("1", at(2024, 3, 4, 23, 59, 30)), punch("1", at(2024, 3, 5, 0, 0, 20))},
         {false, true},
         1},
    };
    // In the double scan row the punches are 50 seconds apart on two calendar dates but on one
    // work day. They still alternate to In, Out, and the day is flagged although its count is
    // even.
    for (const auto& c : cases) {
        ClassifyOptions options;
        options.workDay = startingAt(c.start);
        InOutClassifier classifier(options);
        for (const AttendanceLog& p : c.punches) {
            classifier.add(p);
        }
        classifier.finish();
        std::vector<bool> isOut;
        for (const auto& log : classifier.validatedLogs()) {
            isOut.push_back(log.isOut);
        }
        EXPECT_EQ(isOut, c.isOut) << c.name;
        app::DaysToCheckFinder finder;
        // The finder needs each punch together with its own facts, so both lists are walked with
        // one index.
        for (std::size_t i = 0; i < isOut.size(); ++i) {
            finder.add(classifier.validatedLogs()[i], classifier.facts()[i]);
        }
        const app::DaysToCheck checks = finder.finish();
        EXPECT_EQ(checks.days.size(), c.flagged) << c.name;
    }
}

// More than ten minutes after the computer's clock at the read is held back;
// ten minutes is not. 1 January 2000 always is.
TEST(HeldBackTest, TheTenMinuteEdgeAndTheResetClock) {
    // The process runs in the same zone as readAt, so the wall clock at the read is 12:00
    // whichever of the two zones a conversion uses.
    const ZoneScope zone("Europe/Berlin");
    const QDateTime readAt(QDate(2024, 3, 4), QTime(12, 0, 0), QTimeZone("Europe/Berlin"));
    const app::HeldBackRule rule(readAt);
    const struct {
        LocalDateTime when;
        HeldBack held;
    } cases[] = {
        {at(2024, 3, 4, 12, 0, 0), HeldBack::No},
        {at(2024, 3, 4, 12, 10, 0), HeldBack::No},
        {LocalDateTime::fromFields(2024, 3, 4, 12, 10, 0, 1), HeldBack::FutureDate},
        {at(2024, 3, 4, 12, 10, 1), HeldBack::FutureDate},
        {at(2031, 5, 1, 9, 0), HeldBack::FutureDate},
        {at(2000, 1, 1, 0, 0), HeldBack::ResetClock},
        {at(2000, 1, 1, 23, 59, 59), HeldBack::ResetClock},
        {at(1999, 12, 31, 23, 59, 59), HeldBack::No},
        {at(2000, 1, 2, 0, 0), HeldBack::No},
    };
    // With the read at 12:00:00 the limit is 12:10:00, which still passes; the smallest step
    // beyond it is held. The reset clock covers the whole of 1 January 2000, while the last second
    // before it and midnight after it pass.
    for (const auto& c : cases) {
        EXPECT_EQ(rule.of(c.when), c.held) << c.when.toString().toStdString();
    }
    // A rule made without a read time has nothing to compare with, so the 2031 punch that the
    // table above holds back passes here.
    EXPECT_EQ(app::HeldBackRule().of(at(2031, 5, 1, 9, 0)), HeldBack::No);

    // Held punches are classified with their day, and the day is to check
    // with the reason said.
    ClassifyOptions options;
    options.heldBack = rule;
    InOutClassifier classifier(options);
    // Staff 1 has a full pair before the read, so this day must not appear among the days to
    // check.
    classifier.add(punch("1", at(2024, 3, 4, 9, 0)));
    classifier.add(punch("1", at(2024, 3, 4, 11, 0)));
    // Staff 2 has a full pair as well. An odd count cannot be the cause, so only the impossible
    // date can flag this day.
    classifier.add(punch("2", at(2000, 1, 1, 0, 3)));
    classifier.add(punch("2", at(2000, 1, 1, 9, 0)));
    classifier.finish();
    app::DaysToCheckFinder finder;
    for (std::size_t i = 0; i < classifier.validatedLogs().size(); ++i) {
        finder.add(classifier.validatedLogs()[i], classifier.facts()[i]);
    }
    const app::DaysToCheck checks = finder.finish();
    // An assertion that stops the test, because the next check reads the first element.
    ASSERT_EQ(checks.days.size(), 1u);
    EXPECT_EQ(app::dayToCheckReason(checks.days[0]), QStringLiteral("impossible date, held back"));
    // Index 3 is staff 2's second punch: held back, yet still alternated to Out like any other.
    EXPECT_EQ(classifier.validatedLogs()[3].isOut, true);
    EXPECT_EQ(app::heldBackText(HeldBack::FutureDate),
              QStringLiteral("dated in the future: the terminal's clock may be wrong"));
}

// A hand punch keeps its in/out, goes before the first later punch of its
// staff-day, and the terminal's punches alternate on from it.
TEST(HandPunchTest, PlacedByTimeInItsStaffDay) {
    const auto hand = [](int64_t id, const LocalDateTime& when, bool isOut) {
        app::HandPunch punch;
        punch.employeeId = id;
        punch.when = when;
        punch.isOut = isOut;
        return punch;
    };
    // Staff 1's first terminal punch is at 17:00. Taken alone it would alternate to In; the hand
    // punch at 08:00 is what makes it Out.
    const std::vector<AttendanceLog> terminal = {punch("1", at(2024, 3, 4, 17, 0)),
                                                 punch("2", at(2024, 3, 4, 9, 0)),
                                                 punch("1", at(2024, 3, 4, 18, 0))};
    // These are neither in time order nor grouped by staff, so the queue has to find the right
    // place for each one itself.
    const std::vector<app::HandPunch> added = {hand(2, at(2024, 3, 4, 17, 0), true),
                                               hand(1, at(2024, 3, 4, 8, 0), false),
                                               hand(1, at(2024, 3, 4, 17, 30), true)};
    InOutClassifier classifier;
    app::HandPunchQueue queue(added, WorkDay{});
    for (const AttendanceLog& p : terminal) {
        // Must come before the add, so that hand punches due earlier in this staff-day go in
        // first. Ahead of staff 1's 17:00 goes 08:00 In, which makes 17:00 Out; ahead of 18:00
        // goes 17:30 Out, which makes 18:00 In.
        queue.before(p, classifier);
        classifier.add(p);
    }
    // Adds the hand punches that no later terminal punch of their staff-day brought in, here staff
    // 2's check-out at 17:00. It still adds to the classifier, so finish has to wait for it.
    queue.rest(classifier);
    classifier.finish();
    // The rows follow the order of adding, not the clock: staff 2's 09:00 comes after staff 1's
    // 17:00. Only the hour is compared, so staff 1's 17:00 and 17:30 both show 17 and are told
    // apart by their reason.
    const struct {
        int64_t id;
        int hour;
        bool isOut;
        PunchReason reason;
    } expected[] = {
        {1, 8, false, PunchReason::AddedByHand},  {1, 17, true, PunchReason::Alternation},
        {2, 9, false, PunchReason::Alternation},  {1, 17, true, PunchReason::AddedByHand},
        {1, 18, false, PunchReason::Alternation}, {2, 17, true, PunchReason::AddedByHand},
    };
    // The loop below indexes both lists up to the expected size, so a differing count has to stop
    // the test here.
    ASSERT_EQ(classifier.validatedLogs().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& log = classifier.validatedLogs()[i];
        // The id given to punch as text, such as "1", comes out as a number and so matches the
        // numeric id of a hand punch.
        EXPECT_EQ(log.biometricEmployeeId, expected[i].id) << i;
        EXPECT_EQ(log.dateTime.hour(), expected[i].hour) << i;
        EXPECT_EQ(log.isOut, expected[i].isOut) << i;
        EXPECT_EQ(classifier.facts()[i].reason, expected[i].reason) << i;
    }
}

} // namespace
