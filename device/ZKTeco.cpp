#include "ZKTeco.h"

#include "device/Codes.h"
#include "device/Util.h"
#include "device/error/ZKErrorConnection.h"
#include "device/error/ZKNetworkError.h"
#include "kit/DebugLog.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUdpSocket>
#include <stdexcept>

namespace device {

ZKTeco::ZKTeco(QString ip_, int port_, bool tcp_, std::chrono::milliseconds timeout_,
               std::shared_ptr<Probe> probe, QObject* parent)
    : QObject(parent), ip(std::move(ip_)), port(port_), timeout(timeout_), tcp(tcp_),
      replyStream(std::make_unique<ReplyStream>(defaultReplyTimeout)),
      m_probe(probe ? std::move(probe) : SystemProbe::shared()),
      m_gate(std::make_shared<detail::SessionGate>()) {}

ZKTeco::~ZKTeco() {
    m_gate->close();
    dropTcpSocket();
    dropUdpSocket();
    replyStream.reset();
}

void ZKTeco::setReplyTimeout(std::chrono::milliseconds wait) {
    m_replyTimeout = wait;
    replyStream->setWait(wait);
}

void ZKTeco::dropTcpSocket() {
    if (QTcpSocket* socket = std::exchange(tcpSocket, nullptr)) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
}

void ZKTeco::dropUdpSocket() {
    if (QUdpSocket* socket = std::exchange(udpSocket, nullptr)) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
}

QCoro::Task<SessionLock> ZKTeco::exclusive() {
    co_return co_await detail::SessionGate::Awaiter(m_gate);
}

bool ZKTeco::holds(const SessionLock& lock) const {
    return lock.m_gate == m_gate;
}

QCoro::Task<CommandReply> ZKTeco::command(int code, QByteArray commandString) {
    SessionLock lock = co_await exclusive();
    co_return co_await exchange(code, std::move(commandString));
}

QCoro::Task<CommandReply> ZKTeco::command(const SessionLock& held, int code, QByteArray commandString) {
    if (!holds(held)) {
        throw std::logic_error("ZKTeco::command: the lock passed in is not this session's");
    }
    return exchange(code, std::move(commandString));
}

QCoro::Task<CommandReply> ZKTeco::exchange(int code, QByteArray commandString) {
    if (code != Codes::openSession && code != Codes::authorize && !isConnected) {
        throw ZKErrorConnection(QStringLiteral("Instance is not connected."));
    }
    const QByteArray packet = Util::createHeader(code, sessionId, replyId, commandString);

    // A failure here may come from a session destroyed while the read
    // waited, so the handler must not touch the session.
    QByteArray unit;
    try {
        unit = co_await sendAndReceive(packet);
    } catch (const std::exception& error) {
        const QString text = errorText(error);
        kit::debugLog(QStringLiteral("Error: ") + text);
        throw ZKNetworkError(text);
    }

    replyId = header.at(3);
    data = dataRecv.mid(Util::headerSize);
    const int replyCode = header.at(0);
    co_return CommandReply{Codes::isSuccess(replyCode), replyCode};
}

QCoro::Task<QByteArray> ZKTeco::sendAndReceive(QByteArray packet) {
    // Whatever the terminal sent before this request (a reply that came after
    // its wait ran out, the rest of a damaged slice) cannot be its answer.
    if (const qsizetype stale = replyStream->discardKept(); stale > 0) {
        kit::debugLog(QStringLiteral("WRN: dropped %1 stale bytes received before the request").arg(stale));
    }
    if (tcp) {
        if (tcpSocket) {
            tcpSocket->write(Util::createTcpTop(packet));
        }
        QByteArray unit = co_await replyStream->next();
        if (unit.size() < Util::tcpTopSize) {
            throw ZKNetworkError(QStringLiteral("Could not get response from device (Incomplete Data)"));
        }
        tcpLength = Util::testTcpTop(unit);
        if (tcpLength == 0) {
            throw ZKNetworkError(QStringLiteral("TCP Packet is invalid"));
        }
        if (unit.size() < Util::tcpTopSize + Util::headerSize) {
            throw ZKNetworkError(
                QStringLiteral("Reply too short for a packet header (%1 bytes)").arg(unit.size()));
        }
        header = Util::decodeHeader(unit.mid(Util::tcpTopSize, Util::headerSize));
        dataRecv = unit.mid(Util::tcpTopSize);
        co_return unit;
    }

    if (udpSocket) {
        QHostAddress address;
        if (!address.setAddress(ip) || address.protocol() != QAbstractSocket::IPv4Protocol) {
            throw ZKNetworkError(QStringLiteral("Not an IPv4 address: ") + ip);
        }
        udpSocket->writeDatagram(packet, address, static_cast<quint16>(port));
    }
    QByteArray unit = co_await replyStream->next();
    dataRecv = unit;
    if (unit.size() < Util::headerSize) {
        throw ZKNetworkError(
            QStringLiteral("Reply too short for a packet header (%1 bytes)").arg(unit.size()));
    }
    header = Util::decodeHeader(unit);
    co_return unit;
}

} // namespace device
