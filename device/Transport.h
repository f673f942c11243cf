#pragma once

#include "device/error/ZKNetworkError.h"

#include <QByteArray>
#include <QCoroTask>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>

namespace device {

class ReplyStream;
class ZKTeco;

// One packet as received: the 8-byte header and its payload, nothing before
// or after it (no TCP top).
struct Packet {
    QByteArray bytes;
    qint64 tcpLength = 0; // the length field of its TCP top; 0 on UDP

    int code() const;
    int replyId() const;
    qsizetype payloadSize() const { return bytes.size() - 8; }
};

// Bytes that cannot be read as a packet: a TCP top without its markers or
// with an impossible length, a datagram too short for a header. What
// followed them in the stream is skipped up to the next packet start.
class FramingError : public ZKNetworkError {
public:
    using ZKNetworkError::ZKNetworkError;
};

// The link to the terminal below the protocol: how packets are framed on the
// wire, how whole packets are rebuilt from the units received, and which
// data packets may make up a slice. A session owns one transport while its
// connection is open; TcpTransport and UdpTransport are the real ones, tests
// put their own in through the session's transport factory.
class Transport {
public:
    // What a receive is for: the reply to a request (the first unit of a
    // reply is held to the session's rules for short replies) or a further
    // packet of an answer already begun.
    enum class Expect { Reply, Following };

    virtual ~Transport() = default;

    // Opens the socket (TCP: connects within the session's timeout). Raises
    // ZKNetworkError with the platform's reason.
    virtual QCoro::Task<void> open() = 0;
    // Ends the connection; TCP waits until it is closed, at most `limit`.
    virtual QCoro::Task<void> close(std::chrono::milliseconds limit) = 0;
    // Drops the socket at once; an open() in progress ends with an error.
    virtual void abort() = 0;
    virtual bool isOpen() const = 0;
    virtual int localPort() const = 0;

    // Frames one packet (header and payload) and sends it.
    virtual void send(const QByteArray& packet) = 0;

    // The next whole packet, from the units of the stream. Each wait for a
    // unit lasts at most `wait`. Raises FramingError for bytes that are no
    // packet, ZKNetworkError for the stream's failures.
    virtual QCoro::Task<Packet> receive(ReplyStream& stream, std::chrono::milliseconds wait,
                                        Expect expect) = 0;

    // After a damaged answer: forget what is buffered of it; the next
    // receive starts at the next packet start.
    virtual void resynchronise() = 0;

    // Largest slice the terminal sends per readBufferChunk request.
    virtual qint64 sliceLimit() const = 0;

    // Whether a data packet of `bytes` data bytes can be part of a slice of
    // `wanted` bytes of which `received` came before it.
    virtual bool fitsSlice(qint64 bytes, qint64 received, qint64 wanted) const = 0;
};

using TransportFactory = std::function<std::unique_ptr<Transport>(ZKTeco& session)>;

} // namespace device
