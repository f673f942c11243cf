#pragma once

#include <functional>

namespace kit {

// Holds back the window's first frame until the application has something to
// show. Start-up holds it; the splash controller releases it once the store
// is open. Releasing twice, or without a hold, does nothing.
class FrameHold {
public:
    FrameHold() = default;
    FrameHold(std::function<void()> onHold, std::function<void()> onRelease)
        : m_onHold(std::move(onHold)), m_onRelease(std::move(onRelease)) {}
    virtual ~FrameHold() = default;
    FrameHold(const FrameHold&) = delete;
    FrameHold& operator=(const FrameHold&) = delete;

    void hold() {
        if (m_held) {
            return;
        }
        m_held = true;
        if (m_onHold) {
            m_onHold();
        }
    }

    void release() {
        if (!m_held) {
            return;
        }
        m_held = false;
        ++m_releases;
        if (m_onRelease) {
            m_onRelease();
        }
    }

    bool isHeld() const { return m_held; }
    int releaseCount() const { return m_releases; }

private:
    std::function<void()> m_onHold;
    std::function<void()> m_onRelease;
    bool m_held = false;
    int m_releases = 0;
};

} // namespace kit
