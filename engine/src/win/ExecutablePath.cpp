/*
 * Asks Windows for the program's path, growing the buffer until it fits.
 */
#include "ExecutablePath.h"

#include <windows.h>

namespace pelodex_engine::win {

std::wstring executablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // A truncated result returns the full buffer size, so 260 of 260 means retry with 520.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // Cut short: try again with more room.
        path.resize(path.size() * 2);
    }
}

} // namespace pelodex_engine::win
