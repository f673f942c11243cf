/*
 * Fetches the user table as one sequence under the session lock: counters, buffered transfer,
 * checks, decoding, release of the terminal's buffer. The counters serve three times, to skip an
 * empty table, to check the announced size and to help decode the records.
 */
#include "User.h"

#include "device/Codes.h"
#include "device/FingerBridge.h"
#include "device/RecordDecoder.h"
#include "device/SessionLock.h"
#include "device/TableCheck.h"
#include "device/Util.h"
#include "device/ZKTeco.h"
#include "kit/DebugLog.h"

namespace device {

QCoro::Task<std::vector<UserInfo>> User::get(ZKTeco& session) {
    // The lock lives in this coroutine's frame until the inner read has ended, so no other
    // exclusive user comes between its steps.
    const SessionLock lock = co_await session.exclusive();
    co_return co_await get(session, lock);
}

QCoro::Task<std::vector<UserInfo>> User::get(ZKTeco& session, const SessionLock& lock) {
    const std::optional<MemoryReader> counters = co_await Util::readSizes(session, &lock);
    if (counters && counters->users == 0) {
        co_return std::vector<UserInfo>{};
    }
    TableReadOptions options;
    // Missing counters are passed on as nullopt, which is different from a count of 0: the table
    // is then still read.
    const std::optional<qint64> counted = counters ? std::optional<qint64>(counters->users) : std::nullopt;
    options.checkSize = [counted](qint64 size) {
        TableCheck::againstCounters(QStringLiteral("user"), size, counted);
    };
    const ReadBufferResult table =
        co_await FingerBridge::readWithBuffer(session, lock, Codes::userTable, 5, std::move(options));
    kit::debugLog(QStringLiteral("user size %1 (= %2)").arg(table.size).arg(table.bytes.size()));
    if (table.size <= 4) {
        kit::debugLog(QStringLiteral("WRN: missing user data"));
        co_return std::vector<UserInfo>{};
    }
    // Checked before decoding, so that a table whose size word is refused yields no users.
    TableCheck::sizeWord(QStringLiteral("user"), table.bytes);
    std::vector<UserInfo> users = RecordDecoder::decodeUsers(
        table.bytes, counters ? std::optional<int>(counters->users) : std::nullopt);
    kit::debugLog(QStringLiteral("✅ Successfully retrieved %1 users.").arg(users.size()));
    co_await FingerBridge::freeData(session, lock);
    co_return users;
}

} // namespace device
