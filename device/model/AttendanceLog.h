#pragma once

#include "kit/LocalDateTime.h"

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

namespace device {

// One punch read from the terminal's attendance table.
struct AttendanceLog {
    AttendanceLog() = default;
    AttendanceLog(std::uint32_t uid, QString id, int state, kit::LocalDateTime timestamp, int type)
        : uid(uid), state(state), id(std::move(id)), timestamp(timestamp), type(type) {}

    // Laid out so that a record takes 48 bytes: a terminal holds up to a
    // few hundred thousand of them, and a read keeps them all.
    std::uint32_t uid = 0; // the terminal's internal user number (16-byte records: the user id number)
    int state = 0;         // state byte of the record
    QString id;            // the user id of the person who punched
    kit::LocalDateTime timestamp;
    int type = 0; // punch type byte of the record

    // "AttendanceLog(uid: 3, id: 17, state: 1, timestamp: 2024-03-15 08:30:45, type: 0)"
    QString toString() const;

    // {"uid", "id", "state", "timestamp", "type"}; the timestamp as local
    // wall-clock time "2024-03-15T08:30:45".
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const AttendanceLog&, const AttendanceLog&) = default;
};

static_assert(sizeof(void*) != 8 || sizeof(AttendanceLog) == 48);

} // namespace device
