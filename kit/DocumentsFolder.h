#pragma once

#include <QString>
#include <optional>

namespace kit {

// The folder that the operating system names as the current user's documents
// folder (the known-folder lookup on Windows, the XDG user directory
// elsewhere), created when it does not exist yet; none when there is none.
std::optional<QString> documentsFolder();

// Makes documentsFolder() give this folder instead, or the system's again
// with nullopt; returns what was set before. For test programs: on Linux
// they move HOME, but Windows finds the documents folder in the user's
// profile, which a test must not write.
std::optional<QString> setDocumentsFolderForTests(std::optional<QString> folder);

} // namespace kit
