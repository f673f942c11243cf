#pragma once

namespace kit::ui {

// The roles assistive technology sees for our widgets, installed once for the
// process before the first window is shown:
//   - a top-level plain widget (the window the user activates) is the window;
//   - a frame inside it is a panel: screen readers look for the nearest
//     window above the focused control and drop focus changes in a "window"
//     that never becomes active, which is what a frame would otherwise say;
//   - a stack of screens is a panel, which screen readers pass over;
//   - an on-screen notification (a frame named "notification") is a
//     notification, which a screen reader speaks when it appears, and its
//     icon a picture.
void installAccessibleRoles();

} // namespace kit::ui
