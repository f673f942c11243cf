/*
 * Wraps the two system calls that seal and open bytes for the current user: the input is passed as
 * a view without a copy, and the output is copied into a string.
 */
#include "Dpapi.h"

// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

namespace kit::win {

namespace {

DATA_BLOB blobOf(std::string_view bytes) {
    // The input blobs are only read.
    return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// The system allocates the output and leaves freeing it to the caller, so the bytes are copied out
// first.
std::string takeBlob(DATA_BLOB& blob) {
    std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    LocalFree(blob.pbData);
    blob.pbData = nullptr;
    return bytes;
}

} // namespace

std::optional<std::string> dpapiProtect(std::string_view plain, const wchar_t* description) {
    DATA_BLOB in = blobOf(plain);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, description, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return std::nullopt;
    }
    return takeBlob(out);
}

std::optional<std::string> dpapiUnprotect(std::string_view sealed) {
    // Empty input cannot be a sealed blob, so the system is not asked.
    if (sealed.empty()) {
        return std::nullopt;
    }
    DATA_BLOB in = blobOf(sealed);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return std::nullopt;
    }
    return takeBlob(out);
}

} // namespace kit::win
