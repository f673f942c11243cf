/*
 * Packs the staff list, the built list and the query's picks into the sync route's arguments. The
 * corrections object is made on the first call, and later calls hand out the same one.
 */
#include "SyncHandoff.h"

#include "app/logic/DayRange.h"
#include "app/modules/home/links/StaffDirectory.h"
#include "app/modules/home/list/PunchListBuilder.h"
#include "app/modules/sync/SyncCorrections.h"

namespace app {

SyncArguments SyncHandoff::arguments(const StaffDirectory& directory, const PunchListBuilder& list,
                                     const PunchQuery& query, kit::LifeGuard::Token home) {
    if (!m_corrections) {
        m_corrections = std::make_shared<SyncCorrections>();
    }
    const DayRange& days = query.picks().days;
    const std::shared_ptr<const PunchListBuilder::Snapshot> built = list.snapshot();
    return SyncArguments{&directory.staffs(),
                         built->punches,
                         midnightOf(*days.first),
                         midnightOf(*days.last),
                         query.picks().staffId,
                         m_corrections,
                         [&list, home]() -> std::shared_ptr<const PunchSubset> {
                             // home is tested before list is touched, as list is held by reference
                             // only; null means that the home screen has gone.
                             return home ? list.list() : nullptr;
                         }};
}

} // namespace app
