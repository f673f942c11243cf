#include "PunchListBuilder.h"

#include <QCoroTimer>
#include <algorithm>
#include <chrono>

namespace app {
namespace {

QCoro::Task<> nextTurn() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

PunchListBuilder::PunchListBuilder(PunchQuery& query, std::size_t portion)
    : m_query(query), m_portion(std::max<std::size_t>(1, portion)),
      m_list(std::make_shared<const PunchSubset>()) {}

QCoro::Task<PunchListBuilder::Built> PunchListBuilder::rebuild(std::shared_ptr<const Punches> punches,
                                                               const std::vector<Staff>& staffs) {
    auto alive = m_guard.token();
    const std::uint64_t run = ++m_run;
    m_rebuilding = true;
    const PunchPicks picks = m_query.picks();
    m_query.shown(picks);
    const PunchSelector selector(picks, staffs); // holds what it needs of the staff list
    std::vector<std::uint32_t> rows;
    if (!selector.staffMissing() && !punches->empty()) {
        const Punches& all = *punches;
        const bool portions = all.size() > m_portion;
        for (std::size_t next = 0; next < all.size();) {
            if (next > 0 || portions) {
                co_await nextTurn();
                if (!alive || run != m_run) {
                    co_return Built::LeftBehind;
                }
            }
            const std::size_t end = std::min(all.size(), next + m_portion);
            for (; next < end; ++next) {
                if (selector.selects(all[next])) {
                    rows.push_back(static_cast<std::uint32_t>(next));
                }
            }
        }
    }
    m_rebuilding = false;
    m_list = std::make_shared<const PunchSubset>(std::move(punches), std::move(rows));
    co_return selector.staffMissing() ? Built::StaffMissing : Built::Done;
}

QCoro::Task<std::optional<PunchListBuilder::Built>>
PunchListBuilder::settle(std::shared_ptr<const Punches> punches, std::vector<Staff> staffs) {
    auto alive = m_guard.token();
    Built last = Built::Done;
    for (;;) {
        if (m_rebuilding) {
            co_await nextTurn();
            if (!alive) {
                co_return std::nullopt;
            }
            continue;
        }
        if (!m_query.shown() || m_query.isPending()) {
            last = co_await rebuild(punches, staffs);
            if (!alive) {
                co_return std::nullopt;
            }
            continue;
        }
        co_return last;
    }
}

} // namespace app
