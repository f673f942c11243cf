#pragma once

#include "app/data/Staff.h"
#include "app/logic/PunchQuery.h"
#include "device/model/AttendanceLog.h"
#include "kit/LocalDateTime.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace app {

// What the home screen hands to the sync screen when it opens it: the staff
// list is the home controller's own, which outlives the sync route (it is
// entered above "/home"); the filtered punches are the home screen's list as
// it was built, shared and never changed afterwards, so a read that ends on
// the home screen meanwhile cannot change what the sync screen classifies.
// The sync screen only reads them. The dates are local midnight of the first
// and the last work day of the range (WorkDay, the stored day start); the
// staff id is the staff filter's pick
// (none: everyone).
//
// `corrections` is the home route's keeper of the flips made on the sync
// screen; `currentPunches` gives the home screen's list as it is now (it may
// have been rebuilt by a read that ended meanwhile), or none once the home
// route has gone.
class SyncCorrections;
struct SyncArguments {
    const std::vector<Staff>* staffs = nullptr;
    std::shared_ptr<const PunchSubset> attendances;
    kit::LocalDateTime fromDate;
    kit::LocalDateTime toDate;
    std::optional<QString> staffId;
    std::shared_ptr<SyncCorrections> corrections;
    std::function<std::shared_ptr<const PunchSubset>()> currentPunches;
};

} // namespace app
