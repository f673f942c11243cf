#pragma once

#include "app/configs/AppContext.h"

namespace app {

// The registration set of "/sync": the attendance service (the home route's,
// which is already registered below it) and the sync controller, given that
// service, the arguments the home screen pushed with the route, and the
// application's upload gate with the store's folder and account.
class SyncBinding {
public:
    explicit SyncBinding(AppContext& context) : m_context(context) {}
    void dependencies();

private:
    AppContext& m_context;
};

} // namespace app
