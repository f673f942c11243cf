#pragma once

#include "app/data/Staff.h"
#include "app/data/ValidatedAttendanceLog.h"
#include "device/model/AttendanceLog.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace app {

// One staff member's day as met so far by the classification: the day written
// "dd-MM-yyyy", the punches' user id number, and whether the latest punch
// classified for that pair was a check-out. The pair (date,
// biometricEmployeeId) is unique among the records of one classification.
struct StaffDayLastInOut {
    QString date;
    int64_t biometricEmployeeId = 0;
    bool lastIsOut = false;

    friend bool operator==(const StaffDayLastInOut&, const StaffDayLastInOut&) = default;
};

// Classifies punches as check-ins and check-outs: per staff member (the
// punch's user id number) and local calendar day, the punches alternate in,
// out, in, out… in the order they are given. Nothing is sorted, no gap
// between punches counts, and the terminal's own state and type fields are not
// looked at. Each staff-day is found through a hash index, so classifying n
// punches costs O(n).
//
// A punch whose user id is not a decimal number cannot be uploaded (the server
// takes a number); it is left out and counted in `skipped()`. Such punches
// never reach the sync screen, since the home screen links only decimal ids.
//
// Free of widgets and controllers: the sync screen and the command line's sync
// call the same code. Punches may be fed in portions (`add`), so a caller on
// the UI thread can give the event loop a turn between portions.
class InOutClassifier {
public:
    // Hints the expected number of punches so that storage is made once.
    void reserve(std::size_t punches);

    // Classifies the next punch, in list order; gives false when it was left
    // out (user id not a decimal number).
    bool add(const device::AttendanceLog& punch);

    // The classified punches, one per accepted punch, in the order added.
    const std::vector<ValidatedAttendanceLog>& validatedLogs() const { return m_logs; }
    std::vector<ValidatedAttendanceLog> takeValidatedLogs() { return std::move(m_logs); }
    // One record per staff member and day, in the order first met.
    const std::vector<StaffDayLastInOut>& staffDays() const;
    std::vector<StaffDayLastInOut> takeStaffDays();
    std::size_t skipped() const { return m_skipped; }

private:
    // The staff members met on one day: an open-addressing table keyed by
    // user id number, holding the latest classification inline. A day of a
    // few thousand staff members stays in the processor's cache, and a
    // terminal lists a day's punches together, so almost every punch is
    // classified without a trip to main memory.
    struct Slot {
        int64_t id = 0;
        uint32_t record = 0; // position in m_staffDays
        bool used = false;
        bool lastIsOut = false;
    };
    struct Day {
        QString text; // "dd-MM-yyyy", shared by the day's records
        std::vector<Slot> entries;
        std::size_t count = 0;
    };

    Day& day(const QDate& date);
    static Slot& find(Day& day, int64_t id);
    void syncFlags() const;

    std::unordered_map<int64_t, Day> m_days; // by Julian day number; elements stay put
    int64_t m_lastJulianDay = 0;
    Day* m_lastDay = nullptr;
    mutable std::vector<StaffDayLastInOut> m_staffDays; // lastIsOut brought up to date on reading
    std::vector<ValidatedAttendanceLog> m_logs;
    std::size_t m_skipped = 0;
};

// The whole list at once: the classified punches in list order. The staff list
// does not take part in the classification (a punch is identified by its user
// id number alone); it is taken so that every caller hands over what the sync
// screen receives.
std::vector<ValidatedAttendanceLog> classifyInOut(const std::vector<Staff>& staffs,
                                                  const std::vector<device::AttendanceLog>& attendances);

} // namespace app
