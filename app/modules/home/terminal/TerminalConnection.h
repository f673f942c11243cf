#pragma once

#include "app/logic/TerminalFailure.h"
#include "app/logic/TerminalSettings.h"
#include "device/TerminalReader.h"
#include "kit/LifeGuard.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace device {
class ZKTeco;
}

namespace app {

class LocalStorageService;

// Makes the session for a connection attempt (address, port, TCP or UDP,
// time-out for opening the connection). Tests pass one whose transport sends
// nothing.
using HomeSessionFactory = std::function<std::unique_ptr<device::ZKTeco>(
    const QString& ip, int port, bool tcp, std::chrono::milliseconds timeout)>;

// The session with the terminal and the reader of its tables.
//
// States: Disconnected, Connecting, Connected, Broken, changed only here and
// signalled by stateChanged(). Every attempt reads the terminal settings from
// the store as they are then. Any failure of an exchange of a connected
// session (a read that failed, a close that was not answered) leaves it
// Broken: its link is dropped and it counts as not connected, and the next
// connect() opens a new session. A disconnect of a broken session drops it
// without an exchange and without an error. Cancelling a read is no failure.
//
// Reads run one after the other on one reader. A read holds its session
// until it has ended (the terminal's buffer released), even when this object
// has gone or made a new session meanwhile; cancelReads() ends the reads of
// every session it made. Failures are given as words, never as a type name.
class TerminalConnection : public QObject {
    Q_OBJECT
public:
    enum class State { Disconnected, Connecting, Connected, Broken };

    static constexpr std::chrono::milliseconds kConnectTimeout{20000};

    TerminalConnection(LocalStorageService& store, HomeSessionFactory sessionFactory = {});
    ~TerminalConnection() override;

    State state() const { return m_state; }
    bool isConnected() const { return m_state == State::Connected; }
    // The settings of the latest attempt (the stored ones before any).
    const TerminalSettings& settings() const { return m_settings; }
    // True when the store names another terminal than the latest attempt.
    bool settingsChanged() const;
    // The session object of the latest attempt (also once closed), or null.
    device::ZKTeco* session() const;

    // Opens a new session with the stored settings; the previous one is
    // closed first (politely while it is connected). Gives why it failed, or nothing once connected. While an
    // attempt runs, a second one gives nothing at once and changes nothing.
    QCoro::Task<std::optional<QString>> connect();
    // Closes the session; a broken one is dropped. Gives why the terminal did
    // not answer the close (the session is dropped all the same).
    QCoro::Task<std::optional<QString>> disconnect();

    // Reads through the current session; throws the device library's errors
    // (the session is Broken then) or device::ReadCancelled.
    QCoro::Task<device::ReadResult> read(device::ReadRequest request);
    void cancelReads();
    int readsRunning() const { return m_readsRunning; }
    // The running read's progress; none while no read runs.
    const std::optional<device::ReadProgress>& progress() const { return m_progress; }

    // A failure in words for a notification: the terminal tried and what to
    // do, never an error type's name.
    QString wordsOf(const std::exception& error) const;
    // The terminal of the latest attempt.
    TerminalAddress address() const;

signals:
    void stateChanged();
    void progressChanged();

private:
    struct Terminal;

    void setState(State state);
    // Closes the current session's link without a word; the session object
    // stays until the next attempt.
    void drop();

    LocalStorageService& m_store;
    HomeSessionFactory m_sessionFactory;
    TerminalSettings m_settings;
    State m_state = State::Disconnected;
    std::shared_ptr<Terminal> m_terminal;
    std::vector<std::weak_ptr<Terminal>> m_terminals; // every session made, while it lives
    std::optional<device::ReadProgress> m_progress;
    int m_readsRunning = 0;
    kit::LifeGuard m_guard;
};

} // namespace app
