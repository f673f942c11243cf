/*
 * Shows a day from a shared text model and lets it be picked or, after typeDays(), typed. The
 * field starts read-only, and that flag decides what a click or Enter does. Typed text passes the
 * validator, then check(), which either hands a real day to the callback or records a fault
 * through setFault(). Leaving the field or pressing Enter runs the same check in its stricter
 * form, where an unfinished day is a fault too.
 */
#include "CustomTextformfield.h"

#include "app/controls/AppStyle.h"
#include "app/controls/TextBinding.h"
#include "app/utils/Dimensions.h"
#include "kit/ui/Icons.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QtMath>

namespace app {

namespace {

// What a day being typed may look like at any point: digits in the places of
// dd-MM-yyyy, the dashes between them.
const QRegularExpression kTyping(QStringLiteral("^\\d{0,2}(-\\d{0,2}(-\\d{0,4})?)?$"));
// Tests the shape only: 31-02-2025 matches, and it is the conversion to a date that turns it down.
const QRegularExpression kWhole(QStringLiteral("^\\d{2}-\\d{2}-\\d{4}$"));

} // namespace

CustomTextformfield::CustomTextformfield(kit::Observable<QString>& controller, std::function<void()> onTap,
                                         QWidget* parent)
    : QLineEdit(parent), m_onTap(std::move(onTap)) {
    setReadOnly(true);
    setCursor(Qt::PointingHandCursor);
    setFont(AppStyle::font(Dimensions::font16(), 500));
    // The text's own height plus 8 is the floor, so a low window can't clip the text: at 500
    // pixels the window's share would be just 30.
    const int textHeight = QFontMetrics(font()).height() + 8;
    setFixedHeight(std::max(textHeight, qRound(0.06 * Dimensions::currentWindowSize().height())));
    // The focus ring takes the room of a border that is always there, so the
    // text stays put when the field gets the keyboard.
    setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; border: 1px solid #d5d8de;"
                                 " border-radius: %1px; padding: 1px 10px; }"
                                 "QLineEdit:focus { border: 2px solid %2; padding: 0 9px; }")
                      .arg(qRound(Dimensions::radius10() / 2))
                      .arg(AppStyle::kDarkBlue.name()));
    bindText(this, controller);
}

// Meant to be called once per field, as each call adds another calendar action and another set of
// connections.
void CustomTextformfield::typeDays(std::function<void(const QDate&)> onDay) {
    m_onDay = std::move(onDay);
    setReadOnly(false);
    setCursor(Qt::IBeamCursor);
    setValidator(new QRegularExpressionValidator(kTyping, this));
    setMaxLength(kDayPattern.size());
    setPlaceholderText(kDayPattern);
    const int icon = std::max(16, qRound(Dimensions::iconSize20()));
    QAction* pick = addAction(kit::ui::makeIcon(kit::ui::IconShape::Calendar, AppStyle::kDarkBlue, icon),
                              QLineEdit::TrailingPosition);
    // Built from the field's name as it is now, so the field must be named before typeDays() is
    // called.
    pick->setObjectName(objectName() + QStringLiteral("Picker"));
    pick->setText(QStringLiteral("Choose a day"));
    pick->setToolTip(QStringLiteral("Choose a day (F4)"));
    connect(pick, &QAction::triggered, this, [this] {
        if (m_onTap) {
            m_onTap();
        }
    });
    // textEdited comes from the user's edits and not from setText(), so a day set by the program
    // is never handed back to the callback.
    connect(this, &QLineEdit::textEdited, this, [this] { check(false); });
    // A day set from elsewhere (the picker, Reset) mends a fault.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (shownDay().isValid()) {
            setFault({});
        }
    });
}

QDate CustomTextformfield::shownDay() const {
    if (!kWhole.match(text()).hasMatch()) {
        return {};
    }
    return QDate::fromString(text(), kDayPattern);
}

// While typing, "05-03-20" raises no fault, but leaving the field with it does, and so does
// leaving it empty. "31-02-2025" is whole yet no real day, so it is a fault in both modes.
void CustomTextformfield::check(bool finished) {
    const QString typed = text();
    if (typed.isEmpty() || !kWhole.match(typed).hasMatch()) {
        if (finished || typed.size() >= kDayPattern.size()) {
            setFault(typed.isEmpty() ? QStringLiteral("Type a day as dd-MM-yyyy, or choose one")
                                     : QStringLiteral("Type the day as dd-MM-yyyy, as in 05-03-2025"));
        } else if (!m_fault.isEmpty() && !finished) {
            setFault({}); // being mended: said again when it is left so
        }
        return;
    }
    const QDate day = QDate::fromString(typed, kDayPattern);
    if (!day.isValid()) {
        setFault(QStringLiteral("There is no day %1").arg(typed));
        return;
    }
    setFault({});
    // The final check doesn't report the day again: the edit that completed it has already done
    // so.
    if (!finished && m_onDay) {
        m_onDay(day);
    }
}

void CustomTextformfield::setFault(const QString& fault) {
    // An unchanged fault stops here, so listeners hear only real changes although check() runs at
    // each edit.
    if (fault == m_fault) {
        return;
    }
    m_fault = fault;
    setAccessibleDescription(fault);
    emit faultChanged(fault);
}

void CustomTextformfield::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    // A field that takes typing places the cursor; its calendar button
    // opens the picker.
    if (event->button() == Qt::LeftButton && m_onTap && isReadOnly()) {
        m_onTap();
    }
}

void CustomTextformfield::keyPressEvent(QKeyEvent* event) {
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!isReadOnly()) {
            // The check comes before the decision, so a half-typed day becomes a fault and holds
            // Enter back. With no fault, the ignored event goes on to the parent widget.
            check(true);
            if (m_fault.isEmpty()) {
                event->ignore(); // the screen's main action
            } else {
                event->accept();
            }
            return;
        }
        // In a read-only field Enter opens the picker just as Space and F4 do.
        [[fallthrough]];
    case Qt::Key_Space:
    case Qt::Key_F4:
        if (m_onTap) {
            m_onTap();
        }
        event->accept();
        return;
    default:
        // A plain Down, or any other key, goes on to the line edit.
        if (altDown && m_onTap) {
            m_onTap();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
}

void CustomTextformfield::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!isReadOnly()) {
        check(true);
    }
}

} // namespace app
