#pragma once

#include "app/data/Staff.h"
#include "kit/ui/SearchableList.h"

#include <QVector>
#include <vector>

namespace app {

// The staff picker's entries: one per staff member, in the given order; the
// value is the id in decimal (empty without an id), the text the name (empty
// without a name).
QVector<kit::ui::SearchableEntry> staffEntries(const std::vector<Staff>& staffs);

// The staff search: the entry's name contains the search text, ignoring
// case; an empty search matches everyone.
bool staffSearchMatch(const kit::ui::SearchableEntry& entry, const QString& search);

} // namespace app
