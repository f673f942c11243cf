#pragma once

#include "kit/LifeGuard.h"

#include <QPointer>

namespace kit {

// How a dialog or another object that may outlive a route reaches that
// route's controller: `get()` gives the controller while it is registered and
// nothing once it has been discarded (its route left) or freed. Never keeps
// the controller alive.
template <typename T> class ControllerRef {
public:
    explicit ControllerRef(T& controller) : m_controller(&controller), m_alive(controller.alive()) {}

    T* get() const { return m_alive && m_controller ? m_controller.data() : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

private:
    QPointer<T> m_controller;
    LifeGuard::Token m_alive;
};

} // namespace kit
