#pragma once

#include "cli/CliArguments.h"
#include "cli/Console.h"

#include <exception>

namespace app {
class UploadHistory;
}

namespace cli {

// "pelodex-cli history": every upload attempt of the store's history, newest
// first, as a table (local times), or with --json as an array of
// {"time" (ISO 8601 with the offset), "email", "server", "staff" (the one
// staff member's id, or null for everyone), "from", "to" ("yyyy-MM-dd"),
// "punches", "outcome"}. An empty history prints the header alone, or "[]".
// Exits 0, or 1 with one "error: ..." line that names the file when the
// history cannot be read.
//
// With --repair: keeps a damaged history aside, recovers what it can into a
// new one and says where the old file went and how many uploads came back
// (not while an upload runs); a history that can be read is left alone.
int runHistory(const HistoryOptions& options, const app::UploadHistory& history, const Console& console);

// Why the history cannot be used, and what to do, for an "error: ..." or
// "warning: ..." line; `consequence` is put after the reason
// ("nothing was uploaded").
QString historyProblem(const std::exception& problem, const QString& consequence = QString());

} // namespace cli
