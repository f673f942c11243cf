#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace cli {

// Reads one line (the password) from the file descriptor, without its line
// ending. When the descriptor is a terminal, its echo is switched off while
// the line is typed and restored afterwards, so the password never shows,
// also when a second stop signal ends the process (see StopSignals). None at
// end of input before any character, on a read error, or when a signal
// interrupts the read and `stopped` says the program is to stop.
std::optional<QString> readSecretLine(int fd, const std::function<bool()>& stopped = {});

} // namespace cli
