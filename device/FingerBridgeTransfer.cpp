// Buffered transfer of the terminal's tables: prepareBuffer, the slices
// (inline, or announced and sent as data packets with an acknowledgement),
// and the release of the buffer.

#include "FingerBridge.h"
#include "device/Codes.h"
#include "device/LittleEndian.h"
#include "device/SessionLock.h"
#include "device/Transport.h"
#include "device/Util.h"
#include "device/ZKTeco.h"
#include "device/error/ZKErrorConnection.h"
#include "device/error/ZKNetworkError.h"
#include "kit/DebugLog.h"
#include "kit/HugePages.h"
#include "kit/HugePages.h"

#include <QStringList>

namespace device {
namespace {

// Counts the first request too, so a slice is asked for again at most twice.
constexpr int kAttempts = 3;

// The cast to quint8 keeps bytes from 0x80 up as 128 to 255 where char is signed: 01 09 FF comes
// out as [1, 9, 255].
QString byteValues(const QByteArray& bytes) {
    QStringList values;
    for (const char byte : bytes) {
        values.append(QString::number(static_cast<quint8>(byte)));
    }
    return QStringLiteral("[") + values.join(QStringLiteral(", ")) + QStringLiteral("]");
}

// Called before memory is reserved or a slice is requested, so an oversized figure ends the read
// with an exception rather than an allocation. A size equal to the limit passes.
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

// The transport's own limit takes precedence; the session's tcp flag decides only while there is
// no transport.
qint64 sliceLimitOf(const ZKTeco& session) {
    if (const Transport* transport = session.transport()) {
        return transport->sliceLimit();
    }
    return session.tcp ? FingerBridge::tcpSliceLimit : FingerBridge::udpSliceLimit;
}

// The slice answering a readBufferChunk request whose reply is given,
// appended to `out`. Gives back what was wrong with it (nothing appended
// then), or an empty text when it is whole.
QCoro::Task<QString> receiveSlice(ZKTeco& session, const SessionLock& lock, CommandReply reply, qint64 wanted,
                                  QByteArray& out, const TableReadOptions& options) {
    // Slices share one growing buffer, so a failed attempt has to cut it back to this length.
    // Otherwise the retry would append behind half a slice and shift every byte after it.
    const qsizetype mark = out.size();
    const auto damaged = [&](const QString& why) {
        out.truncate(mark);
        log(QStringLiteral("Damaged slice: ") + why);
        return why;
    };

    if (reply.code == Codes::replyData) {
        if (session.tcp) {
            log(QStringLiteral("_rc_DATA! is %1 bytes, tcp length is %2")
                    .arg(session.data.size())
                    .arg(session.tcpLength));
        } else {
            log(QStringLiteral("_rc len is %1").arg(session.data.size()));
        }
        if (session.data.size() != wanted) {
            co_return damaged(QStringLiteral("inline slice of %1 bytes where %2 were asked for")
                                  .arg(session.data.size())
                                  .arg(wanted));
        }
        out.append(session.data);
        // Reports the length of the whole buffer, earlier slices included, and -1 as the total
        // because a slice does not know the table's size. After a damaged attempt the count can
        // step back.
        if (options.onProgress) {
            options.onProgress(out.size(), -1);
        }
        co_return QString();
    }

    if (reply.code != Codes::replyDataFollows) {
        log(QStringLiteral("Invalid response ") + reply.toString());
        co_return damaged(QStringLiteral("reply code %1").arg(reply.code));
    }

    // A missing size and a size of zero are treated alike. This throws instead of returning a
    // damage text, so readSliceInto makes no further attempt.
    const qint64 size = Util::getSize(session).value_or(0);
    if (size == 0) {
        throw ZKNetworkError(QStringLiteral("Could not get size"));
    }
    log(QStringLiteral("Receive chunk: prepare data size is %1").arg(size));
    if (size != wanted) {
        // The data packets of this answer carry its reply id and are
        // dropped while the next attempt waits for its own.
        co_return damaged(
            QStringLiteral("announced slice size %1 where %2 were asked for").arg(size).arg(wanted));
    }

    Transport& transport = *session.transport();
    qint64 received = 0;
    // The one good end is replyOk after exactly `size` bytes; all other exits report damage or
    // throw.
    while (true) {
        Packet packet;
        // Only a FramingError becomes a damage text that allows a retry. Other exceptions from the
        // session pass through readSliceInto to its caller.
        try {
            packet = co_await session.receiveFollowing(lock);
        } catch (const FramingError& error) {
            // The packets cannot be told apart any more: the rest of this
            // answer is skipped up to the next packet start, and the
            // acknowledgement (already received, or skipped) is not waited for.
            log(QStringLiteral("Invalid chunk TCP ACK OK"));
            transport.resynchronise();
            co_return damaged(error.message());
        }
        const int code = packet.code();
        if (!session.tcp) {
            log(QStringLiteral("# packet response is: %1").arg(code));
        }
        if (code == Codes::replyData) {
            const qint64 bytes = packet.payloadSize();
            // Checked before the append, so a refused packet adds nothing to the buffer.
            if (!transport.fitsSlice(bytes, received, size)) {
                co_return damaged(QStringLiteral("data packet of %1 bytes after %2 of %3 bytes")
                                      .arg(bytes)
                                      .arg(received)
                                      .arg(size));
            }
            out.append(packet.bytes.constData() + Util::headerSize, bytes);
            received += bytes;
            if (options.onProgress) {
                options.onProgress(out.size(), -1);
            }
            continue;
        }
        if (code == Codes::replyOk) {
            if (received != size) {
                co_return damaged(
                    QStringLiteral("acknowledged after %1 of %2 bytes").arg(received).arg(size));
            }
            log(QStringLiteral("Chunk TCP ACK OK!"));
            co_return QString();
        }
        log(session.tcp ? QStringLiteral("Bad response %1").arg(code) : QStringLiteral("Broken!"));
        co_return damaged(QStringLiteral("packet with code %1 inside the slice").arg(code));
    }
}

// One slice appended to `out`, with up to three attempts.
QCoro::Task<void> readSliceInto(ZKTeco& session, const SessionLock& lock, qint64 start, qint64 size,
                                QByteArray& out, const TableReadOptions& options) {
    checkAnnounced(size, QStringLiteral("slice size"));
    // Eight bytes, both numbers little-endian: start 256 and size 16 become 0 1 0 0 16 0 0 0. The
    // same payload serves all attempts.
    QByteArray payload;
    putU32(payload, static_cast<quint32>(start));
    putU32(payload, static_cast<quint32>(size));
    QString lastDamage;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const CommandReply reply = co_await session.command(lock, Codes::readBufferChunk, payload);
        if (!reply.status) {
            // A refused request wipes the damage of an earlier attempt, so the last attempt alone
            // decides the error below: ZKErrorConnection after a refusal, ZKNetworkError with the
            // reason after a damaged slice.
            lastDamage.clear();
            continue;
        }
        lastDamage = co_await receiveSlice(session, lock, reply, size, out, options);
        if (lastDamage.isEmpty()) {
            co_return;
        }
    }
    const QString what = QStringLiteral("Can't read chunk %1:[%2]").arg(start).arg(size);
    if (lastDamage.isEmpty()) {
        throw ZKErrorConnection(what);
    }
    throw ZKNetworkError(what + QStringLiteral(": ") + lastDamage);
}

} // namespace

