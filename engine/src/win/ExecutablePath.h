#pragma once

#include <string>

namespace pelodex_engine::win {

// The full path of the running executable (GetModuleFileNameW), whatever its
// length; empty when the system cannot say.
std::wstring executablePath();

} // namespace pelodex_engine::win
