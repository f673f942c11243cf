#pragma once

#include <string_view>

namespace kit {

// Whether JSON text nests arrays and objects more than `limit` deep, found
// by one pass over the bytes without parsing: brackets inside strings (with
// their escapes) do not count, and the pass stops at the first bracket past
// the limit. Works on UTF-8 and on any single-byte text. Text that is not
// JSON gives an answer too; the parser refuses it afterwards.
bool nestsDeeperThan(std::string_view text, int limit);

} // namespace kit
