#include "SettingController.h"

#include "app/logic/TerminalSettings.h"

namespace app {

SettingController::SettingController(LocalStorageService& store, kit::RouteStack& routes)
    : m_store(store), m_routes(routes) {}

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

void SettingController::saveSettings() {
    storeTerminalSettings(m_store, TerminalSettings{ipAddress(), port(), m_useTcp});
}

void SettingController::save() {
    saveSettings();
    m_routes.pop();
}

void SettingController::back() {
    m_routes.pop();
}

} // namespace app
