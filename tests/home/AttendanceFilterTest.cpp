/*
 * Checks how punches are narrowed down to those the home screen lists: by a range of whole days,
 * by the employee numbers linked to staff, and by one chosen staff member. The early tests cover
 * the parts alone (day ranges, number parsing, linked ids), the middle ones the date, link and
 * staff filters, and the later ones the combined selection and the query that holds the user's
 * picks. Punch times are wall clock fields without a zone, so several tests switch the process's
 * time zone to prove that it has no influence. Expected lists are mostly compared as text made of
 * user id and time.
 */
#include "app/logic/AttendanceFilter.h"

#include "app/logic/PunchQuery.h"

#include <QByteArray>
#include <ctime>
#include <gtest/gtest.h>

using device::AttendanceLog;
using kit::LocalDateTime;

namespace {

// The time fields default to zero, so at(2025, 3, 1) is midnight at the start of that day.
LocalDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    return LocalDateTime::fromFields(y, mo, d, h, mi, s, us);
}

AttendanceLog punch(const char* id, const LocalDateTime& when) {
    AttendanceLog log;
    // The same for all punches: the tests tell users apart by the id text alone.
    log.uid = 1;
    log.id = QString::fromLatin1(id);
    log.timestamp = when;
    return log;
}

// Turns each punch into "id@time", which keeps the order and gives readable output when two lists
// differ.
std::vector<QString> timesOf(const std::vector<AttendanceLog>& logs) {
    std::vector<QString> out;
    for (const auto& log : logs) {
        out.push_back(log.id + QLatin1Char('@') + log.timestamp.toString());
    }
    return out;
}

