/*
 * Leaves setting up the link to the session's own transport code.
 */
#include "FingerBridge.h"

#include "device/ZKTeco.h"

namespace device {

QCoro::Task<void> FingerBridge::createSocket(ZKTeco& session) {
    co_await session.openTransport();
}

} // namespace device
