/*
 * Fetches the terminal's usage and capacity counters in one exchange, decodes them from the
 * session's payload and then strips the counter block from it.
 */
#include "Util.h"
#include "device/Codes.h"
#include "device/RecordDecoder.h"
#include "device/SessionLock.h"
#include "device/ZKTeco.h"
#include "device/error/ZKNetworkError.h"
#include "kit/DebugLog.h"
#include "kit/Redact.h"

namespace device {

namespace {
constexpr qsizetype kCounterBlock = 80;
}

QCoro::Task<std::optional<MemoryReader>> Util::readSizes(ZKTeco& session, const SessionLock* held) {
    // Stays empty when the caller passes its own lock, since waiting here for a turn the caller
    // already holds would never end.
    SessionLock own;
    if (!held) {
        own = co_await session.exclusive();
        held = &own;
    }
    kit::debugLog(QStringLiteral("DATA! is %1 bytes, tcp length is %2")
                      .arg(session.dataRecv.size())
                      .arg(session.tcpLength));
    const CommandReply reply = co_await session.command(*held, Codes::readCounters);
    if (!reply.status) {
        throw ZKNetworkError(QStringLiteral("Can't read sizes"));
    }
    kit::debugLog(QStringLiteral("Raw Data: ") + kit::toHex(session.data));
    std::optional<MemoryReader> counters = RecordDecoder::readCounters(session.data);
    // Cut only after a successful decode: a 92-byte payload keeps its last 12 bytes.
    if (counters) {
        session.data = session.data.mid(kCounterBlock);
    }
    co_return counters;
}

} // namespace device
