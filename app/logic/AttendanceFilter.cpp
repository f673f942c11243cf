/*
 * Narrows terminal punches down to those of linked staff within a range of days, and looks staff
 * members up by either id. The linked ids come from linkedEmployeeIds and go into
 * filterByDateAndLink, which compares numbers; filterByStaff then compares texts, so the two can
 * disagree on ids with leading zeros. The functions keep no state and return copies of punches,
 * but the find functions return pointers into the caller's vector.
 */
#include "AttendanceFilter.h"

#include "kit/HugePages.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace app {

std::optional<std::int64_t> punchUserNumber(const QString& id) {
    if (id.isEmpty()) {
        return std::nullopt;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        // Compares code units rather than using QChar::isDigit, which would also accept digits of
        // other scripts.
        if (u < u'0' || u > u'9') {
            return std::nullopt;
        }
        const int digit = u - u'0';
        // Tests before multiplying, since signed overflow is undefined. With value
        // 922337203685477580 a digit 7 still fits and gives exactly the maximum, while 8 lowers
        // the limit to 922337203685477579 and is refused.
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
        // insert().second is true only for an id not met before, so the first occurrence sets the
        // order.
        if (staff.biometricEmployeeId && seen.insert(*staff.biometricEmployeeId).second) {
            ids.push_back(*staff.biometricEmployeeId);
        }
    }
    return ids;
}

std::vector<device::AttendanceLog> filterByDateAndLink(const std::vector<device::AttendanceLog>& punches,
                                                       const DayRange& days,
                                                       const std::vector<std::int64_t>& linkedIds,
                                                       const WorkDay& workDay) {
    std::vector<device::AttendanceLog> passed;
    if (linkedIds.empty() || days.isEmpty()) {
        return passed;
    }
    // binary_search needs sorted input, so a copy is sorted and the caller's order stays as it
    // was.
    std::vector<std::int64_t> linked = linkedIds;
    std::sort(linked.begin(), linked.end());

    // Pages of the reservation that stay unused are never touched, so they
    // cost no memory; a copy on growth would cost a pass over all kept.
    kit::reserveLarge(passed, punches.size());
    for (const device::AttendanceLog& punch : punches) {
        if (!days.contains(punch.timestamp, workDay)) {
            continue;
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
            // Points into `staffs`, so it is valid only while that vector lives and is not
            // changed.
            return &staff;
        }
    }
    return nullptr;
}

const Staff* findStaffByEmployeeId(const std::vector<Staff>& staffs, std::int64_t employeeId) {
    for (const Staff& staff : staffs) {
        // An empty optional never equals a number, so members without a link are passed over.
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
