#pragma once

#include "cli/CliArguments.h"
#include "cli/Console.h"

namespace app {
class LocalStorageService;
}

namespace cli {

// "pelodex-cli settings": without options prints the terminal settings the
// application uses (the stored ones, defaults where none is stored); with
// options stores the address, port and transport as the settings screen's
// Save does (what is not given keeps its current value) and prints them.
int runSettings(const SettingsOptions& options, app::LocalStorageService& store, const Console& console);

} // namespace cli
