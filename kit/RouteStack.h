#pragma once

#include "kit/Container.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace kit {

// The navigation stack by route name, without screens. Entering a route runs
// its registration set into a scope of its own (so its controllers' onInit
// runs) and only then announces the route, so the screen is built after the
// controller exists. A route that leaves the stack is unregistered at once;
// its screen and objects are freed on the next turn of the event loop, so
// that the operation that navigated can finish the step it is in.
//
// The arguments pushed with a route belong to it: its registration set and
// its controllers' onInit read them with `requireArguments<T>()` while the
// route is being entered, and anyone reads them once it is on top.
class RouteStack : public QObject {
    Q_OBJECT
public:
    using Dependencies = std::function<void(Container&)>;
    using Key = std::uint64_t;

    struct Entry {
        Key key;
        QString name;
        std::shared_ptr<const std::any> arguments; // never null; fixed address
        Container::ScopeId scope;
    };

    explicit RouteStack(Container& container, QObject* parent = nullptr);
    ~RouteStack() override;

    // Adds a route, or replaces the route of that name.
    void addRoute(const QString& name, Dependencies dependencies);
    bool hasRoute(const QString& name) const { return m_routes.count(name) > 0; }

    // Enters `name` on top. Pushing the current route does nothing and gives
    // false. An unknown name is a programming error (std::invalid_argument).
    bool push(const QString& name, std::any arguments = {});
    // Leaves every route and enters `name` alone.
    void replaceAll(const QString& name, std::any arguments = {});
    // Closes the topmost screen; the last one stays. Gives whether one closed.
    bool pop();
    // Closes the topmost dialog when the dialog closer reports one closed,
    // otherwise the topmost screen.
    bool back();
    void setDialogCloser(std::function<bool()> closeTopDialog) {
        m_closeTopDialog = std::move(closeTopDialog);
    }

    QStringList names() const;
    QString current() const;
    bool isEmpty() const { return m_stack.empty(); }
    const std::vector<Entry>& entries() const { return m_stack; }
    // The arguments of the route being entered (while its registration set
    // and its controllers' onInit run), otherwise of the current route; empty
    // without arguments. They live as long as their route's entry.
    const std::any& arguments() const;
    template <typename T> const T* argumentsAs() const { return std::any_cast<T>(&arguments()); }
    // Like argumentsAs, but a route without arguments of type T is a
    // programming error (std::logic_error). Read it in onInit before the
    // first wait: afterwards another route may have been entered.
    template <typename T> const T& requireArguments() const {
        if (const T* found = argumentsAs<T>()) {
            return *found;
        }
        throw std::logic_error("route " + routeInView().toStdString() + " has no arguments of type " +
                               typeid(T).name());
    }

    // Frees what left routes leave behind now instead of on the next turn.
    void flushDiscarded();
    // Leaves every route and frees everything at once.
    void clear();

signals:
    // A route was entered and its registrations made; build its screen.
    void entered(kit::RouteStack::Key key, const QString& name);
    // A route left the stack; hide its screen.
    void left(kit::RouteStack::Key key, const QString& name);
    // A left route is about to be freed; free its screen now.
    void discarding(kit::RouteStack::Key key);
    void changed(const QStringList& names);

private:
    struct Pending {
        Key key;
        std::shared_ptr<const std::any> arguments; // freed after the objects that may read them
        Container::Discarded objects;
    };

    Entry enter(const QString& name, std::any arguments);
    // The route being entered, otherwise the current one.
    QString routeInView() const;
    void leave(Entry entry);
    void scheduleFlush();

    Container& m_container;
    std::map<QString, Dependencies> m_routes;
    std::vector<Entry> m_stack;
    std::vector<Pending> m_pending;
    std::vector<const Entry*> m_entering; // innermost last: a registration may enter a route
    std::function<bool()> m_closeTopDialog;
    Key m_nextKey = 1;
    bool m_flushScheduled = false;
};

} // namespace kit
