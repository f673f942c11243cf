/*
 * Turns staff records into picker entries and matches them against a search. Records without an id
 * or name still get an entry, so positions agree with the input.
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

bool staffSearchMatch(const kit::ui::SearchableEntry& entry, const QString& search) {
    return kit::ui::SearchableList::containsIgnoringCase(entry, search);
}

} // namespace app
