#pragma once

#include "device/CommandReply.h"
#include "device/model/ReadBufferResult.h"

#include <QByteArray>
#include <QCoroTask>
#include <functional>

namespace device {

class ZKTeco;
class SessionLock;

// What a table read checks and reports while it runs.
struct TableReadOptions {
    // Called with the table size the terminal gives (announced, or the
    // length of an inline table) before any slice is asked for; throws to
    // refuse a size that cannot be right.
    std::function<void(qint64 size)> checkSize;
    // Called after every data packet with the bytes received so far and the
    // table size.
    std::function<void(qint64 received, qint64 size)> onProgress;
    // Called after every whole slice with the table as received so far.
    std::function<void(const QByteArray& table)> onSlice;
};

// Transport set-up and the buffered transfer of tables. All operations are
// static and work on a session; the transfer operations live in
// FingerBridgeTransfer.cpp.
//
// Every slice is exactly what was asked for, or it is asked for again: an
// inline slice or an announced slice size other than the size requested, a
// data packet that does not fit the slice (too long, a short UDP datagram
// before the last, a duplicate), an acknowledgement before the whole slice,
// any other packet inside the slice, or bytes that are no packet (a damaged
// TCP top, anywhere in the slice) make it damaged, and it is asked for again
// at once. A table is handed out only when its length is the size the
// terminal gave for it.
class FingerBridge {
public:
    // Opens the session's link (TCP connection within the session's
    // timeout, or a UDP socket on a system-chosen port) and feeds what it
    // receives into the session's reply stream. Raises ZKNetworkError with
    // the platform's reason when the link cannot be set up.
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
    // short to hold the size, a size over maxAnnouncedSize or refused by
    // options.checkSize, and the errors of readChunk. The variant without a
    // lock takes the session for the whole read.
    static QCoro::Task<ReadBufferResult> readWithBuffer(ZKTeco& session, int table, int fct = 0);
    static QCoro::Task<ReadBufferResult> readWithBuffer(ZKTeco& session, const SessionLock& lock, int table,
                                                        int fct = 0, TableReadOptions options = {});

    // One slice of the prepared buffer, up to three attempts; then
    // ZKErrorConnection("Can't read chunk <start>:[<size>]") when the last
    // attempt was refused, or ZKNetworkError("Can't read chunk
    // <start>:[<size>]: <what was wrong>") when it arrived damaged.
    static QCoro::Task<QByteArray> readChunk(ZKTeco& session, qint64 start, qint64 size);
    static QCoro::Task<QByteArray> readChunk(ZKTeco& session, const SessionLock& lock, qint64 start,
                                             qint64 size);

    // releaseBuffer: true, or ZKNetworkError("Can't free data").
    static QCoro::Task<bool> freeData(ZKTeco& session);
    static QCoro::Task<bool> freeData(ZKTeco& session, const SessionLock& lock);
};

} // namespace device
