/*
 * Builds the login screen's two objects and hands them to the container. The storage and the
 * transport must be registered before this runs; the AuthService goes in first because the
 * controller takes a reference to it.
 */
#include "LoginBinding.h"

#include "app/modules/login/controllers/LoginController.h"
#include "app/services/HttpTransport.h"
#include "app/services/LocalStorageService.h"
#include "app/services/api/AuthService.h"

namespace app {

void LoginBinding::dependencies() {
    auto& store = m_context.container.get<LocalStorageService>();
    auto& transport = m_context.container.get<HttpTransport>();
    auto& auth = m_context.container.put(
        std::make_unique<AuthService>(store, m_context.notifier, transport, m_context.apiConfig));
    m_context.container.put(
        std::make_unique<LoginController>(auth, store, m_context.routes, m_context.notifier));
}

} // namespace app
