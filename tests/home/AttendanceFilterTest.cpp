#include "app/logic/AttendanceFilter.h"

#include <QByteArray>
#include <ctime>
#include <gtest/gtest.h>

using app::DateRange;
using device::AttendanceLog;
using kit::LocalDateTime;

namespace {

LocalDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    return LocalDateTime::fromFields(y, mo, d, h, mi, s, us);
}

AttendanceLog punch(const char* id, const LocalDateTime& when) {
    AttendanceLog log;
    log.uid = 1;
    log.id = QString::fromLatin1(id);
    log.timestamp = when;
    return log;
}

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
    explicit ZoneScope(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ")) {
        qputenv("TZ", zone);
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

TEST(CurrentMonthRange, RunsFromTheFirstToTheLastDayOfTheClocksMonth) {
    struct Case {
        QDateTime now;
        LocalDateTime from, to;
    };
    const Case cases[] = {
        {QDateTime(QDate(2025, 3, 15), QTime(10, 0)), at(2025, 3, 1), at(2025, 3, 31)},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), at(2024, 12, 1), at(2024, 12, 31)},
        {QDateTime(QDate(2024, 12, 1), QTime(0, 0)), at(2024, 12, 1), at(2024, 12, 31)},
        {QDateTime(QDate(2024, 2, 10), QTime(8, 0)), at(2024, 2, 1), at(2024, 2, 29)},
        {QDateTime(QDate(2025, 2, 10), QTime(8, 0)), at(2025, 2, 1), at(2025, 2, 28)},
        {QDateTime(QDate(2000, 2, 29), QTime(8, 0)), at(2000, 2, 1), at(2000, 2, 29)},
        {QDateTime(QDate(2100, 2, 3), QTime(8, 0)), at(2100, 2, 1), at(2100, 2, 28)},
        {QDateTime(QDate(2025, 4, 30), QTime(12, 0)), at(2025, 4, 1), at(2025, 4, 30)},
    };
    for (const auto& c : cases) {
        const DateRange range = app::currentMonthRange(kit::FixedClock(c.now));
        EXPECT_EQ(range.fromDate, c.from) << c.now.toString().toStdString();
        EXPECT_EQ(range.toDate, c.to) << c.now.toString().toStdString();
    }
}

TEST(PunchUserNumber, ReadsOnlyPlainDecimalDigits) {
    struct Case {
        const char16_t* text;
        std::optional<std::int64_t> number;
    };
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
    const std::vector<app::Staff> staffs = {
        {1, "A", 9}, {2, "B", std::nullopt}, {3, "C", 4}, {4, "D", 9}, {5, std::nullopt, 0}, {6, "F", 4},
    };
    EXPECT_EQ(app::linkedEmployeeIds(staffs), (std::vector<std::int64_t>{9, 4, 0}));
    EXPECT_TRUE(app::linkedEmployeeIds({}).empty());
}

// March 2025, employees 7 and 12 linked.
class DateAndLinkFilter : public ::testing::Test {
protected:
    std::vector<AttendanceLog> filter(const std::vector<AttendanceLog>& punches) const {
        return app::filterByDateAndLink(punches, from, to, linked);
    }

    std::optional<LocalDateTime> from = at(2025, 3, 1);
    std::optional<LocalDateTime> to = at(2025, 3, 31);
    std::vector<std::int64_t> linked = {7, 12};
};

