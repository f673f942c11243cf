#pragma once

#include "EngineProject.h"
#include "pelodex_engine.h"

#include <memory>
#include <optional>
#include <windows.h>

// One engine and the view controller that took it over: the controller is
// the only one to end the engine, and it ends when this object goes.
class EngineViewController {
public:
    // Creates the engine for `project` and a view of width × height physical
    // pixels; null when either fails ("Failed to create view controller." on
    // standard error when the view controller cannot be made).
    static std::unique_ptr<EngineViewController> create(int width, int height, const EngineProject& project);
    ~EngineViewController();
    EngineViewController(const EngineViewController&) = delete;
    EngineViewController& operator=(const EngineViewController&) = delete;

    PelodexEngineRef engine() const { return m_engine; }
    PelodexViewRef view() const { return m_view; }
    HWND viewWindow() const;

    void setNextFrameCallback(PelodexNextFrameCallback callback, void* userData);
    void forceRedraw();
    // The engine's answer to a top-level window message, when it handled it.
    std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void reloadSystemFonts();

private:
    EngineViewController(PelodexEngineRef engine, PelodexViewControllerRef controller);

    PelodexEngineRef m_engine;
    PelodexViewControllerRef m_controller;
    PelodexViewRef m_view;
};
