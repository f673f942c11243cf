/*
 * Holds kit::LocalDateTime to QDate over a grid of years, months and days, then checks the time
 * part, ordering, text form and the trip through QDateTime. The last test separates input that
 * gives an invalid value from input that throws.
 */
#include "kit/LocalDateTime.h"

#include <gtest/gtest.h>

using kit::LocalDateTime;

// The calendar arithmetic must agree with QDate's everywhere punches and
// date pickers can reach: month ends, leap days, century years, day
// roll-over past a month's end, and years far from today.
TEST(LocalDateTime, FieldsAgreeWithQDate) {
    for (const int year :
         {1, 4, 99, 100, 400, 1582, 1900, 1999, 2000, 2001, 2023, 2024, 2100, 2133, 9999, 100000}) {
        for (int month = 1; month <= 12; ++month) {
            for (const int day : {1, 15, 28, 29, 30, 31}) {
                const LocalDateTime value = LocalDateTime::fromFields(year, month, day, 23, 59, 58);
                // QDate rejects a day past the month's end, so the expected date is counted from
                // the first: 30 February 2023 is 1 February plus 29 days, which is 2 March.
                const QDate expected = QDate(year, month, 1).addDays(day - 1);
                ASSERT_EQ(value.date(), expected) << year << "-" << month << "-" << day;
                EXPECT_EQ(value.year(), expected.year());
                EXPECT_EQ(value.month(), expected.month());
                EXPECT_EQ(value.day(), expected.day());
            }
        }
    }
}

TEST(LocalDateTime, KeepsTimeFieldsAndOrder) {
    const LocalDateTime a = LocalDateTime::fromFields(2024, 2, 29, 23, 59, 59, 999999);
    const LocalDateTime b = LocalDateTime::fromFields(2024, 2, 30); // 1 March
    EXPECT_EQ(a.hour(), 23);
    EXPECT_EQ(a.minute(), 59);
    EXPECT_EQ(a.second(), 59);
    EXPECT_EQ(a.microsecond(), 999999);
    EXPECT_EQ(b.date(), QDate(2024, 3, 1));
    EXPECT_LT(a, b);
    EXPECT_EQ(a.toIsoString(), "2024-02-29T23:59:59.999999");
    // QDateTime holds milliseconds, so 999999 microseconds come back as 999000.
    EXPECT_EQ(LocalDateTime::fromQDateTime(a.toQDateTime()),
              LocalDateTime::fromFields(2024, 2, 29, 23, 59, 59, 999000));
}

TEST(LocalDateTime, YearsBeforeOurEraAndInvalidValues) {
    EXPECT_FALSE(LocalDateTime().isValid());
    EXPECT_FALSE(LocalDateTime().date().isValid());
    EXPECT_FALSE(LocalDateTime::fromFields(0, 1, 1).isValid()); // there is no year 0
    const LocalDateTime bc = LocalDateTime::fromFields(-1, 12, 31);
    EXPECT_EQ(bc.date(), QDate(-1, 12, 31));
    EXPECT_LT(bc, LocalDateTime::fromFields(1, 1, 1));
    // A month of 13 throws, unlike a day past the month's end, which rolls over, or year 0, which
    // gives an invalid value.
    EXPECT_THROW(LocalDateTime::fromFields(2024, 13, 1), std::invalid_argument);
    EXPECT_THROW(LocalDateTime::fromFields(6'000'000, 1, 1), std::invalid_argument);
}
