#pragma once

#include "device/CommandReply.h"
#include "device/model/ReadBufferResult.h"

#include <QByteArray>
#include <QCoroTask>
#include <optional>
#include <utility>

namespace device {

class ZKTeco;
class SessionLock;

// Transport set-up and the buffered transfer of tables. All operations are
// static and work on a session; the transfer operations live in
// FingerBridgeTransfer.cpp.
class FingerBridge {
public:
    // Opens the session's transport (TCP connection within the session's
    // timeout, or a UDP socket on a system-chosen port) and feeds what it
    // receives into the session's reply stream. Raises ZKNetworkError with
    // the platform's reason when the transport cannot be set up.
    static QCoro::Task<void> createSocket(ZKTeco& session);

    // Largest table or slice size accepted from the terminal (64 MiB); a
    // larger announced size raises ZKNetworkError before anything is
    // allocated or requested for it.
    static constexpr qint64 maxAnnouncedSize = qint64(64) * 1024 * 1024;
    // Slice size limits per transport.
    static constexpr qint64 tcpSliceLimit = 65472;
    static constexpr qint64 udpSliceLimit = 16384;

    // Reads a whole table (selector userTable or attendanceTable, with its
    // fct) from the terminal's buffer: prepareBuffer, then the slices. The
    // buffer is not released (freeData). Raises ZKNetworkError("RWB Not
    // supported") when the terminal refuses, ZKNetworkError for a reply too
    // short to hold the size or a size over maxAnnouncedSize, and the errors
    // of readChunk. The variant without a lock takes the session for the
    // whole read.
    static QCoro::Task<ReadBufferResult> readWithBuffer(ZKTeco& session, int table, int fct = 0);
    static QCoro::Task<ReadBufferResult> readWithBuffer(ZKTeco& session, const SessionLock& lock, int table,
                                                        int fct = 0);

    // One slice of the prepared buffer, up to three attempts; then
    // ZKErrorConnection("Can't read chunk <start>:[<size>]").
    static QCoro::Task<QByteArray> readChunk(ZKTeco& session, qint64 start, qint64 size);
    static QCoro::Task<QByteArray> readChunk(ZKTeco& session, const SessionLock& lock, qint64 start,
                                             qint64 size);

    // The slice answering a readBufferChunk request whose reply is given;
    // nothing when it arrived damaged.
    static QCoro::Task<std::optional<QByteArray>> receiveChunk(ZKTeco& session, const SessionLock& lock,
                                                               CommandReply reply);

    // Cuts `size` data bytes out of TCP data packets, the first of which
    // starts `buffer` (with its TCP top), receiving more units as needed.
    // Yields the data (nothing when the packets are damaged) and the bytes
    // that followed it.
    static QCoro::Task<std::pair<std::optional<QByteArray>, QByteArray>>
    receiveTcpData(ZKTeco& session, const SessionLock& lock, QByteArray buffer, qint64 size);

    // Whole units from the reply stream until at least `size` bytes came.
    static QCoro::Task<QByteArray> receiveRawData(ZKTeco& session, const SessionLock& lock, qint64 size);

    // releaseBuffer: true, or ZKNetworkError("Can't free data").
    static QCoro::Task<bool> freeData(ZKTeco& session);
    static QCoro::Task<bool> freeData(ZKTeco& session, const SessionLock& lock);
};

} // namespace device
