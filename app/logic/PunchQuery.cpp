#include "PunchQuery.h"

#include "app/logic/AttendanceFilter.h"

namespace app {

PunchSelection selectPunches(const std::vector<device::AttendanceLog>& all, const PunchPicks& picks,
                             const std::vector<Staff>& staffs) {
    PunchSelection selection;
    const Staff* staff = nullptr;
    if (picks.staffId) {
        staff = findStaffById(staffs, *picks.staffId);
        if (!staff || !staff->biometricEmployeeId) {
            selection.staffMissing = true;
            return selection;
        }
    }
    selection.punches = filterByDateAndLink(all, picks.days, linkedEmployeeIds(staffs));
    if (staff) {
        selection.punches = filterByStaff(selection.punches, *staff);
    }
    return selection;
}

PunchSelection PunchQuery::apply(const std::vector<device::AttendanceLog>& all,
                                 const std::vector<Staff>& staffs) {
    m_shown = m_picks;
    return selectPunches(all, m_picks, staffs);
}

} // namespace app
