#pragma once

#include "app/configs/AppContext.h"

namespace app {

// The start-up registrations: what lives for the whole run, the local store
// (registered unopened) and the HTTPS transport of the API services
// (registered as HttpTransport).
class InitialBindings {
public:
    explicit InitialBindings(AppContext& context) : m_context(context) {}
    void dependencies();

private:
    AppContext& m_context;
};

} // namespace app
