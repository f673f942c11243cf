#include "Navigator.h"

#include "kit/DebugLog.h"

#include <QLabel>

namespace kit::ui {

Navigator::Navigator(Container& container, QStackedWidget* host, QObject* parent)
    : QObject(parent), m_container(container), m_host(host), m_routes(container) {
    connect(&m_routes, &RouteStack::entered, this, &Navigator::onEntered);
    connect(&m_routes, &RouteStack::left, this, [this](RouteStack::Key key, const QString&) { onLeft(key); });
    connect(&m_routes, &RouteStack::discarding, this, &Navigator::onDiscarding);
    connect(&m_routes, &RouteStack::changed, this, &Navigator::stackChanged);
    m_routes.setDialogCloser([this] { return closeTopDialog(); });
}

Navigator::~Navigator() {
    const auto dialogs = std::move(m_dialogs);
    m_dialogs.clear();
    for (const auto& dialog : dialogs) {
        delete dialog.dialog();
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
    if (!screen) {
        debugLog(QStringLiteral("No screen for route %1").arg(name));
        screen = new QWidget;
    }
    screen->setProperty("route", name);
    m_host->addWidget(screen);
    m_host->setCurrentWidget(screen);
    m_built[key] = screen;
}

void Navigator::onLeft(RouteStack::Key key) {
    const auto found = m_built.find(key);
    if (found == m_built.end() || !found->second || !m_host) {
        return;
    }
    // Taken off the stack now, freed with its route's objects.
    m_host->removeWidget(found->second);
    found->second->hide();
}

void Navigator::onDiscarding(RouteStack::Key key) {
    const auto found = m_built.find(key);
    if (found == m_built.end()) {
        return;
    }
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
        std::erase_if(m_dialogs, [&](const DialogRef& d) { return d.m_state == state; });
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
    m_dialogs.push_back(ref);
    dialog->open();
    return ref;
}

bool Navigator::closeTopDialog() {
    if (m_dialogs.empty()) {
        return false;
    }
    const DialogRef top = m_dialogs.back();
    top.close(QDialog::Rejected);
    return true;
}

} // namespace kit::ui
