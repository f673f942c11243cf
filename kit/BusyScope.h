#pragma once

#include "kit/Controller.h"
#include "kit/LifeGuard.h"
#include "kit/Observable.h"

#include <QStringList>
#include <functional>

namespace kit {

// "Set busy, refresh, work, clear busy on every way out" for a controller:
//
//     kit::BusyScope busy(*this, isLoading, {"user"});
//     co_await ...;      // the flag stays true while this waits
//
// The constructor sets the flag true and refreshes the groups. Leaving the
// scope in any way (return, exception, a coroutine frame freed) sets it
// false and refreshes them again, but only while the controller is still
// alive: a discarded controller and its flag are never touched. The flag is
// a plain bool or an ObservableBool owned by the controller.
class BusyScope {
public:
    BusyScope(Controller& controller, bool& flag, QStringList groups = {})
        : BusyScope(
              controller, [&flag](bool busy) { flag = busy; }, std::move(groups)) {}
    BusyScope(Controller& controller, ObservableBool& flag, QStringList groups = {})
        : BusyScope(
              controller, [&flag](bool busy) { flag.set(busy); }, std::move(groups)) {}

    ~BusyScope() {
        if (m_alive) {
            m_set(false);
            m_controller.update(m_groups);
        }
    }

    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    BusyScope(Controller& controller, std::function<void(bool)> set, QStringList groups)
        : m_controller(controller), m_alive(controller.alive()), m_set(std::move(set)),
          m_groups(std::move(groups)) {
        m_set(true);
        m_controller.update(m_groups);
    }

    Controller& m_controller;
    LifeGuard::Token m_alive;
    std::function<void(bool)> m_set;
    QStringList m_groups;
};

} // namespace kit
