/*
 * Takes the store from the container and puts there a splash controller wired to the routes, frame
 * hold and notifier.
 */
#include "SplashBinding.h"

#include "app/modules/splash/controllers/SplashController.h"
#include "app/services/LocalStorageService.h"

namespace app {

void SplashBinding::dependencies() {
    auto& store = m_context.container.get<LocalStorageService>();
    m_context.container.put(
        std::make_unique<SplashController>(store, m_context.routes, m_context.frameHold, m_context.notifier));
}

} // namespace app
