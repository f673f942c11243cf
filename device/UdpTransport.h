#pragma once

#include "device/Transport.h"

#include <QPointer>

class QUdpSocket;

namespace device {

// The UDP link: one packet per datagram, from the terminal's address and
// port only. A slice comes as data datagrams of 1024 data bytes each, the
// last one shorter.
class UdpTransport : public Transport {
public:
    static constexpr qint64 dataPerDatagram = 1024;

    explicit UdpTransport(ZKTeco& session);
    ~UdpTransport() override;

    QCoro::Task<void> open() override;
    QCoro::Task<void> close(std::chrono::milliseconds limit) override;
    void abort() override;
    bool isOpen() const override;
    int localPort() const override;
    void send(const QByteArray& packet) override;
    QCoro::Task<Packet> receive(ReplyStream& stream, std::chrono::milliseconds wait, Expect expect) override;
    void resynchronise() override {}
    qint64 sliceLimit() const override { return 16384; }
    bool fitsSlice(qint64 bytes, qint64 received, qint64 wanted) const override;

private:
    ZKTeco& m_session;
    QPointer<QUdpSocket> m_socket;
};

} // namespace device
