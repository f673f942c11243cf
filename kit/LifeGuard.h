#pragma once

#include <memory>

namespace kit {

// Tells an asynchronous operation whether the object it works for is still
// there. The object owns the guard; an operation takes a token before it
// waits and checks it after every wait:
//
//     auto alive = guard.token();
//     co_await something;
//     if (!alive) co_return;   // discarded meanwhile: end quietly
//
// The token holds no reference to the object, so checking it is safe after
// the object is gone. Revoking ends every token early, for an object that is
// discarded but not yet destroyed.
class LifeGuard {
public:
    class Token {
    public:
        Token() = default;
        bool alive() const { return !m_flag.expired(); }
        explicit operator bool() const { return alive(); }

    private:
        friend class LifeGuard;
        explicit Token(std::weak_ptr<const bool> flag) : m_flag(std::move(flag)) {}
        std::weak_ptr<const bool> m_flag;
    };

    LifeGuard() : m_flag(std::make_shared<const bool>(true)) {}
    LifeGuard(const LifeGuard&) = delete;
    LifeGuard& operator=(const LifeGuard&) = delete;

    Token token() const { return Token(m_flag); }
    void revoke() { m_flag.reset(); }
    bool revoked() const { return m_flag == nullptr; }

private:
    std::shared_ptr<const bool> m_flag;
};

} // namespace kit
