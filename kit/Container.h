#pragma once

#include "kit/Controller.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kit {

// Objects registered by type. Start-up registrations live as long as the
// container; a route's registrations go into that route's registration set
// (a scope) and are discarded with it.
//
// Registering an object of a type that is already registered keeps the
// registered one, gives it back and drops the new one. Registering a
// controller runs its onInit at once, before `put` returns.
class Container {
public:
    using ScopeId = std::uint64_t;
    static constexpr ScopeId kStartup = 0;

    // What a discarded registration set leaves behind: its objects, no longer
    // registered. Destroying it runs the controllers' onClose and frees the
    // objects, newest first.
    class Discarded {
    public:
        Discarded() = default;
        Discarded(Discarded&&) noexcept = default;
        Discarded& operator=(Discarded&&) noexcept;
        ~Discarded();
        std::size_t size() const { return m_objects.size(); }

    private:
        friend class Container;
        struct Object {
            std::shared_ptr<void> object;
            Controller* controller;
        };
        void release();
        std::vector<Object> m_objects; // newest first
    };

    Container() = default;
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    template <typename T> T& put(std::unique_ptr<T> object) {
        const std::type_index key(typeid(T));
        if (auto found = m_entries.find(key); found != m_entries.end()) {
            return *static_cast<T*>(found->second.object.get());
        }
        T* raw = object.get();
        Controller* controller = nullptr;
        if constexpr (std::is_base_of_v<Controller, T>) {
            controller = raw;
        }
        insert(key, std::shared_ptr<void>(std::move(object)), controller);
        if (controller) {
            controller->startInit();
        }
        return *raw;
    }

    template <typename T, typename... Args> T& emplace(Args&&... args) {
        return put(std::make_unique<T>(std::forward<Args>(args)...));
    }

    template <typename T> T* find() const {
        const auto found = m_entries.find(std::type_index(typeid(T)));
        return found == m_entries.end() ? nullptr : static_cast<T*>(found->second.object.get());
    }

    // Like find, but a missing registration is a programming error.
    template <typename T> T& get() const {
        if (T* object = find<T>()) {
            return *object;
        }
        throw std::logic_error(std::string("nothing registered as ") + typeid(T).name());
    }

    template <typename T> bool isRegistered() const { return find<T>() != nullptr; }

    // Which registration set a registered object belongs to.
    template <typename T> std::optional<ScopeId> scopeOf() const {
        const auto found = m_entries.find(std::type_index(typeid(T)));
        return found == m_entries.end() ? std::nullopt : std::optional(found->second.scope);
    }

    // A new, empty registration set.
    ScopeId openScope();
    // Runs `registrations` with every put going into `scope`. When it throws,
    // what it registered so far is discarded and the error passed on.
    void registerInto(ScopeId scope, const std::function<void()>& registrations);
    // Unregisters the set's objects at once and revokes their controllers'
    // guards; they are freed when the result is destroyed.
    Discarded detachScope(ScopeId scope);
    void discardScope(ScopeId scope) { detachScope(scope); }

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        std::shared_ptr<void> object;
        Controller* controller;
        ScopeId scope;
        std::uint64_t order;
    };

    void insert(std::type_index key, std::shared_ptr<void> object, Controller* controller);

    // Hashed, not ordered: mingw's libstdc++ orders a type declared in an
    // anonymous namespace against any other type inconsistently
    // (type_info::before), so an ordered map loses entries on Windows.
    std::unordered_map<std::type_index, Entry> m_entries;
    ScopeId m_current = kStartup;
    ScopeId m_nextScope = 1;
    std::uint64_t m_nextOrder = 0;
};

} // namespace kit
