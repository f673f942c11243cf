#pragma once

#include "device/model/AttendanceLog.h"
#include "kit/JsonStream.h"

#include <vector>

namespace cli {

// The punches as a JSON array, two-space indented, each record as
// AttendanceLog::toJson writes it: {"uid", "id", "state", "timestamp",
// "type"}.
void writePunches(kit::JsonStream& out, const std::vector<device::AttendanceLog>& punches);

} // namespace cli
