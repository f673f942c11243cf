#pragma once

#include "app/configs/AppContext.h"

namespace app {

// The registration set of "/setting": the settings controller, given the
// store and the notifications.
class SettingBinding {
public:
    explicit SettingBinding(AppContext& context) : m_context(context) {}
    void dependencies();

private:
    AppContext& m_context;
};

} // namespace app
