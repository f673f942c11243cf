#include "AccessibleRoles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace kit::ui {
namespace {

// Called with each class name of the object's class chain, most derived
// first, before Qt's own widget interfaces are asked; nullptr leaves the
// class to them.
QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("QFrame")) {
        if (widget->objectName() == QLatin1String("notification")) {
            return new QAccessibleWidget(widget, QAccessible::Notification, widget->accessibleName());
        }
        return new QAccessibleWidget(widget, widget->isWindow() ? QAccessible::Window : QAccessible::Pane);
    }
    if (className == QLatin1String("QLabel") && widget->objectName() == QLatin1String("notificationIcon")) {
        // The notification's name already says what it is; its glyph is a
        // picture, not text to read out.
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    }
    if (className == QLatin1String("QStackedWidget")) {
        // The stack of screens is not something to announce on every focus
        // change; only the current screen's controls are.
        return new QAccessibleWidget(widget, QAccessible::Pane);
    }
    if (className == QLatin1String("QWidget") && widget->isWindow()) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

} // namespace

void installAccessibleRoles() {
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleFor);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace kit::ui
