#pragma once

#include "app/configs/AppContext.h"

namespace app {

// The registration set of "/login": an AuthService (created before sign-in,
// so it carries no token) and the login controller, given it and the store.
class LoginBinding {
public:
    explicit LoginBinding(AppContext& context) : m_context(context) {}
    void dependencies();

private:
    AppContext& m_context;
};

} // namespace app
