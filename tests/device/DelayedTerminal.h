#pragma once

#include "device/Codes.h"
#include "device/Util.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <chrono>

namespace testsupport {

// A loopback stand-in for a terminal that takes its time: it answers every
// request with replyOk (session id 1, the request's reply id) after a fixed
// delay, on TCP and UDP.
class DelayedTerminal : public QObject {
public:
    explicit DelayedTerminal(std::chrono::milliseconds delay) : m_delay(delay) {
        m_server.listen(QHostAddress::LocalHost, 0);
        m_udp.bind(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* peer = m_server.nextPendingConnection()) {
                peer->setParent(this);
                connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
                    const QByteArray request = peer->readAll().mid(device::Util::tcpTopSize);
                    later(
                        [peer, reply = answer(request)] { peer->write(device::Util::createTcpTop(reply)); });
                });
            }
        });
        connect(&m_udp, &QUdpSocket::readyRead, this, [this] {
            while (m_udp.hasPendingDatagrams()) {
                const QNetworkDatagram request = m_udp.receiveDatagram();
                later([this, request, reply = answer(request.data())] {
                    m_udp.writeDatagram(reply, request.senderAddress(), request.senderPort());
                });
            }
        });
    }

    int port(bool tcp) const { return tcp ? m_server.serverPort() : m_udp.localPort(); }

private:
    static QByteArray answer(const QByteArray& request) {
        const int held = device::Util::decodeHeader(request).value(3) - 1;
        // createHeader advances the id it is given; hand it the one before.
        return device::Util::createHeader(device::Codes::replyOk, 1, held < 0 ? 65534 : held);
    }

    template <typename F> void later(F action) { QTimer::singleShot(m_delay, this, action); }

    std::chrono::milliseconds m_delay;
    QTcpServer m_server;
    QUdpSocket m_udp;
};

} // namespace testsupport
