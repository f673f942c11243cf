/*
 * Starts a socket connection and suspends the caller until its outcome is known. connectSocket()
 * handles outcomes that are already settled when connectToHost() returns, and leaves the rest to
 * ConnectAwaiter. There the socket's signals and a timer compete to call Attempt::finish(), and
 * the first call decides the result.
 */
#include "SocketConnect.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <vector>

namespace device {
namespace {

// The state of one wait, reached by the signal handlers through a plain pointer and owned by the
// awaiter.
struct Attempt {
    std::coroutine_handle<> handle;
    std::vector<QMetaObject::Connection> connections;
    QTimer timer;
    bool done = false;
    bool connected = false;

    void finish(bool ok) {
        // One failure can raise several signals, such as an error followed by a change to the
        // unconnected state; only the first counts.
        if (done) {
            return;
        }
        done = true;
        connected = ok;
        timer.stop();
        for (const auto& connection : connections) {
            QObject::disconnect(connection);
        }
        // Resume from the event loop, not from inside the socket's signal.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h = handle] { h.resume(); }, Qt::QueuedConnection);
    }
};

class ConnectAwaiter {
public:
    ConnectAwaiter(QAbstractSocket* socket, std::chrono::milliseconds limit)
        : m_socket(socket), m_limit(limit), m_attempt(std::make_shared<Attempt>()) {}

    // Always suspends, because connectSocket() has already dealt with a settled socket.
    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        Attempt* attempt = m_attempt.get();
        attempt->handle = handle;
        QAbstractSocket* socket = m_socket;
        attempt->connections.push_back(
            QObject::connect(socket, &QAbstractSocket::connected, [attempt] { attempt->finish(true); }));
        attempt->connections.push_back(
            QObject::connect(socket, &QAbstractSocket::errorOccurred, [attempt] { attempt->finish(false); }));
        attempt->connections.push_back(
            QObject::connect(socket, &QObject::destroyed, [attempt] { attempt->finish(false); }));
        // An attempt aborted from outside ends the wait at once.
        attempt->connections.push_back(QObject::connect(socket, &QAbstractSocket::stateChanged,
                                                        [attempt](QAbstractSocket::SocketState state) {
                                                            if (state == QAbstractSocket::UnconnectedState) {
                                                                attempt->finish(false);
                                                            }
                                                        }));
        attempt->timer.setSingleShot(true);
        QPointer<QAbstractSocket> guard(socket);
        QObject::connect(&attempt->timer, &QTimer::timeout, [attempt, guard] {
            // Finishing comes before the abort: it drops the connections, so the state change
            // caused by abort() finds no handler. The guard is null if the socket has been
            // destroyed by then.
            attempt->finish(false);
            if (guard) {
                guard->abort();
            }
        });
        attempt->timer.start(m_limit);
    }

    // Reads only the recorded outcome, so the socket need not exist any more.
    bool await_resume() const noexcept { return m_attempt->connected; }

private:
    QAbstractSocket* m_socket;
    std::chrono::milliseconds m_limit;
    std::shared_ptr<Attempt> m_attempt;
};

} // namespace

QCoro::Task<bool> connectSocket(QAbstractSocket& socket, QString host, int port,
                                std::chrono::milliseconds limit) {
    socket.connectToHost(host, static_cast<quint16>(port));
    // The state is checked before waiting because signals emitted inside connectToHost() came
    // before any handler was attached; waiting for them would last until the limit.
    if (socket.state() == QAbstractSocket::ConnectedState) {
        co_return true;
    }
    if (socket.state() == QAbstractSocket::UnconnectedState) {
        co_return false;
    }
    co_return co_await ConnectAwaiter(&socket, limit);
}

} // namespace device
