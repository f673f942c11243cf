/*
 * Moves the terminal's address, port and transport between the local store and a plain struct, and
 * checks a typed port number.
 */
#include "TerminalSettings.h"

#include "app/services/LocalStorageService.h"

namespace app {

TerminalSettings storedTerminalSettings(const LocalStorageService& store) {
    TerminalSettings settings;
    settings.ipAddress = store.ipAddress().value_or(TerminalSettings::kDefaultIpAddress);
    settings.port = store.port().value_or(TerminalSettings::kDefaultPort);
    settings.useTcp = store.useTcp().value_or(true);
    return settings;
}

void storeTerminalSettings(LocalStorageService& store, const TerminalSettings& settings) {
    store.ipAddress(settings.ipAddress);
    store.port(settings.port);
    store.useTcp(settings.useTcp);
    store.save();
}

std::optional<int> terminalPortNumber(const QString& text) {
    // Five digits are enough for 65535 and keep the sum below at 99999 or less, so it cannot
    // overflow.
    if (text.isEmpty() || text.size() > 5) {
        return std::nullopt;
    }
    int number = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        number = number * 10 + (c.unicode() - u'0');
    }
    // Leading zeros are accepted: "00080" gives 80, while "0" and "65536" give none.
    if (number < 1 || number > 65535) {
        return std::nullopt;
    }
    return number;
}

} // namespace app
