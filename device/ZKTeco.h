#pragma once

#include "device/CommandReply.h"
#include "device/Probe.h"
#include "device/ReplyStream.h"
#include "device/SessionLock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class QTcpSocket;
class QUdpSocket;

namespace device {

// One session with one terminal: address, port and transport, the socket,
// the reply stream and the protocol state carried between requests.
//
// Requests on one session never interleave: command() waits for its turn
// (SessionLock). An operation of several exchanges takes the lock once with
// exclusive() and passes it to command(lock, ...); while it holds the lock
// it may also read further units itself with replyStream->next().
//
//     SessionLock lock = co_await session.exclusive();
//     CommandReply reply = co_await session.command(lock, Codes::prepareBuffer, payload);
//     QByteArray more = co_await session.replyStream->next(); // same bounded wait
//
// Calling command(code, ...) without the lock while holding it waits for
// the lock forever; pass the lock instead.
//
// Destroying the session closes its sockets; a read that is waiting then
// ends with ZKNetworkError and requests waiting for their turn with
// ZKErrorConnection("Session closed").
class ZKTeco : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultReplyTimeout{10000};

    ZKTeco(QString ip, int port, bool tcp, std::chrono::milliseconds timeout,
           std::shared_ptr<Probe> probe = nullptr, QObject* parent = nullptr);
    ~ZKTeco() override;

    // Sends one request and reads its reply; see the class comment for turns.
    QCoro::Task<CommandReply> command(int code, QByteArray commandString = {});
    // The same, inside a span for which the caller holds the session's lock.
    QCoro::Task<CommandReply> command(const SessionLock& held, int code, QByteArray commandString = {});

    // Waits for exclusive use of the session.
    QCoro::Task<SessionLock> exclusive();
    bool holds(const SessionLock& lock) const;

    // Bound of every wait for a reply unit (also for the reply stream that
    // Connect::resetStreamController puts in place).
    std::chrono::milliseconds replyTimeout() const { return m_replyTimeout; }
    void setReplyTimeout(std::chrono::milliseconds wait);

    Probe& probe() const { return *m_probe; }

    // Closes and forgets a socket without waiting (no-op when there is none).
    void dropTcpSocket();
    void dropUdpSocket();

    QString ip;
    int port;
    std::chrono::milliseconds timeout;
    bool tcp;
    QTcpSocket* tcpSocket = nullptr;
    QUdpSocket* udpSocket = nullptr;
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
    QCoro::Task<QByteArray> sendAndReceive(QByteArray packet);

    std::shared_ptr<Probe> m_probe;
    std::shared_ptr<detail::SessionGate> m_gate;
    std::chrono::milliseconds m_replyTimeout = defaultReplyTimeout;
};

} // namespace device
