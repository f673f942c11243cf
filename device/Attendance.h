#pragma once

#include "device/model/AttendanceLog.h"

#include <QCoroTask>
#include <vector>

namespace device {

class ZKTeco;
class SessionLock;

// The terminal's attendance table.
class Attendance {
public:
    // The punches in the order the terminal stores them. Never raises: any
    // failure writes "❌ Error retrieving attendances: <error>" and a line
    // naming the failure's type to the debug log and yields an empty list.
    static QCoro::Task<std::vector<AttendanceLog>> get(ZKTeco& session);

    // The same work, letting a failure through, for callers that must tell
    // "no punches" from "the read failed". Counters, the user table (read
    // and released), the attendance table, its release. Missing counters
    // raise ZKNetworkError (the record size cannot be derived).
    static QCoro::Task<std::vector<AttendanceLog>> getOrThrow(ZKTeco& session);
    static QCoro::Task<std::vector<AttendanceLog>> getOrThrow(ZKTeco& session, const SessionLock& lock);
};

} // namespace device
