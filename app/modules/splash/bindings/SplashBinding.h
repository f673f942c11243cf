#pragma once

#include "app/configs/AppContext.h"

namespace app {

// The registration set of "/splash": the splash controller, given the store.
class SplashBinding {
public:
    explicit SplashBinding(AppContext& context) : m_context(context) {}
    void dependencies();

private:
    AppContext& m_context;
};

} // namespace app