TEST_F(DateAndLinkFilter, BoundsAreStrictAndTheEndIsTheLastMomentOfTheToDay) {
    struct Case {
        LocalDateTime when;
        bool passes;
    };
    const Case cases[] = {
        {at(2025, 2, 28, 23, 59, 59), false},
        {at(2025, 3, 1, 0, 0, 0), false}, // the from-day's midnight itself
        {at(2025, 3, 1, 0, 0, 0, 1), true},
        {at(2025, 3, 1, 0, 0, 1), true},
        {at(2025, 3, 15, 12, 0, 0), true},
        {at(2025, 3, 31, 0, 0, 0), true},
        {at(2025, 3, 31, 23, 59, 59), true},
        {at(2025, 3, 31, 23, 59, 59, 999999), true},
        {at(2025, 4, 1, 0, 0, 0), false}, // the day after the to-day
        {at(2025, 4, 1, 0, 0, 1), false},
        {at(2024, 3, 15, 12, 0, 0), false},
        {at(2026, 3, 15, 12, 0, 0), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filter({punch("7", c.when)}).size(), c.passes ? 1u : 0u) << c.when.toString().toStdString();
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
    EXPECT_EQ(timesOf(filter(punches)), timesOf({punches[0], punches[2], punches[3], punches[8]}));
}

TEST_F(DateAndLinkFilter, NothingPassesWithoutLinksOrWithTheRangeTurnedRound) {
    const std::vector<AttendanceLog> punches = {punch("7", at(2025, 3, 10, 8)),
                                                punch("12", at(2025, 3, 20, 8))};
    linked.clear();
    EXPECT_TRUE(filter(punches).empty());

    linked = {7, 12};
    from = at(2025, 3, 21);
    to = at(2025, 3, 9);
    EXPECT_TRUE(filter(punches).empty());

    // One day: the to-day is the from-day.
    from = to = at(2025, 3, 10);
    EXPECT_EQ(filter(punches).size(), 1u);
}

TEST_F(DateAndLinkFilter, AMissingBoundLeavesThatSideOpen) {
    const std::vector<AttendanceLog> punches = {punch("7", at(2001, 1, 1, 8)), punch("7", at(2025, 3, 10, 8)),
                                                punch("7", at(2090, 1, 1, 8))};
    from.reset();
    EXPECT_EQ(filter(punches).size(), 2u);
    to.reset();
    EXPECT_EQ(filter(punches).size(), 3u);
    from = at(2025, 3, 1);
    EXPECT_EQ(filter(punches).size(), 2u);
}

// The end of the range is the to-day's midnight plus exactly 24 hours: on a
// day of 25 hours it falls at 23:00, on a day of 23 hours at 01:00 the next
// day.
TEST(DateAndLinkFilterAcrossClockChanges, TheEndIsTwentyFourHoursAfterTheToDaysMidnight) {
    ZoneScope zone("Europe/Berlin");
    ASSERT_EQ(QDateTime(QDate(2024, 10, 27), QTime(12, 0), Qt::LocalTime).offsetFromUtc(), 3600)
        << "no time-zone data for Europe/Berlin";
    struct Case {
        LocalDateTime to;
        LocalDateTime when;
        bool passes;
    };
    const Case cases[] = {
        {at(2024, 10, 27), at(2024, 10, 27, 22, 59, 59), true},
        {at(2024, 10, 27), at(2024, 10, 27, 23, 0, 0), false},
        {at(2024, 10, 27), at(2024, 10, 27, 23, 30, 0), false},
        {at(2024, 3, 31), at(2024, 3, 31, 23, 59, 59), true},
        {at(2024, 3, 31), at(2024, 4, 1, 0, 30, 0), true},
        {at(2024, 3, 31), at(2024, 4, 1, 0, 59, 59), true},
        {at(2024, 3, 31), at(2024, 4, 1, 1, 0, 0), false},
    };
    for (const auto& c : cases) {
        const auto passed = app::filterByDateAndLink({punch("7", c.when)}, at(2024, 3, 1), c.to,
                                                     std::vector<std::int64_t>{7});
        EXPECT_EQ(passed.size(), c.passes ? 1u : 0u)
            << "to " << c.to.toString().toStdString() << ", punch " << c.when.toString().toStdString();
    }
}

// Every minute around both changes of the clocks: the filter agrees with
// comparing each punch's own point in time with the bounds.
TEST(DateAndLinkFilterAcrossClockChanges, AgreesWithAPunchByPunchComparison) {
    ZoneScope zone("Europe/Berlin");
    for (const QDate day : {QDate(2024, 3, 31), QDate(2024, 10, 27)}) {
        std::vector<AttendanceLog> punches;
        for (QDateTime t(day.addDays(-4), QTime(0, 0), Qt::UTC);
             t < QDateTime(day.addDays(5), QTime(0, 0), Qt::UTC); t = t.addSecs(7 * 60 + 13)) {
            punches.push_back(
                punch("7", LocalDateTime::fromFields(t.date().year(), t.date().month(), t.date().day(),
                                                     t.time().hour(), t.time().minute(), t.time().second())));
        }
        for (int fromShift = -2; fromShift <= 2; ++fromShift) {
            for (int toShift = -2; toShift <= 2; ++toShift) {
                const QDate f = day.addDays(fromShift);
                const QDate t = day.addDays(toShift);
                const LocalDateTime from = at(f.year(), f.month(), f.day());
                const LocalDateTime to = at(t.year(), t.month(), t.day());
                const qint64 lower = from.toQDateTime().toMSecsSinceEpoch();
                const qint64 upper = to.toQDateTime().toMSecsSinceEpoch() + 24LL * 3600 * 1000;
                std::vector<AttendanceLog> expected;
                for (const auto& p : punches) {
                    const qint64 ms = p.timestamp.toQDateTime().toMSecsSinceEpoch();
                    if (ms > lower && ms < upper) {
                        expected.push_back(p);
                    }
                }
                EXPECT_EQ(timesOf(app::filterByDateAndLink(punches, from, to, std::vector<std::int64_t>{7})),
                          timesOf(expected))
                    << f.toString().toStdString() << " .. " << t.toString().toStdString();
            }
        }
    }
}

TEST(StaffFilter, ComparesTheUserIdTextWithTheEmployeeIdWrittenInDecimal) {
    const auto when = at(2025, 3, 10, 8);
    const std::vector<AttendanceLog> punches = {punch("7", when), punch("007", when), punch("17", when),
                                                punch("70", when), punch("7", at(2025, 3, 11, 8))};
    EXPECT_EQ(timesOf(app::filterByStaff(punches, app::Staff{501, "Ana", 7})),
              timesOf({punches[0], punches[4]}));
    EXPECT_TRUE(app::filterByStaff(punches, app::Staff{502, "Bo", std::nullopt}).empty());
    EXPECT_TRUE(app::filterByStaff(punches, app::Staff{503, "Cy", 8}).empty());
}

TEST(StaffLookup, FindsTheFirstMatch) {
    const std::vector<app::Staff> staffs = {{5, "A", 7}, {6, "B", 7}, {5, "C", 8}, {std::nullopt, "D", 9}};
    EXPECT_EQ(app::findStaffById(staffs, QStringLiteral("5")), &staffs[0]);
    EXPECT_EQ(app::findStaffById(staffs, QStringLiteral("6")), &staffs[1]);
    EXPECT_EQ(app::findStaffById(staffs, QStringLiteral("05")), nullptr);
    EXPECT_EQ(app::findStaffById(staffs, QString()), nullptr);
    EXPECT_EQ(app::findStaffByEmployeeId(staffs, 7), &staffs[0]);
    EXPECT_EQ(app::findStaffByEmployeeId(staffs, 9), &staffs[3]);
    EXPECT_EQ(app::findStaffByEmployeeId(staffs, 10), nullptr);
}

} // namespace
