/*
 * Draws a filled, outlined frame around a borderless line edit and an optional leading widget. The
 * inner edit takes the focus and the typing and is bound to the text model, while the frame paints
 * the outline. An event filter links the two by repainting the frame when the edit's focus
 * changes.
 */
#include "LoginTextFormField.h"

#include "app/controls/AppStyle.h"
#include "app/controls/TextBinding.h"
#include "app/utils/Dimensions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QtMath>

namespace app {

LoginTextFormField::LoginTextFormField(kit::Observable<QString>& controller, bool obscureText,
                                       QWidget* prefixIcon, QWidget* parent)
    : QFrame(parent), m_prefix(prefixIcon) {
    setFixedHeight(qRound(0.07 * Dimensions::currentWindowSize().height()));
    auto* row = new QHBoxLayout(this);
    // The lower bounds keep some room in small windows: a width10() of 20 gives an inset of 10 and
    // a spacing of 5, and one of 8 gives 6 and 4.
    const int inset = std::max(6, qRound(Dimensions::width10() / 2));
    row->setContentsMargins(inset, 2, inset, 2);
    row->setSpacing(std::max(4, inset / 2));
    if (m_prefix) {
        // The frame becomes the parent and so deletes the leading widget with itself.
        m_prefix->setParent(this);
        row->addWidget(m_prefix, 0, Qt::AlignVCenter);
    }
    m_edit = new QLineEdit(this);
    m_edit->setFont(AppStyle::font(Dimensions::font16() + 2, 500));
    m_edit->setFrame(false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                              .arg(AppStyle::kDarkGrey.name()));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // No spelling help or predictions for addresses and passwords.
    m_edit->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    // Focus events go to the edit, not to this frame, so they have to be watched there.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    // Comes after the hints are set above: that call replaces the whole set and would drop the
    // sensitive-data hint added here.
    setObscureText(obscureText);
    bindText(m_edit, controller);
}

void LoginTextFormField::setObscureText(bool obscure) {
    m_edit->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    if (obscure) {
        m_edit->setInputMethodHints(m_edit->inputMethodHints() | Qt::ImhSensitiveData);
    }
}

bool LoginTextFormField::obscureText() const {
    return m_edit->echoMode() == QLineEdit::Password;
}

void LoginTextFormField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_edit->hasFocus();
    const double pen = focused ? 2.0 : 1.2;
    // A pen is centred on its path, so the box shrinks by half the pen width, 1 when focused and
    // 0.6 otherwise, to keep the outline inside the widget.
    const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    painter.setPen(QPen(focused ? AppStyle::kDarkBlue : AppStyle::kBorder, pen));
    painter.setBrush(AppStyle::kFieldFill);
    const double radius = Dimensions::radius10();
    painter.drawRoundedRect(box, radius, radius);
}

bool LoginTextFormField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    // The event is only observed; the edit still has to receive it to show its cursor.
    return QFrame::eventFilter(watched, event);
}

} // namespace app
