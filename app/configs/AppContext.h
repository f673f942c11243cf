#pragma once

#include "app/services/ApiConfig.h"
#include "kit/Container.h"
#include "kit/FrameHold.h"
#include "kit/Notifier.h"
#include "kit/RouteStack.h"
#include "kit/ui/Navigator.h"

namespace app {

// What the application object hands to the registration sets: the container,
// the navigation (routes and dialogs), the notifications and the first-frame
// hold, and where the server clients send their requests (the build's
// server unless a test or the screenshots point them elsewhere). It lives as
// long as the application object.
struct AppContext {
    kit::Container& container;
    kit::ui::Navigator& navigator;
    kit::RouteStack& routes;
    kit::Notifier& notifier;
    kit::FrameHold& frameHold;
    ApiConfig apiConfig = ApiConfig::fromBuild();
};

} // namespace app
