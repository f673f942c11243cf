/*
 * Builds the two sign-in notifications from the class constants and hands each to the notifier,
 * which must outlive this object; only the error text varies.
 */
#include "CustomSnackBar.h"

namespace app {

using kit::Notification;

void CustomSnackBar::success() {
    m_notifier.show(Notification{Notification::Kind::Success, kSuccessTitle, kSuccessText,
                                 Notification::Icon::Success, kSuccessDuration, Notification::Position::Top});
}

void CustomSnackBar::error(const QString& message) {
    m_notifier.show(Notification{Notification::Kind::Error, kErrorTitle, message, Notification::Icon::Error,
                                 kErrorDuration, Notification::Position::Top});
}

} // namespace app
