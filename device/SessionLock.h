#pragma once

#include <QCoroTask>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>

namespace device {

namespace detail {
struct SessionGate;
}

// Exclusive use of one session, held while it lives (RAII, move-only).
// Obtained from ZKTeco::exclusive(); the turn is given in request order.
//
// ZKTeco::command takes it for its one exchange. An operation of several
// steps (connect, disconnect, a buffered table read) takes it once for its
// whole span and passes it to command(lock, code, ...) and reads further
// units from the reply stream while holding it, so no other request can
// slip in between its steps.
class SessionLock {
public:
    SessionLock() = default;
    SessionLock(SessionLock&& other) noexcept;
    SessionLock& operator=(SessionLock&& other) noexcept;
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;
    ~SessionLock();

    bool isHeld() const { return static_cast<bool>(m_gate); }
    // Gives the session to the next in line now.
    void release();

private:
    friend class ZKTeco;
    friend struct detail::SessionGate;
    explicit SessionLock(std::shared_ptr<detail::SessionGate> gate) : m_gate(std::move(gate)) {}

    std::shared_ptr<detail::SessionGate> m_gate;
};

namespace detail {

// The waiting line of one session. It outlives the session while locks or
// waiters refer to it; once the session is gone (closed), waiters fail.
struct SessionGate : std::enable_shared_from_this<SessionGate> {
    struct Waiter {
        std::coroutine_handle<> handle;
        bool granted = false;
        bool scheduled = false;
    };

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<SessionGate> gate) : m_gate(std::move(gate)) {}
        Awaiter(Awaiter&&) = default;
        Awaiter& operator=(Awaiter&&) = delete;
        ~Awaiter();
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        SessionLock await_resume();

    private:
        std::shared_ptr<SessionGate> m_gate;
        std::shared_ptr<Waiter> m_waiter;
        bool m_granted = false;
    };

    bool held = false;
    bool closed = false;
    std::deque<std::shared_ptr<Waiter>> waiters;

    void release();
    void close();
    static void schedule(const std::shared_ptr<Waiter>& waiter);
};

} // namespace detail

} // namespace device
