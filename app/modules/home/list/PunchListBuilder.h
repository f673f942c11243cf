#pragma once

#include "app/data/Staff.h"
#include "app/logic/PunchQuery.h"
#include "app/logic/PunchTally.h"
#include "app/logic/WorkDay.h"
#include "kit/LifeGuard.h"

#include <QCoroTask>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace app {

// Builds the home screen's punch list from the query's current picks, the
// staff list as it is now and a snapshot of the attendance table. Every
// build goes through the punches in portions, one per turn of the event
// loop, so no path holds the thread for a pass over a long table; a list of
// more than one portion starts on the next turn, so that what asked for it
// is painted first. A later build leaves a running one behind. The list is an
// immutable snapshot: a build makes a new one, never changes the old one.
// The days are work days that start at the day start given to the build.
// What the screen says about the list comes with it from the same pass, so
// the screen never goes through the list itself: the count of punches and
// staff, and the latest month in which the staff filter keeps a punch on
// any day.
class PunchListBuilder {
public:
    using Punches = std::vector<device::AttendanceLog>;

    struct Snapshot {
        std::shared_ptr<const PunchSubset> punches = std::make_shared<const PunchSubset>();
        PunchTally tally;
        // The month of the latest work day that holds a punch of the staff
        // filter, whatever the picked days; none when no punch is kept.
        std::optional<DayRange> latestMonth;
        WorkDay workDay; // the day start it was built with
    };

    static constexpr std::size_t kDefaultPortion = 20'000;

    // How a build ended.
    enum class Built { LeftBehind, Done, StaffMissing };

    explicit PunchListBuilder(PunchQuery& query, std::size_t portion = kDefaultPortion);

    // The list as last built (empty before the first build).
    const std::shared_ptr<const PunchSubset>& list() const { return m_snapshot->punches; }
    // The list with what was counted in the same pass.
    std::shared_ptr<const Snapshot> snapshot() const { return m_snapshot; }
    bool isRebuilding() const { return m_rebuilding; }
    std::size_t portion() const { return m_portion; }

    // Builds the list for the current picks; the picks are the shown ones
    // from the start. StaffMissing when the staff filter names a staff
    // member the list does not have (no punch is selected then).
    QCoro::Task<Built> rebuild(std::shared_ptr<const Punches> punches, const std::vector<Staff>& staffs,
                               WorkDay workDay = {});
    // Waits for the running build and then, when the picks have moved on
    // since the list was built, or it was built with another day start,
    // builds it again, until the list is that of the current picks. Gives
    // how its own last build ended (Done when it only waited), or nothing
    // when the builder has gone meanwhile.
    QCoro::Task<std::optional<Built>> settle(std::shared_ptr<const Punches> punches,
                                             std::vector<Staff> staffs, WorkDay workDay = {});

private:
    PunchQuery& m_query;
    std::size_t m_portion;
    std::shared_ptr<const Snapshot> m_snapshot;
    std::uint64_t m_run = 0; // counts the builds started
    bool m_rebuilding = false;
    kit::LifeGuard m_guard;
};

} // namespace app
