#pragma once

#include "cli/CliArguments.h"
#include "cli/CliContext.h"

#include <QCoroTask>

namespace cli {

// "pelodex-cli sync": with the stored account and terminal settings, fetches
// the staff list, reads the terminal's attendance table (connect, read,
// release, close), keeps the punches of the range whose user id is a staff
// member's biometric id (and, with --staff, only that staff member's),
// classifies them in, out, in, out per staff member and day, prints them, and
// uploads them with the range in one request unless it is a dry run. The
// filter and the classification are the very functions the home and sync
// screens use.
//
// Exit code 0 uploaded (or dry run done); 1 with one "error: ..." line when
// no account is stored, the server refuses (its message is said), the
// terminal cannot be reached or read, or the user interrupts. Nothing is
// uploaded after a failed read.
class SyncCommand {
public:
    SyncCommand(SyncOptions options, CliContext& context);

    QCoro::Task<int> run();

private:
    SyncOptions m_options;
    CliContext& m_context;
};

} // namespace cli
