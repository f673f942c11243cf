#include "EngineWindow.h"

#include <utility>

EngineWindow::EngineWindow(const EngineProject& project)
    : m_project(std::make_unique<EngineProject>(project)) {}

EngineWindow::~EngineWindow() {
    m_viewController.reset();
    m_project.reset();
}

bool EngineWindow::onWindowOpened() {
    if (!Win32Window::onWindowOpened()) {
        return false;
    }
    const RECT frame = clientRect();
    m_viewController =
        EngineViewController::create(frame.right - frame.left, frame.bottom - frame.top, *m_project);
    if (!m_viewController || !m_viewController->engine() || !m_viewController->view()) {
        return false;
    }
    // The application has no native plug-ins to register.
    attachContent(m_viewController->viewWindow());
    m_viewController->setNextFrameCallback(&EngineWindow::showOnFirstFrame, this);
    // Draw a frame so that the callback fires (once the application lets it).
    m_viewController->forceRedraw();
    return true;
}

void EngineWindow::showOnFirstFrame(void* window) {
    static_cast<EngineWindow*>(window)->showWindow();
}

void EngineWindow::onWindowClosing() {
    if (m_viewController) {
        // Cleared first: messages sent while the engine shuts down find no
        // controller to offer themselves to.
        auto ending = std::move(m_viewController);
        m_viewController = nullptr;
        ending.reset();
    }
    Win32Window::onWindowClosing();
}

LRESULT EngineWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (m_viewController) {
        if (const auto result = m_viewController->handleTopLevelWindowProc(window, message, wparam, lparam)) {
            return *result;
        }
    }
    if (message == WM_FONTCHANGE && m_viewController && m_viewController->engine()) {
        m_viewController->reloadSystemFonts();
    }
    return Win32Window::handleMessage(window, message, wparam, lparam);
}
