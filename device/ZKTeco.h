#pragma once

#include "device/CommandReply.h"
#include "device/Interruptible.h"
#include "device/Probe.h"
#include "device/ReplyStream.h"
#include "device/SessionLock.h"
#include "device/Transport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <exception>
#include <memory>

namespace device {

// One session with one terminal: address, port and transport, the link
// (Transport), the reply stream and the protocol state carried between
// requests.
//
// Requests on one session never interleave: command() waits for its turn
// (SessionLock). An operation of several exchanges takes the lock once with
// exclusive() and passes it to command(lock, ...); while it holds the lock
// it may also read the further packets of an answer with receiveFollowing().
//
//     SessionLock lock = co_await session.exclusive();
//     CommandReply reply = co_await session.command(lock, Codes::prepareBuffer, payload);
//
// Calling command(code, ...) without the lock while holding it waits for
// the lock forever; pass the lock instead.
//
// A reply belongs to its request: the terminal echoes the request's reply
// id, and a packet carrying any other id is never taken as the answer. It is
// dropped with a debug line (a late reply to a request whose wait ran out,
// or one that answers no request at all). A request that failed leaves the
// counter at the id it carried, so the next request carries a new one.
//
// The link is made by the transport factory given to the constructor (by
// default TcpTransport or UdpTransport by the tcp flag); tests put in one
// that never touches the network.
//
// interrupt() ends the wait in progress (a reply, a connection attempt, a
// probe, a turn) at once with the error given, and every later wait until
// clearInterrupt().
//
// Destroying the session closes its link; a read that is waiting then ends
// with ZKNetworkError, and requests waiting for their turn and interruptible
// waits (probes) with ZKErrorConnection("Session closed"); the probes stop.
class ZKTeco : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultReplyTimeout{10000};

    ZKTeco(QString ip, int port, bool tcp, std::chrono::milliseconds timeout,
           std::shared_ptr<Probe> probe = nullptr, TransportFactory transports = {},
           QObject* parent = nullptr);
    ~ZKTeco() override;

    // Sends one request and reads its reply; see the class comment for turns.
    QCoro::Task<CommandReply> command(int code, QByteArray commandString = {});
    // The same, inside a span for which the caller holds the session's lock.
    QCoro::Task<CommandReply> command(const SessionLock& held, int code, QByteArray commandString = {});

    // The next packet of the answer to the last request (the data packets
    // and acknowledgement that follow a replyDataFollows reply); packets of
    // other requests are dropped. Each wait lasts at most the reply bound.
    QCoro::Task<Packet> receiveFollowing(const SessionLock& held);

    // Waits for exclusive use of the session.
    QCoro::Task<SessionLock> exclusive();
    bool holds(const SessionLock& lock) const;

    // Bound of every wait for a reply (also for the reply stream that
    // Connect::resetStreamController puts in place).
    std::chrono::milliseconds replyTimeout() const { return m_replyTimeout; }
    void setReplyTimeout(std::chrono::milliseconds wait);

    Probe& probe() const { return *m_probe; }
    std::shared_ptr<Probe> probeShared() const { return m_probe; }

    // The link: opened by FingerBridge::createSocket, closed by
    // Connect::disconnect. Null while there is none.
    Transport* transport() const { return m_transport.get(); }
    QCoro::Task<void> openTransport();
    QCoro::Task<void> closeTransport(std::chrono::milliseconds limit);
    // Closes and forgets the link without waiting (no-op when there is none);
    // a read waiting for a reply through it ends with ZKNetworkError.
    void dropTransport();

    void interrupt(std::exception_ptr error);
    void clearInterrupt();
    std::exception_ptr interruption() const { return m_interruption; }
    // `task`, ended at once by interrupt(); for waits that do not touch the
    // session (probes, turns).
    template <typename T> QCoro::Task<T> interruptible(QCoro::Task<T> task) {
        return raceInterrupt(std::move(task), m_interrupts);
    }
    // The point behind interrupt(), for work that stops on it (probes).
    std::shared_ptr<InterruptPoint> interrupts() const { return m_interrupts; }

    QString ip;
    int port;
    std::chrono::milliseconds timeout;
    bool tcp;
    std::unique_ptr<ReplyStream> replyStream;
    // The last reply packet without its TCP top, and its payload.
    QByteArray dataRecv;
    QByteArray data;
    qint64 tcpLength = 0;
    int sessionId = 0;
    int replyId = 65534;
    // Reply code, checksum, session id, reply id of the last reply.
    QList<int> header;
    bool isConnected = false;

private:
    QCoro::Task<CommandReply> exchange(int code, QByteArray commandString);
    QCoro::Task<Packet> receiveAnswer(int sentId);
    void rememberExpired(int sentId);
    void logDropped(const Packet& packet) const;

    std::shared_ptr<Probe> m_probe;
    TransportFactory m_transports;
    std::unique_ptr<Transport> m_transport;
    std::shared_ptr<detail::SessionGate> m_gate;
    std::shared_ptr<InterruptPoint> m_interrupts;
    std::exception_ptr m_interruption;
    std::chrono::milliseconds m_replyTimeout = defaultReplyTimeout;
    // The reply id of the last request sent, and of requests whose wait ran out.
    int m_lastSentId = -1;
    std::deque<int> m_expired;
};

} // namespace device
