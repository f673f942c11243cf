#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace device {

// Hands the units received by a session's transport (one TCP read, or one
// UDP datagram) to the reader that waits for them, in order. A unit that
// arrives while nobody waits is kept for the next read. A read waits at most
// wait(); then it fails with ZKNetworkError. Only one read may wait at a
// time (the session's lock sees to that).
//
// Readers are resumed from the event loop, never from inside push(), fail()
// or the destructor. A read still pending when the stream is closed or
// destroyed ends with an error, so the reader never touches a dead session.
class ReplyStream : public QObject {
    Q_OBJECT
public:
    explicit ReplyStream(std::chrono::milliseconds wait, QObject* parent = nullptr);
    ~ReplyStream() override;

    // The next unit; raises ZKNetworkError when the wait runs out, the stream
    // is closed, or the transport ended or failed. The second form waits at
    // most `wait` (the message still names the stream's bound).
    QCoro::Task<QByteArray> next();
    QCoro::Task<QByteArray> next(std::chrono::milliseconds wait);

    // A unit from the transport.
    void push(QByteArray unit);
    // A receive-side error: a waiting read ends with it at once; later reads
    // wait as usual.
    void fail(const QString& reason);
    // The transport is gone: a waiting read and every later read that finds
    // no kept unit end with the reason at once.
    void end(const QString& reason);
    // Closes the stream: pending and later reads fail.
    void close();
    // Ends a waiting read at once with `error`, and every later read until
    // clearInterrupt(); units keep arriving and are kept.
    void interrupt(std::exception_ptr error);
    void clearInterrupt() { m_interrupt = nullptr; }

    bool isOpen() const { return m_open; }
    bool isWaiting() const;
    qsizetype keptUnits() const { return static_cast<qsizetype>(m_units.size()); }
    // Drops the kept units; gives back how many bytes they held.
    qsizetype discardKept();

    std::chrono::milliseconds wait() const { return m_wait; }
    void setWait(std::chrono::milliseconds wait) { m_wait = wait; }

    // "No reply from device within 10 s" for the given bound.
    static QString timeoutMessage(std::chrono::milliseconds wait);

private:
    struct Reader {
        std::coroutine_handle<> handle;
        std::optional<QByteArray> unit;
        std::exception_ptr error;
        bool scheduled = false;
    };

    class Awaiter {
    public:
        Awaiter(ReplyStream* stream, std::chrono::milliseconds wait)
            : m_stream(stream), m_wait(wait), m_reader(std::make_shared<Reader>()) {}
        Awaiter(Awaiter&&) = default;
        Awaiter& operator=(Awaiter&&) = delete;
        ~Awaiter();
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        QByteArray await_resume();

    private:
        QPointer<ReplyStream> m_stream;
        std::chrono::milliseconds m_wait;
        std::shared_ptr<Reader> m_reader;
    };

    // Resolves the waiting reader (if it is not resolved yet) with an error.
    void failReader(std::exception_ptr error);
    void resolve(std::exception_ptr error, std::optional<QByteArray> unit);
    static void schedule(const std::shared_ptr<Reader>& reader);

    std::chrono::milliseconds m_wait;
    std::deque<QByteArray> m_units;
    std::shared_ptr<Reader> m_reader;
    QTimer m_timer;
    bool m_open = true;
    std::optional<QString> m_ended;
    std::exception_ptr m_interrupt;
};

} // namespace device
