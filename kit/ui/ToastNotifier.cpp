/*
 * Keeps the notification bars on screen and a history of every notification passed to show().
 * show() builds a frame, appends it to m_shown, starts a timer if onScreenFor() gives a time, and
 * lays the bars out; the timer and the close button both end in dismiss(), which drops the entry
 * and lays out again. With a strip, the strip's own layout places the frames; without one,
 * layoutToasts() moves them by hand, also whenever the watched window is resized. The strip or
 * window owns the frames, so m_shown refers to them through QPointer and an entry's widget may
 * have become null.
 */
#include "ToastNotifier.h"

#include "AccessibleRoles.h"

#include <QAccessible>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kit::ui {

namespace {

constexpr int kMargin = 12;
constexpr int kSpacing = 8;
// Counts only in a strip. Floating bars have no such limit.
constexpr qsizetype kStripMost = 3;

// Gives an empty string for None, and show() then adds no icon label at all.
QString iconText(Notification::Icon icon) {
    switch (icon) {
    case Notification::Icon::Success:
        return QStringLiteral("\u2714");
    case Notification::Icon::Error:
        return QStringLiteral("\u26A0");
    case Notification::Icon::Info:
        return QStringLiteral("\u2139");
    case Notification::Icon::Warning:
        return QStringLiteral("\u26A0");
    case Notification::Icon::None:
        break;
    }
    return {};
}

} // namespace

ToastNotifier::ToastNotifier(QWidget* window, QObject* parent) : ToastNotifier(window, nullptr, parent) {}

ToastNotifier::ToastNotifier(QWidget* window, QWidget* strip, QObject* parent)
    : QObject(parent), m_window(window), m_strip(strip) {
    // Done before the first bar exists, because a widget's role is fixed the first time assistive
    // technology hears of it.
    installAccessibleRoles();
    if (m_window) {
        m_window->installEventFilter(this);
    }
    // A layout the strip already has is kept with its own margins. Either way the strip has one
    // afterwards, which show() needs when it calls layout()->addWidget().
    if (m_strip && !m_strip->layout()) {
        auto* column = new QVBoxLayout(m_strip);
        column->setContentsMargins(kMargin, 0, kMargin, 0);
        column->setSpacing(kSpacing);
    }
}

// The kind is looked at before the duration. An error ignores its duration; a success asking for
// 2000 ms gets 5000, one asking for 8000 keeps 8000.
std::optional<std::chrono::milliseconds> ToastNotifier::onScreenFor(const Notification& notification) {
    switch (notification.kind) {
    case Notification::Kind::Error:
        return std::nullopt;
    case Notification::Kind::Success:
        return std::max(notification.duration, std::chrono::milliseconds(5000));
    case Notification::Kind::Info:
        break;
    }
    if (notification.duration <= Notification::kUntilDismissed) {
        return std::nullopt;
    }
    return notification.duration;
}

// The entry leaves m_shown before the new layout, so that the remaining bars close the gap, or an
// emptied strip is hidden. A second call for the same bar finds no entry and does no harm.
void ToastNotifier::dismiss(QWidget* toast) {
    m_shown.erase(
        std::remove_if(m_shown.begin(), m_shown.end(), [toast](const Shown& s) { return s.widget == toast; }),
        m_shown.end());
    toast->hide();
    // Deferred because the call may come from the bar's own close button, which must outlive its
    // clicked signal.
    toast->deleteLater();
    layoutToasts();
}

// The frames belong to the window or strip, which may outlive this object, while their callbacks
// use `this`. A frame that is already gone reads as null, and deleting null does nothing.
ToastNotifier::~ToastNotifier() {
    for (auto& shown : m_shown) {
        delete shown.widget.data();
    }
}

QColor ToastNotifier::background(Notification::Kind kind) {
    switch (kind) {
    case Notification::Kind::Success:
        return QColor(0x2e, 0x7d, 0x32);
    case Notification::Kind::Error:
        return QColor(0xc6, 0x28, 0x28);
    case Notification::Kind::Info:
        break;
    }
    return QColor(0x32, 0x32, 0x32);
}

