/*
 * Pins down the exact wording the user reads about punches, uploads and terminal failures,
 * together with the values behind it: the tally, the month offered for an empty range and the
 * clock format. The tests call free functions of app and compare whole strings, so a changed comma
 * or dash fails them. Where a rule has several outcomes, a table of cases runs through one loop
 * and the case's input or name is printed on failure. Apart from the constant and the two builders
 * at the top, the tests share nothing and can run in any order.
 */
#include "app/logic/PunchQuery.h"
#include "app/logic/PunchTally.h"
#include "app/logic/TerminalFailure.h"
#include "app/logic/TimeFormat.h"
#include "kit/DateText.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using app::DayRange;
using app::PunchTally;
using app::UploadRecord;

namespace {

// The same days as from and to in accepted(), so an upload built there overlaps this range
// completely.
const DayRange kDecember{QDate(2026, 12, 1), QDate(2026, 12, 31)};

// The id is text here but a number in Staff, so a punch counts for a staff member only when "7" is
// matched with 7.
device::AttendanceLog punch(const char* id, int year, int month, int day) {
    return device::AttendanceLog(1, QString::fromLatin1(id), 1,
                                 kit::LocalDateTime::fromFields(year, month, day, 9, 0, 0), 0);
}

// The day is that of the upload, not of its punches, which span the whole of December. The time is
// local, so the 09:14 expected in the note does not depend on the machine's time zone.
UploadRecord accepted(int day, qint64 punches) {
    UploadRecord record;
    record.time = QDateTime(QDate(2026, 12, day), QTime(9, 14), Qt::LocalTime);
    record.from = QDate(2026, 12, 1);
    record.to = QDate(2026, 12, 31);
    record.punches = punches;
    record.outcome = app::UploadResult::Accepted;
    return record;
}

TEST(Words, HeadLineCountsPunchesAndStaffOverTheRange) {
    // One punch takes the singular while "staff" stays as it is, thousands are grouped, and a
    // count of zero switches to another sentence. A range of a single day still names both ends.
    const struct {
        PunchTally tally;
        DayRange days;
        const char* line;
    } cases[] = {
        {{1439, 22}, kDecember, "1,439 punches of 22 staff, 01-12-2026 \u2013 31-12-2026"},
        {{1, 1}, {QDate(2027, 1, 1), QDate(2027, 1, 1)}, "1 punch of 1 staff, 01-01-2027 \u2013 01-01-2027"},
        {{1234567, 1000}, kDecember, "1,234,567 punches of 1,000 staff, 01-12-2026 \u2013 31-12-2026"},
        {{0, 0}, {QDate(2027, 1, 1), QDate(2027, 1, 31)}, "No punches from 01-01-2027 to 31-01-2027"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::punchesHeadLine(c.tally, c.days), QString::fromUtf8(c.line)) << c.line;
    }
}

TEST(Words, AnEmptyRangeOffersTheLatestMonthThatHasPunchesOfLinkedStaff) {
    const std::vector<app::Staff> staffs{{501, "Ana", 7}, {502, "Bo", 8}};
    // Deliberately not in date order: October comes last, so taking the last entry instead of the
    // latest date would fail. For staff 501 only the punches of 7 count, and 30 November beats 2
    // October.
    const std::vector<device::AttendanceLog> all{punch("7", 2026, 11, 30), punch("8", 2026, 12, 31),
                                                 punch("9", 2027, 1, 1), punch("7", 2026, 10, 2)};
    const struct {
        std::optional<QString> staffId;
        std::optional<QDate> first;
    } cases[] = {
        {std::nullopt, QDate(2026, 12, 1)},          // the unlinked 9 in January does not count
        {QStringLiteral("501"), QDate(2026, 11, 1)}, // the staff filter stays
        {QStringLiteral("999"), std::nullopt},
    };
    for (const auto& c : cases) {
        // The picks hold a default range with no days set, and a month is still expected: the
        // search must not be limited by the range that came up empty.
        const app::PunchSelector selector(app::PunchPicks{DayRange{}, c.staffId}, staffs);
        const std::optional<DayRange> month = app::latestPunchMonth(all, selector);
        // ASSERT rather than EXPECT: on a mismatch the test ends here, before *c.first could be
        // read without a value.
        ASSERT_EQ(month.has_value(), c.first.has_value()) << c.staffId.value_or("all").toStdString();
        if (month) {
            EXPECT_EQ(*month, DayRange::monthOf(*c.first));
        }
    }
    // Any day of the month will do: the 5th gives the whole of December.
    EXPECT_EQ(app::showMonthText(DayRange::monthOf(QDate(2026, 12, 5))),
              QStringLiteral("Show December 2026"));
    EXPECT_EQ(app::latestPunchMonth({}, app::PunchSelector({}, staffs)), std::nullopt);
}

TEST(Words, TallyCountsDistinctStaff) {
    const std::vector<app::ValidatedAttendanceLog> logs{
        {kit::LocalDateTime::fromFields(2026, 12, 1, 9, 0, 0), 7, false},
        {kit::LocalDateTime::fromFields(2026, 12, 1, 17, 0, 0), 7, true},
        {kit::LocalDateTime::fromFields(2026, 12, 1, 9, 5, 0), 8, false}};
    // Three punches but two staff, because 7 checks in and out. The ids alone decide; no staff
    // list is passed.
    const PunchTally tally = app::tallyPunches(logs);
    EXPECT_EQ(tally.punches, 3u);
    EXPECT_EQ(tally.staff, 2u);
}

TEST(Words, ConfirmationSaysWhatGoesAndDefaultsToCancelWhenItMaySendTwiceOrDaysAreOpen) {
    const QString question =
        QStringLiteral("Upload 1,439 punches of 22 staff for 01-12-2026 \u2013 31-12-2026?");
    // Each reason for caution adds a note, and one note is enough to make Cancel the default. Days
    // to check come before earlier uploads, as the last case shows.
    const struct {
        const char* name;
        std::size_t daysToCheck;
        std::vector<UploadRecord> earlier;
        QStringList notes;
        bool cancelIsDefault;
    } cases[] = {
        {"plain", 0, {}, {}, false},
        {"days to check", 23, {}, {QStringLiteral("23 days still to check")}, true},
        {"one day to check", 1, {}, {QStringLiteral("1 day still to check")}, true},
        {"an overlapping earlier upload",
         0,
         {accepted(12, 1323)},
         {QStringLiteral("Already uploaded on 12-12-2026 09:14: 1,323 punches, accepted")},
         true},
        {"both",
         2,
         {accepted(12, 1323)},
         {QStringLiteral("2 days still to check"),
          QStringLiteral("Already uploaded on 12-12-2026 09:14: 1,323 punches, accepted")},
         true},
    };
    for (const auto& c : cases) {
        const app::UploadQuestion asked =
            app::uploadQuestion({1439, 22}, kDecember, c.daysToCheck, c.earlier);
        EXPECT_EQ(asked.question, question) << c.name;
        EXPECT_EQ(asked.notes, c.notes) << c.name;
        EXPECT_EQ(asked.cancelIsDefault, c.cancelIsDefault) << c.name;
    }
}

TEST(Words, AcceptedSaysTheServersWordsAndTheCount) {
    // The count is added only when the server's words do not already state it, with or without the
    // thousands comma. 14390 contains the digits 1439 but is another number, so the count is still
    // added. Without any words the count stands alone.
    const struct {
        std::size_t punches;
        const char* words;
        const char* text;
    } cases[] = {
        {1439, "1439 logs synced", "Accepted: 1439 logs synced"},
        {1439, "1,439 logs synced", "Accepted: 1,439 logs synced"},
        {1439, "Stored", "Accepted: Stored (1,439 punches)"},
        {1439, "14390 logs", "Accepted: 14390 logs (1,439 punches)"},
        {1, "", "Accepted: 1 punch"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::acceptedText(c.punches, QString::fromUtf8(c.words)), QString::fromUtf8(c.text))
            << c.words;
    }
}

TEST(Words, TerminalFailuresSayWhatWasTriedAndWhatToDoWithoutTypeNames) {
    const app::TerminalAddress address{QStringLiteral("127.0.0.1"), 9, true};
    // The type name in front is dropped even when it is repeated. A known reason gets its own
    // advice; one that is not recognised is quoted, so nothing the terminal reported is lost. The
    // percent sign in the last case must come through unchanged, although QString::arg gives that
    // character a meaning in templates.
    const struct {
        const char* reason;
        const char* text;
    } cases[] = {
        {"ZKNetworkError: Connection refused",
         "The terminal at 127.0.0.1:9 refused the connection. Check its address in Settings."},
        {"ZKNetworkError: ZKNetworkError: Connection refused",
         "The terminal at 127.0.0.1:9 refused the connection. Check its address in Settings."},
        {"ZKNetworkError: Can't reach device (ping 127.0.0.1)",
         "The terminal at 127.0.0.1 did not answer a ping. Check that it is switched on and on the network, "
         "and its address in Settings."},
        {"ZKNetworkError: Network unreachable",
         "The terminal at 127.0.0.1:9 cannot be reached from this computer. Check the network cable or "
         "Wi-Fi and the terminal's address in Settings."},
        {"ZKNetworkError: Connection timed out",
         "The terminal at 127.0.0.1:9 did not accept a connection in time. Check that it is switched on and "
         "its address and port in Settings."},
        {"ZKNetworkError: ZKNetworkError: No reply from device within 10 s",
         "The terminal at 127.0.0.1:9 stopped answering (No reply from device within 10 s). Check its "
         "network connection and try again."},
        {"ZKErrorConnection: Unauthenticated",
         "The terminal at 127.0.0.1:9 asks for a communication key that Pelodex does not have. Set the "
         "terminal's communication key to 0 in its menu, then connect again."},
        {"ZKErrorConnection: The terminal at 127.0.0.1:9 refused the session or gave no valid answer",
         "The terminal at 127.0.0.1:9 refused the session. Check that the address and port "
         "belong to a ZKTeco terminal and that no other program is connected to it."},
        {"ZKNetworkError: Connection closed by device",
         "The terminal at 127.0.0.1:9 closed the connection. Connect again; if it keeps happening, restart "
         "the terminal."},
        {"ZKErrorConnection: Instance is not connected.",
         "The connection to the terminal at 127.0.0.1:9 is closed. Connect again."},
        {"ZKNetworkError: Error during disconnection: ZKNetworkError: ZKNetworkError: Can't disconnect",
         "The terminal at 127.0.0.1:9 did not confirm the disconnection. It is treated as disconnected; "
         "connect again when needed."},
        {"ZKNetworkError: ZKNetworkError: Could not get response from device (Incomplete Data)",
         "The terminal at 127.0.0.1:9 sent a reply that cannot be read (Could not get response from device "
         "(Incomplete Data)). Try again; if it keeps happening, restart the terminal."},
        {"ZKNetworkError: Something new 100%",
         "Talking to the terminal at 127.0.0.1:9 failed: Something new 100%. Check its address in Settings "
         "and try again."},
    };
    for (const auto& c : cases) {
        const QString text = app::terminalFailureText(QString::fromUtf8(c.reason), address);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.reason;
        // Both prefixes in the table, ZKNetworkError and ZKErrorConnection, contain this word, so
        // one search covers them.
        EXPECT_FALSE(text.contains(QStringLiteral("Error"))) << c.reason; // no type name
    }
    // Text that is no IPv4 address is quoted alone, without the port, since no connection could be
    // tried with it.
    const app::TerminalAddress named{QStringLiteral("abc"), 4370, false};
    EXPECT_EQ(app::terminalFailureText(QStringLiteral("ZKNetworkError: Not an IPv4 address: abc"), named),
              QStringLiteral("\"abc\" is not an address of a terminal. Enter its IPv4 address (such as "
                             "192.168.1.201) in Settings."));
}

TEST(Words, TheTwentyFourHourClockIsOfferedWhereTheLocaleUsesIt) {
    // The language alone does not decide: English gives a different answer for the United States
    // and the United Kingdom.
    const struct {
        QLocale locale;
        bool uses;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), false},
        {QLocale(QLocale::German, QLocale::Germany), true},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), true},
        {QLocale(QLocale::French, QLocale::France), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::usesTwentyFourHourClock(c.locale), c.uses) << c.locale.name().toStdString();
    }
    const kit::LocalDateTime evening = kit::LocalDateTime::fromFields(2026, 12, 1, 21, 5, 0);
    // Without a stored choice the pattern is the twelve-hour one, the same as for false; the
    // locale is not asked here. An evening hour is used because 21 and 09 PM tell the patterns
    // apart.
    EXPECT_EQ(kit::DateText::format(evening, app::timePatternFor(std::nullopt)), "09:05 PM");
    EXPECT_EQ(kit::DateText::format(evening, app::timePatternFor(false)), "09:05 PM");
    EXPECT_EQ(kit::DateText::format(evening, app::timePatternFor(true)), "21:05");
}

} // namespace
