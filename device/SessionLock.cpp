/*
 * Queues coroutines for exclusive use of a session. An awaiter takes a free gate at once or joins
 * the waiters; the SessionLock it yields returns the turn when released or destroyed. The gate's
 * held flag stays set while a turn passes from one holder to the next, and closing the gate wakes
 * the waiters so that they throw.
 */
#include "SessionLock.h"

#include "device/error/ZKErrorConnection.h"

#include <QCoreApplication>
#include <algorithm>

namespace device {

SessionLock::SessionLock(SessionLock&& other) noexcept : m_gate(std::move(other.m_gate)) {}

SessionLock& SessionLock::operator=(SessionLock&& other) noexcept {
    if (this != &other) {
        release();
        m_gate = std::move(other.m_gate);
    }
    return *this;
}

SessionLock::~SessionLock() {
    release();
}

void SessionLock::release() {
    // Moving the pointer out first makes a second release, or the destructor after it, do nothing.
    if (auto gate = std::move(m_gate)) {
        gate->release();
    }
}

namespace detail {

void SessionGate::release() {
    held = false;
    if (closed) {
        return;
    }
    while (!waiters.empty()) {
        auto next = waiters.front();
        waiters.pop_front();
        if (!next->handle) {
            continue;
        }
        // Set again before the waiter has run: if A releases with B and C in line, B owns the gate
        // at once, and a newcomer D queues behind C.
        held = true;
        next->granted = true;
        schedule(next);
        return;
    }
}

void SessionGate::close() {
    closed = true;
    auto pending = std::move(waiters);
    waiters.clear();
    for (auto& waiter : pending) {
        // Woken without a grant; await_resume() sees the closed gate and throws.
        schedule(waiter);
    }
}

void SessionGate::schedule(const std::shared_ptr<Waiter>& waiter) {
    waiter->scheduled = true;
    auto resume = [waiter] {
        if (auto handle = std::exchange(waiter->handle, {})) {
            handle.resume();
        }
    };
    if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, resume, Qt::QueuedConnection);
    } else {
        resume();
    }
}

SessionGate::Awaiter::~Awaiter() {
    // Only when the waiting coroutine is torn down before its turn came or
    // before it took the turn it was given.
    if (m_waiter && m_waiter->handle) {
        m_waiter->handle = {};
        auto& line = m_gate->waiters;
        line.erase(std::remove(line.begin(), line.end(), m_waiter), line.end());
        // The turn was assigned but never taken, so it is passed on; otherwise the gate would stay
        // held and the line would stall.
        if (m_waiter->granted && !m_granted) {
            m_gate->release();
        }
    }
}

bool SessionGate::Awaiter::await_ready() {
    if (m_gate->closed) {
        // Skips suspension so that await_resume() can throw right away.
        return true;
    }
    if (!m_gate->held) {
        m_gate->held = true;
        m_granted = true;
        return true;
    }
    return false;
}

void SessionGate::Awaiter::await_suspend(std::coroutine_handle<> handle) {
    m_waiter = std::make_shared<Waiter>();
    m_waiter->handle = handle;
    m_gate->waiters.push_back(m_waiter);
}

SessionLock SessionGate::Awaiter::await_resume() {
    if (m_waiter && m_waiter->granted) {
        m_granted = true;
    }
    if (m_gate->closed) {
        if (m_granted) {
            m_gate->release();
        }
        throw ZKErrorConnection(QStringLiteral("Session closed"));
    }
    return SessionLock(m_gate);
}

} // namespace detail

} // namespace device
