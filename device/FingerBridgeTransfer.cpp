// Buffered transfer of the terminal's tables: prepareBuffer, the slices
// (inline, or announced and sent as data packets with an acknowledgement),
// and the release of the buffer.

#include "FingerBridge.h"
#include "device/Codes.h"
#include "device/LittleEndian.h"
#include "device/SessionLock.h"
#include "device/Util.h"
#include "device/ZKTeco.h"
#include "device/error/ZKErrorConnection.h"
#include "device/error/ZKNetworkError.h"
#include "kit/DebugLog.h"
#include "kit/Redact.h"

#include <QStringList>

namespace device {
namespace {

constexpr int kAttempts = 3;
// TCP top plus packet header in front of the data of a data packet.
constexpr qint64 kPacketFront = Util::tcpTopSize + Util::headerSize;
// An acknowledgement on TCP: top and header, no payload.
constexpr qint64 kTcpAck = Util::tcpTopSize + Util::headerSize;
// Data bytes in one UDP data datagram.
constexpr qint64 kUdpDataMax = 1024;

int u16At(const QByteArray& bytes, qsizetype at) {
    if (at < 0 || bytes.size() < at + 2) {
        return -1;
    }
    return static_cast<quint8>(bytes.at(at)) | (static_cast<quint8>(bytes.at(at + 1)) << 8);
}

quint32 u32At(const QByteArray& bytes, qsizetype at) {
    return static_cast<quint32>(u16At(bytes, at)) | (static_cast<quint32>(u16At(bytes, at + 2)) << 16);
}

QString byteValues(const QByteArray& bytes) {
    QStringList values;
    for (const char byte : bytes) {
        values.append(QString::number(static_cast<quint8>(byte)));
    }
    return QStringLiteral("[") + values.join(QStringLiteral(", ")) + QStringLiteral("]");
}

void checkAnnounced(qint64 size, const QString& what) {
    if (size > FingerBridge::maxAnnouncedSize) {
        throw ZKNetworkError(QStringLiteral("Announced %1 of %2 bytes exceeds the limit of %3 bytes")
                                 .arg(what)
                                 .arg(size)
                                 .arg(FingerBridge::maxAnnouncedSize));
    }
}

void log(const QString& line) {
    kit::debugLog(line);
}

} // namespace

QCoro::Task<ReadBufferResult> FingerBridge::readWithBuffer(ZKTeco& session, int table, int fct) {
    const SessionLock lock = co_await session.exclusive();
    co_return co_await readWithBuffer(session, lock, table, fct);
}

QCoro::Task<ReadBufferResult> FingerBridge::readWithBuffer(ZKTeco& session, const SessionLock& lock,
                                                           int table, int fct) {
    const qint64 limit = session.tcp ? tcpSliceLimit : udpSliceLimit;

    QByteArray payload;
    payload.append(char(1));
    putU16(payload, static_cast<quint32>(table));
    putU32(payload, static_cast<quint32>(fct));
    putU32(payload, 0);
    log(QStringLiteral("rwb cs: ") + byteValues(payload));
    const CommandReply reply = co_await session.command(lock, Codes::prepareBuffer, payload);
    if (!reply.status) {
        throw ZKNetworkError(QStringLiteral("RWB Not supported"));
    }

    if (reply.code == Codes::replyData) {
        if (!session.tcp) {
            co_return ReadBufferResult{session.data, session.data.size()};
        }
        log(QStringLiteral("DATA! is %1 bytes, tcp length is %2")
                .arg(session.data.size())
                .arg(session.tcpLength));
        const qint64 wanted = session.tcpLength - Util::headerSize;
        checkAnnounced(wanted, QStringLiteral("table"));
        if (session.data.size() < wanted) {
            const qint64 missing = wanted - session.data.size();
            log(QStringLiteral("need more data: %1").arg(missing));
            QByteArray bytes = session.data;
            bytes.append(co_await receiveRawData(session, lock, missing));
            const qint64 size = bytes.size();
            co_return ReadBufferResult{std::move(bytes), size};
        }
        log(QStringLiteral("Enough data"));
        co_return ReadBufferResult{session.data, session.data.size()};
    }

    if (session.data.size() < 5) {
        throw ZKNetworkError(
            QStringLiteral("prepareBuffer reply too short to hold the table size (%1 payload bytes)")
                .arg(session.data.size()));
    }
    const qint64 size = u32At(session.data, 1);
    checkAnnounced(size, QStringLiteral("table size"));
    log(QStringLiteral("Size will be %1").arg(size));
    const qint64 remainder = size % limit;
    const qint64 packets = (size - remainder) / limit;
    log(QStringLiteral("rwb: #%1 packets of max %2 bytes, and extra %3 bytes remain")
            .arg(packets)
            .arg(limit)
            .arg(remainder));

    QByteArray bytes;
    bytes.reserve(size);
    qint64 start = 0;
    for (qint64 i = 0; i < packets; ++i) {
        bytes.append(co_await readChunk(session, lock, start, limit));
        start += limit;
    }
    if (remainder > 0) {
        bytes.append(co_await readChunk(session, lock, start, remainder));
        start += remainder;
    }
    log(QStringLiteral("_read w/chunk %1 bytes").arg(start));
    co_return ReadBufferResult{std::move(bytes), start};
}

QCoro::Task<QByteArray> FingerBridge::readChunk(ZKTeco& session, qint64 start, qint64 size) {
    const SessionLock lock = co_await session.exclusive();
    co_return co_await readChunk(session, lock, start, size);
}

QCoro::Task<QByteArray> FingerBridge::readChunk(ZKTeco& session, const SessionLock& lock, qint64 start,
                                                qint64 size) {
    checkAnnounced(size, QStringLiteral("slice size"));
    QByteArray payload;
    putU32(payload, static_cast<quint32>(start));
    putU32(payload, static_cast<quint32>(size));
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const CommandReply reply = co_await session.command(lock, Codes::readBufferChunk, payload);
        if (!reply.status) {
            continue;
        }
        std::optional<QByteArray> chunk = co_await receiveChunk(session, lock, reply);
        if (chunk) {
            co_return std::move(*chunk);
        }
    }
    throw ZKErrorConnection(QStringLiteral("Can't read chunk %1:[%2]").arg(start).arg(size));
}

