#pragma once

#include "kit/Controller.h"
#include "kit/LifeGuard.h"
#include "kit/Observable.h"

#include <QStringList>

namespace app {

// Marks a controller busy for as long as it lives: the flag is set and the
// groups refreshed at once; it clears when the last holder counted in
// `holders` goes, so a short operation never hides a long read. A
// discarded controller is never touched.
class HomeBusy {
public:
    HomeBusy(kit::Controller& controller, kit::ObservableBool& flag, int& holders, QStringList groups)
        : m_controller(controller), m_alive(controller.alive()), m_flag(flag), m_holders(holders),
          m_groups(std::move(groups)) {
        ++m_holders;
        m_flag.set(true);
        m_controller.update(m_groups);
    }
    ~HomeBusy() {
        if (!m_alive) {
            return; // the screen has gone: touch nothing
        }
        if (--m_holders == 0) {
            m_flag.set(false);
        }
        m_controller.update(m_groups);
    }
    HomeBusy(const HomeBusy&) = delete;
    HomeBusy& operator=(const HomeBusy&) = delete;

private:
    kit::Controller& m_controller;
    kit::LifeGuard::Token m_alive;
    kit::ObservableBool& m_flag;
    int& m_holders;
    QStringList m_groups;
};

} // namespace app
