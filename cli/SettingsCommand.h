#pragma once

#include "cli/CliArguments.h"
#include "cli/Console.h"

namespace app {
class LocalStorageService;
}

namespace cli {

// "pelodex-cli settings": without options prints the terminal settings and
// how punches are classified (work day start, in/out source) as the
// application uses them (the stored ones, defaults where none is stored); with
// options stores the values given, and only those (what is not given keeps
// the value stored, also one another process stores at the same moment), and
// prints the settings as they are stored then.
int runSettings(const SettingsOptions& options, app::LocalStorageService& store, const Console& console);

// One "warning: ..." line on standard error for each store file found
// damaged and kept aside since the last call (and what took its place), so
// that a damaged store is never passed over in silence.
void warnOfStoreDamage(app::LocalStorageService& store, const Console& console);

} // namespace cli
