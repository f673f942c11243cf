/*
 * Turns a read-only line edit into a tappable field. The text comes only from the bound model,
 * while a left press, Space, Return or Enter runs the callback, which can change that model and so
 * the text shown.
 */
#include "CustomTextformfield.h"

#include "app/controls/AppStyle.h"
#include "app/controls/TextBinding.h"
#include "app/utils/Dimensions.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QtMath>

namespace app {

CustomTextformfield::CustomTextformfield(kit::Observable<QString>& controller, std::function<void()> onTap,
                                         QWidget* parent)
    : QLineEdit(parent), m_onTap(std::move(onTap)) {
    setReadOnly(true);
    setCursor(Qt::PointingHandCursor);
    setFont(AppStyle::font(Dimensions::font16(), 500));
    // Fixed at construction: a window 800 high gives 48.
    setFixedHeight(qRound(0.06 * Dimensions::currentWindowSize().height()));
    setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; border: 1px solid #d5d8de;"
                                 " border-radius: %1px; padding: 0 10px; }"
                                 "QLineEdit:focus { border: 2px solid %2; }")
                      .arg(qRound(Dimensions::radius10() / 2))
                      .arg(AppStyle::kDarkBlue.name()));
    // Read-only stops the user's edits but not setText(), so changes of the model still show.
    bindText(this, controller);
}

void CustomTextformfield::mousePressEvent(QMouseEvent* event) {
    // The base class handles the press first, so the line edit's own state is up to date when the
    // callback runs.
    QLineEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && m_onTap) {
        m_onTap();
    }
}

void CustomTextformfield::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_onTap) {
            m_onTap();
        }
        // Accepted even without a callback, so that Enter doesn't travel on to the parent, where
        // it could press a dialog's default button.
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

} // namespace app
