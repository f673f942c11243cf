#include "SettingsCommand.h"

#include "app/logic/TerminalSettings.h"
#include "app/services/LocalStorageService.h"

namespace cli {

int runSettings(const SettingsOptions& options, app::LocalStorageService& store, const Console& console) {
    if (options.changes()) {
        try {
            app::storeTerminalSettings(store,
                                       app::TerminalSettingsChange{options.ip, options.port, options.tcp});
        } catch (const std::exception& e) {
            console.error(QStringLiteral("the settings could not be stored: ") + QString::fromUtf8(e.what()));
            return 1;
        }
    }
    // As stored now, with what another process stored meanwhile.
    const app::TerminalSettings settings = app::storedTerminalSettings(store);
    console.print(QStringLiteral("IP Address: %1\nPort: %2\nTransport: %3\n")
                      .arg(settings.ipAddress, settings.port,
                           settings.useTcp ? QStringLiteral("TCP") : QStringLiteral("UDP")));
    return 0;
}

void warnOfStoreDamage(app::LocalStorageService& store, const Console& console) {
    if (!store.store()) {
        return;
    }
    for (const QString& note : store.store()->takeNotes()) {
        console.err(("warning: " + note + u'\n').toStdString());
    }
}

} // namespace cli
