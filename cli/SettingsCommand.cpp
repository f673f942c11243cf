#include "SettingsCommand.h"

#include "app/logic/ClassificationSettings.h"
#include "app/logic/TerminalSettings.h"
#include "app/services/LocalStorageService.h"

namespace cli {

int runSettings(const SettingsOptions& options, app::LocalStorageService& store, const Console& console) {
    if (options.changes()) {
        try {
            app::storeTerminalSettings(store,
                                       app::TerminalSettingsChange{options.ip, options.port, options.tcp});
            app::storeClassificationSettings(
                store, app::ClassificationSettingsChange{options.dayStart, options.inOut});
        } catch (const std::exception& e) {
            console.error(QStringLiteral("the settings could not be stored: ") + QString::fromUtf8(e.what()));
            return 1;
        }
    }
    // As stored now, with what another process stored meanwhile.
    const app::TerminalSettings settings = app::storedTerminalSettings(store);
    const app::ClassificationSettings classification = app::storedClassificationSettings(store);
    console.print(QStringLiteral("IP Address: %1\nPort: %2\nTransport: %3\nWork day starts at: %4\n"
                                 "Check-in and check-out from: %5\n")
                      .arg(settings.ipAddress, settings.port,
                           settings.useTcp ? QStringLiteral("TCP") : QStringLiteral("UDP"),
                           classification.dayStart.text(), app::inOutFromName(classification.inOutFrom)));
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
