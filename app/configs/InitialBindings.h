#pragma once

#include "app/configs/AppContext.h"

namespace app {

// The start-up registrations: what lives for the whole run, the local store
// (registered unopened), the HTTPS transport of the API services
// (registered as HttpTransport) and the upload gate.
class InitialBindings {
public:
    explicit InitialBindings(AppContext& context) : m_context(context) {}
    void dependencies();

private:
    AppContext& m_context;
};

} // namespace app
