#pragma once

#include "app/data/Staff.h"
#include "device/model/AttendanceLog.h"
#include "kit/LocalDateTime.h"

#include <vector>

namespace app {

// What the home screen hands to the sync screen when it opens it: the staff
// list and the filtered punches are the home controller's own lists, which
// outlive the sync route (it is entered above "/home"); the sync screen only
// reads them. The dates are local midnight of the first and the last day of
// the range.
struct SyncArguments {
    const std::vector<Staff>* staffs = nullptr;
    const std::vector<device::AttendanceLog>* attendances = nullptr;
    kit::LocalDateTime fromDate;
    kit::LocalDateTime toDate;
};

} // namespace app
