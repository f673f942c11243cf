#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

namespace kit::ui {

// Line icons drawn from vector shapes, so that they look the same on every
// platform and at every scale, with no icon theme or image files needed.
enum class IconShape {
    Close,     // a cross
    Clear,     // a cross in a filled circle
    ArrowDown, // a drop-down chevron
    ArrowBack, // an arrow pointing left
    ChevronLeft,
    ChevronRight,
    Mail,       // an envelope
    LockClosed, // a closed padlock
    LockOpen,   // an open padlock
    Settings,   // a gear
    Logout,     // a door with an arrow
    Link,       // two chain links
    Refresh,    // a circular arrow
    Calendar,   // a month sheet
    Check,      // a tick
    Error,      // an exclamation mark in a circle
};

// Draws the shape into `box` with `color`; lines scale with the box.
void paintIcon(QPainter& painter, const QRectF& box, IconShape shape, const QColor& color);

// The shape as an icon of `size` logical pixels, sharp at every device pixel
// ratio up to 3.
QIcon makeIcon(IconShape shape, const QColor& color, int size = 24);

} // namespace kit::ui
