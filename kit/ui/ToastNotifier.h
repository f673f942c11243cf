#pragma once

#include "kit/Notifier.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kit::ui {

// Shows notifications as coloured bars over the window, at its top (or its
// bottom), each for its duration: green for success, red for errors, dark
// for information, with white text. Newer ones stack below older ones.
class ToastNotifier : public QObject, public Notifier {
    Q_OBJECT
public:
    explicit ToastNotifier(QWidget* window, QObject* parent = nullptr);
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

    QPointer<QWidget> m_window;
    QList<Shown> m_shown;
    QList<Notification> m_history;
};

} // namespace kit::ui
