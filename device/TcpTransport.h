#pragma once

#include "device/Transport.h"

#include <QPointer>
#include <optional>

class QTcpSocket;

namespace device {

// The TCP link: every packet behind an 8-byte top (markers and length).
// Packets are rebuilt from the bytes received in one buffer that is read
// from the front and compacted now and then, so the work is linear in the
// bytes received whatever the packet and unit sizes. After bytes that are
// no packet, the next packet start is found by its markers.
class TcpTransport : public Transport {
public:
    explicit TcpTransport(ZKTeco& session);
    ~TcpTransport() override;

    QCoro::Task<void> open() override;
    QCoro::Task<void> close(std::chrono::milliseconds limit) override;
    void abort() override;
    bool isOpen() const override;
    int localPort() const override;
    void send(const QByteArray& packet) override;
    QCoro::Task<Packet> receive(ReplyStream& stream, std::chrono::milliseconds wait, Expect expect) override;
    void resynchronise() override;
    qint64 sliceLimit() const override { return 65472; }
    bool fitsSlice(qint64 bytes, qint64 received, qint64 wanted) const override;

private:
    // The packet at the front of the buffer when it is whole; throws
    // FramingError when the front is no packet start.
    std::optional<Packet> takePacket();
    void skipToNextTop();
    void markLost();
    qsizetype buffered() const { return m_buffer.size() - m_pos; }

    ZKTeco& m_session;
    QPointer<QTcpSocket> m_socket;
    bool m_connected = false;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_lost = false;
};

} // namespace device
