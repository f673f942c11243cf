#pragma once

#include "app/data/Staff.h"
#include "kit/ui/SearchableList.h"

#include <QVector>
#include <cstdint>
#include <vector>

namespace app {

// The staff picker's entries: one per staff member, in the given order; the
// value is the id in decimal (empty without an id), the text the name (empty
// without a name).
QVector<kit::ui::SearchableEntry> staffEntries(const std::vector<Staff>& staffs);
// The same for linking terminal user `uid`: a staff member linked to another
// terminal user is marked "linked to Employee ID 8".
QVector<kit::ui::SearchableEntry> staffEntriesFor(const std::vector<Staff>& staffs, std::int64_t uid);

// The staff search: the entry's name contains the search text, ignoring
// case; an empty search matches everyone.
bool staffSearchMatch(const kit::ui::SearchableEntry& entry, const QString& search);

} // namespace app
