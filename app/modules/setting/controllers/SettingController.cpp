#include "SettingController.h"

#include "app/services/LocalStorageService.h"

namespace app {

SettingController::SettingController(LocalStorageService& store, kit::RouteStack& routes)
    : m_store(store), m_routes(routes) {}

QCoro::Task<> SettingController::onInit() {
    ipAddress.set(m_store.ipAddress().value_or(kDefaultAddress));
    port.set(m_store.port().value_or(kDefaultPort));
    if (const auto stored = m_store.useTcp()) {
        m_useTcp = *stored;
    }
    co_return;
}

void SettingController::setUseTcp(bool useTcp) {
    m_useTcp = useTcp;
    update();
}

void SettingController::saveSettings() {
    m_store.ipAddress(ipAddress());
    m_store.port(port());
    m_store.useTcp(m_useTcp);
}

void SettingController::save() {
    saveSettings();
    m_routes.pop();
}

void SettingController::back() {
    m_routes.pop();
}

} // namespace app
