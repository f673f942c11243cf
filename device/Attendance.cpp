/*
 * Reads the punches as one sequence under a single session lock: counters, users, attendance
 * table, decoding, release of the buffer. The record count from the counters is used twice, to
 * check the announced table size and to decode the bytes. The entry point without a lock takes one
 * and passes it down, and the non-raising one wraps that and logs failures.
 */
#include "Attendance.h"

#include "device/Codes.h"
#include "device/FingerBridge.h"
#include "device/RecordDecoder.h"
#include "device/SessionLock.h"
#include "device/TableCheck.h"
#include "device/User.h"
#include "device/Util.h"
#include "device/ZKTeco.h"
#include "device/error/ZKError.h"
#include "device/error/ZKNetworkError.h"
#include "kit/DebugLog.h"

#include <typeinfo>

namespace device {

QCoro::Task<std::vector<AttendanceLog>> Attendance::get(ZKTeco& session) {
    // A failure may come from a session destroyed during the read; the
    // handler does not touch the session.
    try {
        co_return co_await getOrThrow(session);
    } catch (const std::exception& error) {
        kit::debugLog(QStringLiteral("❌ Error retrieving attendances: ") + errorText(error));
        kit::debugLog(traceText(error));
    }
    co_return std::vector<AttendanceLog>{};
}

QCoro::Task<std::vector<AttendanceLog>> Attendance::getOrThrow(ZKTeco& session) {
    const SessionLock lock = co_await session.exclusive();
    co_return co_await getOrThrow(session, lock);
}

QCoro::Task<std::vector<AttendanceLog>> Attendance::getOrThrow(ZKTeco& session, const SessionLock& lock) {
    const std::optional<MemoryReader> counters = co_await Util::readSizes(session, &lock);
    // A count of zero ends the read before any table is requested, so the decoder below is not
    // given a zero count.
    if (counters && counters->records == 0) {
        co_return std::vector<AttendanceLog>{};
    }
    const std::vector<UserInfo> users = co_await User::get(session, lock);
    TableReadOptions options;
    // Without counters the size check gets an empty count, and the read still goes ahead.
    const std::optional<qint64> counted = counters ? std::optional<qint64>(counters->records) : std::nullopt;
    options.checkSize = [counted](qint64 size) {
        TableCheck::againstCounters(QStringLiteral("attendance"), size, counted);
    };
    const ReadBufferResult table =
        co_await FingerBridge::readWithBuffer(session, lock, Codes::attendanceTable, 0, std::move(options));
    if (table.bytes.size() < 4) {
        kit::debugLog(QStringLiteral("WRN: no attendance data"));
        co_return std::vector<AttendanceLog>{};
    }
    // Missing counters raise only once at least 4 bytes have arrived; a shorter table has already
    // been returned as an empty list.
    if (!counters) {
        throw ZKNetworkError(QStringLiteral("No counters: the attendance record size cannot be derived"));
    }
    TableCheck::sizeWord(QStringLiteral("attendance"), table.bytes);
    std::vector<AttendanceLog> logs = RecordDecoder::decodeAttendance(table.bytes, counters->records, users);
    kit::debugLog(QStringLiteral("✅ Successfully retrieved %1 records.").arg(logs.size()));
    co_await FingerBridge::freeData(session, lock);
    co_return logs;
}

} // namespace device
