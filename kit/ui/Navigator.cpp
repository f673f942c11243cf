#include "Navigator.h"

#include "kit/DebugLog.h"
#include "kit/ui/KeyboardConventions.h"

#include <QApplication>
#include <QLabel>
#include <QShortcut>

namespace kit::ui {

Navigator::Navigator(Container& container, QStackedWidget* host, QObject* parent)
    : QObject(parent), m_container(container), m_host(host), m_routes(container) {
    connect(&m_routes, &RouteStack::entered, this, &Navigator::onEntered);
    connect(&m_routes, &RouteStack::left, this, [this](RouteStack::Key key, const QString&) { onLeft(key); });
    connect(&m_routes, &RouteStack::discarding, this, &Navigator::onDiscarding);
    connect(&m_routes, &RouteStack::changed, this, &Navigator::stackChanged);
    m_routes.setDialogCloser([this] { return closeTopDialog(); });
    installKeyboardConventions();
}

Navigator::~Navigator() {
    const auto dialogs = std::move(m_dialogs);
    m_dialogs.clear();
    dialogsChanged();
    for (const auto& owned : dialogs) {
        delete owned.dialog.dialog();
    }
    // Screens go before their controllers.
    m_routes.clear();
}

void Navigator::addPage(Page page) {
    m_screens[page.name] = std::move(page.screen);
    m_routes.addRoute(page.name, std::move(page.dependencies));
}

void Navigator::setPages(const QList<Page>& pages) {
    for (const auto& page : pages) {
        addPage(page);
    }
}

QWidget* Navigator::currentScreen() const {
    return m_host ? m_host->currentWidget() : nullptr;
}

void Navigator::onEntered(RouteStack::Key key, const QString& name) {
    if (!m_host) {
        return;
    }
    QWidget* screen = nullptr;
    const auto factory = m_screens.find(name);
    if (factory != m_screens.end() && factory->second) {
        screen = factory->second(m_container);
    }
    // A name without a page, an empty factory and a factory that returns null all end here; a
    // blank widget stands in, so the route still has a screen to leave and discard.
    if (!screen) {
        debugLog(QStringLiteral("No screen for route %1").arg(name));
        screen = new QWidget;
    }
    screen->setProperty("route", name);
    // Must come before the host changes its current widget, since it records the focus of the
    // screen about to be covered.
    rememberFocus();
    m_host->addWidget(screen);
    m_host->setCurrentWidget(screen);
    m_built[key] = screen;
    focusCurrentScreen();
}

void Navigator::onLeft(RouteStack::Key key) {
    closeDialogsOf(key);
    const auto found = m_built.find(key);
    if (found == m_built.end() || !found->second || !m_host) {
        return;
    }
    // Taken off the stack now, freed with its route's objects.
    m_lastFocus.erase(found->second.data());
    m_host->removeWidget(found->second);
    found->second->hide();
    focusCurrentScreen();
}

void Navigator::rememberFocus() {
    QWidget* screen = currentScreen();
    QWidget* focused = QApplication::focusWidget();
    // Focus outside the screen, for instance in a dialog, leaves the earlier record as it is.
    if (screen && focused && screen->isAncestorOf(focused)) {
        m_lastFocus[screen] = focused;
    }
}

// The screen that comes up takes the keyboard: the control it had when it
// was left, else the one it chose itself, else its first control in Tab
// order. Without this the focus stays on nothing after going back, and a
// screen reader is silent until the next key.
void Navigator::focusCurrentScreen() {
    QWidget* screen = currentScreen();
    if (!screen) {
        return;
    }
    // Visibility is judged relative to the screen, so this also works while the window itself is
    // not shown yet.
    const auto usable = [screen](QWidget* widget) {
        return widget && widget != screen && screen->isAncestorOf(widget) && widget->isEnabled() &&
               widget->isVisibleTo(screen) && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    };
    if (const auto last = m_lastFocus.find(screen); last != m_lastFocus.end()) {
        // Copied before the erase destroys the entry. The pointer is null if the control was
        // deleted meanwhile, and the search then goes on below.
        const QPointer<QWidget> control = last->second;
        m_lastFocus.erase(last);
        if (usable(control)) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    const QWidget* focused = QApplication::focusWidget();
    if (focused && screen->isAncestorOf(focused)) {
        return;
    }
    if (usable(screen->focusWidget())) {
        screen->focusWidget()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The focus chain is a ring through the whole window, so the walk ends when it is back at the
    // screen; usable skips widgets of other screens.
    for (QWidget* widget = screen->nextInFocusChain(); widget && widget != screen;
         widget = widget->nextInFocusChain()) {
        if (usable(widget)) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void Navigator::onDiscarding(RouteStack::Key key) {
    const auto found = m_built.find(key);
    if (found == m_built.end()) {
        return;
    }
    // The pointer is null if the screen was already deleted elsewhere, and deleting null does
    // nothing.
    delete found->second.data();
    m_built.erase(found);
}

DialogRef Navigator::openDialog(QDialog* dialog) {
    DialogRef ref;
    ref.m_state = std::make_shared<DialogRef::State>();
    ref.m_state->dialog = dialog;
    QWidget* window = m_host ? m_host->window() : nullptr;
    if (window && dialog->parentWidget() == nullptr) {
        dialog->setParent(window, dialog->windowFlags() | Qt::Dialog);
    }
    // The dialog's own heading is its one title and its own close button
    // the one close: no window frame repeats them. A thin border sets it off
    // the screen under it.
    dialog->setWindowFlags(dialog->windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setStyleSheet(dialog->styleSheet() +
                          QStringLiteral("QDialog { border: 1px solid #9aa3b2; border-radius: 0px; }"));
    dialog->setAttribute(Qt::WA_WindowPropagation); // the application's font and palette
    dialog->setModal(true);
    std::weak_ptr<DialogRef::State> weak = ref.m_state;
    const auto finish = [this, weak](int result) {
        const auto state = weak.lock();
        if (!state || state->closed) {
            return;
        }
        state->closed = true;
        state->result = result;
        std::erase_if(m_dialogs, [&](const OwnedDialog& d) { return d.dialog.m_state == state; });
        dialogsChanged();
        if (state->dialog) {
            state->dialog->deleteLater();
        }
        emit state->signal.closed(result);
    };
    connect(dialog, &QDialog::finished, this, finish);
    // A dialog freed by someone else counts as cancelled. Its pointer is
    // dropped first: while it is destroyed it is no longer a QDialog, and
    // reading it as one is undefined.
    connect(dialog, &QObject::destroyed, this, [weak, finish] {
        if (const auto state = weak.lock()) {
            state->dialog.clear();
        }
        finish(QDialog::Rejected);
    });
    const auto& stack = m_routes.entries();
    m_dialogs.push_back(OwnedDialog{ref, stack.empty() ? RouteStack::Key(0) : stack.back().key});
    dialogsChanged();
    dialog->open();
    focusFirstInput(dialog);
    return ref;
}

bool Navigator::closeTopDialog() {
    if (m_dialogs.empty()) {
        return false;
    }
    const DialogRef top = m_dialogs.back().dialog;
    top.close(QDialog::Rejected);
    return true;
}

void Navigator::closeAllDialogs() {
    while (!m_dialogs.empty()) {
        const DialogRef top = m_dialogs.back().dialog;
        top.close(QDialog::Rejected);
        if (!m_dialogs.empty() && m_dialogs.back().dialog.m_state == top.m_state) {
            m_dialogs.pop_back(); // it would not close: drop it all the same
            dialogsChanged();
        }
    }
}

void Navigator::closeDialogsOf(RouteStack::Key route) {
    std::vector<DialogRef> closing;
    for (const auto& owned : m_dialogs) {
        if (owned.route == route) {
            closing.push_back(owned.dialog);
        }
    }
    for (auto it = closing.rbegin(); it != closing.rend(); ++it) {
        it->close(QDialog::Rejected);
    }
    std::erase_if(m_dialogs, [route](const OwnedDialog& d) { return d.route == route; });
    dialogsChanged();
}

// The screens' shortcuts are held back by a filter on the application's
// events for as long as a dialog is open: a key that the window gets before
// the dialog has been activated then runs nothing behind the dialog.
void Navigator::dialogsChanged() {
    const bool wanted = !m_dialogs.empty();
    if (wanted == m_filtering || !qApp) {
        return;
    }
    m_filtering = wanted;
    if (wanted) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool Navigator::isScreenShortcut(QObject* receiver) const {
    if (!m_host) {
        return false;
    }
    QObject* owner = receiver;
    if (auto* shortcut = qobject_cast<QShortcut*>(receiver)) {
        owner = shortcut->parent();
    }
    auto* widget = qobject_cast<QWidget*>(owner);
    return widget && (widget == m_host || m_host->isAncestorOf(widget));
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Shortcut && !m_dialogs.empty() && isScreenShortcut(watched)) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kit::ui
