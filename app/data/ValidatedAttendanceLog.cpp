/*
 * Writes one punch as a JSON object, with its time as ISO text.
 */
#include "ValidatedAttendanceLog.h"

namespace app {

Json ValidatedAttendanceLog::toJson() const {
    Json json = Json::object();
    json["dateTime"] = dateTime.toIsoString().toStdString();
    json["biometricEmployeeId"] = biometricEmployeeId;
    json["isOut"] = isOut;
    return json;
}

} // namespace app
