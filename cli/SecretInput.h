#pragma once

#include <QString>
#include <optional>

namespace cli {

// Reads one line (the password) from the file descriptor, without its line
// ending. When the descriptor is a terminal, its echo is switched off while
// the line is typed and restored afterwards, so the password never shows.
// None at end of input before any character, or on a read error.
std::optional<QString> readSecretLine(int fd);

} // namespace cli
