/*
 * Keeps the staff list and an index from terminal uid to positions in that list. A fetch replaces
 * both through set() once the server has answered, and the uid lookups read the index. linkOf()
 * goes the other way, from staff id to uid, by scanning the list.
 */
#include "StaffDirectory.h"

#include "app/services/api/AttendanceService.h"

#include <algorithm>

namespace app {

QCoro::Task<> StaffDirectory::fetch(kit::LifeGuard::Token caller) {
    std::vector<Staff> staffs;
    try {
        staffs = co_await m_api.getStaffs(caller);
    } catch (const RequestCancelled&) {
        throw;
    } catch (const std::exception& error) {
        // Once the caller has gone no member may be written, so the error is only passed on.
        if (caller) {
            m_failure = QString::fromUtf8(error.what());
        }
        throw;
    }
    if (!caller) {
        co_return;
    }
    m_failure.reset();
    set(std::move(staffs));
}

void StaffDirectory::set(std::vector<Staff> staffs) {
    m_staffs = std::move(staffs);
    // Positions refer to the old list, so the index is rebuilt whole; pointers handed out earlier
    // end here too. Staff with uids 7, none, 7 give m_byUid[7] = {0, 2}.
    m_byUid.clear();
    for (std::size_t i = 0; i < m_staffs.size(); ++i) {
        if (const auto& uid = m_staffs[i].biometricEmployeeId) {
            m_byUid[*uid].push_back(i);
        }
    }
}

const Staff* StaffDirectory::linkedTo(std::int64_t uid) const {
    const auto it = m_byUid.find(uid);
    // An entry is made only together with its first position, so front() has an element.
    return it == m_byUid.end() ? nullptr : &m_staffs[it->second.front()];
}

std::vector<const Staff*> StaffDirectory::allLinkedTo(std::int64_t uid) const {
    std::vector<const Staff*> out;
    if (const auto it = m_byUid.find(uid); it != m_byUid.end()) {
        for (const std::size_t i : it->second) {
            out.push_back(&m_staffs[i]);
        }
    }
    return out;
}

bool StaffDirectory::hasConflict(std::int64_t uid) const {
    const auto it = m_byUid.find(uid);
    return it != m_byUid.end() && it->second.size() > 1;
}

std::vector<std::int64_t> StaffDirectory::conflicts() const {
    std::vector<std::int64_t> out;
    for (const auto& [uid, positions] : m_byUid) {
        if (positions.size() > 1) {
            out.push_back(uid);
        }
    }
    // The hash map has no order of its own.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::int64_t> StaffDirectory::linkOf(std::int64_t staffId) const {
    for (const Staff& staff : m_staffs) {
        if (staff.id == staffId) {
            return staff.biometricEmployeeId;
        }
    }
    return std::nullopt;
}

} // namespace app
