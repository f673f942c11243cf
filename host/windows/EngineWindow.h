#pragma once

#include "EngineProject.h"
#include "EngineViewController.h"
#include "Win32Window.h"

#include <memory>

// The top-level window that hosts the engine's view: makes the view controller
// when the native window exists, takes the view's window as its child content,
// shows itself once the engine has drawn its first frame, offers every message
// to the engine first, and ends the engine when the window closes.
class EngineWindow : public Win32Window {
public:
    explicit EngineWindow(const EngineProject& project);
    ~EngineWindow() override;

protected:
    bool onWindowOpened() override;
    void onWindowClosing() override;
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;

private:
    static void showOnFirstFrame(void* window);

    std::unique_ptr<EngineProject> m_project;
    std::unique_ptr<EngineViewController> m_viewController;
};
