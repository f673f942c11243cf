#pragma once

#include "kit/Container.h"
#include "kit/FrameHold.h"
#include "kit/Notifier.h"
#include "kit/RouteStack.h"
#include "kit/ui/Navigator.h"

namespace app {

// What the application object hands to the registration sets: the container,
// the navigation (routes and dialogs), the notifications and the first-frame
// hold. It lives as long as the application object.
struct AppContext {
    kit::Container& container;
    kit::ui::Navigator& navigator;
    kit::RouteStack& routes;
    kit::Notifier& notifier;
    kit::FrameHold& frameHold;
};

} // namespace app
