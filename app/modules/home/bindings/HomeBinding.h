#pragma once

#include "app/configs/AppContext.h"

namespace app {

// The registration set of "/home": the route's AttendanceService (which
// "/sync", entered above it, reuses), the dialogs the screen opens, and the
// home controller given the service and the store.
//
// A `HomeController::Options` registered before the route is entered (by a
// test or the screenshots) gives the controller its clock and the maker of
// its terminal sessions; otherwise it uses the system clock and real
// sessions.
class HomeBinding {
public:
    explicit HomeBinding(AppContext& context) : m_context(context) {}
    void dependencies();

private:
    AppContext& m_context;
};

} // namespace app
