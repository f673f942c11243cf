#pragma once

#include "app/data/Staff.h"
#include "app/data/ValidatedAttendanceLog.h"
#include "app/logic/CheckedDays.h"
#include "app/logic/PunchFacts.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace app {

// One staff member's day that wants a look before it is uploaded, with why.
// A day can have several reasons.
struct DayToCheck {
    int64_t biometricEmployeeId = 0;
    QDate date;                   // the punches' work day (the calendar day by default)
    bool noCheckOut = false;      // the day's last punch, in list order, is a check-in
    bool repeatedScan = false;    // two of the day's punches, next to each other in list order, < 2 min apart
    HeldBack held = HeldBack::No; // a punch of the day is held back (the first such punch's reason)

    friend bool operator==(const DayToCheck&, const DayToCheck&) = default;
};

// The staff-days to check in a classified list, and for every row of that
// list the day it belongs to when that day is flagged, so that a view can mark
// the row and a filter can keep only those rows.
struct DaysToCheck {
    static constexpr int32_t kNotFlagged = -1;

    std::vector<DayToCheck> days; // in the order their first punch appears in the list
    std::vector<int32_t> rowDay;  // per row: index into `days`, or kNotFlagged

    // What a flip needs to be followed without a new pass over the list:
    // every staff-day met, in the order of its first punch, and per row the
    // staff-day it belongs to.
    struct StaffDay {
        uint32_t lastRow = 0; // the staff-day's last punch in list order
        bool noCheckOut = false;
        bool repeatedScan = false;
        HeldBack held = HeldBack::No;
        bool checked = false; // marked as checked, and its punches are still the same
        QDate date;

        bool flagged() const { return !checked && (noCheckOut || repeatedScan || held != HeldBack::No); }
    };
    std::vector<StaffDay> staffDays;
    std::vector<uint32_t> rowStaffDay;

    bool isFlagged(std::size_t row) const { return row < rowDay.size() && rowDay[row] != kNotFlagged; }
    // The reason text of the row's day; empty when the day is not flagged.
    QString rowReason(std::size_t row) const;
};

// Finds the staff-days to check in a classified list, taking each punch's
// in/out as it is now (a row the user flipped counts as flipped). Staff-days
// are keyed by biometric employee id and the work day (the calendar day of
// the wall-clock time unless the classification's facts give another), so
// with calendar days a double scan on both sides of midnight falls on two
// days and does not count. "Repeated" compares each punch with the
// staff-day's previous one in list order: an absolute wall-clock difference
// under 120 seconds (1:59 counts, 2:00 does not). A day with a held-back
// punch is to check too. A day marked as checked whose punches are still the
// same (CheckedDays) is never flagged. One pass over the list with a hash
// index; the list is not sorted.
DaysToCheck findDaysToCheck(const std::vector<ValidatedAttendanceLog>& logs);

// The same pass fed row by row, so that a caller on the UI thread can give
// the event loop a turn between portions of a long list.
class DaysToCheckFinder {
public:
    explicit DaysToCheckFinder(std::size_t expectedRows = 0);

    // The next row of the list, in list order, on its calendar day.
    void add(const ValidatedAttendanceLog& log);
    // The same with what the classification found of it (its work day and
    // whether it is held back).
    void add(const ValidatedAttendanceLog& log, const PunchFacts& facts);
    // The days to check of the rows added; the days of `checked` are not.
    DaysToCheck finish(const CheckedDays& checked = {});

private:
    struct Record {
        int64_t employeeId = 0;
        int64_t julianDay = 0;
        int64_t lastMicro = 0; // wall-clock microseconds since the start of the Julian calendar
    };

    uint32_t& slotOf(int64_t julianDay, int64_t employeeId);

    std::vector<uint32_t> m_slots; // open addressing: record number + 1, or 0 when free
    std::vector<Record> m_records; // every staff-day met, in the order first met
    DaysToCheck m_checks;
};

// Brings `checks` up to date after the in/out of `row` in `logs` was flipped
// (logs[row].isOut holds the new value): only that row's staff-day can change,
// and only when the row is the day's last punch. The result is what
// findDaysToCheck(logs) gives.
void followFlip(DaysToCheck& checks, const std::vector<ValidatedAttendanceLog>& logs, std::size_t row);
// The same for a list kept elsewhere: `log` is the row as it is now.
void followFlip(DaysToCheck& checks, std::size_t row, const ValidatedAttendanceLog& log);

// "no check-out", "repeated within 2 minutes" and the held-back note
// (heldBackNote), those that apply joined by "; " in that order; empty for a
// day with none.
QString dayToCheckReason(const DayToCheck& day);

// "Nothing to check", "1 day to check", "3 days to check".
QString daysToCheckSummary(std::size_t days);

// One "note: <staff> <yyyy-MM-dd>: <reason>" line per flagged day, in the
// order of `checks.days`. The staff member is named by the first staff entry
// with that biometric employee id; without a name there, by the id.
QStringList daysToCheckNotes(const DaysToCheck& checks, const std::vector<Staff>& staffs);

} // namespace app
