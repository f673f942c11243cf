#pragma once

#include "app/data/Staff.h"
#include "app/logic/DayRange.h"
#include "device/model/AttendanceLog.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace app {

// What the administrator picked: the days, and optionally one staff member
// (the id of a staff member, in decimal).
struct PunchPicks {
    DayRange days;
    std::optional<QString> staffId;

    friend bool operator==(const PunchPicks&, const PunchPicks&) = default;
};

// The punches that the picks select, and whether the staff filter named a
// staff member the list does not have (then no punch is selected).
struct PunchSelection {
    std::vector<device::AttendanceLog> punches;
    bool staffMissing = false;
};

// The one answer to "which punches?", for the screens and the command line
// alike: the punches of `all`, in their order, whose work day is one of the picked
// days and whose user id number is the biometric employee id of a staff member
// in `staffs` as it is now; with a staff filter, only those whose user id text
// is that staff member's biometric employee id written in decimal. The days
// are work days that start at `workDay`.
PunchSelection selectPunches(const std::vector<device::AttendanceLog>& all, const PunchPicks& picks,
                             const std::vector<Staff>& staffs, const WorkDay& workDay = {});

// The same answer one punch at a time, so that a long list can be gone
// through in portions: `selects` is true for exactly the punches that
// selectPunches keeps. It holds what it needs of the staff list, which may
// change afterwards.
class PunchSelector {
public:
    PunchSelector(const PunchPicks& picks, const std::vector<Staff>& staffs, const WorkDay& workDay = {});

    bool staffMissing() const { return m_staffMissing; }
    bool selects(const device::AttendanceLog& punch) const;
    // The same whatever its work day: the links and the staff filter only.
    bool selectsOnAnyDay(const device::AttendanceLog& punch) const;
    // The work day of a punch, by the day start it was made with.
    const WorkDay& workDay() const { return m_workDay; }

private:
    DayRange m_days;
    WorkDay m_workDay;
    std::vector<std::int64_t> m_linked; // sorted
    std::optional<QString> m_staffText; // with a staff filter: the id text a punch must have
    bool m_staffMissing = false;
};

// Some punches of a list, by their positions in it, in the list's order: the
// home screen's list and what it hands to the sync screen hold 4 bytes a
// punch instead of a copy of each. It keeps the list alive, which is never
// changed in place.
class PunchSubset {
public:
    using Punches = std::vector<device::AttendanceLog>;

    PunchSubset() = default;
    // Every punch of `all`.
    explicit PunchSubset(std::shared_ptr<const Punches> all);
    // The punches of `all` at `rows`, each less than all->size().
    PunchSubset(std::shared_ptr<const Punches> all, std::vector<std::uint32_t> rows)
        : m_all(std::move(all)), m_rows(std::move(rows)) {}

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const device::AttendanceLog& operator[](std::size_t i) const { return (*m_all)[m_rows[i]]; }
    const device::AttendanceLog& at(std::size_t i) const { return m_all->at(m_rows.at(i)); }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = device::AttendanceLog;
        using difference_type = std::ptrdiff_t;
        using pointer = const device::AttendanceLog*;
        using reference = const device::AttendanceLog&;

        const_iterator() = default;
        const_iterator(const PunchSubset* subset, std::size_t i) : m_subset(subset), m_i(i) {}
        reference operator*() const { return (*m_subset)[m_i]; }
        pointer operator->() const { return &(*m_subset)[m_i]; }
        const_iterator& operator++() {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_i;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_i == b.m_i; }

    private:
        const PunchSubset* m_subset = nullptr;
        std::size_t m_i = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    // The whole list the punches were picked from (none for an empty subset).
    const std::shared_ptr<const Punches>& all() const { return m_all; }

private:
    std::shared_ptr<const Punches> m_all;
    std::vector<std::uint32_t> m_rows;
};

// The query behind the home screen's list, free of widgets. It keeps the
// picks the pickers show and the picks the list was last built with. Picking
// alone does not rebuild the list; every rebuild (a tab, Filter, Reset, a new
// read or staff list, the way to the sync screen) takes the current picks, so
// the list is always the answer to the picks it was built with, and
// `isPending` tells when the pickers have moved on since.
class PunchQuery {
public:
    const PunchPicks& picks() const { return m_picks; }
    void setFromDay(const QDate& day) { m_picks.days.first = day; }
    void setToDay(const QDate& day) { m_picks.days.last = day; }
    void setDays(const DayRange& days) { m_picks.days = days; }
    void setStaffId(std::optional<QString> staffId) { m_picks.staffId = std::move(staffId); }

    // The list for the current picks, which from now on are the shown ones.
    PunchSelection apply(const std::vector<device::AttendanceLog>& all, const std::vector<Staff>& staffs,
                         const WorkDay& workDay = {});
    // The list now shows what `picks` select (a list built from them apart).
    void shown(const PunchPicks& picks) { m_shown = picks; }

    // The picks the list was last built with; none before the first build.
    const std::optional<PunchPicks>& shown() const { return m_shown; }
    // True when the picks differ from those the list was built with.
    bool isPending() const { return m_shown && *m_shown != m_picks; }

private:
    PunchPicks m_picks;
    std::optional<PunchPicks> m_shown;
};

} // namespace app
