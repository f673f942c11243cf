/*
 * Builds and takes apart the terminal's packets, and checks by ping or TCP connection whether an
 * address answers. createHeader() lays a packet out twice, first to compute the checksum and then
 * to carry it; createTcpTop() puts the length in front for TCP and testTcpTop() reads it back. The
 * two reachability checks are coroutines that a StopHandler cuts short when their interrupt point
 * fires.
 */
#include "Util.h"

#include "device/Codes.h"
#include "device/LittleEndian.h"
#include "device/SocketConnect.h"
#include "device/ZKTeco.h"
#include "kit/DebugLog.h"

#include <QCoroProcess>
#include <QProcess>
#include <QTcpSocket>
#include <chrono>
#include <functional>

namespace device {
namespace {

QByteArray layOut(int command, int checksum, int sessionId, int replyId, const QByteArray& payload) {
    QByteArray packet;
    packet.reserve(Util::headerSize + payload.size());
    putU16(packet, command);
    putU16(packet, checksum);
    putU16(packet, sessionId);
    putU16(packet, replyId);
    packet.append(payload);
    return packet;
}

} // namespace

// The checksum is taken with its own field at 0 and with replyId as passed in, while the packet
// returned carries the following id. The ids wrap before 65535: 65534 is followed by 0.
QByteArray Util::createHeader(int command, int sessionId, int replyId, const QByteArray& commandString) {
    const QByteArray draft = layOut(command, 0, sessionId, replyId, commandString);
    const QByteArray checksum = createChkSum(draft);
    int next = replyId + 1;
    if (next >= 65535) {
        next -= 65535;
    }
    return layOut(command, readU16(checksum.constData()), sessionId, next, commandString);
}

// Adds the bytes up as 16-bit words, a last odd byte on its own, and folds the sum back by 65535
// whenever it exceeds that. A sum of 3 gives 65531; a sum of exactly 65535 gives -1, which the
// last loop lifts to 65534.
QByteArray Util::createChkSum(const QByteArray& bytes) {
    qint64 sum = 0;
    const qsizetype length = bytes.size();
    qsizetype i = 0;
    for (; i + 1 < length; i += 2) {
        sum += readU16(bytes.constData() + i);
        if (sum > 65535) {
            sum -= 65535;
        }
    }
    if (i < length) {
        sum += readU8(bytes.constData() + i);
    }
    while (sum > 65535) {
        sum -= 65535;
    }
    qint64 checksum = 65534 - sum;
    while (checksum < 0) {
        checksum += 65535;
    }
    QByteArray out;
    putU16(out, static_cast<int>(checksum));
    return out;
}

QByteArray Util::createTcpTop(const QByteArray& packet) {
    QByteArray out;
    out.reserve(tcpTopSize + packet.size());
    putU16(out, 0x5050);
    putU16(out, 0x7D82);
    // The length counts the packet alone, without these 8 bytes: an 8-byte packet is announced as
    // 8 and takes 16 on the wire.
    putU32(out, static_cast<quint32>(packet.size()));
    out.append(packet);
    return out;
}

// Returns the announced length, or 0 when the markers do not match or nothing follows the top. The
// length is not compared with the bytes present.
qint64 Util::testTcpTop(const QByteArray& bytes) {
    if (bytes.size() <= tcpTopSize) {
        return 0;
    }
    if (readU16(bytes.constData()) != 0x5050 || readU16(bytes.constData() + 2) != 0x7D82) {
        return 0;
    }
    return readU32(bytes.constData() + 4);
}

QByteArray Util::makeCommKey(int sessionId) {
    // The communication password is always 0; its bits reversed are 0 too.
    const quint32 password = 0;
    quint32 k = 0;
    for (int i = 0; i < 32; ++i) {
        k = (k << 1) | ((password >> i) & 1U);
    }
    k += static_cast<quint32>(sessionId);

    QByteArray c;
    putU32(c, k);
    const char mask[4] = {'Z', 'K', 'S', 'O'};
    for (int i = 0; i < 4; ++i) {
        c[i] = static_cast<char>(c.at(i) ^ mask[i]);
    }
    // Swaps the two halves, so bytes 0 1 2 3 become 2 3 0 1; key[0] therefore comes from c[2] and
    // key[3] from c[1].
    const QByteArray d = c.mid(2, 2) + c.mid(0, 2);
    QByteArray key(4, '\0');
    key[0] = static_cast<char>(d.at(0) ^ 0x32);
    key[1] = static_cast<char>(d.at(1) ^ 0x32);
    key[2] = static_cast<char>(0x32);
    key[3] = static_cast<char>(d.at(3) ^ 0x32);
    return key;
}

// Gives command, checksum, session id and reply id, in the order layOut() writes them, or an empty
// list for a packet shorter than the header.
QList<int> Util::decodeHeader(const QByteArray& packet) {
    if (packet.size() < headerSize) {
        return {};
    }
    const char* p = packet.constData();
    return {readU16(p), readU16(p + 2), readU16(p + 4), readU16(p + 6)};
}

// The size is present only in a reply with the replyDataFollows code and at least 4 data bytes;
// other replies give nullopt, which is not the same as a size of 0.
std::optional<qint64> Util::getSize(const ZKTeco& session) {
    if (session.header.isEmpty() || session.header.at(0) != Codes::replyDataFollows) {
        return std::nullopt;
    }
    if (session.data.size() < 4) {
        return std::nullopt;
    }
    const qint64 size = readU32(session.data.constData());
    kit::debugLog(QStringLiteral("Extracted size: %1").arg(size));
    return size;
}

bool Util::isSafePingAddress(const QString& address) {
    // ping would take an argument with a leading dash as an option instead of a host.
    if (address.isEmpty() || address.startsWith(QLatin1Char('-'))) {
        return false;
    }
    for (const QChar ch : address) {
        if (ch.isSpace() || ch.category() == QChar::Other_Control || ch.unicode() < 0x20) {
            return false;
        }
    }
    return true;
}

QStringList Util::pingArguments(const QString& address) {
#ifdef Q_OS_WIN
    return {QStringLiteral("-n"), QStringLiteral("1"), address};
#else
    return {QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("1"), address};
#endif
}

namespace {

// Runs `onStop` when the point is interrupted, for as long as it lives.
class StopHandler {
public:
    // A null point is allowed: nothing is registered and the check simply cannot be stopped early.
    StopHandler(std::shared_ptr<InterruptPoint> point, std::function<void()> onStop)
        : m_point(std::move(point)) {
        if (m_point) {
            m_id = m_point->add([onStop = std::move(onStop)](std::exception_ptr) { onStop(); });
        }
    }
    ~StopHandler() {
        if (m_point) {
            m_point->remove(m_id);
        }
    }
    // A copy would remove the same registration a second time, while the other object still relies
    // on it.
    StopHandler(const StopHandler&) = delete;
    StopHandler& operator=(const StopHandler&) = delete;

private:
    std::shared_ptr<InterruptPoint> m_point;
    int m_id = 0;
};

} // namespace

// The parameters are taken by value so that they stay valid in the coroutine's frame while it is
// suspended.
QCoro::Task<bool> Util::testPing(QString address, std::shared_ptr<InterruptPoint> stop) {
    if (!isSafePingAddress(address)) {
        co_return false;
    }
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The process ends (and with it the wait below) when the check is
    // stopped; the handler goes before the process does.
    const StopHandler stopping(stop, [&process] { process.kill(); });
    const bool started =
        co_await qCoro(process).start(QStringLiteral("ping"), pingArguments(address), QIODevice::ReadOnly);
    if (!started) {
        co_return false;
    }
    const bool finished = co_await qCoro(process).waitForFinished(std::chrono::seconds(10));
    if (!finished) {
        process.kill();
        // This wait blocks the thread, for at most a second, so that the killed process can end
        // before its QProcess is destroyed.
        process.waitForFinished(1000);
        co_return false;
    }
    // The exit code means something only after a normal exit; a ping killed by the stop handler
    // therefore counts as no answer.
    co_return process.exitStatus() == QProcess::NormalExit&& process.exitCode() == 0;
}

QCoro::Task<bool> Util::testTcp(QString address, int port, std::shared_ptr<InterruptPoint> stop) {
    QTcpSocket socket;
    const StopHandler stopping(stop, [&socket] { socket.abort(); });
    const bool connected = co_await connectSocket(socket, address, port, std::chrono::seconds(10));
    // Only the outcome of the connection attempt matters, so the socket is dropped without an
    // orderly close.
    socket.abort();
    co_return connected;
}

} // namespace device
