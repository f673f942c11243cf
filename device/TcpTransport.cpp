/*
 * Carries the session's packets over a TCP socket. Bytes from the socket go into the session's
 * reply stream as they arrive; receive() pulls them from there into m_buffer and cuts out whole
 * packets, since one read may hold part of a packet or several. m_pos marks the first unread byte,
 * and m_lost says that this position is not known to be a packet start, so the next marker must be
 * searched for first.
 */
#include "TcpTransport.h"

#include "device/FingerBridge.h"
#include "device/LittleEndian.h"
#include "device/ReplyStream.h"
#include "device/SocketConnect.h"
#include "device/Util.h"
#include "device/ZKTeco.h"
#include "kit/DebugLog.h"

#include <QCoroAbstractSocket>
#include <QTcpSocket>
#include <algorithm>
#include <cstring>

namespace device {
namespace {

// The bytes every packet must begin with, used both to validate the front and to find it again.
// The cast is needed because 0x82 does not fit a signed char in a braced initialiser.
constexpr char kMarkers[4] = {0x50, 0x50, static_cast<char>(0x82), 0x7D};
// Header plus the largest payload accepted from the terminal.
constexpr qint64 kLargestPacket = FingerBridge::maxAnnouncedSize + Util::headerSize;

} // namespace

TcpTransport::TcpTransport(ZKTeco& session) : m_session(session) {}

TcpTransport::~TcpTransport() {
    abort();
}

QCoro::Task<void> TcpTransport::open() {
    auto* socket = new QTcpSocket(&m_session);
    m_socket = socket;
    ZKTeco* owner = &m_session;
    // The session is the context object of these connections, which lets abort() remove them all
    // with one disconnect call.
    QObject::connect(socket, &QTcpSocket::readyRead, owner,
                     [owner, socket] { owner->replyStream->push(socket->readAll()); });
    QObject::connect(socket, &QTcpSocket::disconnected, owner, [owner] {
        kit::debugLog(QStringLiteral("❌ TCP Socket Disconnected"));
        owner->replyStream->end(QStringLiteral("Connection closed by device"));
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, owner,
                     [owner, socket](QAbstractSocket::SocketError error) {
                         // A close by the remote side is reported by the disconnected handler
                         // through end(), which also fails later reads; fail() affects only a read
                         // waiting now.
                         if (error != QAbstractSocket::RemoteHostClosedError) {
                             owner->replyStream->fail(socket->errorString());
                         }
                     });

    const QString ip = m_session.ip;
    const bool connected = co_await connectSocket(*socket, ip, m_session.port, m_session.timeout);
    // abort() may have run during the wait and cleared the pointer, in which case the local socket
    // is already given up.
    if (!m_socket) {
        throw ZKNetworkError(QStringLiteral("Connection attempt ended"));
    }
    if (!connected) {
        // Unknown is the value a socket has before any error occurs, so here it means that the
        // limit ran out.
        const QString reason = socket->error() == QAbstractSocket::UnknownSocketError
                                   ? QStringLiteral("Connection timed out")
                                   : socket->errorString();
        abort();
        throw ZKNetworkError(reason);
    }
    m_connected = true;
    kit::debugLog(QStringLiteral("✅ TCP Socket Initialized on Port %1").arg(socket->localPort()));
}

QCoro::Task<void> TcpTransport::close(std::chrono::milliseconds limit) {
    if (QTcpSocket* socket = m_socket) {
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            co_await qCoro(socket).waitForDisconnected(limit);
        }
    }
    // Also covers a peer that did not finish closing within the limit; after an abort during the
    // wait it does nothing to the socket.
    abort();
}

void TcpTransport::abort() {
    m_connected = false;
    if (QTcpSocket* socket = m_socket) {
        m_socket.clear();
        // The handlers go before the socket is aborted, so a deliberate abort does not end the
        // reply stream. Deletion is deferred because the call may come from one of the socket's
        // own signals.
        QObject::disconnect(socket, nullptr, &m_session, nullptr);
        socket->abort();
        socket->deleteLater();
    }
}

bool TcpTransport::isOpen() const {
    return m_connected && m_socket;
}

int TcpTransport::localPort() const {
    return m_socket ? m_socket->localPort() : 0;
}

void TcpTransport::send(const QByteArray& packet) {
    if (m_socket) {
        m_socket->write(Util::createTcpTop(packet));
    }
}

bool TcpTransport::fitsSlice(qint64 bytes, qint64 received, qint64 wanted) const {
    return bytes > 0 && received + bytes <= wanted;
}

void TcpTransport::resynchronise() {
    m_lost = true;
}

void TcpTransport::markLost() {
    // The front is no packet start: look for the next one after it.
    m_lost = true;
    // Stepping one byte on keeps the search from finding the same rejected marker again.
    m_pos = std::min(m_pos + 1, m_buffer.size());
}

void TcpTransport::skipToNextTop() {
    const char* begin = m_buffer.constData() + m_pos;
    const char* end = m_buffer.constData() + m_buffer.size();
    const char* found = std::search(begin, end, kMarkers, kMarkers + 4);
    if (found != end) {
        m_pos = found - m_buffer.constData();
        m_lost = false;
        return;
    }
    // Keep a partial marker at the end for the next unit.
    m_pos = std::max(m_pos, m_buffer.size() - 3);
}

std::optional<Packet> TcpTransport::takePacket() {
    // Until the marker and length have fully arrived, nothing is consumed and the caller reads on.
    if (buffered() < Util::tcpTopSize) {
        return std::nullopt;
    }
    const char* top = m_buffer.constData() + m_pos;
    if (std::memcmp(top, kMarkers, 4) != 0) {
        throw FramingError(QStringLiteral("TCP Packet is invalid"));
    }
    const qint64 length = readU32(top + 4);
    // Checked before waiting for the body, so a corrupt length fails at once instead of holding
    // the reader for bytes that may never come.
    if (length < Util::headerSize || length > kLargestPacket) {
        throw FramingError(QStringLiteral("TCP packet length %1 out of range").arg(length));
    }
    if (buffered() < Util::tcpTopSize + length) {
        return std::nullopt;
    }
    Packet packet{m_buffer.mid(m_pos + Util::tcpTopSize, length), length};
    m_pos += Util::tcpTopSize + length;
    if (m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    return packet;
}

// Tries the buffer before each wait, so packets that arrived together are returned without another
// read. The wait applies to each unit, not to the whole packet.
QCoro::Task<Packet> TcpTransport::receive(ReplyStream& stream, std::chrono::milliseconds wait,
                                          Expect expect) {
    // The stricter length checks below apply only to a reply that starts with an empty buffer;
    // leftover bytes mean that the next unit may continue an earlier packet.
    bool firstUnit = expect == Expect::Reply && buffered() == 0;
    while (true) {
        if (m_lost) {
            skipToNextTop();
        }
        if (!m_lost) {
            try {
                if (std::optional<Packet> packet = takePacket()) {
                    co_return std::move(*packet);
                }
            } catch (const FramingError&) {
                // Marking the position lost before rethrowing lets the next call search onwards
                // instead of failing on the same bytes.
                markLost();
                throw;
            }
        }
        QByteArray unit = co_await stream.next(wait);
        // Compact before growing: what was read is dropped, so the buffer
        // never holds more than the packet being rebuilt and one unit.
        if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
            m_buffer.remove(0, m_pos);
            m_pos = 0;
        }
        m_buffer.append(unit);
        if (firstUnit && !m_lost) {
            firstUnit = false;
            if (buffered() < Util::tcpTopSize) {
                markLost();
                throw ZKNetworkError(QStringLiteral("Could not get response from device (Incomplete Data)"));
            }
            if (std::memcmp(m_buffer.constData() + m_pos, kMarkers, 4) == 0 &&
                buffered() < Util::tcpTopSize + Util::headerSize) {
                markLost();
                throw ZKNetworkError(
                    QStringLiteral("Reply too short for a packet header (%1 bytes)").arg(buffered()));
            }
        }
    }
}

} // namespace device
