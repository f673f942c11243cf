#pragma once

#include "app/data/ValidatedAttendanceLog.h"
#include "device/model/AttendanceLog.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Writes JSON text piece by piece into a buffer that is handed to `sink`
// whenever it fills, so that a table of any size is written without first
// building it as one document. Texts are written the way the JSON library
// writes them (UTF-8 as is; quotes, backslashes and control characters
// escaped), so the output is byte for byte what a dump of the same document
// would give.
class JsonStream {
public:
    using Sink = std::function<void(std::string_view)>;

    explicit JsonStream(Sink sink, std::size_t bufferSize = 64 * 1024);
    ~JsonStream();
    JsonStream(const JsonStream&) = delete;
    JsonStream& operator=(const JsonStream&) = delete;

    void raw(std::string_view text);
    void string(const QString& text);
    void number(std::int64_t value);
    void boolean(bool value);
    // Hands what is buffered to the sink.
    void flush();

private:
    void spill();

    Sink m_sink;
    std::size_t m_limit;
    std::string m_buffer;
};

// The punches as a JSON array, two-space indented, each record as
// AttendanceLog::toJson writes it: {"uid", "id", "state", "timestamp",
// "type"}.
void writePunches(JsonStream& out, const std::vector<device::AttendanceLog>& punches);

// The body of the "sync-to-zel" upload, compact, exactly as the server
// client sends it: {"from_date", "to_date", "logs": [{"dateTime",
// "biometricEmployeeId", "isOut"}, ...]}.
void writeSyncBody(JsonStream& out, const QString& fromDate,
                   const std::vector<app::ValidatedAttendanceLog>& logs, const QString& toDate);

} // namespace cli