// Sets the process's time zone for as long as it lives.
class ZoneScope {
public:
    // The old state is saved in the initialisers, before the body overwrites TZ. Whether it was
    // set is kept apart from its value, because an unset TZ and an empty one mean different things
    // to the C library.
    explicit ZoneScope(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // Makes the C library read the changed variable now; the destructor does the same after
        // putting the old value back.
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

TEST(CurrentMonth, RunsFromTheFirstToTheLastDayOfTheClocksMonth) {
    struct Case {
        QDateTime now;
        QDate first, last;
    };
    // The February rows follow the leap year rule: 2024 and 2000 have 29 days, while 2100 has 28,
    // being divisible by 100 but not by 400. The December rows make sure that finding the month's
    // end does not spill into the next year.
    const Case cases[] = {
        {QDateTime(QDate(2025, 3, 15), QTime(10, 0)), QDate(2025, 3, 1), QDate(2025, 3, 31)},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), QDate(2024, 12, 1), QDate(2024, 12, 31)},
        {QDateTime(QDate(2024, 12, 1), QTime(0, 0)), QDate(2024, 12, 1), QDate(2024, 12, 31)},
        {QDateTime(QDate(2024, 2, 10), QTime(8, 0)), QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {QDateTime(QDate(2025, 2, 10), QTime(8, 0)), QDate(2025, 2, 1), QDate(2025, 2, 28)},
        {QDateTime(QDate(2000, 2, 29), QTime(8, 0)), QDate(2000, 2, 1), QDate(2000, 2, 29)},
        {QDateTime(QDate(2100, 2, 3), QTime(8, 0)), QDate(2100, 2, 1), QDate(2100, 2, 28)},
        {QDateTime(QDate(2025, 4, 30), QTime(12, 0)), QDate(2025, 4, 1), QDate(2025, 4, 30)},
    };
    for (const auto& c : cases) {
        const app::DayRange range = app::DayRange::currentMonth(kit::FixedClock(c.now));
        EXPECT_EQ(range.first, c.first) << c.now.toString().toStdString();
        EXPECT_EQ(range.last, c.last) << c.now.toString().toStdString();
    }
}

TEST(DayRangeOverlap, TwoRangesOverlapWhenTheyShareADay) {
    const auto range = [](int f, int l) {
        return app::DayRange{QDate(2026, 12, f), QDate(2026, 12, l)};
    };
    struct Case {
        app::DayRange a, b;
        bool overlaps;
    };
    // Both ends belong to the range: 1-10 and 10-20 share day 10, while 1-9 and 10-20 share none.
    // A missing bound is open, so "up to 1 December" meets 1-2 on the 1st, and "from 3 December"
    // misses it.
    const Case cases[] = {
        {range(1, 31), range(12, 12), true},
        {range(1, 10), range(10, 20), true},
        {range(1, 9), range(10, 20), false},
        {range(11, 20), range(1, 10), false},
        {range(5, 1), range(1, 31), false}, // turned round: no day at all
        {app::DayRange{std::nullopt, QDate(2026, 12, 1)}, range(1, 2), true},
        {app::DayRange{QDate(2026, 12, 3), std::nullopt}, range(1, 2), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.overlaps(c.b), c.overlaps);
        // Asked the other way round, the answer must be the same.
        EXPECT_EQ(c.b.overlaps(c.a), c.overlaps);
    }
}

TEST(PunchUserNumber, ReadsOnlyPlainDecimalDigits) {
    struct Case {
        const char16_t* text;
        std::optional<std::int64_t> number;
    };
    // Leading zeros are fine, so "007" is 7. The largest 64-bit value still parses, and one more
    // gives no number instead of wrapping round. Signs, spaces and other trailing characters are
    // refused, and so are digits of other scripts, which QChar::isDigit would accept.
    const Case cases[] = {
        {u"7", 7},
        {u"007", 7},
        {u"0", 0},
        {u"1234", 1234},
        {u"9223372036854775807", INT64_MAX},
        {u"9223372036854775808", std::nullopt},
        {u"123456789012345678901234", std::nullopt},
        {u"", std::nullopt},
        {u" 7", std::nullopt},
        {u"7 ", std::nullopt},
        {u"+7", std::nullopt},
        {u"-7", std::nullopt},
        {u"7a", std::nullopt},
        {u"0x7", std::nullopt},
        {u"7.0", std::nullopt},
        {u"\u0667", std::nullopt}, // ARABIC-INDIC DIGIT SEVEN
        {u"\uff17", std::nullopt}, // FULLWIDTH DIGIT SEVEN
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::punchUserNumber(QString::fromUtf16(c.text)), c.number)
            << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(LinkedEmployeeIds, KeepsTheStaffOrderOnceEachAndSkipsStaffWithoutAnId) {
    // The fields are staff id, name and employee id. A gives 9, B has no employee id, C gives 4, D
    // repeats 9, the nameless entry gives 0 and F repeats 4, which leaves 9, 4, 0. Zero counts as
    // a real id, unlike a missing one.
    const std::vector<app::Staff> staffs = {
        {1, "A", 9}, {2, "B", std::nullopt}, {3, "C", 4}, {4, "D", 9}, {5, std::nullopt, 0}, {6, "F", 4},
    };
    EXPECT_EQ(app::linkedEmployeeIds(staffs), (std::vector<std::int64_t>{9, 4, 0}));
    EXPECT_TRUE(app::linkedEmployeeIds({}).empty());
}

// March 2025, employees 7 and 12 linked.
class DateAndLinkFilter : public ::testing::Test {
protected:
    // Reads the members at the time of the call, so a test changes from, to or linked and simply
    // filters again.
    std::vector<AttendanceLog> filter(const std::vector<AttendanceLog>& punches) const {
        return app::filterByDateAndLink(punches, app::DayRange{from, to}, linked);
    }

    std::optional<QDate> from = QDate(2025, 3, 1);
    std::optional<QDate> to = QDate(2025, 3, 31);
    std::vector<std::int64_t> linked = {7, 12};
};

// A range is whole days on the wall clock: from the first day's 00:00:00 up
// to, not including, 00:00:00 of the day after the last day; also on the days
// the clocks change, and whatever the time zone.
TEST_F(DateAndLinkFilter, TakesWholeDaysOnTheWallClockInEveryZone) {
    struct Case {
        QDate first, last;
        LocalDateTime when;
        bool passes;
    };
    // The clock change rows catch an end computed as the last day's midnight plus 24 hours. In
    // Berlin that would be 23:00 on 27 October 2024, losing the punches of the last hour, and
    // 01:00 on 1 April 2024, letting in the punch at 00:59:59.
    const Case cases[] = {
        {QDate(2025, 3, 1), QDate(2025, 3, 31), at(2025, 2, 28, 23, 59, 59, 999999), false},
        {QDate(2025, 3, 1), QDate(2025, 3, 31), at(2025, 3, 1, 0, 0, 0), true}, // the first instant
        {QDate(2025, 3, 1), QDate(2025, 3, 31), at(2025, 3, 15, 12, 0, 0), true},
        {QDate(2025, 3, 1), QDate(2025, 3, 31), at(2025, 3, 31, 23, 59, 59), true}, // the last second
        {QDate(2025, 3, 1), QDate(2025, 3, 31), at(2025, 3, 31, 23, 59, 59, 999999), true},
        {QDate(2025, 3, 1), QDate(2025, 3, 31), at(2025, 4, 1, 0, 0, 0), false},
        {QDate(2025, 3, 1), QDate(2025, 3, 31), at(2024, 3, 15, 12, 0, 0), false},
        // Europe/Berlin: the day of 25 hours keeps its last hour...
        {QDate(2024, 10, 1), QDate(2024, 10, 27), at(2024, 10, 27, 23, 0, 0), true},
        {QDate(2024, 10, 1), QDate(2024, 10, 27), at(2024, 10, 27, 23, 59, 59), true},
        {QDate(2024, 10, 1), QDate(2024, 10, 27), at(2024, 10, 27, 2, 30, 0), true}, // the repeated hour
        {QDate(2024, 10, 28), QDate(2024, 10, 31), at(2024, 10, 27, 23, 30, 0), false},
        // ...and the day of 23 hours does not reach into the next day.
        {QDate(2024, 3, 1), QDate(2024, 3, 31), at(2024, 3, 31, 23, 59, 59), true},
        {QDate(2024, 3, 1), QDate(2024, 3, 31), at(2024, 3, 31, 2, 30, 0), true}, // not on the clock there
        {QDate(2024, 3, 1), QDate(2024, 3, 31), at(2024, 4, 1, 0, 0, 0), false},
        {QDate(2024, 3, 1), QDate(2024, 3, 31), at(2024, 4, 1, 0, 59, 59), false},
        {QDate(2024, 4, 1), QDate(2024, 4, 30), at(2024, 4, 1, 0, 0, 0), true},
    };
    for (const char* zone :
         {"UTC", "Europe/Berlin", "America/Sao_Paulo", "Pacific/Chatham", "Asia/Kolkata"}) {
        // Lives for one round of the outer loop, so the previous zone is back before the next is
        // set. The expected answers are the same for every zone.
        ZoneScope scope(zone);
        for (const auto& c : cases) {
            from = c.first;
            to = c.last;
            // One punch goes in, so the size is 1 when it passes and 0 when it does not.
            EXPECT_EQ(filter({punch("7", c.when)}).size(), c.passes ? 1u : 0u)
                << zone << ": " << c.first.toString(Qt::ISODate).toStdString() << " .. "
                << c.last.toString(Qt::ISODate).toStdString() << ", punch "
                << c.when.toString().toStdString();
        }
    }
}

// Ranges that meet (the months of a year, the weeks across the clock
// changes) take every punch exactly once.
TEST(DateAndLinkFilterAcrossRanges, AdjacentRangesTakeEveryPunchExactlyOnce) {
    for (const char* zone : {"Europe/Berlin", "UTC", "America/New_York"}) {
        ZoneScope scope(zone);
        std::vector<AttendanceLog> punches;
        // Steps in UTC so that the walk itself neither skips nor repeats an hour; only the fields
        // are kept, as wall clock times. A step is 1771 seconds, and 49 of them are 379 seconds
        // more than a day, so the times of day shift from one day to the next.
        for (QDateTime t(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
             t < QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC); t = t.addSecs(29 * 60 + 31)) {
            punches.push_back(
                punch("7", LocalDateTime::fromFields(t.date().year(), t.date().month(), t.date().day(),
                                                     t.time().hour(), t.time().minute(), t.time().second())));
        }
        // Every midnight, too.
        for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1)) {
            punches.push_back(punch("7", at(d.year(), d.month(), d.day())));
        }
        const std::vector<std::int64_t> linked{7};

        std::vector<app::DayRange> months;
        for (int m = 1; m <= 12; ++m) {
            months.push_back(app::DayRange::monthOf(QDate(2024, m, 1)));
        }
        std::vector<app::DayRange> weeks;
        for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(7)) {
            // 2024 has 366 days, so the 53rd week starts on 30 December and is cut off at the 31st
            // to stay within the year.
            weeks.push_back({d, std::min(d.addDays(6), QDate(2024, 12, 31))});
        }
        for (const auto* ranges : {&months, &weeks}) {
            std::size_t taken = 0;
            for (const app::DayRange& range : *ranges) {
                // A punch that falls between two ranges lowers the sum, and one taken by two
                // ranges raises it.
                taken += app::filterByDateAndLink(punches, range, linked).size();
            }
            EXPECT_EQ(taken, punches.size()) << zone;
        }
    }
}

