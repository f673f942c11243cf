#include "InitialBindings.h"

#include "app/services/LocalStorageService.h"

namespace app {

void InitialBindings::dependencies() {
    m_context.container.put(std::make_unique<LocalStorageService>());
}

} // namespace app
