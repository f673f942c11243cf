#pragma once

#include "app/configs/AppContext.h"

namespace app {

// The start-up registrations: the one service that lives for the whole run,
// the local store, registered unopened.
class InitialBindings {
public:
    explicit InitialBindings(AppContext& context) : m_context(context) {}
    void dependencies();

private:
    AppContext& m_context;
};

} // namespace app
