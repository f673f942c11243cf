#pragma once

#include <QString>
#include <optional>

namespace kit {

// The folder that the operating system names as the current user's documents
// folder (the known-folder lookup on Windows, the XDG user directory
// elsewhere), created when it does not exist yet; none when there is none.
std::optional<QString> documentsFolder();

} // namespace kit
