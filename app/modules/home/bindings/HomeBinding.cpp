/*
 * Registers what the home screen needs in the container. The store and the transport are fetched
 * from it first, so they must be registered before; the service and the dialogs follow, and the
 * controller comes last because it takes references to them.
 */
#include "HomeBinding.h"

#include "app/modules/home/controllers/HomeController.h"
#include "app/modules/home/views/HomeViewDialogs.h"
#include "app/services/HttpTransport.h"
#include "app/services/LocalStorageService.h"
#include "app/services/api/AttendanceService.h"

namespace app {

void HomeBinding::dependencies() {
    kit::Container& container = m_context.container;
    auto& store = container.get<LocalStorageService>();
    auto& transport = container.get<HttpTransport>();
    auto& api = container.put(
        std::make_unique<AttendanceService>(store, m_context.notifier, transport, m_context.apiConfig));
    auto& dialogs = container.put(std::make_unique<HomeViewDialogs>(m_context.navigator));
    HomeController::Options options;
    // Copied, so the registered options stay intact when the controller's copy is moved from.
    if (const auto* given = container.find<HomeController::Options>()) {
        options = *given;
    }
    container.put(std::make_unique<HomeController>(api, store, m_context.routes, m_context.notifier, dialogs,
                                                   std::move(options)));
}

} // namespace app
