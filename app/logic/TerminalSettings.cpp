/*
 * Reads and stores the terminal's address, port and TCP choice, and checks an address or port
 * typed by the user. An edit is first reduced to the values that differ from those shown, and only
 * these are handed to the store. The two checks share one strict number parser and do not touch
 * the store; storing does not call them, so the caller has to check first.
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

TerminalSettingsChange changedTerminalSettings(const TerminalSettings& shown,
                                               const TerminalSettings& edited) {
    TerminalSettingsChange change;
    if (edited.ipAddress != shown.ipAddress) {
        change.ipAddress = edited.ipAddress;
    }
    if (edited.port != shown.port) {
        change.port = edited.port;
    }
    if (edited.useTcp != shown.useTcp) {
        change.useTcp = edited.useTcp;
    }
    return change;
}

void storeTerminalSettings(LocalStorageService& store, const TerminalSettingsChange& change) {
    if (change.isEmpty()) {
        return;
    }
    if (change.ipAddress) {
        store.ipAddress(*change.ipAddress);
    }
    if (change.port) {
        store.port(*change.port);
    }
    if (change.useTcp) {
        store.useTcp(*change.useTcp);
    }
    // Saved once after the last value is set, so a changed address and port go out together.
    store.save();
}

namespace {

// A decimal number from 0 to `max` without a leading zero, or none.
std::optional<int> plainNumber(QStringView text, int max) {
    // Five digits are enough for 65535 and keep the sum below far from overflowing an int. A
    // single "0" passes, "00" and "080" do not.
    if (text.isEmpty() || text.size() > 5 || (text.size() > 1 && text.front() == u'0')) {
        return std::nullopt;
    }
    int number = 0;
    for (const QChar c : text) {
        // Compares with the ASCII digits because QChar::isDigit would also accept digits of other
        // scripts.
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        number = number * 10 + (c.unicode() - u'0');
    }
    if (number > max) {
        return std::nullopt;
    }
    return number;
}

} // namespace

std::optional<QString> terminalIpAddress(const QString& text) {
    const QString address = text.trimmed();
    // The parts are views into `address`, which must outlive them. Empty parts are kept, so
    // "1..2.3" gives four parts and fails on the empty one.
    const QList<QStringView> parts = QStringView(address).split(u'.');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    for (const QStringView part : parts) {
        if (part.size() > 3 || !plainNumber(part, 255)) {
            return std::nullopt;
        }
    }
    return address;
}

std::optional<int> terminalPortNumber(const QString& text) {
    const std::optional<int> number = plainNumber(QStringView(text).trimmed(), 65535);
    // The parser accepts 0, which is no usable port.
    if (!number || *number < 1) {
        return std::nullopt;
    }
    return number;
}

} // namespace app
