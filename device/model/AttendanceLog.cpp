/*
 * Renders one punch as a line of text and as a JSON object with fixed key order.
 */
#include "AttendanceLog.h"

namespace device {

QString AttendanceLog::toString() const {
    // One arg() call fills all places, so a "%1" inside the id is not replaced.
    return QStringLiteral("AttendanceLog(uid: %1, id: %2, state: %3, timestamp: %4, type: %5)")
        .arg(QString::number(uid), id, QString::number(state), timestamp.toString(), QString::number(type));
}

nlohmann::ordered_json AttendanceLog::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["uid"] = uid;
    json["id"] = id.toStdString();
    json["state"] = state;
    // 19 characters reach exactly to the seconds.
    json["timestamp"] = timestamp.toIsoString().left(19).toStdString();
    json["type"] = type;
    return json;
}

} // namespace device