TEST_F(DateAndLinkFilter, OnlyPunchesOfLinkedNumbersPassInTheirOrder) {
    const auto mid = at(2025, 3, 10, 9, 0, 0);
    const std::vector<AttendanceLog> punches = {
        punch("12", at(2025, 3, 12, 8, 0)),
        punch("8", mid),
        punch("007", at(2025, 3, 11, 8, 0)),
        punch("7", at(2025, 3, 2, 8, 0)),
        punch("x7", mid),
        punch("", mid),
        punch(" 7", mid),
        punch("-7", mid),
        punch("12", at(2025, 3, 1, 8, 0)),
        punch("70", mid),
        punch("+12", mid),
    };
    // Links are compared as numbers, so "007" passes as 7, while "70" and "8" are numbers without
    // a link and the remaining ids are not numbers at all. The kept punches run from the 12th back
    // to the 1st of March, which shows that the input order is kept and nothing is sorted by time.
    EXPECT_EQ(timesOf(filter(punches)), timesOf({punches[0], punches[2], punches[3], punches[8]}));
}

TEST_F(DateAndLinkFilter, NothingPassesWithoutLinksOrWithTheRangeTurnedRound) {
    const std::vector<AttendanceLog> punches = {punch("7", at(2025, 3, 10, 8)),
                                                punch("12", at(2025, 3, 20, 8))};
    // An empty list of links means that nobody is linked; it does not switch the link check off.
    linked.clear();
    EXPECT_TRUE(filter(punches).empty());

    linked = {7, 12};
    from = QDate(2025, 3, 21);
    to = QDate(2025, 3, 9);
    EXPECT_TRUE(filter(punches).empty());

    // One day: the to-day is the from-day.
    from = to = QDate(2025, 3, 10);
    EXPECT_EQ(filter(punches).size(), 1u);
}

