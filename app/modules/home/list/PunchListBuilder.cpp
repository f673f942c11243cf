/*
 * Turns the query's picks into a list of row indexes over a shared punch table, with the counts
 * and the latest month from the same pass. rebuild() gives way when a newer run has started;
 * settle() loops around it until the shown picks, the current picks and the day start agree.
 * Overlapping builds share m_run and m_rebuilding, and m_snapshot is replaced only by a build that
 * ran to its end.
 */
#include "PunchListBuilder.h"

#include "app/logic/AttendanceFilter.h"

#include <QCoroTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <unordered_set>

namespace app {
namespace {

QCoro::Task<> nextTurn() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

PunchListBuilder::PunchListBuilder(PunchQuery& query, std::size_t portion)
    : m_query(query), m_portion(std::max<std::size_t>(1, portion)),
      m_snapshot(std::make_shared<const Snapshot>()) {}

QCoro::Task<PunchListBuilder::Built> PunchListBuilder::rebuild(std::shared_ptr<const Punches> punches,
                                                               const std::vector<Staff>& staffs,
                                                               WorkDay workDay) {
    auto alive = m_guard.token();
    // An older build sees after its wait that m_run differs and leaves, with m_rebuilding still
    // true for the newer one.
    const std::uint64_t run = ++m_run;
    m_rebuilding = true;
    const PunchPicks picks = m_query.picks();
    m_query.shown(picks);
    const PunchSelector selector(picks, staffs, workDay); // holds what it needs of the staff list
    std::vector<std::uint32_t> rows;
    std::unordered_set<std::int64_t> staff;
    std::int64_t latest = INT64_MIN; // the latest work day of the staff filter's punches
    if (!selector.staffMissing() && !punches->empty()) {
        const Punches& all = *punches;
        const bool portions = all.size() > m_portion;
        for (std::size_t next = 0; next < all.size();) {
            // With a portion of 20,000, a table of 45,000 is read as rows 0 to 19,999, 20,000 to
            // 39,999 and 40,000 to 44,999, each after a turn; 20,000 punches or fewer run through
            // with no wait.
            if (next > 0 || portions) {
                co_await nextTurn();
                if (!alive || run != m_run) {
                    co_return Built::LeftBehind;
                }
            }
            const std::size_t end = std::min(all.size(), next + m_portion);
            for (; next < end; ++next) {
                const device::AttendanceLog& punch = all[next];
                if (!punch.timestamp.isValid() || !selector.selectsOnAnyDay(punch)) {
                    continue;
                }
                // Taken before the test of the picked days, so a month outside them can still be
                // found.
                latest = std::max(latest, workDay.julianDayOf(punch.timestamp));
                if (selector.selects(punch)) {
                    rows.push_back(static_cast<std::uint32_t>(next));
                    // Punches whose id gives no number share the entry 0, so together they add at
                    // most one to the staff count.
                    staff.insert(punchUserNumber(punch.id).value_or(0));
                }
            }
        }
    }
    m_rebuilding = false;
    auto built = std::make_shared<Snapshot>();
    built->tally = PunchTally{rows.size(), staff.size()};
    built->punches = std::make_shared<const PunchSubset>(std::move(punches), std::move(rows));
    if (latest != INT64_MIN) {
        built->latestMonth = DayRange::monthOf(QDate::fromJulianDay(latest));
    }
    built->workDay = workDay;
    m_snapshot = std::move(built);
    co_return selector.staffMissing() ? Built::StaffMissing : Built::Done;
}

QCoro::Task<std::optional<PunchListBuilder::Built>>
PunchListBuilder::settle(std::shared_ptr<const Punches> punches, std::vector<Staff> staffs, WorkDay workDay) {
    auto alive = m_guard.token();
    Built last = Built::Done;
    for (;;) {
        // Waits one turn at a time and then tests everything again, since the picks may have moved
        // meanwhile.
        if (m_rebuilding) {
            co_await nextTurn();
            if (!alive) {
                co_return std::nullopt;
            }
            continue;
        }
        if (!m_query.shown() || m_query.isPending() || m_snapshot->workDay != workDay) {
            last = co_await rebuild(punches, staffs, workDay);
            if (!alive) {
                co_return std::nullopt;
            }
            continue;
        }
        co_return last;
    }
}

} // namespace app
