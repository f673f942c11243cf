/*
 * Keeps a session with its reader to the terminal and moves m_state between disconnected,
 * connecting, connected and broken. connect() leaves the old terminal, takes the stored settings
 * and puts a new Terminal in m_terminal; read() and disconnect() work on their own shared copy of
 * it. Since all three wait, they test the guard's token before they touch the object again, and
 * read() and disconnect() also check that m_terminal is still theirs before they change the state.
 */
#include "TerminalConnection.h"

#include "app/logic/TerminalFailure.h"
#include "app/services/LocalStorageService.h"
#include "device/Connect.h"
#include "device/ZKTeco.h"
#include "device/error/ZKError.h"
#include "kit/DebugLog.h"

#include <stdexcept>

namespace app {

struct TerminalConnection::Terminal {
    std::unique_ptr<device::ZKTeco> session;
    std::unique_ptr<device::TerminalReader> reader; // goes before the session it reads
};

TerminalConnection::TerminalConnection(LocalStorageService& store, HomeSessionFactory sessionFactory)
    : m_store(store), m_sessionFactory(std::move(sessionFactory)), m_settings(storedTerminalSettings(store)) {
    if (!m_sessionFactory) {
        m_sessionFactory = [](const QString& ip, int port, bool tcp, std::chrono::milliseconds timeout) {
            return std::make_unique<device::ZKTeco>(ip, port, tcp, timeout);
        };
    }
}

TerminalConnection::~TerminalConnection() {
    m_guard.revoke(); // a read that ends now touches nothing of this object
    cancelReads();
}

QString TerminalConnection::wordsOf(const std::exception& error) const {
    return terminalFailureText(error, address());
}

TerminalAddress TerminalConnection::address() const {
    // A port text that is no valid number becomes 0 here, so that a failure text can still be
    // given an address.
    return {m_settings.ipAddress, terminalPortNumber(m_settings.port).value_or(0), m_settings.useTcp};
}

bool TerminalConnection::settingsChanged() const {
    return storedTerminalSettings(m_store) != m_settings;
}

device::ZKTeco* TerminalConnection::session() const {
    return m_terminal ? m_terminal->session.get() : nullptr;
}

void TerminalConnection::setState(State state) {
    if (m_state != state) {
        m_state = state;
        emit stateChanged();
    }
}

// Only the transport goes; m_terminal stays set, so session() can still give a session after this.
void TerminalConnection::drop() {
    if (m_terminal) {
        m_terminal->session->dropTransport();
    }
}

QCoro::Task<std::optional<QString>> TerminalConnection::connect() {
    // An empty result also comes back while another connect is under way, so by itself it does not
    // mean connected; the state tells.
    if (m_state == State::Connecting) {
        co_return std::nullopt;
    }
    auto alive = m_guard.token();
    // Only a Connected terminal gets a goodbye; a Broken one just has its transport dropped below.
    const std::shared_ptr<Terminal> old = m_state == State::Connected ? m_terminal : nullptr;
    setState(State::Connecting);
    if (old) {
        try { // the previous terminal is left politely while it answers
            co_await device::Connect::disconnect(*old->session);
        } catch (const std::exception& error) {
            kit::debugLog(QStringLiteral("WRN: leaving the previous terminal failed: ") +
                          device::errorText(error));
        }
        if (!alive) {
            co_return std::nullopt;
        }
    }
    drop();
    m_settings = storedTerminalSettings(m_store); // what the settings screen saved last
    std::optional<QString> failure;
    try {
        const std::optional<int> port = terminalPortNumber(m_settings.port);
        if (!port) {
            throw std::runtime_error(QStringLiteral("The port \"%1\" is not a number from 1 to 65535")
                                         .arg(m_settings.port)
                                         .toStdString());
        }
        auto terminal = std::make_shared<Terminal>();
        terminal->session = m_sessionFactory(m_settings.ipAddress, *port, m_settings.useTcp, kConnectTimeout);
        terminal->reader = std::make_unique<device::TerminalReader>(*terminal->session);
        // Set before the wait, so that drop() after a failure reaches the new session. A read
        // still running on the former terminal keeps that one alive through its own copy.
        m_terminal = terminal;
        // The weak entries let cancelReads() reach terminals already replaced without keeping them
        // alive; expired ones are cleared out here.
        std::erase_if(m_terminals, [](const std::weak_ptr<Terminal>& t) { return t.expired(); });
        m_terminals.push_back(terminal);
        const bool connected = co_await device::Connect::connect(*terminal->session);
        if (!alive) {
            co_return std::nullopt;
        }
        if (!connected) {
            failure = terminalFailureText(QStringLiteral("refused the session"), address());
        }
    } catch (const std::exception& error) {
        if (!alive) {
            co_return std::nullopt;
        }
        failure = wordsOf(error);
        kit::debugLog(QStringLiteral("WRN: connecting to the terminal failed: ") + device::errorText(error));
    }
    if (failure) {
        drop();
    }
    setState(failure ? State::Disconnected : State::Connected);
    co_return failure;
}

QCoro::Task<std::optional<QString>> TerminalConnection::disconnect() {
    auto alive = m_guard.token();
    const std::shared_ptr<Terminal> terminal = m_terminal;
    if (!terminal || m_state != State::Connected) {
        drop(); // broken: nothing to say goodbye to
        setState(State::Disconnected);
        co_return std::nullopt;
    }
    std::optional<QString> failure;
    try {
        co_await device::Connect::disconnect(*terminal->session);
    } catch (const std::exception& error) {
        kit::debugLog(QStringLiteral("WRN: disconnecting the terminal failed: ") + device::errorText(error));
        failure = wordsOf(error);
    }
    if (!alive) {
        co_return std::nullopt;
    }
    // The state is still Connected during the goodbye, so a connect() may have put a new terminal
    // in place meanwhile; that one must not be dropped.
    if (m_terminal == terminal) {
        drop();
        setState(State::Disconnected);
    }
    co_return failure;
}

QCoro::Task<device::ReadResult> TerminalConnection::read(device::ReadRequest request) {
    const std::shared_ptr<Terminal> terminal = m_terminal;
    if (!terminal || m_state != State::Connected) {
        throw std::runtime_error("Not connected to the terminal");
    }
    auto alive = m_guard.token();
    ++m_readsRunning;
    const auto progress = QObject::connect(terminal->reader.get(), &device::TerminalReader::progress, this,
                                           [this](const device::ReadProgress& p) {
                                               m_progress = p;
                                               emit progressChanged();
                                           });
    const auto finish = [this, &alive, progress] {
        QObject::disconnect(progress);
        // If two reads overlap, the first to end takes the count from 2 to 1 and the progress
        // stays; the last one clears it. alive is tested first, so the count is not touched once
        // the object has gone.
        if (alive && --m_readsRunning == 0) {
            m_progress.reset();
            emit progressChanged();
        }
    };
    // The terminal (session and reader) stays alive in this frame until the
    // read has ended, whatever happens to this object meanwhile.
    device::ReadResult result;
    try {
        result = co_await terminal->reader->read(request);
    } catch (const device::ReadCancelled&) {
        // A cancelled read says nothing about the connection, so it is caught ahead of the general
        // handler and leaves the state as it is.
        finish();
        throw;
    } catch (const std::exception& error) {
        finish();
        kit::debugLog(QStringLiteral("WRN: reading the terminal failed: ") + device::errorText(error));
        // A read that fails on a replaced terminal must not break the connection made since.
        if (alive && m_terminal == terminal) {
            drop(); // a new connect() starts afresh
            setState(State::Broken);
        }
        throw;
    }
    finish();
    co_return result;
}

void TerminalConnection::cancelReads() {
    // Goes through every terminal still held somewhere, not just the current one, as a read may be
    // running on one already replaced.
    for (const auto& weak : m_terminals) {
        if (const auto terminal = weak.lock()) {
            terminal->reader->cancel();
        }
    }
}

} // namespace app
