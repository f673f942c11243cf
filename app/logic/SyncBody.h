#pragma once

#include "app/data/ValidatedAttendanceLog.h"
#include "kit/JsonStream.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace app {

// The body of the "sync-to-zel" upload, compact: {"from_date", "to_date",
// "logs": [{"dateTime", "biometricEmployeeId", "isOut"}, ...]}, byte for
// byte what a dump of the same document would give. Written piece by piece,
// never held as a document: an upload can carry hundreds of thousands of
// punches. The server client sends these bytes and `pelodex-cli sync
// --json` prints them.
void writeSyncBody(kit::JsonStream& out, const QString& fromDate,
                   const std::vector<ValidatedAttendanceLog>& logs, const QString& toDate);
QByteArray syncBody(const QString& fromDate, const std::vector<ValidatedAttendanceLog>& logs,
                    const QString& toDate);

} // namespace app
