#pragma once

#include "kit/Controller.h"
#include "kit/FrameHold.h"
#include "kit/RouteStack.h"

#include <chrono>

namespace app {

class LocalStorageService;

// Opens the store, lets the first frame through and, half a second later,
// moves on to the sign-in screen, or to the home screen when an account is
// stored (whether its token still works is not looked at).
class SplashController : public kit::Controller {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDelay{500};

    SplashController(LocalStorageService& store, kit::RouteStack& routes, kit::FrameHold& frameHold);

    QCoro::Task<> onInit() override;
    void goToLogin();

private:
    LocalStorageService& m_store;
    kit::RouteStack& m_routes;
    kit::FrameHold& m_frameHold;
};

} // namespace app
