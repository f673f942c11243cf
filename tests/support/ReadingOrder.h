#pragma once

// Keyboard order checks for the screen tests; header only.

#include <QApplication>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace testsupport {

// Where a widget stands on the screen.
inline QRect onScreen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Whether `b` may follow `a` when reading: on a later line, or on the same
// line further right. Two widgets share a line when their heights overlap by
// half of the lower one; a control inside another reads with it.
inline bool readsAfter(const QWidget* a, const QWidget* b) {
    const QRect ra = onScreen(a);
    const QRect rb = onScreen(b);
    if (ra.contains(rb) || rb.contains(ra)) {
        return true;
    }
    const int overlap = std::min(ra.bottom(), rb.bottom()) - std::max(ra.top(), rb.top());
    if (overlap * 2 >= std::min(ra.height(), rb.height())) {
        return rb.left() >= ra.left();
    }
    return rb.top() > ra.top();
}

inline QString describeWidget(const QWidget* widget) {
    return widget->accessibleName().isEmpty() ? widget->objectName() : widget->accessibleName();
}

// Expects the widgets, in the order given, to stand in reading order.
inline void expectReadingOrder(const QList<QWidget*>& widgets) {
    for (qsizetype i = 1; i < widgets.size(); ++i) {
        ASSERT_NE(widgets[i - 1], nullptr);
        ASSERT_NE(widgets[i], nullptr);
        EXPECT_TRUE(readsAfter(widgets[i - 1], widgets[i]))
            << describeWidget(widgets[i]).toStdString() << " comes after "
            << describeWidget(widgets[i - 1]).toStdString() << " but stands before it";
    }
}

// The controls Tab reaches from `first`, pressing Tab as a user does, until
// it comes back to `first` (at most `limit` presses).
inline QList<QWidget*> tabChain(QWidget* first, int limit = 30) {
    QList<QWidget*> chain;
    first->setFocus(Qt::TabFocusReason);
    QWidget* current = QApplication::focusWidget();
    for (int i = 0; i < limit && current; ++i) {
        chain << current;
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
        if (current == first) {
            break;
        }
    }
    return chain;
}

inline QStringList namesOf(const QList<QWidget*>& widgets) {
    QStringList names;
    for (const QWidget* widget : widgets) {
        names << describeWidget(widget);
    }
    return names;
}

} // namespace testsupport
