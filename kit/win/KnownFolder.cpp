/*
 * Copies the folder path out of the shell's buffer, then frees that buffer, which is the caller's
 * duty even when the call fails.
 */
#include "KnownFolder.h"

// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

namespace kit::win {

std::optional<std::wstring> documentsFolderPath() {
    PWSTR raw = nullptr;
    std::optional<std::wstring> path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &raw)) && raw && *raw) {
        path = std::wstring(raw);
    }
    CoTaskMemFree(raw);
    return path;
}

} // namespace kit::win
