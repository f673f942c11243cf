/*
 * Carries packets over a UDP socket bound to a free local port. Datagrams from the terminal are
 * pushed by the readyRead handler into the session's reply stream, from which receive() takes one
 * unit per packet; socket errors fail the same stream. abort() is the common end for close() and
 * the destructor, and send() does nothing once it has run.
 */
#include "UdpTransport.h"

#include "device/ReplyStream.h"
#include "device/Util.h"
#include "device/ZKTeco.h"
#include "kit/DebugLog.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace device {

UdpTransport::UdpTransport(ZKTeco& session) : m_session(session) {}

UdpTransport::~UdpTransport() {
    abort();
}

QCoro::Task<void> UdpTransport::open() {
    auto* socket = new QUdpSocket(&m_session);
    // A failed bind is thrown before the error signal is connected, so it reaches the caller of
    // open() and not the reply stream too.
    if (!socket->bind(QHostAddress::AnyIPv4, 0)) {
        const QString reason = socket->errorString();
        delete socket;
        throw ZKNetworkError(reason);
    }
    ZKTeco* owner = &m_session;
    QObject::connect(socket, &QUdpSocket::readyRead, owner, [owner, socket] {
        const QHostAddress terminal(owner->ip);
        // Drains the socket completely, since readyRead is not emitted again while a datagram is
        // left unread.
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            // Only the terminal's address and port count; anything else
            // (another host, another program) is dropped.
            if (datagram.senderAddress().isEqual(terminal, QHostAddress::TolerantConversion) &&
                datagram.senderPort() == owner->port) {
                owner->replyStream->push(datagram.data());
            }
        }
    });
    QObject::connect(socket, &QUdpSocket::stateChanged, owner, [](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState) {
            kit::debugLog(QStringLiteral("❌ UDP Socket Disconnected"));
        }
    });
    QObject::connect(
        socket, &QUdpSocket::errorOccurred, owner,
        [owner, socket](QAbstractSocket::SocketError) { owner->replyStream->fail(socket->errorString()); });
    m_socket = socket;
    kit::debugLog(QStringLiteral("✅ UDP Socket Initialized on Port %1").arg(socket->localPort()));
    co_return;
}

QCoro::Task<void> UdpTransport::close(std::chrono::milliseconds) {
    if (m_socket) {
        m_socket->close();
    }
    abort();
    co_return;
}

void UdpTransport::abort() {
    if (QUdpSocket* socket = m_socket) {
        // Cleared first, so isOpen() is already false and a nested abort() does nothing while the
        // socket is being shut down.
        m_socket.clear();
        // The close is still logged; nothing else reaches the session.
        QObject::disconnect(socket, &QUdpSocket::readyRead, &m_session, nullptr);
        QObject::disconnect(socket, &QUdpSocket::errorOccurred, &m_session, nullptr);
        socket->abort();
        QObject::disconnect(socket, nullptr, &m_session, nullptr);
        // Deferred deletion keeps the socket valid when abort() is reached from one of its own
        // signal handlers.
        socket->deleteLater();
    }
}

bool UdpTransport::isOpen() const {
    return static_cast<bool>(m_socket);
}

int UdpTransport::localPort() const {
    return m_socket ? m_socket->localPort() : 0;
}

void UdpTransport::send(const QByteArray& packet) {
    if (!m_socket) {
        return;
    }
    QHostAddress address;
    // setAddress() parses numeric addresses and resolves no host names. IPv6 is refused because
    // the socket is bound to IPv4.
    if (!address.setAddress(m_session.ip) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        throw ZKNetworkError(QStringLiteral("Not an IPv4 address: ") + m_session.ip);
    }
    m_socket->writeDatagram(packet, address, static_cast<quint16>(m_session.port));
}

QCoro::Task<Packet> UdpTransport::receive(ReplyStream& stream, std::chrono::milliseconds wait,
                                          Expect expect) {
    QByteArray unit = co_await stream.next(wait);
    if (unit.size() < Util::headerSize) {
        const QString message =
            QStringLiteral("Reply too short for a packet header (%1 bytes)").arg(unit.size());
        // A short first unit is raised as a plain ZKNetworkError, a short later one as
        // FramingError, so a caller can tell a bad reply from damage within an answer already
        // begun.
        if (expect == Expect::Reply) {
            throw ZKNetworkError(message);
        }
        throw FramingError(message);
    }
    co_return Packet{std::move(unit), 0};
}

// For a slice of 2500 bytes, datagrams of 1024, 1024 and 452 fit. A first one of 1000 does not, as
// it is neither full nor completes the slice; empty ones and those running past the end are
// refused too.
bool UdpTransport::fitsSlice(qint64 bytes, qint64 received, qint64 wanted) const {
    // Every data datagram but the last is full.
    return bytes > 0 && bytes <= dataPerDatagram && received + bytes <= wanted &&
           (bytes == dataPerDatagram || received + bytes == wanted);
}

} // namespace device
