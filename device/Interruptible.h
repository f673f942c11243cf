#pragma once

#include "kit/BackgroundWork.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace device {

// Waits that can be ended from outside. interrupt() ends every wait begun
// through raceInterrupt() at once with the error given; the task behind such
// a wait runs on by itself as background work and its result is dropped
// when it comes (so the task must not refer to anything that may go away
// first). A task that waits long registers a handler of its own that makes
// it end soon after the interrupt, so that it does not outlive the point's
// owner. Handlers run newest first: the race around a task settles with the
// error before the task itself is stopped.
class InterruptPoint {
public:
    using Handler = std::function<void(std::exception_ptr)>;

    void interrupt(std::exception_ptr error) {
        auto handlers = std::move(m_handlers);
        m_handlers.clear();
        for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
            it->second(error);
        }
    }

    int add(Handler handler) {
        m_handlers.emplace(++m_next, std::move(handler));
        return m_next;
    }
    void remove(int id) { m_handlers.erase(id); }

private:
    std::map<int, Handler> m_handlers;
    int m_next = 0;
};

namespace detail {

template <typename T> struct RaceState {
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    bool done = false;

    void finish() {
        if (auto handle = std::exchange(waiter, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }
};

template <typename T> QCoro::Task<> driveRace(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> state) {
    const kit::BackgroundWork work;
    std::optional<T> value;
    std::exception_ptr error;
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    if (!state->done) {
        state->done = true;
        state->value = std::move(value);
        state->error = error;
        state->finish();
    }
}

// Holds the state by plain pointer: the awaiting frame keeps it alive, and
// g++ 12 may destroy a temporary of a co_await expression twice, which would
// drop a shared_ptr's count once too often.
template <typename T> struct RaceAwaiter {
    RaceState<T>* state;
    bool await_ready() const { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    T await_resume() {
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        return std::move(*state->value);
    }
};

} // namespace detail

// The task's result, or the error given to point.interrupt() when that
// comes first.
template <typename T>
QCoro::Task<T> raceInterrupt(QCoro::Task<T> task, std::shared_ptr<InterruptPoint> point) {
    auto state = std::make_shared<detail::RaceState<T>>();
    // The driver starts at once and frees itself when the task ends.
    auto driver = detail::driveRace<T>(std::move(task), state);
    if (!state->done) {
        const int id = point->add([weak = std::weak_ptr(state)](std::exception_ptr error) {
            if (auto state = weak.lock(); state && !state->done) {
                state->done = true;
                state->error = error;
                state->finish();
            }
        });
        struct Unregister {
            std::weak_ptr<InterruptPoint> point;
            int id;
            ~Unregister() {
                if (auto alive = point.lock()) {
                    alive->remove(id);
                }
            }
        } unregister{point, id};
        co_return co_await detail::RaceAwaiter<T>{state.get()};
    }
    co_return co_await detail::RaceAwaiter<T>{state.get()};
}

} // namespace device
