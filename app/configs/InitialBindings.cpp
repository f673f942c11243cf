#include "InitialBindings.h"

#include "app/services/CurlTransport.h"
#include "app/services/LocalStorageService.h"

namespace app {

void InitialBindings::dependencies() {
    m_context.container.put(std::make_unique<LocalStorageService>());
    // The one transport that every route's API services share.
    m_context.container.put<HttpTransport>(std::make_unique<CurlTransport>());
}

} // namespace app