TEST_F(DateAndLinkFilter, AMissingBoundLeavesThatSideOpen) {
    const std::vector<AttendanceLog> punches = {punch("7", at(2001, 1, 1, 8)), punch("7", at(2025, 3, 10, 8)),
                                                punch("7", at(2090, 1, 1, 8))};
    // The bounds are opened one after the other. Without a first day the punches of 2001 and 2025
    // pass, without either bound all three do, and with the first day set again those of 2025 and
    // 2090 remain.
    from.reset();
    EXPECT_EQ(filter(punches).size(), 2u);
    to.reset();
    EXPECT_EQ(filter(punches).size(), 3u);
    from = QDate(2025, 3, 1);
    EXPECT_EQ(filter(punches).size(), 2u);
}

TEST(StaffFilter, ComparesTheUserIdTextWithTheEmployeeIdWrittenInDecimal) {
    const auto when = at(2025, 3, 10, 8);
    // Here the id is compared as text, so "007" does not match employee 7, although the link
    // filter would take it. The second "7", a day later, passes too, since this filter does not
    // look at dates.
    const std::vector<AttendanceLog> punches = {punch("7", when), punch("007", when), punch("17", when),
                                                punch("70", when), punch("7", at(2025, 3, 11, 8))};
    EXPECT_EQ(timesOf(app::filterByStaff(punches, app::Staff{501, "Ana", 7})),
              timesOf({punches[0], punches[4]}));
    // A staff member without an employee id matches no punch.
    EXPECT_TRUE(app::filterByStaff(punches, app::Staff{502, "Bo", std::nullopt}).empty());
    EXPECT_TRUE(app::filterByStaff(punches, app::Staff{503, "Cy", 8}).empty());
}

TEST(StaffLookup, FindsTheFirstMatch) {
    const std::vector<app::Staff> staffs = {{5, "A", 7}, {6, "B", 7}, {5, "C", 8}, {std::nullopt, "D", 9}};
    // The results point into the vector, so addresses are compared: with staff id 5 and employee
    // id 7 each present twice, only the address or the name tells which entry was found. The
    // pointers are valid only as long as the vector is left unchanged.
    EXPECT_EQ(app::findStaffById(staffs, QStringLiteral("5")), &staffs[0]);
    EXPECT_EQ(app::findStaffById(staffs, QStringLiteral("6")), &staffs[1]);
    // The staff id is compared as text, so "05" is not 5. The null string finds nothing either,
    // although the last entry has no id.
    EXPECT_EQ(app::findStaffById(staffs, QStringLiteral("05")), nullptr);
    EXPECT_EQ(app::findStaffById(staffs, QString()), nullptr);
    EXPECT_EQ(app::findStaffByEmployeeId(staffs, 7), &staffs[0]);
    EXPECT_EQ(app::findStaffByEmployeeId(staffs, 9), &staffs[3]);
    EXPECT_EQ(app::findStaffByEmployeeId(staffs, 10), nullptr);
}