void ToastNotifier::show(const Notification& notification) {
    // Recorded before the window check, so the history also grows when there is nothing to show a
    // bar on.
    m_history << notification;
    if (!m_window) {
        return;
    }
    // The notification and its icon are named before they get a parent or
    // text: their accessible role depends on the name, and is fixed the
    // first time assistive technology hears of the widget.
    auto* toast = new QFrame;
    toast->setObjectName(QStringLiteral("notification"));
    toast->setParent(m_strip ? m_strip.data() : m_window.data());
    toast->setAttribute(Qt::WA_StyledBackground);
    // The selector names the object because QLabel derives from QFrame: a plain QFrame rule would
    // reach the labels too.
    toast->setStyleSheet(QStringLiteral("QFrame#notification { background: %1; border-radius: 8px; }"
                                        "QLabel { color: white; background: transparent; }")
                             .arg(background(notification.kind).name()));
    auto* row = new QHBoxLayout(toast);
    row->setContentsMargins(16, 10, 16, 10);
    const QString icon = iconText(notification.icon);
    if (!icon.isEmpty()) {
        auto* iconLabel = new QLabel;
        iconLabel->setObjectName(QStringLiteral("notificationIcon"));
        iconLabel->setParent(toast);
        iconLabel->setText(icon);
        row->addWidget(iconLabel);
    }
    auto* texts = new QVBoxLayout;
    if (!notification.title.isEmpty()) {
        auto* title = new QLabel(notification.title, toast);
        title->setObjectName(QStringLiteral("notificationTitle"));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        texts->addWidget(title);
    }
    auto* message = new QLabel(notification.message, toast);
    message->setObjectName(QStringLiteral("notificationMessage"));
    message->setWordWrap(true);
    texts->addWidget(message);
    row->addLayout(texts, 1);
    auto* close = new QToolButton(toast);
    close->setObjectName(QStringLiteral("dismissNotificationButton"));
    close->setAccessibleName(QStringLiteral("Dismiss"));
    close->setToolTip(QStringLiteral("Dismiss"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(
        QStringLiteral("QToolButton { color: white; border: none; padding: 2px 6px; }"
                       "QToolButton:focus { border: 1px solid white; border-radius: 4px; }"));
    row->addWidget(close, 0, Qt::AlignTop);
    connect(close, &QToolButton::clicked, toast, [this, toast] { dismiss(toast); });

    m_shown.append({notification, toast});
    // A strip holds the newest few: the screens above keep their room.
    while (m_strip && m_shown.size() > kStripMost) {
        // Runs after the append: with three bars up, the new one makes four and the front one
        // goes, even if it is an error nobody has dismissed.
        if (QWidget* oldest = m_shown.front().widget) {
            oldest->hide();
            oldest->deleteLater();
        }
        m_shown.removeFirst();
    }
    if (const auto stay = onScreenFor(notification)) {
        // The bar is the timer's context object, so a bar destroyed earlier takes its pending call
        // with it.
        QTimer::singleShot(*stay, toast, [this, toast] { dismiss(toast); });
    }
    QStringList spoken;
    if (!notification.title.isEmpty()) {
        spoken << notification.title;
    }
    spoken << notification.message;
    // Gives "Error: Staff not found" for a title and a message. It is set before the alert below,
    // which announces the bar.
    toast->setAccessibleName(spoken.join(QStringLiteral(": ")));
    if (m_strip) {
        m_strip->layout()->addWidget(toast);
        m_strip->show();
    }
    toast->show();
    toast->raise();
    layoutToasts();
    QAccessibleEvent alert(toast, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QList<Notification> ToastNotifier::visible() const {
    QList<Notification> result;
    for (const auto& shown : m_shown) {
        // Entries whose frame was destroyed with its parent stay in m_shown and are skipped here.
        if (shown.widget) {
            result << shown.notification;
        }
    }
    return result;
}

bool ToastNotifier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        layoutToasts();
    }
    // The resize is only observed; the window still handles it itself.
    return QObject::eventFilter(watched, event);
}

void ToastNotifier::layoutToasts() {
    if (m_strip) {
        // The strip's layout places them; an empty strip takes no room.
        m_strip->setVisible(!m_shown.isEmpty());
        return;
    }
    if (!m_window) {
        return;
    }
    // A window 1000 wide gives a bar of 640 at x = 180; one 300 wide gives 276 at x = 12.
    const int width = std::max(200, std::min(m_window->width() - 2 * kMargin, 640));
    const int x = (m_window->width() - width) / 2;
    int top = kMargin;
    int bottom = m_window->height() - kMargin;
    for (const auto& shown : m_shown) {
        QWidget* toast = shown.widget;
        if (!toast) {
            continue;
        }
        toast->setFixedWidth(width);
        toast->adjustSize();
        const int height = toast->sizeHint().height();
        if (shown.notification.position == Notification::Position::Top) {
            toast->move(x, top);
            top += height + kSpacing;
        } else {
            // move() takes the top left corner, so the height comes off first. In a window 600
            // high, a bar 40 high lands at 548 and the next one ends at 540.
            bottom -= height;
            toast->move(x, bottom);
            bottom -= kSpacing;
        }
        toast->raise();
    }
}

} // namespace kit::ui