QCoro::Task<std::optional<QByteArray>> FingerBridge::receiveChunk(ZKTeco& session, const SessionLock& lock,
                                                                  CommandReply reply) {
    if (reply.code == Codes::replyData) {
        if (!session.tcp) {
            log(QStringLiteral("_rc len is %1").arg(session.data.size()));
            co_return session.data;
        }
        log(QStringLiteral("_rc_DATA! is %1 bytes, tcp length is %2")
                .arg(session.data.size())
                .arg(session.tcpLength));
        const qint64 wanted = session.tcpLength - Util::headerSize;
        if (session.data.size() >= wanted) {
            log(QStringLiteral("Enough data"));
            co_return session.data;
        }
        checkAnnounced(wanted, QStringLiteral("slice"));
        const qint64 missing = wanted - session.data.size();
        log(QStringLiteral("Need more data: %1").arg(missing));
        QByteArray bytes = session.data;
        bytes.append(co_await receiveRawData(session, lock, missing));
        co_return bytes;
    }

    if (reply.code == Codes::replyDataFollows) {
        qint64 size = Util::getSize(session).value_or(0);
        if (size == 0) {
            throw ZKNetworkError(QStringLiteral("Could not get size"));
        }
        checkAnnounced(size, QStringLiteral("slice size"));
        log(QStringLiteral("Receive chunk: prepare data size is %1").arg(size));

        if (!session.tcp) {
            QByteArray bytes;
            bytes.reserve(size);
            int code = -1;
            while (true) {
                const QByteArray unit = co_await session.replyStream->next();
                code = u16At(unit, 0);
                log(QStringLiteral("# packet response is: %1").arg(code));
                if (code != Codes::replyData) {
                    break;
                }
                bytes.append(unit.mid(Util::headerSize));
                checkAnnounced(bytes.size(), QStringLiteral("slice data"));
                size -= kUdpDataMax;
                log(QStringLiteral("Still needs %1").arg(size));
            }
            if (code != Codes::replyOk) {
                log(QStringLiteral("Broken!"));
            }
            co_return bytes;
        }

        // What followed this reply's own 8 payload bytes already belongs to
        // the data packets.
        QByteArray buffer = session.data.mid(8);
        if (session.data.size() < size + 8) {
            while (buffer.size() < size + kPacketFront + kTcpAck) {
                buffer.append(co_await session.replyStream->next());
            }
        }
        auto [data, rest] = co_await receiveTcpData(session, lock, buffer, size);
        if (Util::testTcpTop(buffer) == 0) {
            // Without a valid top the packets cannot be told apart, and the
            // acknowledgement was taken in with the buffer: waiting for
            // another one would wait for a reply that never comes. The
            // slice is damaged and asked for again.
            log(QStringLiteral("Invalid chunk TCP ACK OK"));
            co_return std::nullopt;
        }
        QByteArray bytes = data.value_or(QByteArray());
        if (rest.size() < kTcpAck) {
            rest.append(co_await receiveRawData(session, lock, kTcpAck - rest.size()));
        }
        if (u16At(rest, Util::tcpTopSize) != Codes::replyOk) {
            log(QStringLiteral("Bad response ") + QString::fromUtf8(bytes));
            co_return std::nullopt;
        }
        log(QStringLiteral("Chunk TCP ACK OK!"));
        co_return bytes;
    }

    log(QStringLiteral("Invalid response ") + reply.toString());
    co_return std::nullopt;
}

