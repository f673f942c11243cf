#include "AttendanceFilter.h"

#include "kit/HugePages.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace app {
namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// A point in time to the microsecond: milliseconds since the epoch and the
// microseconds below them.
struct Instant {
    qint64 ms = 0;
    int us = 0;
    friend auto operator<=>(const Instant&, const Instant&) = default;
};

Instant exactInstant(const kit::LocalDateTime& t) {
    return {t.toQDateTime().toMSecsSinceEpoch(), t.microsecond() % 1000};
}

// Turns punch times into points in time without asking the time-zone rules
// for every punch. Only punches within two days of a bound are asked for at
// all (farther away, the order of wall-clock times and of points in time
// agree, since a change of the clocks moves them by much less than a day);
// for those the zone's offset is kept per day and hour, and asked for per
// punch only in an hour during which the offset changes.
class InstantCache {
public:
    Instant of(const kit::LocalDateTime& t) {
        const qint64 key = t.date().toJulianDay() * 24 + t.hour();
        auto found = m_offsets.find(key);
        if (found == m_offsets.end()) {
            found = m_offsets.emplace(key, steadyOffset(t.date(), t.hour())).first;
        }
        if (!found->second) {
            return exactInstant(t);
        }
        const qint64 wallMs = (t.date().toJulianDay() - kEpochJulianDay) * kDayMs +
                              ((t.hour() * 60 + t.minute()) * 60 + t.second()) * 1000LL +
                              t.microsecond() / 1000;
        return {wallMs - *found->second * 1000LL, t.microsecond() % 1000};
    }

private:
    static constexpr qint64 kEpochJulianDay = 2440588; // 1 January 1970

    // The zone's offset from UTC in seconds when it is the same at the start
    // and at the end of the hour, and the wall-clock times of that hour exist.
    static std::optional<int> steadyOffset(const QDate& date, int hour) {
        const QDateTime first(date, QTime(hour, 0, 0), Qt::LocalTime);
        const QDateTime last(date, QTime(hour, 59, 59, 999), Qt::LocalTime);
        if (first.time() != QTime(hour, 0, 0) || last.time() != QTime(hour, 59, 59, 999)) {
            return std::nullopt; // a gap when the clocks go forward
        }
        const int offset = first.offsetFromUtc();
        if (offset != last.offsetFromUtc() ||
            last.toMSecsSinceEpoch() - first.toMSecsSinceEpoch() != 60 * 60 * 1000 - 1) {
            return std::nullopt;
        }
        return offset;
    }

    std::unordered_map<qint64, std::optional<int>> m_offsets;
};

// Where a punch stands against one bound: decided by the date alone, or to
// be compared as points in time.
enum class Side { Before, After, Near };

Side sideOf(const QDate& date, const QDate& boundDate) {
    const qint64 days = date.toJulianDay() - boundDate.toJulianDay();
    return days < -2 ? Side::Before : days > 2 ? Side::After : Side::Near;
}

} // namespace

DateRange currentMonthRange(const kit::Clock& clock) {
    const QDate today = clock.now().toLocalTime().date();
    const QDate first(today.year(), today.month(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    return {kit::LocalDateTime::fromFields(first.year(), first.month(), first.day()),
            kit::LocalDateTime::fromFields(last.year(), last.month(), last.day())};
}

std::optional<std::int64_t> punchUserNumber(const QString& id) {
    if (id.isEmpty()) {
        return std::nullopt;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9') {
            return std::nullopt;
        }
        const int digit = u - u'0';
        if (value > (kMax - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::vector<std::int64_t> linkedEmployeeIds(const std::vector<Staff>& staffs) {
    std::vector<std::int64_t> ids;
    std::unordered_set<std::int64_t> seen;
    for (const Staff& staff : staffs) {
        if (staff.biometricEmployeeId && seen.insert(*staff.biometricEmployeeId).second) {
            ids.push_back(*staff.biometricEmployeeId);
        }
    }
    return ids;
}

std::vector<device::AttendanceLog> filterByDateAndLink(const std::vector<device::AttendanceLog>& punches,
                                                       const std::optional<kit::LocalDateTime>& fromDate,
                                                       const std::optional<kit::LocalDateTime>& toDate,
                                                       const std::vector<std::int64_t>& linkedIds) {
    std::vector<device::AttendanceLog> passed;
    if (linkedIds.empty()) {
        return passed;
    }
    std::vector<std::int64_t> linked = linkedIds;
    std::sort(linked.begin(), linked.end());

    // Pages of the reservation that stay unused are never touched, so they
    // cost no memory; a copy on growth would cost a pass over all kept.
    kit::reserveLarge(passed, punches.size());
    InstantCache instants;
    std::optional<Instant> lower;
    std::optional<Instant> upper;
    QDate lowerDate;
    QDate upperDate;
    if (fromDate) {
        lower = exactInstant(*fromDate);
        lowerDate = fromDate->date();
    }
    if (toDate) {
        const Instant end = exactInstant(*toDate);
        upper = Instant{end.ms + kDayMs, end.us};
        upperDate = toDate->date().addDays(1);
    }
    if (lower && upper && *lower >= *upper) {
        return passed;
    }

    for (const device::AttendanceLog& punch : punches) {
        const QDate date = punch.timestamp.date();
        std::optional<Instant> at; // asked for at most once per punch
        if (lower) {
            const Side side = sideOf(date, lowerDate);
            if (side == Side::Before) {
                continue;
            }
            if (side == Side::Near && !((at = instants.of(punch.timestamp)) > *lower)) {
                continue;
            }
        }
        if (upper) {
            const Side side = sideOf(date, upperDate);
            if (side == Side::After) {
                continue;
            }
            if (side == Side::Near) {
                if (!at) {
                    at = instants.of(punch.timestamp);
                }
                if (!(*at < *upper)) {
                    continue;
                }
            }
        }
        const std::optional<std::int64_t> number = punchUserNumber(punch.id);
        if (number && std::binary_search(linked.begin(), linked.end(), *number)) {
            passed.push_back(punch);
        }
    }
    return passed;
}

const Staff* findStaffById(const std::vector<Staff>& staffs, const QString& staffId) {
    for (const Staff& staff : staffs) {
        if (staff.id && QString::number(*staff.id) == staffId) {
            return &staff;
        }
    }
    return nullptr;
}

const Staff* findStaffByEmployeeId(const std::vector<Staff>& staffs, std::int64_t employeeId) {
    for (const Staff& staff : staffs) {
        if (staff.biometricEmployeeId == employeeId) {
            return &staff;
        }
    }
    return nullptr;
}

std::vector<device::AttendanceLog> filterByStaff(const std::vector<device::AttendanceLog>& punches,
                                                 const Staff& staff) {
    std::vector<device::AttendanceLog> kept;
    if (!staff.biometricEmployeeId) {
        return kept;
    }
    const QString text = QString::number(*staff.biometricEmployeeId);
    for (const device::AttendanceLog& punch : punches) {
        if (punch.id == text) {
            kept.push_back(punch);
        }
    }
    return kept;
}

} // namespace app
