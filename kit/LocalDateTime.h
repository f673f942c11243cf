#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <climits>
#include <compare>
#include <cstdint>

namespace kit {

// A wall-clock date and time without a zone, to the microsecond. Punches are
// decoded into this form (cheap: no time-zone lookup per record) and become a
// point in time only when one is needed (toQDateTime).
class LocalDateTime {
public:
    LocalDateTime() = default;

    // Builds a value from calendar fields. A day beyond the end of its month
    // rolls over into the following month(s), as calendar arithmetic does
    // (31 February 2024 is 2 March 2024). Hours, minutes, seconds and
    // microseconds must be in their usual ranges.
    static LocalDateTime fromFields(int year, int month, int day, int hour = 0, int minute = 0,
                                    int second = 0, int microsecond = 0);
    static LocalDateTime fromQDateTime(const QDateTime& value);

    bool isValid() const { return m_day != kNoDay; }
    QDate date() const { return isValid() ? QDate::fromJulianDay(m_day) : QDate(); }
    int year() const { return date().year(); }
    int month() const { return date().month(); }
    int day() const { return date().day(); }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    int second() const { return m_second; }
    int microsecond() const { return m_microsecond; }

    // The same wall-clock time as a point in time in the local zone.
    QDateTime toQDateTime() const;

    // ISO 8601 extended form with milliseconds and no zone designator:
    // "2024-05-01T09:05:00.000"; three more digits only when the
    // sub-millisecond part is not zero ("…00.000250").
    QString toIsoString() const;

    // Readable text form used in diagnostics: "2024-05-01 09:05:00".
    QString toString() const;

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
    friend std::strong_ordering operator<=>(const LocalDateTime& a, const LocalDateTime& b);

private:
    static constexpr std::int32_t kNoDay = INT32_MIN;

    // 12 bytes: punches are held by the hundred thousand.
    std::int32_t m_day = kNoDay; // Julian day number
    std::uint8_t m_hour = 0;
    std::uint8_t m_minute = 0;
    std::uint8_t m_second = 0;
    std::int32_t m_microsecond = 0;
};

static_assert(sizeof(LocalDateTime) == 12);

} // namespace kit
