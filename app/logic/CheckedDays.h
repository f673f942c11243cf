#pragma once

#include "app/logic/HandPunch.h"
#include "app/logic/WorkDay.h"
#include "device/model/AttendanceLog.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace app {

// One staff member's work day.
struct StaffDayKey {
    std::int64_t employeeId = 0;
    std::int64_t workDay = 0; // Julian day number

    friend bool operator==(const StaffDayKey&, const StaffDayKey&) = default;
};
struct StaffDayKeyHash {
    std::size_t operator()(const StaffDayKey& key) const;
};

// The digest of each staff-day's punches: the terminal's punches (time and
// state) and the hand punches (time and in/out) of a staff member on a work
// day, in time order, so that the order they are fed in does not count. Any
// punch more, less or changed gives another digest. Hex SHA-256.
class StaffDayDigests {
public:
    explicit StaffDayDigests(const WorkDay& workDay = {});

    // A punch of a staff member (its user id number).
    void add(std::int64_t employeeId, const device::AttendanceLog& punch);
    void add(const HandPunch& punch);

    using Digests = std::unordered_map<StaffDayKey, QString, StaffDayKeyHash>;
    Digests finish();

private:
    struct Entry {
        kit::LocalDateTime when;
        int kind; // the terminal's state, or -1 (in by hand), -2 (out by hand)
    };
    WorkDay m_workDay;
    std::unordered_map<StaffDayKey, std::vector<Entry>, StaffDayKeyHash> m_days;
};

// A staff-day the administrator looked at and marked as checked, with the
// digest of its punches then: the mark holds while the punches stay the same.
struct DayMark {
    std::int64_t employeeId = 0;
    QDate workDay;
    QString digest;
    QString markedBy; // the signed-in account's e-mail address
    QDateTime marked; // UTC

    friend bool operator==(const DayMark&, const DayMark&) = default;
};

// The staff-days whose mark still holds: those whose punches have the digest
// they had when marked. A day with a new (or a lost) punch is to be checked
// again.
class CheckedDays {
public:
    CheckedDays() = default;
    CheckedDays(const std::vector<DayMark>& marks, const StaffDayDigests::Digests& now);

    bool contains(std::int64_t employeeId, std::int64_t workDay) const {
        return m_days.contains({employeeId, workDay});
    }
    std::size_t size() const { return m_days.size(); }

private:
    std::unordered_set<StaffDayKey, StaffDayKeyHash> m_days;
};

} // namespace app
