#include "FingerBridge.h"

#include "device/SocketConnect.h"
#include "device/ZKTeco.h"
#include "device/error/ZKNetworkError.h"
#include "kit/DebugLog.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace device {
namespace {

QCoro::Task<void> openTcp(ZKTeco& session) {
    session.dropTcpSocket();
    auto* socket = new QTcpSocket(&session);
    ZKTeco* owner = &session;
    QObject::connect(socket, &QTcpSocket::readyRead, owner,
                     [owner, socket] { owner->replyStream->push(socket->readAll()); });
    QObject::connect(socket, &QTcpSocket::disconnected, owner, [owner] {
        kit::debugLog(QStringLiteral("❌ TCP Socket Disconnected"));
        owner->replyStream->end(QStringLiteral("Connection closed by device"));
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, owner,
                     [owner, socket](QAbstractSocket::SocketError error) {
                         if (error != QAbstractSocket::RemoteHostClosedError) {
                             owner->replyStream->fail(socket->errorString());
                         }
                     });

    QPointer<QTcpSocket> guard(socket);
    const bool connected = co_await connectSocket(*socket, session.ip, session.port, session.timeout);
    if (!guard) {
        throw ZKNetworkError(QStringLiteral("Session closed"));
    }
    if (!connected) {
        const QString reason = socket->error() == QAbstractSocket::UnknownSocketError
                                   ? QStringLiteral("Connection timed out")
                                   : socket->errorString();
        QObject::disconnect(socket, nullptr, owner, nullptr);
        socket->abort();
        socket->deleteLater();
        throw ZKNetworkError(reason);
    }
    session.tcpSocket = socket;
    kit::debugLog(QStringLiteral("✅ TCP Socket Initialized on Port %1").arg(socket->localPort()));
}

void openUdp(ZKTeco& session) {
    session.dropUdpSocket();
    auto* socket = new QUdpSocket(&session);
    if (!socket->bind(QHostAddress::AnyIPv4, 0)) {
        const QString reason = socket->errorString();
        delete socket;
        throw ZKNetworkError(reason);
    }
    ZKTeco* owner = &session;
    QObject::connect(socket, &QUdpSocket::readyRead, owner, [owner, socket] {
        const QHostAddress terminal(owner->ip);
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
    session.udpSocket = socket;
    kit::debugLog(QStringLiteral("✅ UDP Socket Initialized on Port %1").arg(socket->localPort()));
}

} // namespace

QCoro::Task<void> FingerBridge::createSocket(ZKTeco& session) {
    if (session.tcp) {
        co_await openTcp(session);
    } else {
        openUdp(session);
    }
}

} // namespace device
