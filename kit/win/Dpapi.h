#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit::win {

// The per-user data protection of Windows (DPAPI) over plain bytes: what one
// user on one machine sealed only that user on that machine can open. Never
// shows a prompt. Needs no toolkit, so that it is built and tested on its own.

// The sealed bytes, or none when the system refuses.
std::optional<std::string> dpapiProtect(std::string_view plain, const wchar_t* description);

// The original bytes, or none when the blob is damaged or belongs to someone
// else.
std::optional<std::string> dpapiUnprotect(std::string_view sealed);

} // namespace kit::win
