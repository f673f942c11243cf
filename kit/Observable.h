#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>
#include <vector>

namespace kit {

// A value whose changes are announced to its listeners, such as a busy flag
// that a button or a list rebuilds from. Setting the value it already holds
// announces nothing. A listener bound to a context object (usually the widget
// that shows the value) is dropped once that object is gone.
//
// Listeners get the held value itself, never a copy, so a list of 200,000
// records costs nothing to announce. A listener that sets the value again
// makes the listeners after it see the newer value.
template <typename T> class Observable {
public:
    using Listener = std::function<void(const T&)>;

    explicit Observable(T initial = T{}) : m_value(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& value() const { return m_value; }
    const T& operator()() const { return m_value; }

    void set(T value) {
        if (value == m_value) {
            return;
        }
        m_value = std::move(value);
        notify();
    }
    // Changes the value in place and announces it, without comparing.
    template <typename Change> void modify(Change&& change) {
        std::forward<Change>(change)(m_value);
        notify();
    }
    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    void listen(QObject* context, Listener listener) {
        m_listeners.push_back({QPointer<QObject>(context), context != nullptr, std::move(listener)});
    }
    void listen(Listener listener) { listen(nullptr, std::move(listener)); }

    std::size_t listenerCount() const { return m_listeners.size(); }

private:
    struct Entry {
        QPointer<QObject> context;
        bool bound;
        Listener listener;
    };

    void notify() {
        std::erase_if(m_listeners, [](const Entry& e) { return e.bound && e.context.isNull(); });
        const auto listeners = m_listeners; // a listener may add listeners
        for (const auto& entry : listeners) {
            if (!entry.bound || !entry.context.isNull()) {
                entry.listener(m_value);
            }
        }
    }

    T m_value;
    std::vector<Entry> m_listeners;
};

using ObservableBool = Observable<bool>;

} // namespace kit
