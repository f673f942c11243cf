#pragma once

#include "app/data/Staff.h"
#include "app/logic/DayRange.h"
#include "device/model/AttendanceLog.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace app {

// What the administrator picked: the days, and optionally one staff member
// (the id of a staff member, in decimal).
struct PunchPicks {
    DayRange days;
    std::optional<QString> staffId;

    friend bool operator==(const PunchPicks&, const PunchPicks&) = default;
};

// The punches that the picks select, and whether the staff filter named a
// staff member the list does not have (then no punch is selected).
struct PunchSelection {
    std::vector<device::AttendanceLog> punches;
    bool staffMissing = false;
};

// The one answer to "which punches?", for the screens and the command line
// alike: the punches of `all`, in their order, whose day is one of the picked
// days and whose user id number is the biometric employee id of a staff member
// in `staffs` as it is now; with a staff filter, only those whose user id text
// is that staff member's biometric employee id written in decimal.
PunchSelection selectPunches(const std::vector<device::AttendanceLog>& all, const PunchPicks& picks,
                             const std::vector<Staff>& staffs);

// The same answer one punch at a time, so that a long list can be gone
// through in portions: `selects` is true for exactly the punches that
// selectPunches keeps. It holds what it needs of the staff list, which may
// change afterwards.
class PunchSelector {
public:
    PunchSelector(const PunchPicks& picks, const std::vector<Staff>& staffs);

    bool staffMissing() const { return m_staffMissing; }
    bool selects(const device::AttendanceLog& punch) const;

private:
    DayRange m_days;
    std::vector<std::int64_t> m_linked; // sorted
    std::optional<QString> m_staffText; // with a staff filter: the id text a punch must have
    bool m_staffMissing = false;
};

// The query behind the home screen's list, free of widgets. It keeps the
// picks the pickers show and the picks the list was last built with. Picking
// alone does not rebuild the list; every rebuild (a tab, Filter, Reset, a new
// read or staff list, the way to the sync screen) takes the current picks, so
// the list is always the answer to the picks it was built with, and
// `isPending` tells when the pickers have moved on since.
class PunchQuery {
public:
    const PunchPicks& picks() const { return m_picks; }
    void setFromDay(const QDate& day) { m_picks.days.first = day; }
    void setToDay(const QDate& day) { m_picks.days.last = day; }
    void setDays(const DayRange& days) { m_picks.days = days; }
    void setStaffId(std::optional<QString> staffId) { m_picks.staffId = std::move(staffId); }

    // The list for the current picks, which from now on are the shown ones.
    PunchSelection apply(const std::vector<device::AttendanceLog>& all, const std::vector<Staff>& staffs);
    // The list now shows what `picks` select (a list built from them apart).
    void shown(const PunchPicks& picks) { m_shown = picks; }

    // The picks the list was last built with; none before the first build.
    const std::optional<PunchPicks>& shown() const { return m_shown; }
    // True when the picks differ from those the list was built with.
    bool isPending() const { return m_shown && *m_shown != m_picks; }

private:
    PunchPicks m_picks;
    std::optional<PunchPicks> m_shown;
};

} // namespace app
