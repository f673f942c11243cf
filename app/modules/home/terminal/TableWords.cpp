/*
 * Picks the text for an empty table by rank: a missing staff list first, then how the last read
 * ended, and the connection only when nothing was read. A failed read on a lost connection
 * therefore says "Reading the terminal failed", not that the connection was lost.
 */
#include "TableWords.h"

namespace app {

QString emptyTableText(TerminalTables::ReadState read, TerminalConnection::State connection,
                       bool staffListMissing, const QString& nothingFound) {
    using ReadState = TerminalTables::ReadState;
    using State = TerminalConnection::State;
    if (staffListMissing) {
        return QStringLiteral("The staff list could not be fetched");
    }
    switch (read) {
    case ReadState::Fresh:
        return nothingFound;
    case ReadState::Failed:
        return QStringLiteral("Reading the terminal failed");
    case ReadState::Cancelled:
        return QStringLiteral("Reading the terminal was cancelled");
    case ReadState::NotRead:
        break;
    }
    switch (connection) {
    case State::Connecting:
        return QStringLiteral("Connecting to the terminal…");
    case State::Connected:
        return QStringLiteral("Not read yet");
    case State::Broken:
        return QStringLiteral("The connection to the terminal was lost");
    // Leaves the switch for the closing return, which also answers for this state.
    case State::Disconnected:
        break;
    }
    return QStringLiteral("Not connected to the terminal");
}

} // namespace app
