#pragma once

#include "kit/LocalDateTime.h"

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace device {

// One punch read from the terminal's attendance table.
struct AttendanceLog {
    std::uint32_t uid = 0; // the terminal's internal user number (16-byte records: the user id number)
    QString id;            // the user id of the person who punched
    int state = 0;         // state byte of the record
    kit::LocalDateTime timestamp;
    int type = 0; // punch type byte of the record

    // "AttendanceLog(uid: 3, id: 17, state: 1, timestamp: 2024-03-15 08:30:45, type: 0)"
    QString toString() const;

    // {"uid", "id", "state", "timestamp", "type"}; the timestamp as local
    // wall-clock time "2024-03-15T08:30:45".
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const AttendanceLog&, const AttendanceLog&) = default;
};

} // namespace device
