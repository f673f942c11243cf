#pragma once

#include "app/modules/sync/SyncArguments.h"
#include "kit/LifeGuard.h"

#include <memory>

namespace app {

class PunchListBuilder;
class PunchQuery;
class StaffDirectory;

// The way from the home screen to the sync screen: the arguments that the
// sync route gets (the staff list, the list as built with its picks), and the
// flips made there, kept here for the next visit while the list stays the
// same. The sync screen reads the list as it is now only while `home` lives.
class SyncHandoff {
public:
    // Needs a range picked (both days).
    SyncArguments arguments(const StaffDirectory& directory, const PunchListBuilder& list,
                            const PunchQuery& query, kit::LifeGuard::Token home);

private:
    std::shared_ptr<SyncCorrections> m_corrections;
};

} // namespace app
