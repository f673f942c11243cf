#pragma once

#include "app/modules/home/terminal/TerminalConnection.h"
#include "app/modules/home/terminal/TerminalTables.h"

#include <QString>

namespace app {

// What an empty table's list says: why it is empty. `nothingFound` only
// after a read that found nothing; a staff list that could not be had comes
// first, since nothing can be shown without it.
QString emptyTableText(TerminalTables::ReadState read, TerminalConnection::State connection,
                       bool staffListMissing, const QString& nothingFound);

} // namespace app
