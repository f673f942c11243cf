/*
 * Runs requests to a terminal one at a time over a replaceable link and pairs replies with
 * requests by reply id. A command takes the session's turn, or checks the lock passed in;
 * exchange() then builds and sends the packet, and receiveAnswer() reads until the echoed id turns
 * up. The reply's fields become session state, and its id is the base of the next packet's. The
 * link must be opened before a request, and further packets of an answer are read under the same
 * lock.
 */
#include "ZKTeco.h"

#include "device/Codes.h"
#include "device/LittleEndian.h"
#include "device/TcpTransport.h"
#include "device/UdpTransport.h"
#include "device/Util.h"
#include "device/error/ZKErrorConnection.h"
#include "device/error/ZKNetworkError.h"
#include "kit/DebugLog.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <algorithm>
#include <stdexcept>

namespace device {
namespace {

// How many reply ids of requests whose wait ran out are remembered.
constexpr std::size_t kExpiredKept = 64;

std::unique_ptr<Transport> defaultTransport(ZKTeco& session) {
    if (session.tcp) {
        return std::make_unique<TcpTransport>(session);
    }
    return std::make_unique<UdpTransport>(session);
}

} // namespace

ZKTeco::ZKTeco(QString ip_, int port_, bool tcp_, std::chrono::milliseconds timeout_,
               std::shared_ptr<Probe> probe, TransportFactory transports, QObject* parent)
    : QObject(parent), ip(std::move(ip_)), port(port_), timeout(timeout_), tcp(tcp_),
      replyStream(std::make_unique<ReplyStream>(defaultReplyTimeout)),
      m_probe(probe ? std::move(probe) : SystemProbe::shared()),
      m_transports(transports ? std::move(transports) : TransportFactory(defaultTransport)),
      m_gate(std::make_shared<detail::SessionGate>()), m_interrupts(std::make_shared<InterruptPoint>()) {}

ZKTeco::~ZKTeco() {
    // Every wait that began here ends; the waiting code resumes from the
    // event loop and finds the session gone.
    m_interrupts->interrupt(std::make_exception_ptr(ZKErrorConnection(QStringLiteral("Session closed"))));
    m_gate->close();
    // The reply stream must still exist here, because dropTransport() calls fail() on it after
    // aborting the link.
    dropTransport();
    replyStream.reset();
}

// receiveAnswer() fixes its deadline on entry, so there a new bound counts from the next request
// on.
void ZKTeco::setReplyTimeout(std::chrono::milliseconds wait) {
    m_replyTimeout = wait;
    replyStream->setWait(wait);
}

QCoro::Task<void> ZKTeco::openTransport() {
    dropTransport();
    m_transport = m_transports(*this);
    // Kept for comparison after the wait: if the link was dropped or replaced meanwhile, a failure
    // of this attempt must not reset the newer one.
    Transport* opening = m_transport.get();
    QPointer<ZKTeco> alive(this);
    try {
        co_await opening->open();
    } catch (...) {
        if (alive && m_transport.get() == opening) {
            m_transport.reset();
        }
        throw;
    }
    if (!alive) {
        throw ZKErrorConnection(QStringLiteral("Session closed"));
    }
}

QCoro::Task<void> ZKTeco::closeTransport(std::chrono::milliseconds limit) {
    if (Transport* transport = m_transport.get()) {
        QPointer<ZKTeco> alive(this);
        co_await transport->close(limit);
        if (alive) {
            m_transport.reset();
        }
    }
}

void ZKTeco::dropTransport() {
    // Moving the link out first leaves m_transport null before abort() and fail() run, so code
    // they set off finds no link.
    if (auto transport = std::move(m_transport)) {
        transport->abort();
        // Nothing more comes through it: a read waiting for it ends now.
        replyStream->fail(QStringLiteral("The link to the terminal was closed"));
    }
}

void ZKTeco::interrupt(std::exception_ptr error) {
    // Stored before any wait is ended, so that the handler in exchange() finds it and rethrows
    // this very error. It also makes later requests fail until clearInterrupt().
    m_interruption = error;
    replyStream->interrupt(error);
    if (m_transport && !m_transport->isOpen()) {
        // A connection attempt in progress.
        m_transport->abort();
    }
    m_interrupts->interrupt(error);
}

void ZKTeco::clearInterrupt() {
    m_interruption = nullptr;
    replyStream->clearInterrupt();
}

QCoro::Task<SessionLock> ZKTeco::exclusive() {
    co_return co_await detail::SessionGate::Awaiter(m_gate);
}

bool ZKTeco::holds(const SessionLock& lock) const {
    return lock.m_gate == m_gate;
}

QCoro::Task<CommandReply> ZKTeco::command(int code, QByteArray commandString) {
    // The lock lives in this coroutine's frame, so the turn lasts until the exchange has finished
    // or thrown.
    SessionLock lock = co_await exclusive();
    co_return co_await exchange(code, std::move(commandString));
}

// Not a coroutine itself: a lock of another session throws at the call, before any task exists to
// be awaited.
QCoro::Task<CommandReply> ZKTeco::command(const SessionLock& held, int code, QByteArray commandString) {
    if (!holds(held)) {
        throw std::logic_error("ZKTeco::command: the lock passed in is not this session's");
    }
    return exchange(code, std::move(commandString));
}

QCoro::Task<CommandReply> ZKTeco::exchange(int code, QByteArray commandString) {
    if (code != Codes::openSession && code != Codes::authorize && !isConnected) {
        throw ZKErrorConnection(QStringLiteral("Instance is not connected."));
    }
    if (m_interruption) {
        std::rethrow_exception(m_interruption);
    }
    const QByteArray packet = Util::createHeader(code, sessionId, replyId, commandString);
    // createHeader() advances the id, so the one actually sent is read back from bytes 6 and 7 of
    // the packet; the session's own replyId still holds the previous value.
    const int sentId = readU16(packet.constData() + 6);

    // A failure here may come from a session destroyed while the read
    // waited, so the handler touches the session only while it lives.
    QPointer<ZKTeco> alive(this);
    Packet reply;
    try {
        if (!m_transport) {
            throw ZKNetworkError(QStringLiteral("No connection to the terminal"));
        }
        // receiveFollowing() matches later packets against this id, which stays in force until the
        // next request is sent.
        m_lastSentId = sentId;
        m_transport->send(packet);
        reply = co_await receiveAnswer(sentId);
    } catch (const std::exception& error) {
        if (alive) {
            // The next request must not carry this id: a late reply to this
            // one would be taken for its answer.
            replyId = sentId;
            rememberExpired(sentId);
            // An interrupt takes precedence over the failure it caused, so the caller gets the
            // error given to interrupt() and not a ZKNetworkError.
            if (m_interruption) {
                std::rethrow_exception(m_interruption);
            }
            if (dynamic_cast<const FramingError*>(&error)) {
                tcpLength = 0;
            }
        }
        const QString text = errorText(error);
        kit::debugLog(QStringLiteral("Error: ") + text);
        throw ZKNetworkError(text);
    }

    // Only an answered request replaces the last reply; after a failed one, dataRecv, header and
    // data still hold the earlier reply.
    tcpLength = reply.tcpLength;
    dataRecv = std::move(reply.bytes);
    header = Util::decodeHeader(dataRecv);
    replyId = header.at(3);
    data = dataRecv.mid(Util::headerSize);
    const int replyCode = header.at(0);
    co_return CommandReply{Codes::isSuccess(replyCode), replyCode};
}

QCoro::Task<Packet> ZKTeco::receiveAnswer(int sentId) {
    // Replies to other requests do not stretch the wait.
    const QDeadlineTimer deadline(m_replyTimeout);
    ReplyStream& stream = *replyStream;
    while (true) {
        // Each read gets what is left of one shared bound: with 10 s, a stray reply after 4 s
        // leaves 6 s. The floor of 1 ms keeps a wait of zero from reaching receive().
        const auto left = std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
        if (deadline.hasExpired()) {
            throw ZKNetworkError(ReplyStream::timeoutMessage(m_replyTimeout));
        }
        Packet packet = co_await m_transport->receive(stream, left, Transport::Expect::Reply);
        if (packet.replyId() == sentId) {
            co_return packet;
        }
        logDropped(packet);
    }
}

QCoro::Task<Packet> ZKTeco::receiveFollowing(const SessionLock& held) {
    if (!holds(held)) {
        throw std::logic_error("ZKTeco::receiveFollowing: the lock passed in is not this session's");
    }
    if (!m_transport) {
        throw ZKNetworkError(QStringLiteral("No connection to the terminal"));
    }
    ReplyStream& stream = *replyStream;
    while (true) {
        // Every read here starts with the whole bound, where receiveAnswer() shares one bound
        // among all its reads. A long answer in many packets may therefore take longer than the
        // bound in total.
        Packet packet = co_await m_transport->receive(stream, m_replyTimeout, Transport::Expect::Following);
        if (packet.replyId() == m_lastSentId) {
            co_return packet;
        }
        logDropped(packet);
    }
}

// Keeps each id once and drops the oldest when a 65th arrives. The list only decides the wording
// in logDropped(); matching a reply to its request never consults it.
void ZKTeco::rememberExpired(int sentId) {
    if (std::find(m_expired.begin(), m_expired.end(), sentId) == m_expired.end()) {
        m_expired.push_back(sentId);
        if (m_expired.size() > kExpiredKept) {
            m_expired.pop_front();
        }
    }
}

void ZKTeco::logDropped(const Packet& packet) const {
    const bool late = std::find(m_expired.begin(), m_expired.end(), packet.replyId()) != m_expired.end();
    kit::debugLog(QStringLiteral("%1 (reply id %2, code %3)")
                      .arg(late ? QStringLiteral("Dropped a late reply to a request whose wait ran out")
                                : QStringLiteral("Dropped a reply that answers no request"))
                      .arg(packet.replyId())
                      .arg(packet.code()));
}

} // namespace device
