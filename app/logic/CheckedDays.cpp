/*
 * Computes a digest per staff member and work day, and uses it to decide which "checked" marks
 * still hold. Punches are collected with add(), finish() turns them into digests, and CheckedDays
 * compares these with the digests stored in the marks.
 */
#include "CheckedDays.h"

#include <QCryptographicHash>
#include <algorithm>

namespace app {

std::size_t StaffDayKeyHash::operator()(const StaffDayKey& key) const {
    // The arithmetic is unsigned, so overflow wraps and is well defined.
    const uint64_t mixed = static_cast<uint64_t>(key.employeeId) * 0x9E3779B97F4A7C15ULL ^
                           static_cast<uint64_t>(key.workDay) * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<std::size_t>(mixed ^ (mixed >> 29));
}

StaffDayDigests::StaffDayDigests(const WorkDay& workDay) : m_workDay(workDay) {}

void StaffDayDigests::add(std::int64_t employeeId, const device::AttendanceLog& punch) {
    m_days[{employeeId, m_workDay.julianDayOf(punch.timestamp)}].push_back({punch.timestamp, punch.state});
}

void StaffDayDigests::add(const HandPunch& punch) {
    // Kinds -1 and -2 keep hand punches apart from each other.
    m_days[{punch.employeeId, m_workDay.julianDayOf(punch.when)}].push_back(
        {punch.when, punch.isOut ? -2 : -1});
}

StaffDayDigests::Digests StaffDayDigests::finish() {
    Digests digests;
    digests.reserve(m_days.size());
    for (auto& [key, entries] : m_days) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            // Punches at the same time are ordered by kind, otherwise the feeding order could
            // change the digest.
            return a.when != b.when ? a.when < b.when : a.kind < b.kind;
        });
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const Entry& entry : entries) {
            hash.addData(entry.when.toIsoString().toLatin1());
            hash.addData(QByteArray::number(entry.kind));
            hash.addData(QByteArrayView(";"));
        }
        digests.emplace(key, QString::fromLatin1(hash.result().toHex()));
    }
    // Leaves the collector empty, ready for another round of add().
    m_days.clear();
    return digests;
}

CheckedDays::CheckedDays(const std::vector<DayMark>& marks, const StaffDayDigests::Digests& now) {
    for (const DayMark& mark : marks) {
        const StaffDayKey key{mark.employeeId, mark.workDay.toJulianDay()};
        const auto found = now.find(key);
        // A marked day that now has no punches has no digest, so its mark lapses too.
        if (found != now.end() && found->second == mark.digest) {
            m_days.insert(key);
        }
    }
}

} // namespace app
