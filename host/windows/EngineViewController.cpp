/*
 * Wraps the engine's C interface in one owning object. Creation goes through properties, engine
 * and controller in that order; later calls forward to those handles, and destruction releases
 * them through the controller alone.
 */
#include "EngineViewController.h"

#include <cstdio>
#include <vector>

std::unique_ptr<EngineViewController> EngineViewController::create(int width, int height,
                                                                   const EngineProject& project) {
    // May be local, because the engine copies the paths and arguments while it is being created.
    std::vector<const char*> argumentPointers;
    const PelodexEngineProperties properties = engineProperties(project, argumentPointers);
    PelodexEngineRef engine = pelodex_engine_create(&properties);
    // The view controller takes the engine over, and frees it when it fails.
    PelodexViewControllerRef controller =
        engine ? pelodex_view_controller_create(width, height, engine) : nullptr;
    // Covers a failure of either step, and in both cases there is nothing left to free here.
    if (!controller) {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
        return nullptr;
    }
    return std::unique_ptr<EngineViewController>(new EngineViewController(engine, controller));
}

EngineViewController::EngineViewController(PelodexEngineRef engine, PelodexViewControllerRef controller)
    : m_engine(engine), m_controller(controller), m_view(pelodex_view_controller_get_view(controller)) {}

EngineViewController::~EngineViewController() {
    // Destroys the engine and its view too, so m_engine and m_view are borrowed handles that must
    // not be freed separately.
    pelodex_view_controller_destroy(m_controller);
}

HWND EngineViewController::viewWindow() const {
    // More than a getter: each call also queues the step that makes Qt accept the host's window as
    // parent and shows the view, so the host should adopt the window on the same turn.
    return m_view ? static_cast<HWND>(pelodex_view_get_window(m_view)) : nullptr;
}

void EngineViewController::setNextFrameCallback(PelodexNextFrameCallback callback, void* userData) {
    pelodex_engine_set_next_frame_callback(m_engine, callback, userData);
}

void EngineViewController::forceRedraw() {
    pelodex_view_controller_force_redraw(m_controller);
}

std::optional<LRESULT> EngineViewController::handleTopLevelWindowProc(HWND window, UINT message,
                                                                      WPARAM wparam, LPARAM lparam) {
    intptr_t result = 0;
    // Nonzero means the engine handled the message and result is the answer; an empty optional
    // tells the caller to go on with its own handling.
    if (pelodex_view_controller_handle_top_level_message(m_controller, window, message, wparam, lparam,
                                                         &result)) {
        return static_cast<LRESULT>(result);
    }
    return std::nullopt;
}

void EngineViewController::reloadSystemFonts() {
    pelodex_engine_reload_system_fonts(m_engine);
}