// The staff filter keeps the punches whose user id text is the staff
// member's biometric employee id; a filter naming a staff member the list no
// longer has selects nothing, rather than everybody's punches.
TEST(SelectPunches, AppliesDaysLinksAndTheStaffFilterTogether) {
    const std::vector<app::Staff> staffs = {{501, "Ana", 7}, {502, "Bo", 12}, {503, "Cy", std::nullopt}};
    const std::vector<AttendanceLog> punches = {
        punch("7", at(2025, 3, 10, 8)), punch("12", at(2025, 3, 10, 9)), punch("007", at(2025, 3, 10, 10)),
        punch("7", at(2025, 4, 1, 8)), punch("9", at(2025, 3, 10, 8))};
    const app::DayRange march{QDate(2025, 3, 1), QDate(2025, 3, 31)};
    struct Case {
        std::optional<QString> staffId;
        std::vector<std::size_t> kept;
        bool staffMissing;
    };
    // The kept numbers are indexes into punches. Without a staff filter 0, 1 and 2 stay: 3 lies in
    // April and 4 has an unlinked number. For staff 501 the "007" at index 2 drops out as well,
    // because the staff filter compares text. Staff 503 is in the list but has no employee id, and
    // counts as missing just like the unknown 599.
    const Case cases[] = {
        {std::nullopt, {0, 1, 2}, false},    {QStringLiteral("501"), {0}, false},
        {QStringLiteral("502"), {1}, false}, {QStringLiteral("503"), {}, true}, // not linked
        {QStringLiteral("599"), {}, true},                                      // not in the list
    };
    for (const auto& c : cases) {
        const app::PunchSelection selection = app::selectPunches(punches, {march, c.staffId}, staffs);
        std::vector<AttendanceLog> expected;
        for (const std::size_t i : c.kept) {
            expected.push_back(punches[i]);
        }
        EXPECT_EQ(timesOf(selection.punches), timesOf(expected))
            << c.staffId.value_or(QString()).toStdString();
        EXPECT_EQ(selection.staffMissing, c.staffMissing);

        // The same answer one punch at a time, as the home screen's list
        // is rebuilt in portions.
        const app::PunchSelector selector({march, c.staffId}, staffs);
        std::vector<std::size_t> selected;
        // The selector judges each punch by itself, so a caller may stop after any punch and go on
        // later with the same selector.
        for (std::size_t i = 0; i < punches.size(); ++i) {
            if (selector.selects(punches[i])) {
                selected.push_back(i);
            }
        }
        EXPECT_EQ(selected, c.kept) << c.staffId.value_or(QString()).toStdString();
        EXPECT_EQ(selector.staffMissing(), c.staffMissing);
    }
}

TEST(PunchQuery, IsPendingOnlyWhileThePicksDifferFromTheShownList) {
    app::PunchQuery query;
    EXPECT_FALSE(query.isPending()); // nothing shown yet
    query.setDays({QDate(2025, 3, 1), QDate(2025, 3, 31)});
    // Applying makes the current picks the shown ones; from here on, pending means that the two
    // differ.
    query.apply({}, {});
    EXPECT_FALSE(query.isPending());
    query.setToDay(QDate(2025, 3, 15));
    EXPECT_TRUE(query.isPending());
    // The state comes from comparing values, not from a flag set by each change, so undoing a pick
    // ends it.
    query.setToDay(QDate(2025, 3, 31)); // back to what is shown
    EXPECT_FALSE(query.isPending());
    query.setStaffId(QStringLiteral("501"));
    EXPECT_TRUE(query.isPending());
    query.apply({}, {});
    EXPECT_FALSE(query.isPending());
    // There is a shown query only after the first apply, so shown() may be dereferenced here but
    // not at the start of the test.
    EXPECT_EQ(query.shown()->staffId, QStringLiteral("501"));
}

} // namespace
