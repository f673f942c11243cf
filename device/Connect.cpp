/*
 * Opens and closes a session in an order that the later steps depend on. Connecting takes the
 * lock, pings the terminal, probes TCP if it is used, replaces the reply stream, opens the link
 * and then exchanges the session commands. Failures before that exchange reach the caller as
 * exceptions, while those inside it are logged and become false. Disconnecting reports its
 * failures as a network error instead.
 */
#include "Connect.h"

#include "device/Codes.h"
#include "device/FingerBridge.h"
#include "device/Util.h"
#include "device/ZKTeco.h"
#include "device/error/ZKErrorConnection.h"
#include "device/error/ZKNetworkError.h"
#include "kit/DebugLog.h"

#include <QPointer>

namespace device {
namespace {

// The session can be destroyed while a coroutine is suspended, which empties the QPointer. Call
// this after a co_await and before touching the session again.
void ensureAlive(const QPointer<ZKTeco>& session) {
    if (!session) {
        throw ZKErrorConnection(QStringLiteral("Session closed"));
    }
}

} // namespace

QCoro::Task<bool> Connect::connect(ZKTeco& session) {
    QPointer<ZKTeco> alive(&session);
    const SessionLock lock = co_await session.interruptible(session.exclusive());
    ensureAlive(alive);
    // Whatever happens below, the session is not connected until the
    // terminal has accepted it again.
    session.isConnected = false;

    const QString ip = session.ip;
    // The probes share nothing with the session, so an interrupted wait may
    // leave them running; the interrupt stops them soon after.
    std::shared_ptr<Probe> probe = session.probeShared();
    const bool pinged = co_await session.interruptible(probe->stoppablePing(ip, session.interrupts()));
    ensureAlive(alive);
    if (!pinged) {
        throw ZKNetworkError(QStringLiteral("Can't reach device (ping ") + ip + QStringLiteral(")"));
    }
    if (session.tcp) {
        co_await session.interruptible(probe->stoppableTcp(ip, session.port, session.interrupts()));
        ensureAlive(alive);
    }
    // With UDP the TCP probe is skipped, so this check stops an interrupted connect before a new
    // stream and link are made.
    if (const std::exception_ptr interruption = session.interruption()) {
        std::rethrow_exception(interruption);
    }
    // The new stream must be in place before the socket opens, because the link feeds what it
    // receives into it.
    resetStreamController(session);
    co_await FingerBridge::createSocket(session);
    ensureAlive(alive);

    session.sessionId = 0;
    session.replyId = 65534;

    // Once the exchange started the session may go away under us; nothing
    // below the catch touches it.
    try {
        CommandReply reply = co_await session.command(lock, Codes::openSession);
        // Taken from the reply header even when the terminal answers unauthorized, since the key
        // for authorize is computed from this id.
        session.sessionId = session.header.at(2);
        if (reply.code == Codes::replyUnauthorized) {
            kit::debugLog(QStringLiteral("Try Auth"));
            reply = co_await session.command(lock, Codes::authorize, Util::makeCommKey(session.sessionId));
        }
        if (reply.status) {
            session.isConnected = true;
            kit::debugLog(QStringLiteral("✅ Connection Success"));
            co_return true;
        }
        // Still unauthorized here means that authorize was refused too. This throw and the next
        // land in the catch below, so the caller sees false and the log holds the reason.
        if (reply.code == Codes::replyUnauthorized) {
            throw ZKErrorConnection(QStringLiteral("Unauthenticated"));
        }
        throw ZKErrorConnection(QStringLiteral("Invalid response: Can't connect"));
    } catch (const std::exception& error) {
        const QString text = errorText(error);
        kit::debugLog(QStringLiteral("Connection error: ") + text + QStringLiteral(".\n") + traceText(error));
        kit::debugLog(QStringLiteral("Connection error: ") + text + QStringLiteral("."));
    }
    co_return false;
}

QCoro::Task<bool> Connect::disconnect(ZKTeco& session) {
    QPointer<ZKTeco> alive(&session);
    try {
        const SessionLock lock = co_await session.exclusive();
        const CommandReply reply = co_await session.command(lock, Codes::closeSession);
        if (!reply.status) {
            throw ZKNetworkError(QStringLiteral("Can't disconnect"));
        }
        // Reached only after the terminal accepted closeSession; a refusal throws above and skips
        // the closing steps here.
        session.isConnected = false;
        co_await session.closeTransport(session.timeout);
        ensureAlive(alive);
        if (session.replyStream->isOpen()) {
            session.replyStream->close();
        }
        co_return true;
    } catch (const std::exception& error) {
        throw ZKNetworkError(QStringLiteral("Error during disconnection: ") + errorText(error));
    }
}

void Connect::resetStreamController(ZKTeco& session) {
    if (session.replyStream && session.replyStream->isOpen()) {
        session.replyStream->close();
    }
    session.replyStream = std::make_unique<ReplyStream>(session.replyTimeout());
    // An interruption raised earlier is passed on to the new stream, since it was created after
    // that interruption and would not know of it.
    if (const std::exception_ptr interruption = session.interruption()) {
        session.replyStream->interrupt(interruption);
    }
}

} // namespace device
