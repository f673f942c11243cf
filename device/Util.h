#pragma once

#include "device/model/MemoryReader.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace device {

class ZKTeco;
class InterruptPoint;
class SessionLock;

// Wire format of the terminal protocol (all stateless) and the reachability
// probes. Every operation returns new bytes and leaves its inputs alone.
class Util {
public:
    // Length of the TCP top and of the command header.
    static constexpr int tcpTopSize = 8;
    static constexpr int headerSize = 8;

    // The complete packet: header (with checksum and the advanced reply id)
    // followed by commandString. Only the low 16 bits of the integers are used.
    static QByteArray createHeader(int command, int sessionId, int replyId,
                                   const QByteArray& commandString = {});

    // The 16-bit checksum of the bytes, low byte first.
    static QByteArray createChkSum(const QByteArray& bytes);

    // The 8-byte TCP top for the packet, followed by the packet.
    static QByteArray createTcpTop(const QByteArray& packet);

    // The length field of a valid TCP top at the start of the bytes, else 0.
    static qint64 testTcpTop(const QByteArray& bytes);

    // The 4-byte payload of an authorize request for the session id.
    static QByteArray makeCommKey(int sessionId);

    // The four 16-bit fields of a packet header: reply code, checksum,
    // session id, reply id. Empty when fewer than 8 bytes are given.
    static QList<int> decodeHeader(const QByteArray& packet);

    // The data size announced by the session's last reply (replyDataFollows
    // with at least 4 payload bytes), else nothing.
    static std::optional<qint64> getSize(const ZKTeco& session);

    // True when one ping of the address succeeds. Addresses that are empty,
    // begin with "-" or hold blanks or control characters are never handed
    // to ping and count as unreachable.
    // An interrupt of `stop` ends the check at once (false).
    static QCoro::Task<bool> testPing(QString address, std::shared_ptr<InterruptPoint> stop = nullptr);

    // True when a TCP connection to the address and port opens within 10 s.
    // An interrupt of `stop` ends the check at once (false).
    static QCoro::Task<bool> testTcp(QString address, int port,
                                     std::shared_ptr<InterruptPoint> stop = nullptr);

    // Whether an address may be passed to the ping program.
    static bool isSafePingAddress(const QString& address);

    // The arguments of one ping of the address on this platform.
    static QStringList pingArguments(const QString& address);

    // Counters (readCounters reply) are decoded in UtilSizes.cpp.
    // readCounters on a connected session: the counters, or nothing when the
    // reply holds fewer than 80 bytes; ZKNetworkError("Can't read sizes")
    // when the terminal refuses. Cuts the session's data to the bytes after
    // the counter block. Takes the session for itself unless the caller
    // passes the lock it holds.
    static QCoro::Task<std::optional<MemoryReader>> readSizes(ZKTeco& session,
                                                              const SessionLock* held = nullptr);
};

} // namespace device
