/*
 * Builds one notification per call and passes it to the notifier, which must outlive this object:
 * success and error bars go to the top with a title and an icon, while bottom() shows the message
 * alone, without title or icon, at the lower edge.
 */
#include "SnackBar.h"

namespace app {

using kit::Notification;

void SnackBar::success(const QString& title, const QString& message, std::chrono::milliseconds duration) {
    m_notifier.show(Notification{Notification::Kind::Success, title, message, Notification::Icon::Success,
                                 duration, Notification::Position::Top});
}

void SnackBar::error(const QString& title, const QString& message, std::chrono::milliseconds duration) {
    m_notifier.show(Notification{Notification::Kind::Error, title, message, Notification::Icon::Error,
                                 duration, Notification::Position::Top});
}

void SnackBar::bottom(const QString& message, std::chrono::milliseconds duration) {
    m_notifier.show(Notification{Notification::Kind::Info, QString(), message, Notification::Icon::None,
                                 duration, Notification::Position::Bottom});
}

} // namespace app
