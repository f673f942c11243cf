#pragma once

#include "cli/CliArguments.h"
#include "cli/Console.h"

#include <QCoroTask>
#include <optional>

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

// "pelodex-cli terminals": lists the stored terminals (name, address,
// transport, role), the first one first; with add, edit or remove changes
// one (only what is given; a terminal another process stores at the same
// moment is kept) and lists them as stored then. Exit code 1 with one
// "error: ..." line when the change cannot be made.
int runTerminals(const TerminalsOptions& options, app::LocalStorageService& store, const Console& console);

// The options of "device ... --terminal NAME" with that stored terminal's
// address, port and transport; none, after one "error: ..." line, when the
// store cannot be opened or has no terminal of that name.
QCoro::Task<std::optional<DeviceOptions>> storedTerminalOptions(const DeviceOptions& options,
                                                                const Console& console);

// One "warning: ..." line on standard error for each store file found
// damaged and kept aside since the last call (and what took its place), so
// that a damaged store is never passed over in silence.
void warnOfStoreDamage(app::LocalStorageService& store, const Console& console);

} // namespace cli
