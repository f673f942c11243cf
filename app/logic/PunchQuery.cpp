/*
 * Selects punches by work day, by their link to the staff list and, if asked, by one staff member.
 * selectPunches filters a whole list, while PunchSelector prepares the links once and then judges
 * single punches; the two must keep giving the same answer, so a changed rule belongs in both.
 */
#include "PunchQuery.h"

#include "app/logic/AttendanceFilter.h"

#include <algorithm>

namespace app {

PunchSelection selectPunches(const std::vector<device::AttendanceLog>& all, const PunchPicks& picks,
                             const std::vector<Staff>& staffs, const WorkDay& workDay) {
    PunchSelection selection;
    const Staff* staff = nullptr;
    if (picks.staffId) {
        staff = findStaffById(staffs, *picks.staffId);
        // An unknown staff member and one without a biometric id end alike: the flag set and no
        // punches.
        if (!staff || !staff->biometricEmployeeId) {
            selection.staffMissing = true;
            return selection;
        }
    }
    selection.punches = filterByDateAndLink(all, picks.days, linkedEmployeeIds(staffs), workDay);
    if (staff) {
        selection.punches = filterByStaff(selection.punches, *staff);
    }
    return selection;
}

PunchSubset::PunchSubset(std::shared_ptr<const Punches> all) : m_all(std::move(all)) {
    // A null list leaves the subset empty; otherwise row i is simply position i.
    if (m_all) {
        m_rows.resize(m_all->size());
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            m_rows[i] = static_cast<std::uint32_t>(i);
        }
    }
}

PunchSelector::PunchSelector(const PunchPicks& picks, const std::vector<Staff>& staffs,
                             const WorkDay& workDay)
    : m_days(picks.days), m_workDay(workDay) {
    if (picks.staffId) {
        const Staff* staff = findStaffById(staffs, *picks.staffId);
        if (!staff || !staff->biometricEmployeeId) {
            m_staffMissing = true;
            return;
        }
        m_staffText = QString::number(*staff->biometricEmployeeId);
    }
    m_linked = linkedEmployeeIds(staffs);
    // selectsOnAnyDay searches this list with binary_search, which needs it sorted.
    std::sort(m_linked.begin(), m_linked.end());
}

bool PunchSelector::selects(const device::AttendanceLog& punch) const {
    return !m_days.isEmpty() && m_days.contains(punch.timestamp, m_workDay) && selectsOnAnyDay(punch);
}

bool PunchSelector::selectsOnAnyDay(const device::AttendanceLog& punch) const {
    if (m_staffMissing || m_linked.empty()) {
        return false;
    }
    const std::optional<std::int64_t> number = punchUserNumber(punch.id);
    // The staff filter compares text, not numbers: for biometric id 7 the punch id must be "7", so
    // "007" is not selected.
    return number && std::binary_search(m_linked.begin(), m_linked.end(), *number) &&
           (!m_staffText || punch.id == *m_staffText);
}

PunchSelection PunchQuery::apply(const std::vector<device::AttendanceLog>& all,
                                 const std::vector<Staff>& staffs, const WorkDay& workDay) {
    // Recorded even when the result is empty or the staff member is missing, so isPending turns
    // false.
    m_shown = m_picks;
    return selectPunches(all, m_picks, staffs, workDay);
}

} // namespace app
