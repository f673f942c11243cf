#pragma once

#include <QString>
#include <optional>

namespace app {

class LocalStorageService;

// Where the terminal is: address and port as texts, as they are stored. The
// settings screen and `pelodex-cli settings` store only values that
// `terminalIpAddress` and `terminalPortNumber` accept; a store written
// before may still hold anything, which the connection then refuses.
struct TerminalSettings {
    static inline const QString kDefaultIpAddress = QStringLiteral("192.168.1.201");
    static inline const QString kDefaultPort = QStringLiteral("4370");

    QString ipAddress = kDefaultIpAddress;
    QString port = kDefaultPort;
    bool useTcp = true;

    friend bool operator==(const TerminalSettings&, const TerminalSettings&) = default;
};

// Some of the settings, to be stored: each value that is given replaces the
// stored one, the others stay as another writer may just have left them.
struct TerminalSettingsChange {
    std::optional<QString> ipAddress;
    std::optional<QString> port;
    std::optional<bool> useTcp;

    bool isEmpty() const { return !ipAddress && !port && !useTcp; }
    friend bool operator==(const TerminalSettingsChange&, const TerminalSettingsChange&) = default;
};

// The values of `edited` that differ from `shown` (what the editor started
// from).
TerminalSettingsChange changedTerminalSettings(const TerminalSettings& shown, const TerminalSettings& edited);

// The stored settings, each replaced by its default when it was never stored
// (an empty text that was stored stays empty).
TerminalSettings storedTerminalSettings(const LocalStorageService& store);

// Stores the given values exactly as they are, and only those, written to the
// file at once: the store merges them into the file under its lock, so a
// value another process stored meanwhile is kept. Nothing is written for an
// empty change. Throws std::runtime_error with the reason when the store
// cannot be written.
void storeTerminalSettings(LocalStorageService& store, const TerminalSettingsChange& change);

// A terminal address as typed: four decimal numbers from 0 to 255 joined by
// dots ("192.168.1.201"), none with a leading zero (which other programs
// read as octal), spaces around it ignored; gives the address without
// those spaces, or none. Host names, IPv6 and short forms such as "127.1"
// are refused.
std::optional<QString> terminalIpAddress(const QString& text);

// A port as typed: decimal digits only, without a leading zero, 1 to 65535,
// spaces around it ignored; none otherwise.
std::optional<int> terminalPortNumber(const QString& text);

} // namespace app
