/*
 * Loads the terminal settings, lays the given options over them, stores the result if there were
 * any, and prints it.
 */
#include "SettingsCommand.h"

#include "app/logic/TerminalSettings.h"
#include "app/services/LocalStorageService.h"

namespace cli {

int runSettings(const SettingsOptions& options, app::LocalStorageService& store, const Console& console) {
    app::TerminalSettings settings = app::storedTerminalSettings(store);
    if (options.changes()) {
        // An option that was not given keeps the loaded value. The port is handled as text and its
        // range is not checked here.
        settings.ipAddress = options.ip.value_or(settings.ipAddress);
        settings.port = options.port.value_or(settings.port);
        settings.useTcp = options.tcp.value_or(settings.useTcp);
        try {
            app::storeTerminalSettings(store, settings);
        } catch (const std::exception& e) {
            console.error(QStringLiteral("the settings could not be stored: ") + QString::fromUtf8(e.what()));
            return 1;
        }
    }
    // One arg() call fills all three places, so a "%2" inside the address would not be replaced in
    // turn.
    console.print(QStringLiteral("IP Address: %1\nPort: %2\nTransport: %3\n")
                      .arg(settings.ipAddress, settings.port,
                           settings.useTcp ? QStringLiteral("TCP") : QStringLiteral("UDP")));
    return 0;
}

} // namespace cli
