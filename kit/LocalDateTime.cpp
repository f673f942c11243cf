/*
 * Calendar fields are checked and reduced to one Julian day number plus the time of day, the form
 * that comparison and the conversions to QDateTime and text start from. Years from 1 up are
 * computed with plain integers, and earlier ones go through QDate.
 */
#include "LocalDateTime.h"

#include "kit/IsoDateTime.h"

#include <stdexcept>

namespace kit {
namespace {

// Days from 1 January 1970 to the given date of the proleptic Gregorian
// calendar (year 0 being 1 BC), by whole 400-year eras.
constexpr std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // Years are counted from March, so that a leap day comes last; January and February belong to
    // the year before.
    year -= month <= 2 ? 1 : 0;
    // Subtracting 399 makes the division round down for negative years: -1 gives era -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1 January 1970 the year is 1969, the era 4, the year of the era 369 and the day of the
    // year 306. That gives 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

constexpr std::int64_t kJulianDayOfEpoch = 2440588; // 1 January 1970

} // namespace

LocalDateTime LocalDateTime::fromFields(int year, int month, int day, int hour, int minute, int second,
                                        int microsecond) {
    if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || microsecond < 0 || microsecond > 999999) {
        throw std::invalid_argument("date or time field out of range");
    }
    LocalDateTime value;
    if (year <= 0) {
        // No year 0 in QDate's calendar: 1 BC is year -1.
        const QDate date = QDate(year, month, 1).addDays(day - 1);
        // Year 0 ends here and gives an invalid value instead of an exception.
        if (!date.isValid()) {
            return value;
        }
        // kNoDay marks an invalid value, so no real day may fall on it.
        if (date.toJulianDay() <= kNoDay) {
            throw std::invalid_argument("date out of range");
        }
        value.m_day = static_cast<std::int32_t>(date.toJulianDay());
    } else {
        const std::int64_t julianDay = daysFromCivil(year, month, 1) + (day - 1) + kJulianDayOfEpoch;
        if (julianDay > INT32_MAX) {
            throw std::invalid_argument("date out of range");
        }
        value.m_day = static_cast<std::int32_t>(julianDay);
    }
    value.m_hour = static_cast<std::uint8_t>(hour);
    value.m_minute = static_cast<std::uint8_t>(minute);
    value.m_second = static_cast<std::uint8_t>(second);
    value.m_microsecond = microsecond;
    return value;
}

// An invalid QDateTime has month 0, which fromFields refuses with std::invalid_argument.
LocalDateTime LocalDateTime::fromQDateTime(const QDateTime& value) {
    const QDateTime local = value.toLocalTime();
    const QTime time = local.time();
    return fromFields(local.date().year(), local.date().month(), local.date().day(), time.hour(),
                      time.minute(), time.second(), time.msec() * 1000);
}

// Digits below the millisecond are cut off: 1250 microseconds become 1 millisecond.
QDateTime LocalDateTime::toQDateTime() const {
    return QDateTime(date(), QTime(m_hour, m_minute, m_second, m_microsecond / 1000), Qt::LocalTime);
}

QString LocalDateTime::toIsoString() const {
    char text[kIsoDateTimeCapacity];
    return QString::fromLatin1(text, static_cast<qsizetype>(writeIsoDateTime(*this, text)));
}

QString LocalDateTime::toString() const {
    QString out = toIsoString().left(19);
    out[10] = QLatin1Char(' ');
    return out;
}

// Compares from the largest unit down. An invalid value holds the lowest possible day and so sorts
// before the valid ones.
std::strong_ordering operator<=>(const LocalDateTime& a, const LocalDateTime& b) {
    if (auto c = a.m_day <=> b.m_day; c != 0) {
        return c;
    }
    if (auto c = a.m_hour <=> b.m_hour; c != 0) {
        return c;
    }
    if (auto c = a.m_minute <=> b.m_minute; c != 0) {
        return c;
    }
    if (auto c = a.m_second <=> b.m_second; c != 0) {
        return c;
    }
    return a.m_microsecond <=> b.m_microsecond;
}

} // namespace kit
