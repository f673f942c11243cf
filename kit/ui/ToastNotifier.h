#pragma once

#include "kit/Notifier.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <optional>

namespace kit::ui {

// Shows notifications as coloured bars, green for success, red for errors,
// dark for information, with white text and a Dismiss button. Given a strip
// (a widget in the window's layout, below the screens), they are stacked in
// it, so that the screens make room for them and none covers a control;
// without one, they float over the window at its top (or its bottom). Newer
// ones stack below older ones.
//
// An error stays until dismissed; a success stays at least 5 s; the rest
// for their duration.
class ToastNotifier : public QObject, public Notifier {
    Q_OBJECT
public:
    explicit ToastNotifier(QWidget* window, QObject* parent = nullptr);
    ToastNotifier(QWidget* window, QWidget* strip, QObject* parent = nullptr);

    // How long a notification stays on screen; none: until dismissed.
    static std::optional<std::chrono::milliseconds> onScreenFor(const Notification& notification);
    ~ToastNotifier() override;

    void show(const Notification& notification) override;

    // What is on screen now, oldest first.
    QList<Notification> visible() const;
    // Everything shown since start, oldest first.
    const QList<Notification>& history() const { return m_history; }

    static QColor background(Notification::Kind kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shown {
        Notification notification;
        QPointer<QWidget> widget;
    };
    void layoutToasts();
    void dismiss(QWidget* toast);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_strip;
    QList<Shown> m_shown;
    QList<Notification> m_history;
};

} // namespace kit::ui
