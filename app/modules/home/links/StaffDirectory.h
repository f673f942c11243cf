#pragma once

#include "app/data/Staff.h"
#include "kit/LifeGuard.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace app {

class AttendanceService;

// The company's staff list as the server last gave it, with one index of who
// is linked to which terminal user. The list and the index change together,
// only when a fetch has brought a whole new list; a failed fetch leaves both
// as they were and says why. Two staff members on one terminal user are a
// conflict: the index keeps both, in the list's order, and names it.
class StaffDirectory {
public:
    explicit StaffDirectory(AttendanceService& api) : m_api(api) {}

    // Fetches the list; raises what the server client raises (the failure is
    // kept for failure()). Returns quietly, touching nothing, once `caller`
    // has gone.
    QCoro::Task<> fetch(kit::LifeGuard::Token caller);
    // Takes a list as it is (start-up of a screen that has one already).
    void set(std::vector<Staff> staffs);

    // In the server's order; the same object for the directory's life.
    const std::vector<Staff>& staffs() const { return m_staffs; }
    // Why the latest fetch failed; none after one that worked.
    const std::optional<QString>& failure() const { return m_failure; }

    // The first staff member linked to terminal user `uid`, or null.
    const Staff* linkedTo(std::int64_t uid) const;
    // Every staff member linked to `uid`, in the list's order.
    std::vector<const Staff*> allLinkedTo(std::int64_t uid) const;
    bool hasConflict(std::int64_t uid) const;
    // The terminal users with more than one staff member, ascending.
    std::vector<std::int64_t> conflicts() const;
    // The terminal user the staff member with id `staffId` is linked to.
    std::optional<std::int64_t> linkOf(std::int64_t staffId) const;

private:
    AttendanceService& m_api;
    std::vector<Staff> m_staffs;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> m_byUid; // positions in m_staffs
    std::optional<QString> m_failure;
};

} // namespace app
