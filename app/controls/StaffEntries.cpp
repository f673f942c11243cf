/*
 * Turns staff records into picker entries and matches them against the search text. The linking
 * variant starts from the plain list and only adds notes.
 */
#include "StaffEntries.h"

namespace app {

QVector<kit::ui::SearchableEntry> staffEntries(const std::vector<Staff>& staffs) {
    QVector<kit::ui::SearchableEntry> entries;
    entries.reserve(static_cast<qsizetype>(staffs.size()));
    for (const Staff& staff : staffs) {
        entries.push_back({staff.id ? QString::number(*staff.id) : QString(),
                           staff.name ? QString::fromStdString(*staff.name) : QString()});
    }
    return entries;
}

QVector<kit::ui::SearchableEntry> staffEntriesFor(const std::vector<Staff>& staffs, std::int64_t uid) {
    QVector<kit::ui::SearchableEntry> entries = staffEntries(staffs);
    // Index i addresses both lists, which holds only while staffEntries makes one entry per staff
    // member without skipping or sorting.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const std::optional<std::int64_t>& linked = staffs[static_cast<std::size_t>(i)].biometricEmployeeId;
        // A member already linked to `uid` itself gets no note, nor does an unlinked one.
        if (linked && *linked != uid) {
            entries[i].note = QStringLiteral("linked to Employee ID %1").arg(*linked);
        }
    }
    return entries;
}

bool staffSearchMatch(const kit::ui::SearchableEntry& entry, const QString& search) {
    return kit::ui::SearchableList::containsIgnoringCase(entry, search);
}

} // namespace app
