#pragma once

#include <QString>
#include <optional>

namespace app {

class LocalStorageService;

// Where the terminal is, as the administrator typed it: address and port are
// texts, stored without any check.
struct TerminalSettings {
    static inline const QString kDefaultIpAddress = QStringLiteral("192.168.1.201");
    static inline const QString kDefaultPort = QStringLiteral("4370");

    QString ipAddress = kDefaultIpAddress;
    QString port = kDefaultPort;
    bool useTcp = true;

    friend bool operator==(const TerminalSettings&, const TerminalSettings&) = default;
};

// The stored settings, each replaced by its default when it was never stored
// (an empty text that was stored stays empty).
TerminalSettings storedTerminalSettings(const LocalStorageService& store);

// Stores the three values exactly as they are: address, port, transport,
// written to the file at once. Throws std::runtime_error with the reason when
// the store cannot be written.
void storeTerminalSettings(LocalStorageService& store, const TerminalSettings& settings);

// A port as typed: decimal digits only, 1 to 65535; none otherwise.
std::optional<int> terminalPortNumber(const QString& text);

} // namespace app
