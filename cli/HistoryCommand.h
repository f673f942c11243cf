#pragma once

#include "cli/CliArguments.h"
#include "cli/Console.h"

namespace app {
class UploadHistory;
}

namespace cli {

// "pelodex-cli history": every upload attempt of the store's history, newest
// first, as a table (local times), or with --json as an array of
// {"time" (ISO 8601 with the offset), "email", "server", "from", "to"
// ("yyyy-MM-dd"), "punches", "outcome"}. An empty history prints the header
// alone, or "[]". Always exits 0.
int runHistory(const HistoryOptions& options, const app::UploadHistory& history, const Console& console);

} // namespace cli
