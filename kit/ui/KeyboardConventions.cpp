/*
 * Gives the application common keyboard behaviour through three independent entry points. An
 * application-wide event filter makes Enter click the focused button, and two helpers choose a
 * dialog's first focus and bind Ctrl+Tab to a tab bar. The filter can be installed only once a
 * QApplication exists.
 */
#include "KeyboardConventions.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QToolButton>

namespace kit::ui {
namespace {

bool isEnter(const QKeyEvent* key) {
    // Enter on the numeric keypad carries the keypad modifier, which is ignored here; Ctrl+Enter
    // or Shift+Enter does not count.
    const Qt::KeyboardModifiers other = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && other == Qt::NoModifier;
}

// The button Enter presses when `receiver` gets it: a focused push or tool
// button that can be pressed now.
QAbstractButton* pressable(QObject* receiver) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    // An application filter also sees the key on its way through the window and, if it is passed
    // on, through parent widgets. Requiring the focus widget keeps those from counting as a press.
    if (!widget || widget != QApplication::focusWidget() || !widget->isEnabled() || !widget->isVisible()) {
        return nullptr;
    }
    if (qobject_cast<QPushButton*>(widget) || qobject_cast<QToolButton*>(widget)) {
        return static_cast<QAbstractButton*>(widget);
    }
    return nullptr;
}

class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isEnter(key)) {
            return false;
        }
        QAbstractButton* button = pressable(watched);
        if (!button) {
            return false;
        }
        // Qt sends ShortcutOverride ahead of the key press; accepting it makes the key arrive as
        // an ordinary press. Only the KeyPress clicks, or one stroke would click twice. Repeats
        // from a held key are swallowed without a click.
        event->accept();
        if (type == QEvent::KeyPress && !key->isAutoRepeat()) {
            button->click();
        }
        // The override taken, no screen or dialog shortcut runs; the press is
        // this button's alone.
        return true;
    }
};

// A control that takes a value: not a button that acts, not a text to read.
bool isInput(const QWidget* widget) {
    return !qobject_cast<const QPushButton*>(widget) && !qobject_cast<const QToolButton*>(widget) &&
           !qobject_cast<const QLabel*>(widget);
}

bool takesTab(const QWidget* widget, const QWidget* within) {
    // `isVisibleTo` also works before the dialog is shown, when `isVisible` would be false for
    // everything in it. A widget that takes focus by click alone fails the mask test.
    return widget->isEnabled() && widget->isVisibleTo(within) &&
           (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

} // namespace

void installKeyboardConventions() {
    // The filter belongs to the application and is deleted with it. The pointer then turns null,
    // so a later application gets a filter of its own.
    static QPointer<EnterPresses> installed;
    if (installed || !qApp) {
        return;
    }
    installed = new EnterPresses(qApp);
    qApp->installEventFilter(installed);
}

void focusFirstInput(QDialog* dialog) {
    QWidget* fallback = nullptr;
    // The focus chain is a ring, so the walk ends when it comes back to the dialog.
    for (QWidget* widget = dialog->nextInFocusChain(); widget && widget != dialog;
         widget = widget->nextInFocusChain()) {
        if (!dialog->isAncestorOf(widget) || !takesTab(widget, dialog)) {
            continue;
        }
        if (isInput(widget)) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
        // The default button is only remembered, since an input may still follow it in the chain.
        // With neither found, focus stays as it was.
        if (auto* button = qobject_cast<QPushButton*>(widget); button && button->isDefault() && !fallback) {
            fallback = button;
        }
    }
    if (fallback) {
        fallback->setFocus(Qt::TabFocusReason);
    }
}

void addTabSwitching(QTabBar* tabs, QWidget* screen) {
    // The shortcuts belong to `screen`, so they can outlive the tab bar; the guarded pointer then
    // makes them do nothing.
    const QPointer<QTabBar> bar(tabs);
    const auto step = [bar](int by) {
        if (!bar || bar->count() == 0) {
            return;
        }
        // Adding the count keeps the remainder from going negative: from tab 0 of 4, a step of -1
        // gives (0 - 1 + 4) % 4 = 3, the last tab.
        bar->setCurrentIndex((bar->currentIndex() + by + bar->count()) % bar->count());
    };
    // Shift+Tab arrives as Backtab on most platforms, as Shift+Tab on some.
    const QKeySequence next(Qt::CTRL | Qt::Key_Tab);
    const QKeySequence previous[] = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)};
    auto* forward = new QShortcut(next, screen);
    // The keys work only while focus is in `screen` or a widget inside it, so other screens can
    // bind the same ones.
    forward->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(forward, &QShortcut::activated, screen, [step] { step(1); });
    for (const QKeySequence& sequence : previous) {
        auto* back = new QShortcut(sequence, screen);
        back->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(back, &QShortcut::activated, screen, [step] { step(-1); });
    }
}

} // namespace kit::ui