QCoro::Task<std::pair<std::optional<QByteArray>, QByteArray>>
FingerBridge::receiveTcpData(ZKTeco& session, const SessionLock& lock, QByteArray buffer, qint64 size) {
    using Result = std::pair<std::optional<QByteArray>, QByteArray>;
    const qint64 tcpLength = Util::testTcpTop(buffer);
    log(QStringLiteral("TCP Length: %1, Size: %2").arg(tcpLength).arg(size));
    // A data packet carries data: a length that holds no more than the packet
    // header is no valid top either (it would let a terminal keep the
    // reassembly going without progress).
    if (tcpLength <= Util::headerSize) {
        log(QStringLiteral("Incorrect TCP packet"));
        co_return Result{std::nullopt, QByteArray()};
    }

    if (tcpLength - Util::headerSize < size) {
        // This packet holds only part of the data; the rest comes in the
        // packets after it.
        log(QStringLiteral("TCP length too small... retrying"));
        auto [first, rest] = co_await receiveTcpData(session, lock, buffer, tcpLength - Util::headerSize);
        const qint64 missing = size - (first ? first->size() : 0);
        log(QStringLiteral("new tcp DATA packet to fill missing %1").arg(missing));
        QByteArray fresh;
        while (rest.size() + fresh.size() < missing + kPacketFront + kTcpAck) {
            fresh.append(co_await session.replyStream->next());
        }
        log(QStringLiteral("new tcp DATA starting with %1 bytes").arg(fresh.size()));
        auto [second, tail] = co_await receiveTcpData(session, lock, rest + fresh, missing);
        log(QStringLiteral("for missing %1 received %2 with extra %3")
                .arg(missing)
                .arg(second ? second->size() : 0)
                .arg(tail.size()));
        // A damaged packet anywhere damages the slice.
        if (!first || !second) {
            co_return Result{std::nullopt, tail};
        }
        co_return Result{*first + *second, tail};
    }

    const qint64 received = buffer.size();
    const int code = u16At(buffer, Util::tcpTopSize);
    log(QStringLiteral("Received: %1, Size: %2").arg(received).arg(size));
    if (received < size + kPacketFront + kTcpAck) {
        // The data or the acknowledgement after it is not all here yet.
        log(QStringLiteral("Try DATA incomplete (actual valid %1)").arg(received - kPacketFront));
        QByteArray data = buffer.mid(kPacketFront, size);
        QByteArray rest;
        const qint64 gap = size - (received - kPacketFront);
        if (gap < 0) {
            rest = buffer.right(-gap);
            log(QStringLiteral("broken ") + kit::toHex(rest));
        } else if (gap > 0) {
            const QByteArray more = co_await receiveRawData(session, lock, gap);
            data.append(more.left(gap));
            rest = more.mid(gap);
        }
        co_return Result{std::move(data), std::move(rest)};
    }
    if (code == Codes::replyData) {
        QByteArray data = buffer.mid(kPacketFront, size);
        log(QStringLiteral("Resp complete len: %1").arg(data.size()));
        co_return Result{std::move(data), buffer.mid(size + kPacketFront)};
    }
    log(QStringLiteral("Incorrect response!!! %1").arg(code));
    co_return Result{std::nullopt, QByteArray()};
}

QCoro::Task<QByteArray> FingerBridge::receiveRawData(ZKTeco& session, const SessionLock& lock, qint64 size) {
    if (!session.holds(lock)) {
        throw std::logic_error("FingerBridge::receiveRawData: the lock passed in is not this session's");
    }
    log(QStringLiteral("Expecting %1 bytes of raw data").arg(size));
    QByteArray bytes;
    while (size > 0) {
        const QByteArray unit = co_await session.replyStream->next();
        log(QStringLiteral("Total: %1/%2 bytes received").arg(unit.size()).arg(size));
        if (unit.size() < 100) {
            log(QStringLiteral("   recv: ") + kit::toHex(unit));
        }
        bytes.append(unit);
        size -= unit.size();
        log(QStringLiteral("Still need %1 bytes").arg(size));
    }
    co_return bytes;
}

QCoro::Task<bool> FingerBridge::freeData(ZKTeco& session) {
    const SessionLock lock = co_await session.exclusive();
    co_return co_await freeData(session, lock);
}

QCoro::Task<bool> FingerBridge::freeData(ZKTeco& session, const SessionLock& lock) {
    const CommandReply reply = co_await session.command(lock, Codes::releaseBuffer);
    if (!reply.status) {
        throw ZKNetworkError(QStringLiteral("Can't free data"));
    }
    co_return true;
}

} // namespace device
