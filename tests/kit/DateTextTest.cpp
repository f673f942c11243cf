/*
 * Checks how dates and times are written as text and how LocalDateTime builds, prints and compares
 * its values. The format cases run from a table of value, pattern and expected text. The remaining
 * tests cover the ISO form, days past the end of a month, ordering and the way to QDateTime and
 * back.
 */
#include "kit/DateText.h"

#include "kit/LocalDateTime.h"

#include <gtest/gtest.h>
#include <stdexcept>

using kit::DateText;
using kit::LocalDateTime;

namespace {

struct PatternCase {
    LocalDateTime value;
    const char* pattern;
    const char* expected;
};

TEST(DateText, FormatsByPatternWithUnitedStatesSymbols) {
    // The hour cases sit at the edges of the twelve-hour clock: 00:05 is 12:05 AM and 12:30 stays
    // 12:30 PM. A single y writes the year without padding (987), while yyyy fills it to four
    // digits (0987). Text in single quotes is copied as it is, and two quotes in a row give one.
    const PatternCase cases[] = {
        {LocalDateTime::fromFields(2025, 3, 15, 0, 5), "hh:mm a", "12:05 AM"},
        {LocalDateTime::fromFields(2025, 3, 15, 12, 30), "hh:mm a", "12:30 PM"},
        {LocalDateTime::fromFields(2025, 3, 15, 23, 59), "hh:mm a", "11:59 PM"},
        {LocalDateTime::fromFields(2025, 3, 15, 9, 7), "hh:mm a", "09:07 AM"},
        {LocalDateTime::fromFields(2025, 3, 5), "dd-MM-yyyy", "05-03-2025"},
        {LocalDateTime::fromFields(2025, 3, 5), "dd-MM-y", "05-03-2025"},
        {LocalDateTime::fromFields(987, 12, 31), "dd-MM-y", "31-12-987"},
        {LocalDateTime::fromFields(987, 12, 31), "dd-MM-yyyy", "31-12-0987"},
        {LocalDateTime::fromFields(2024, 5, 1), "yyyy-MM-dd", "2024-05-01"},
        {LocalDateTime::fromFields(2025, 3, 15, 14, 3, 9), "EEE d MMM yy, H:m:s", "Sat 15 Mar 25, 14:3:9"},
        {LocalDateTime::fromFields(2025, 12, 1), "EEEE, MMMM d", "Monday, December 1"},
        {LocalDateTime::fromFields(2025, 12, 1), "'day' d 'o''clock' ''", "day 1 o'clock '"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateText::format(c.value, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.expected))
            << c.pattern << " for " << c.value.toIsoString().toStdString();
    }
}

TEST(DateText, QDateTimeAndQDateFormatTheSameWallClock) {
    const QDateTime dt(QDate(2025, 3, 15), QTime(0, 5), Qt::LocalTime);
    EXPECT_EQ(DateText::format(dt, DateText::timePattern), QStringLiteral("12:05 AM"));
    EXPECT_EQ(DateText::format(QDate(2025, 3, 15), DateText::dayPattern), QStringLiteral("15-03-2025"));
}

// The last argument counts microseconds. 123000 is a whole number of milliseconds and prints as
// .123, while 250 is not and needs all six digits, .000250.
TEST(LocalDateTime, IsoFormHasMillisecondsAndMicrosecondsOnlyWhenSet) {
    EXPECT_EQ(LocalDateTime::fromFields(2024, 5, 1, 9, 5, 0).toIsoString(),
              QStringLiteral("2024-05-01T09:05:00.000"));
    EXPECT_EQ(LocalDateTime::fromFields(2024, 5, 1, 9, 5, 0, 123000).toIsoString(),
              QStringLiteral("2024-05-01T09:05:00.123"));
    EXPECT_EQ(LocalDateTime::fromFields(2024, 5, 1, 23, 59, 59, 123456).toIsoString(),
              QStringLiteral("2024-05-01T23:59:59.123456"));
    EXPECT_EQ(LocalDateTime::fromFields(2024, 5, 1, 0, 0, 0, 250).toIsoString(),
              QStringLiteral("2024-05-01T00:00:00.000250"));
}

TEST(LocalDateTime, DayBeyondMonthEndRollsOver) {
    // The surplus days run on into March: February 2024 has 29 days, so the 31st is 2 March, and
    // in 2023 it is 3 March. Only the day is forgiving, since month 13 and hour 24 throw.
    EXPECT_EQ(LocalDateTime::fromFields(2024, 2, 31).date(), QDate(2024, 3, 2));
    EXPECT_EQ(LocalDateTime::fromFields(2023, 2, 31).date(), QDate(2023, 3, 3));
    EXPECT_EQ(LocalDateTime::fromFields(2024, 12, 31).date(), QDate(2024, 12, 31));
    EXPECT_THROW(LocalDateTime::fromFields(2024, 13, 1), std::invalid_argument);
    EXPECT_THROW(LocalDateTime::fromFields(2024, 1, 1, 24), std::invalid_argument);
}

TEST(LocalDateTime, OrdersByDateThenTime) {
    const auto a = LocalDateTime::fromFields(2024, 5, 1, 23, 59, 59);
    const auto b = LocalDateTime::fromFields(2024, 5, 2, 0, 0, 0);
    EXPECT_LT(a, b);
    // A single microsecond is enough to order two values.
    EXPECT_LT(b, LocalDateTime::fromFields(2024, 5, 2, 0, 0, 0, 1));
    EXPECT_EQ(LocalDateTime::fromQDateTime(a.toQDateTime()), a);
}

} // namespace
