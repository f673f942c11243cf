#pragma once

#include "JsonFields.h"
#include "kit/LocalDateTime.h"

namespace app {

// One classified punch as uploaded to the server: a check-in (isOut false) or
// a check-out (isOut true) of the staff member with that biometric id.
struct ValidatedAttendanceLog {
    kit::LocalDateTime dateTime;
    int64_t biometricEmployeeId = 0;
    bool isOut = false;

    Json toJson() const;

    friend bool operator==(const ValidatedAttendanceLog&, const ValidatedAttendanceLog&) = default;
};

} // namespace app
