/*
 * A route is entered by opening a container scope, running its registrations into it, putting the
 * entry on the stack and then emitting the signals. Leaving goes the other way in two steps: the
 * scope is detached and the entry waits in m_pending, then flushDiscarded announces it and frees
 * its objects. Listeners of left therefore run while those objects still exist.
 */
#include "RouteStack.h"

#include <QMetaObject>
#include <stdexcept>

namespace kit {

RouteStack::RouteStack(Container& container, QObject* parent) : QObject(parent), m_container(container) {}

RouteStack::~RouteStack() {
    clear();
}

void RouteStack::addRoute(const QString& name, Dependencies dependencies) {
    m_routes[name] = std::move(dependencies);
}

bool RouteStack::push(const QString& name, std::any arguments) {
    // Only the top is compared. The same name deeper in the stack may be entered again, with a key
    // and scope of its own.
    if (!m_stack.empty() && m_stack.back().name == name) {
        return false;
    }
    Entry entry = enter(name, std::move(arguments));
    m_stack.push_back(entry);
    emit entered(entry.key, entry.name);
    emit changed(names());
    return true;
}

void RouteStack::replaceAll(const QString& name, std::any arguments) {
    // Checked before anything leaves, so an unknown name keeps the stack as it was.
    if (!hasRoute(name)) {
        throw std::invalid_argument("unknown route: " + name.toStdString());
    }
    while (!m_stack.empty()) {
        // Taken off the stack before leave emits its signal, so that listeners no longer find it
        // in names().
        Entry top = std::move(m_stack.back());
        m_stack.pop_back();
        leave(std::move(top));
    }
    Entry entry = enter(name, std::move(arguments));
    m_stack.push_back(entry);
    emit entered(entry.key, entry.name);
    emit changed(names());
}

bool RouteStack::pop() {
    if (m_stack.size() <= 1) {
        return false;
    }
    Entry top = std::move(m_stack.back());
    m_stack.pop_back();
    leave(std::move(top));
    emit changed(names());
    return true;
}

bool RouteStack::back() {
    if (m_closeTopDialog && m_closeTopDialog()) {
        return true;
    }
    return pop();
}

QStringList RouteStack::names() const {
    QStringList result;
    for (const auto& entry : m_stack) {
        result << entry.name;
    }
    return result;
}

QString RouteStack::current() const {
    return m_stack.empty() ? QString() : m_stack.back().name;
}

const std::any& RouteStack::arguments() const {
    static const std::any none;
    if (!m_entering.empty()) {
        // The arguments sit behind a shared pointer, so this reference stays valid when entries
        // are copied or m_stack grows.
        return *m_entering.back()->arguments;
    }
    return m_stack.empty() ? none : *m_stack.back().arguments;
}

QString RouteStack::routeInView() const {
    if (!m_entering.empty()) {
        return m_entering.back()->name;
    }
    return current();
}

RouteStack::Entry RouteStack::enter(const QString& name, std::any arguments) {
    const auto route = m_routes.find(name);
    if (route == m_routes.end()) {
        throw std::invalid_argument("unknown route: " + name.toStdString());
    }
    Entry entry{m_nextKey++, name, std::make_shared<const std::any>(std::move(arguments)),
                m_container.openScope()};
    const Dependencies dependencies = route->second; // the route may be replaced meanwhile
    if (dependencies) {
        // Points to the local entry, so it must be removed on both ways out, before this function
        // ends.
        m_entering.push_back(&entry);
        try {
            m_container.registerInto(entry.scope, [&] { dependencies(m_container); });
        } catch (...) {
            m_entering.pop_back();
            throw;
        }
        m_entering.pop_back();
    }
    return entry;
}

void RouteStack::leave(Entry entry) {
    m_pending.push_back(Pending{entry.key, entry.arguments, m_container.detachScope(entry.scope)});
    emit left(entry.key, entry.name);
    scheduleFlush();
}

// One queued call serves all routes that leave before it runs: replacing three routes queues one
// flush, not three.
void RouteStack::scheduleFlush() {
    if (m_flushScheduled) {
        return;
    }
    m_flushScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { flushDiscarded(); }, Qt::QueuedConnection);
}

void RouteStack::flushDiscarded() {
    m_flushScheduled = false;
    // Taken out first, because a listener or destructor may make another route leave. That one
    // goes into the emptied list and, with the flag already reset, queues its own flush.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& item : pending) {
        emit discarding(item.key);
        // The objects go after the screen was told to, and before the arguments, which live until
        // `pending` ends.
        item.objects = Container::Discarded();
    }
}

// Frees directly instead of queueing, since the destructor calls this and a queued call would not
// run after it. Routes that left earlier and still wait are freed too, and changed is not emitted.
void RouteStack::clear() {
    while (!m_stack.empty()) {
        Entry top = std::move(m_stack.back());
        m_stack.pop_back();
        m_pending.push_back(Pending{top.key, top.arguments, m_container.detachScope(top.scope)});
        emit left(top.key, top.name);
    }
    flushDiscarded();
}

} // namespace kit
