/*
 * Finds the staff-days an administrator should look at and keeps that result right when a punch is
 * flipped between in and out. DaysToCheckFinder takes punches one by one through add(), groups
 * them by staff member and work day in a hash table, and finish() builds the flagged list and the
 * row-to-day index. followFlip() then updates that result in place instead of running the search
 * again. The remaining functions turn the result into text.
 */
#include "DaysToCheck.h"

#include <climits>
#include <cstdlib>
#include <unordered_map>

namespace app {
namespace {

const QString kNoCheckOut = QStringLiteral("no check-out");
const QString kRepeated = QStringLiteral("repeated within 2 minutes");

// 120 seconds in microseconds, the unit microOf() returns.
constexpr int64_t kRepeatWindowMicroseconds = 120'000'000;

// Wall-clock microseconds, counted across days: a work day can hold both
// sides of midnight.
int64_t microOf(const kit::LocalDateTime& when) {
    // An invalid time counts from day 0. For valid ones the day number makes 23:59:30 and 00:00:30
    // the next day 60'000'000 apart, not almost a day.
    const int64_t day = when.isValid() ? when.date().toJulianDay() : 0;
    return (((day * 24 + when.hour()) * 60 + when.minute()) * 60 + when.second()) * 1'000'000 +
           when.microsecond();
}

std::size_t hashOf(int64_t julianDay, int64_t employeeId) {
    const uint64_t mixed = static_cast<uint64_t>(employeeId) * 0x9E3779B97F4A7C15ULL ^
                           static_cast<uint64_t>(julianDay) * 0xC2B2AE3D27D4EB4FULL;
    // Folds high bits into the low ones, because slotOf() keeps only the low bits through its
    // mask.
    return static_cast<std::size_t>(mixed ^ (mixed >> 29));
}

} // namespace

QString DaysToCheck::rowReason(std::size_t row) const {
    return isFlagged(row) ? dayToCheckReason(days[static_cast<std::size_t>(rowDay[row])]) : QString();
}

DaysToCheckFinder::DaysToCheckFinder(std::size_t expectedRows) {
    // A staff member punches about twice a day; the table stays at most half full.
    std::size_t size = 64;
    // The size stays a power of two, which `hash & (size - 1)` in slotOf() depends on. 1000
    // expected rows give 1024 slots, enough for 512 staff-days at half full.
    while (size < expectedRows) {
        size *= 2;
    }
    // A slot holds a record's index plus one, so 0 can mean empty.
    m_slots.assign(size, 0);
    m_records.reserve(expectedRows / 2);
    m_checks.staffDays.reserve(expectedRows / 2);
    m_checks.rowStaffDay.reserve(expectedRows);
}

// Finds the slot of a staff-day by linear probing: either the one that holds it or the empty one
// where it belongs, which the caller must then fill. The reference is valid only until the next
// call, which may replace the table.
uint32_t& DaysToCheckFinder::slotOf(int64_t julianDay, int64_t employeeId) {
    // Grows before searching, so there is room for a new record and the returned reference is not
    // invalidated by the growth. The free half also guarantees that probing ends.
    if ((m_records.size() + 1) * 2 > m_slots.size()) {
        std::vector<uint32_t> old(m_slots.size() * 2, 0);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const uint32_t slot : old) {
            if (slot != 0) {
                // Only slot numbers move to the new table; the records stay put, so their indexes
                // remain valid for staffDays and rowStaffDay.
                const Record& r = m_records[slot - 1];
                std::size_t i = hashOf(r.julianDay, r.employeeId) & mask;
                while (m_slots[i] != 0) {
                    i = (i + 1) & mask;
                }
                m_slots[i] = slot;
            }
        }
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hashOf(julianDay, employeeId) & mask;
    while (m_slots[i] != 0) {
        const Record& r = m_records[m_slots[i] - 1];
        if (r.julianDay == julianDay && r.employeeId == employeeId) {
            break;
        }
        i = (i + 1) & mask;
    }
    return m_slots[i];
}

void DaysToCheckFinder::add(const ValidatedAttendanceLog& log) {
    PunchFacts facts;
    // Without facts from the caller, the plain calendar date serves as the work day.
    facts.workDay = log.dateTime.isValid() ? log.dateTime.date().toJulianDay() : INT64_MIN;
    add(log, facts);
}

void DaysToCheckFinder::add(const ValidatedAttendanceLog& log, const PunchFacts& facts) {
    // Punches with an invalid time share one group per staff member, under a day number that marks
    // them as having no date.
    const int64_t julianDay = log.dateTime.isValid() ? facts.workDay : INT64_MIN;
    const int64_t micro = microOf(log.dateTime);
    const auto row = static_cast<uint32_t>(m_checks.rowStaffDay.size());
    uint32_t& slot = slotOf(julianDay, log.biometricEmployeeId);
    if (slot == 0) {
        m_records.push_back({log.biometricEmployeeId, julianDay, micro});
        DaysToCheck::StaffDay day;
        day.lastRow = row;
        day.date = julianDay == INT64_MIN ? QDate() : QDate::fromJulianDay(julianDay);
        m_checks.staffDays.push_back(day);
        // Taken after the push, so the size is the new record's index plus one. m_records and
        // staffDays grow together and share that index.
        slot = static_cast<uint32_t>(m_records.size());
    } else {
        Record& record = m_records[slot - 1];
        // Compares with the punch added just before for this staff-day, in either direction of
        // time. 119 seconds apart is a repeat, exactly 120 is not.
        if (std::llabs(micro - record.lastMicro) < kRepeatWindowMicroseconds) {
            m_checks.staffDays[slot - 1].repeatedScan = true;
        }
        record.lastMicro = micro;
        m_checks.staffDays[slot - 1].lastRow = row;
    }
    DaysToCheck::StaffDay& day = m_checks.staffDays[slot - 1];
    m_checks.rowStaffDay.push_back(slot - 1);
    // Overwritten by every punch, so the last one added decides. Punches must therefore be added
    // in time order within a staff-day.
    day.noCheckOut = !log.isOut;
    // The first reason for holding back is kept; later ones do not replace it.
    if (day.held == HeldBack::No) {
        day.held = facts.held;
    }
}

// Moves the collected state out and resets the finder, so the next add() starts again at row 0.
DaysToCheck DaysToCheckFinder::finish(const CheckedDays& checked) {
    DaysToCheck result = std::move(m_checks);
    std::vector<int32_t> flaggedIndex(result.staffDays.size(), DaysToCheck::kNotFlagged);
    for (std::size_t i = 0; i < result.staffDays.size(); ++i) {
        DaysToCheck::StaffDay& day = result.staffDays[i];
        const Record& r = m_records[i];
        day.checked = r.julianDay != INT64_MIN && checked.contains(r.employeeId, r.julianDay);
        if (day.flagged()) {
            // The position in `days` that the push below fills. Flagged days thus keep the order
            // in which their staff-days were first met, which followFlip() relies on.
            flaggedIndex[i] = static_cast<int32_t>(result.days.size());
            result.days.push_back({r.employeeId, day.date, day.noCheckOut, day.repeatedScan, day.held});
        }
    }
    result.rowDay.resize(result.rowStaffDay.size());
    for (std::size_t row = 0; row < result.rowStaffDay.size(); ++row) {
        result.rowDay[row] = flaggedIndex[result.rowStaffDay[row]];
    }
    m_checks = {};
    m_records.clear();
    m_slots.assign(64, 0);
    return result;
}

DaysToCheck findDaysToCheck(const std::vector<ValidatedAttendanceLog>& logs) {
    DaysToCheckFinder finder(logs.size());
    for (const ValidatedAttendanceLog& log : logs) {
        finder.add(log);
    }
    return finder.finish();
}

void followFlip(DaysToCheck& checks, const std::vector<ValidatedAttendanceLog>& logs, std::size_t row) {
    if (row < logs.size()) {
        followFlip(checks, row, logs[row]);
    }
}

// `log` is the punch after the flip, and `row` its position in the order the punches were added.
// Only the missing check-out is worked out anew; repeated scans and held-back reasons stay as
// found.
void followFlip(DaysToCheck& checks, std::size_t row, const ValidatedAttendanceLog& log) {
    if (row >= checks.rowStaffDay.size()) {
        return;
    }
    const uint32_t staffDay = checks.rowStaffDay[row];
    DaysToCheck::StaffDay& day = checks.staffDays[staffDay];
    const bool noCheckOut = !log.isOut;
    if (day.lastRow != row || day.noCheckOut == noCheckOut) {
        return; // only the day's last punch says whether it was finished
    }
    const bool wasFlagged = day.flagged();
    day.noCheckOut = noCheckOut;
    const bool flagged = day.flagged();
    if (!wasFlagged && !flagged) {
        return; // a checked day stays checked
    }
    if (wasFlagged && flagged) {
        // Still flagged for another reason, so only the copy in `days` needs the new value and no
        // index moves.
        checks.days[static_cast<std::size_t>(checks.rowDay[row])].noCheckOut = noCheckOut;
        return;
    }
    // The day joins or leaves the flagged ones: it goes after the flagged
    // days met before it, and every later flagged day moves by one.
    int32_t at = 0;
    // Counts the flagged staff-days before this one. That is the insert position for a joining day
    // and the day's own index for a leaving one.
    for (uint32_t i = 0; i < staffDay; ++i) {
        const DaysToCheck::StaffDay& earlier = checks.staffDays[i];
        at += earlier.flagged() ? 1 : 0;
    }
    const int32_t shift = flagged ? 1 : -1;
    if (flagged) {
        checks.days.insert(checks.days.begin() + at,
                           {log.biometricEmployeeId, day.date, day.noCheckOut, day.repeatedScan, day.held});
    } else {
        checks.days.erase(checks.days.begin() + at);
    }
    // With `at` 1, a joining day takes index 1 and the old 1 becomes 2; a leaving day frees 1 and
    // the old 2 becomes 1. Rows of the day itself are set directly, not shifted.
    for (std::size_t r = 0; r < checks.rowDay.size(); ++r) {
        if (checks.rowStaffDay[r] == staffDay) {
            checks.rowDay[r] = flagged ? at : DaysToCheck::kNotFlagged;
        } else if (checks.rowDay[r] >= at) {
            checks.rowDay[r] += shift;
        }
    }
}

QString dayToCheckReason(const DayToCheck& day) {
    QStringList parts;
    if (day.noCheckOut) {
        parts.push_back(kNoCheckOut);
    }
    if (day.repeatedScan) {
        parts.push_back(kRepeated);
    }
    if (day.held != HeldBack::No) {
        parts.push_back(heldBackNote(day.held));
    }
    return parts.join(QStringLiteral("; "));
}

QString daysToCheckSummary(std::size_t days) {
    if (days == 0) {
        return QStringLiteral("Nothing to check");
    }
    if (days == 1) {
        return QStringLiteral("1 day to check");
    }
    return QStringLiteral("%1 days to check").arg(days);
}

QStringList daysToCheckNotes(const DaysToCheck& checks, const std::vector<Staff>& staffs) {
    std::unordered_map<int64_t, QString> names;
    for (const Staff& staff : staffs) {
        if (staff.biometricEmployeeId) {
            // try_emplace keeps the first member when two share an employee id, as
            // findStaffByEmployeeId does.
            names.try_emplace(*staff.biometricEmployeeId,
                              staff.name ? QString::fromStdString(*staff.name) : QString());
        }
    }
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(checks.days.size()));
    for (const DayToCheck& day : checks.days) {
        const auto name = names.find(day.biometricEmployeeId);
        // A missing or empty name falls back to the employee id, so each line still says who is
        // meant.
        const bool named = name != names.end() && !name->second.isEmpty();
        const QString who = named ? name->second : QString::number(day.biometricEmployeeId);
        // The three texts go into one arg() call, which replaces all places at once; with chained
        // calls, a "%2" inside a name would be taken for a place.
        lines.push_back(QStringLiteral("note: %1 %2: %3")
                            .arg(who, day.date.toString(Qt::ISODate), dayToCheckReason(day)));
    }
    return lines;
}

} // namespace app
