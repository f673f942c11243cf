#include "TerminalTables.h"

#include "app/modules/home/terminal/TerminalConnection.h"
#include "device/TerminalReader.h"

namespace app {

TerminalTables::TerminalTables(TerminalConnection& connection)
    : m_connection(connection), m_users(std::make_shared<const Users>()),
      m_punches(std::make_shared<const Punches>()) {}

const device::UserInfo* TerminalTables::userByUid(std::int64_t uid) const {
    for (const device::UserInfo& user : *m_users) {
        if (user.uid && *user.uid == uid) {
            return &user;
        }
    }
    return nullptr;
}

QCoro::Task<TerminalTables::Outcome> TerminalTables::readUsers() {
    if (!m_users->empty() || m_readingUsers) {
        co_return Outcome{}; // read once; a running read fills the table
    }
    co_return co_await readTables(true, false, false);
}

QCoro::Task<TerminalTables::Outcome> TerminalTables::readPunches() {
    if (!m_punches->empty() || m_readingPunches) {
        co_return Outcome{};
    }
    co_return co_await readTables(false, true, false);
}

QCoro::Task<TerminalTables::Outcome> TerminalTables::reload() {
    if (isReading()) {
        co_return Outcome{}; // the running read shows its progress and can be cancelled
    }
    co_return co_await readTables(true, true, true);
}

QCoro::Task<TerminalTables::Outcome> TerminalTables::readTables(bool users, bool punches, bool again) {
    if (!m_connection.isConnected()) {
        co_return Outcome{};
    }
    auto alive = m_guard.token();
    m_readingUsers = m_readingUsers || users;
    m_readingPunches = m_readingPunches || punches;
    device::ReadRequest request;
    request.users = users;
    request.attendances = punches;
    Outcome outcome;
    try {
        device::ReadResult result = co_await m_connection.read(request);
        if (!alive) {
            co_return Outcome{};
        }
        if (users) {
            m_users = std::make_shared<const Users>(std::move(result.users));
            m_usersState = ReadState::Fresh;
        }
        if (punches) {
            m_punches = std::make_shared<const Punches>(std::move(result.attendances));
            m_punchesState = ReadState::Fresh;
        }
        outcome.kind = Outcome::Kind::Read;
    } catch (const device::ReadCancelled&) {
        if (!alive) {
            co_return Outcome{};
        }
        outcome.kind = Outcome::Kind::Cancelled;
    } catch (const std::exception& error) {
        if (!alive) {
            co_return Outcome{};
        }
        outcome.kind = Outcome::Kind::Failed;
        outcome.failure = m_connection.wordsOf(error);
    }
    if (!outcome.read() && !again) {
        const ReadState state =
            outcome.kind == Outcome::Kind::Cancelled ? ReadState::Cancelled : ReadState::Failed;
        (users ? m_usersState : m_punchesState) = state;
    }
    m_readingUsers = m_readingUsers && !users;
    m_readingPunches = m_readingPunches && !punches;
    co_return outcome;
}

} // namespace app
