#pragma once

#include "app/data/Staff.h"
#include "app/logic/DayRange.h"
#include "device/model/AttendanceLog.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace app {

// The number of a punch's user id text: one or more ASCII digits read as a
// decimal number ("007" is 7). Anything else (empty, signs, blanks, letters,
// more than fits in 63 bits) has no number, so such a punch never belongs to
// a terminal user or a staff member.
std::optional<std::int64_t> punchUserNumber(const QString& id);

// The biometric employee ids of the staff list, in its order, each once;
// staff members without one are skipped.
std::vector<std::int64_t> linkedEmployeeIds(const std::vector<Staff>& staffs);

// The date-and-link filter. A punch passes when its work day is one of the
// range's days (DayRange::contains) and its user id number is one of `linkedIds`. The
// punches that pass keep their order.
std::vector<device::AttendanceLog> filterByDateAndLink(const std::vector<device::AttendanceLog>& punches,
                                                       const DayRange& days,
                                                       const std::vector<std::int64_t>& linkedIds,
                                                       const WorkDay& workDay = {});

// The first staff member whose id, written in decimal, is `staffId`; null
// when there is none.
const Staff* findStaffById(const std::vector<Staff>& staffs, const QString& staffId);

// The first staff member whose biometric employee id is `employeeId`; null
// when there is none.
const Staff* findStaffByEmployeeId(const std::vector<Staff>& staffs, std::int64_t employeeId);

// The staff filter: the punches whose user id text equals the staff member's
// biometric employee id written in decimal. This compares texts, so "007"
// is not the punch of employee 7. A staff member without a biometric
// employee id keeps no punch.
std::vector<device::AttendanceLog> filterByStaff(const std::vector<device::AttendanceLog>& punches,
                                                 const Staff& staff);

} // namespace app
