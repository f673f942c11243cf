/*
 * Creates the settings controller and registers it; the storage service must already be in the
 * container.
 */
#include "SettingBinding.h"

#include "app/modules/setting/controllers/SettingController.h"
#include "app/services/LocalStorageService.h"

namespace app {

void SettingBinding::dependencies() {
    auto& store = m_context.container.get<LocalStorageService>();
    m_context.container.put(std::make_unique<SettingController>(store, m_context.routes, m_context.notifier));
}

} // namespace app
