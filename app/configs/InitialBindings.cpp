#include "InitialBindings.h"

#include "app/services/CurlTransport.h"
#include "app/services/LocalStorageService.h"
#include "app/services/UploadGate.h"

namespace app {

void InitialBindings::dependencies() {
    m_context.container.put(std::make_unique<LocalStorageService>());
    // The one transport that every route's API services share.
    m_context.container.put<HttpTransport>(std::make_unique<CurlTransport>());
    // One upload at a time, also once the sync screen that started it is left.
    m_context.container.put(std::make_unique<UploadGate>());
}

} // namespace app
