#pragma once

#include <optional>
#include <string>

namespace kit::win {

// The current user's Documents folder as the shell names it (created when it
// does not exist yet), or none when the shell has none.
std::optional<std::wstring> documentsFolderPath();

} // namespace kit::win
