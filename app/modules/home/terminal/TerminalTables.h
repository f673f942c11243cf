#pragma once

#include "device/model/AttendanceLog.h"
#include "device/model/UserInfo.h"
#include "kit/LifeGuard.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <vector>

namespace app {

class TerminalConnection;

// The terminal's user and attendance tables as last read, each an immutable
// snapshot (a read makes a new one, so what was built from the old one can
// hold on to it) with the state of its latest read.
//
// A table is read once, at the first request that finds it empty and not
// being read; reload() reads both again, and keeps both as they were when it
// fails or is cancelled. Reads go through the connection, which runs them one
// after the other and shows their progress.
class TerminalTables {
public:
    using Users = std::vector<device::UserInfo>;
    using Punches = std::vector<device::AttendanceLog>;

    // How the latest read of a table ended: none yet, read (perhaps empty),
    // failed, or cancelled by the administrator.
    enum class ReadState { NotRead, Fresh, Failed, Cancelled };

    // What a read call did, and why it failed.
    struct Outcome {
        enum class Kind { Skipped, Read, Cancelled, Failed };
        Kind kind = Kind::Skipped;
        QString failure; // words, for Failed
        bool read() const { return kind == Kind::Read; }
    };

    explicit TerminalTables(TerminalConnection& connection);

    std::shared_ptr<const Users> users() const { return m_users; }
    std::shared_ptr<const Punches> punches() const { return m_punches; }
    ReadState usersState() const { return m_usersState; }
    ReadState punchesState() const { return m_punchesState; }
    bool isReadingUsers() const { return m_readingUsers; }
    bool isReadingPunches() const { return m_readingPunches; }
    bool isReading() const { return m_readingUsers || m_readingPunches; }
    // The first terminal user whose uid is `uid`, or null.
    const device::UserInfo* userByUid(std::int64_t uid) const;

    // Read the table when it is empty, no read of it runs and the terminal
    // is connected; Skipped otherwise.
    QCoro::Task<Outcome> readUsers();
    QCoro::Task<Outcome> readPunches();
    // Reads both tables again; Skipped while a read of either runs or while
    // not connected. A failed or cancelled reload leaves the tables and
    // their states as they were.
    QCoro::Task<Outcome> reload();

private:
    QCoro::Task<Outcome> readTables(bool users, bool punches, bool again);

    TerminalConnection& m_connection;
    std::shared_ptr<const Users> m_users;
    std::shared_ptr<const Punches> m_punches;
    ReadState m_usersState = ReadState::NotRead;
    ReadState m_punchesState = ReadState::NotRead;
    bool m_readingUsers = false;
    bool m_readingPunches = false;
    kit::LifeGuard m_guard;
};

} // namespace app
