#pragma once

#include "kit/LocalDateTime.h"

#include <cstddef>

namespace kit {

// Room for any text writeIsoDateTime writes.
constexpr std::size_t kIsoDateTimeCapacity = 40;

// Writes `time` in ISO 8601 extended form without a zone designator into
// `out` (kIsoDateTimeCapacity characters at least) and gives its length:
// "2024-05-01T09:05:00.000", three more digits when the sub-millisecond part
// is not zero. The year has at least four digits and a minus sign before our
// era. `toTheSecond` keeps the first 19 characters of that text, which is
// "2024-05-01T09:05:00" for years of four digits (the punch list has always
// cut it so). No allocation: the JSON writers call it for every punch.
std::size_t writeIsoDateTime(const LocalDateTime& time, char* out, bool toTheSecond = false);

} // namespace kit
