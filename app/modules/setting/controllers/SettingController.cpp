/*
 * Copies the stored terminal settings into editable values on entry and writes them back on
 * request. Between the two, edits live only in this object, so popping the route without saving
 * drops them.
 */
#include "SettingController.h"

#include "app/logic/TerminalSettings.h"
#include "app/utils/SnackBar.h"
#include "kit/DebugLog.h"

#include <exception>

namespace app {

SettingController::SettingController(LocalStorageService& store, kit::RouteStack& routes,
                                     kit::Notifier& notifier)
    : m_store(store), m_routes(routes), m_notifier(notifier) {}

QCoro::Task<> SettingController::onInit() {
    const TerminalSettings stored = storedTerminalSettings(m_store);
    ipAddress.set(stored.ipAddress);
    port.set(stored.port);
    m_useTcp = stored.useTcp;
    co_return;
}

void SettingController::setUseTcp(bool useTcp) {
    m_useTcp = useTcp;
    update();
}

bool SettingController::saveSettings() {
    try {
        // The three values are handed over together, as one TerminalSettings. An exception from
        // storing becomes a notification and a false result, so callers need no try block.
        storeTerminalSettings(m_store, TerminalSettings{ipAddress(), port(), m_useTcp});
    } catch (const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        kit::debugLog(QStringLiteral("Settings not saved: ") + reason);
        SnackBar(m_notifier).error(QStringLiteral("Error"), kSaveFailed.arg(reason));
        return false;
    }
    return true;
}

void SettingController::save() {
    // Closing depends on the result: after a failure the screen stays and the typed values can be
    // saved again.
    if (saveSettings()) {
        m_routes.pop();
    }
}

void SettingController::back() {
    m_routes.pop();
}

} // namespace app