// The lock sits in this coroutine's frame until the inner call has finished, so it covers the
// prepare request and all slices. A caller that already holds one uses the overload below.
QCoro::Task<ReadBufferResult> FingerBridge::readWithBuffer(ZKTeco& session, int table, int fct) {
    const SessionLock lock = co_await session.exclusive();
    co_return co_await readWithBuffer(session, lock, table, fct);
}

QCoro::Task<ReadBufferResult> FingerBridge::readWithBuffer(ZKTeco& session, const SessionLock& lock,
                                                           int table, int fct, TableReadOptions options) {
    const qint64 limit = sliceLimitOf(session);

    // Eleven bytes: a 1, the table in 16 bits, then fct and a zero in 32 bits each. Table 9 with
    // fct 5 is logged as [1, 9, 0, 5, 0, 0, 0, 0, 0, 0, 0].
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
        // The whole table, exactly the bytes its packet states.
        if (session.tcp) {
            log(QStringLiteral("DATA! is %1 bytes, tcp length is %2")
                    .arg(session.data.size())
                    .arg(session.tcpLength));
        }
        const qint64 size = session.data.size();
        // Runs before the other callbacks, so a checkSize that throws stops the read before
        // onSlice sees data. On the buffered path it also comes before the reserve.
        if (options.checkSize) {
            options.checkSize(size);
        }
        if (options.onProgress) {
            options.onProgress(size, size);
        }
        if (options.onSlice) {
            options.onSlice(session.data);
        }
        co_return ReadBufferResult{session.data, size};
    }

    // One skipped byte plus four for the size; readU32 does no bounds check, so a shorter payload
    // has to be turned away here. Payload 0 16 39 0 0 gives 16 + 39 * 256 = 10000.
    if (session.data.size() < 5) {
        throw ZKNetworkError(
            QStringLiteral("prepareBuffer reply too short to hold the table size (%1 payload bytes)")
                .arg(session.data.size()));
    }
    const qint64 size = readU32(session.data.constData() + 1);
    checkAnnounced(size, QStringLiteral("table size"));
    log(QStringLiteral("Size will be %1").arg(size));
    if (options.checkSize) {
        options.checkSize(size);
    }
    const qint64 remainder = size % limit;
    const qint64 packets = (size - remainder) / limit;
    log(QStringLiteral("rwb: #%1 packets of max %2 bytes, and extra %3 bytes remain")
            .arg(packets)
            .arg(limit)
            .arg(remainder));

    // Progress counts the table, not the slice.
    TableReadOptions sliceOptions;
    if (options.onProgress) {
        // Swaps the slice's -1 for the table size. Capturing options by reference works because
        // both it and sliceOptions live in this frame until the last slice is in.
        sliceOptions.onProgress = [&options, size](qint64 received, qint64) {
            options.onProgress(received, size);
        };
    }
    QByteArray bytes;
    kit::reserveLarge(bytes, static_cast<std::size_t>(size));
    qint64 start = 0;
    // Size 10000 with a limit of 4000 reads 4000 at 0, 4000 at 4000 and 2000 at 8000.
    // readSliceInto appends a whole slice or throws, so start and bytes.size() stay equal. A size
    // of zero skips the loop and returns an empty table.
    while (start < size) {
        const qint64 slice = std::min(limit, size - start);
        co_await readSliceInto(session, lock, start, slice, bytes, sliceOptions);
        start += slice;
        if (options.onSlice) {
            // Gets all bytes so far, not just the new slice, so a receiver must remember how far
            // it has read.
            options.onSlice(bytes);
        }
    }
    log(QStringLiteral("_read w/chunk %1 bytes").arg(start));
    if (bytes.size() != size) {
        throw ZKNetworkError(
            QStringLiteral("Table of %1 bytes received where %2 were announced").arg(bytes.size()).arg(size));
    }
    co_return ReadBufferResult{std::move(bytes), size};
}

QCoro::Task<QByteArray> FingerBridge::readChunk(ZKTeco& session, qint64 start, qint64 size) {
    const SessionLock lock = co_await session.exclusive();
    co_return co_await readChunk(session, lock, start, size);
}

// Sends one request for the whole size: unlike readWithBuffer it does not split by the slice
// limit, which is left to the caller. No callbacks run.
QCoro::Task<QByteArray> FingerBridge::readChunk(ZKTeco& session, const SessionLock& lock, qint64 start,
                                                qint64 size) {
    QByteArray bytes;
    co_await readSliceInto(session, lock, start, size, bytes, {});
    co_return bytes;
}

QCoro::Task<bool> FingerBridge::freeData(ZKTeco& session) {
    const SessionLock lock = co_await session.exclusive();
    co_return co_await freeData(session, lock);
}

// Yields true or throws, never false. readWithBuffer does not call this, so releasing the buffer
// is up to whoever started the read.
QCoro::Task<bool> FingerBridge::freeData(ZKTeco& session, const SessionLock& lock) {
    const CommandReply reply = co_await session.command(lock, Codes::releaseBuffer);
    if (!reply.status) {
        throw ZKNetworkError(QStringLiteral("Can't free data"));
    }
    co_return true;
}

} // namespace device
