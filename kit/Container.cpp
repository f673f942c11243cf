/*
 * Tags each registered object with the current registration set and a growing order number.
 * Removal has two stages: detachScope unregisters a set and revokes its controllers' guards, then
 * the returned Discarded runs onClose and drops the objects when it is destroyed.
 */
#include "Container.h"

#include <algorithm>

namespace kit {

Container::Discarded& Container::Discarded::operator=(Discarded&& other) noexcept {
    if (this != &other) {
        // Closes the objects held so far; moving over them would drop them without onClose.
        release();
        m_objects = std::move(other.m_objects);
    }
    return *this;
}

Container::Discarded::~Discarded() {
    release();
}

void Container::Discarded::release() {
    for (auto& entry : m_objects) {
        if (entry.controller) {
            entry.controller->onClose();
        }
        // Dropped inside the loop, so a newer object is let go before an older controller's
        // onClose runs.
        entry.object.reset();
    }
    m_objects.clear();
}

Container::~Container() {
    // Newest registration sets first, start-up registrations last.
    std::vector<ScopeId> scopes;
    for (const auto& [key, entry] : m_entries) {
        if (entry.scope != kStartup && std::find(scopes.begin(), scopes.end(), entry.scope) == scopes.end()) {
            scopes.push_back(entry.scope);
        }
    }
    std::sort(scopes.rbegin(), scopes.rend());
    for (const ScopeId scope : scopes) {
        // The unused result is destroyed at once, so this set is closed before the next is
        // detached.
        detachScope(scope);
    }
    detachScope(kStartup);
}

Container::ScopeId Container::openScope() {
    return m_nextScope++;
}

void Container::registerInto(ScopeId scope, const std::function<void()>& registrations) {
    const ScopeId previous = m_current;
    m_current = scope;
    try {
        registrations();
    } catch (...) {
        m_current = previous;
        detachScope(scope);
        throw;
    }
    m_current = previous;
}

Container::Discarded Container::detachScope(ScopeId scope) {
    std::vector<std::pair<std::uint64_t, Discarded::Object>> taken;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.scope == scope) {
            if (it->second.controller) {
                // Revokes the guards of the whole set before the first onClose runs.
                it->second.controller->discard();
            }
            taken.push_back({it->second.order, {std::move(it->second.object), it->second.controller}});
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    // The map has no useful order, so the order numbers restore it: 4, 9, 7 become 9, 7, 4.
    std::sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Discarded discarded;
    for (auto& [order, object] : taken) {
        discarded.m_objects.push_back(std::move(object));
    }
    return discarded;
}

void Container::insert(std::type_index key, std::shared_ptr<void> object, Controller* controller) {
    m_entries.emplace(key, Entry{std::move(object), controller, m_current, m_nextOrder++});
}

} // namespace kit
