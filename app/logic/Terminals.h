#pragma once

#include "app/logic/TerminalSettings.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace app {

class LocalStorageService;

// Which punches a terminal takes: both, or only check-ins (a terminal by the
// entrance) or only check-outs (one by the exit).
enum class TerminalRole : std::uint8_t { Both, InOnly, OutOnly };

// "both", "in", "out": the stored and typed form.
QString terminalRoleName(TerminalRole role);
std::optional<TerminalRole> terminalRoleFromName(const QString& name);
// "in and out", "in only", "out only".
QString terminalRoleText(TerminalRole role);

// One terminal of the site: a name the administrator gives it, where it is,
// and its role.
struct Terminal {
    static inline const QString kFirstName = QStringLiteral("Terminal 1");

    QString name = kFirstName;
    TerminalSettings settings;
    TerminalRole role = TerminalRole::Both;

    friend bool operator==(const Terminal&, const Terminal&) = default;
};

// The stored terminals, the first one first: its address is the one the
// settings have always kept ("IP_ADDRESS", "PORT", "USE_TCP"; defaults where
// absent), named "Terminal 1" until renamed; the others as added. An entry of
// the list that is not a terminal (a file changed by hand) is passed over.
std::vector<Terminal> storedTerminals(const LocalStorageService& store);

// The terminal of that name (case is not told apart), or none.
std::optional<Terminal> findTerminal(const std::vector<Terminal>& terminals, const QString& name);

// A change of one terminal: each value given replaces the stored one.
struct TerminalEdit {
    std::optional<QString> name;
    std::optional<QString> ipAddress;
    std::optional<QString> port;
    std::optional<bool> useTcp;
    std::optional<TerminalRole> role;
};

// Add, change or remove one terminal, written to the file at once: the store
// merges the change into the terminals stored then under its lock, so a
// terminal another process added or changed meanwhile is kept. Each throws
// std::invalid_argument with a sentence for the administrator when the
// change cannot be made (a name already taken, none of that name, an address
// or port that is not one, the first terminal removed), and
// std::runtime_error when the store cannot be written.
void addTerminal(LocalStorageService& store, const Terminal& terminal);
void editTerminal(LocalStorageService& store, const QString& name, const TerminalEdit& edit);
void removeTerminal(LocalStorageService& store, const QString& name);

} // namespace app
