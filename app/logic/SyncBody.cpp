/*
 * Writes the upload body straight into a JSON stream, fixed keys as raw text and values through
 * the stream's typed calls. The in-memory variant runs the same writer over a stream that appends
 * to a byte array.
 */
#include "SyncBody.h"

#include "kit/HugePages.h"

namespace app {

void writeSyncBody(kit::JsonStream& out, const QString& fromDate,
                   const std::vector<ValidatedAttendanceLog>& logs, const QString& toDate) {
    out.raw("{\"from_date\":");
    out.string(fromDate);
    out.raw(",\"to_date\":");
    out.string(toDate);
    out.raw(",\"logs\":[");
    for (std::size_t i = 0; i < logs.size(); ++i) {
        const ValidatedAttendanceLog& log = logs[i];
        // The comma goes before each entry but the first, so an empty list gives "logs":[].
        out.raw(i == 0 ? "{\"dateTime\":" : ",{\"dateTime\":");
        out.dateTime(log.dateTime);
        out.raw(",\"biometricEmployeeId\":");
        out.number(log.biometricEmployeeId);
        out.raw(",\"isOut\":");
        out.boolean(log.isOut);
        out.raw("}");
    }
    out.raw("]}");
}

QByteArray syncBody(const QString& fromDate, const std::vector<ValidatedAttendanceLog>& logs,
                    const QString& toDate) {
    // About 75 bytes a punch; one allocation in the common case.
    QByteArray body;
    // For 1000 punches this reserves 80064 bytes.
    kit::reserveLarge(body, logs.size() * 80 + 64);
    {
        // The inner block destroys the stream before `body` is returned.
        kit::JsonStream out([&body](std::string_view text) {
            body.append(text.data(), static_cast<qsizetype>(text.size()));
        });
        writeSyncBody(out, fromDate, logs, toDate);
    }
    return body;
}

} // namespace app
