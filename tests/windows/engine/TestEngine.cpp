// A stand-in for the UI engine on Windows, without a toolkit: implements the
// engine's C interface so that the host can be run and watched under Wine.
//
// It makes a child window that paints one colour, "draws" a frame off screen
// when asked to redraw and then runs the next-frame callbacks, and writes what
// it saw, one "key value" line at a time, to the file named by
// PELODEX_TEST_REPORT: the three paths, the entry point, every argument as hex
// of its UTF-8 bytes, the two options, the view size, the top-level window's
// placement and visibility at each step, and the end of the view controller.
//
// Told by the environment:
//   PELODEX_TEST_FAIL_VIEW=1          view-controller creation fails
//   PELODEX_TEST_RESIZE=W,H           after the first frame on screen, resize
//                                     the top-level window to W × H
//   PELODEX_TEST_CLOSE_AFTER_FIRST_FRAME=1
//                                     then close the top-level window
#include "MonitorDpi.h"
#include "pelodex_engine.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

namespace {

// Has to match the name under which the host registers its window class; otherwise the host's
// window would be reported as none at every step.
constexpr wchar_t kHostWindowClass[] = L"TAMBRIX_RUNNER_WIN32_WINDOW";
constexpr wchar_t kViewClass[] = L"PELODEX_TEST_ENGINE_VIEW";
// WM_APP and up is kept for an application's own messages, so these two cannot be taken for system
// ones.
constexpr UINT kDrawFrame = WM_APP + 1;
constexpr UINT kAfterFirstFrameOnScreen = WM_APP + 2;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Opens and closes the file for each line, so what was reported stays there if the host ends
// early. Binary mode keeps the bare line feed. Without PELODEX_TEST_REPORT nothing is written.
void report(const std::string& line) {
    const std::string path = environment("PELODEX_TEST_REPORT");
    if (path.empty()) {
        return;
    }
    if (FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

std::string utf8(const char16_t* text) {
    if (!text) {
        return "(null)";
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(text);
    // The -1 makes the length count the closing zero: two ASCII letters give 3, and the string
    // gets 2 characters. The second call writes that zero onto the string's own terminator.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string converted(length > 0 ? length - 1 : 0, '\0');
    if (length > 1) {
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, converted.data(), length, nullptr, nullptr);
    }
    return converted;
}

// Hex keeps a report line whole whatever bytes an argument holds: the letter a and a line feed
// become 610a. Null and empty text both give a dash, so the value is never blank.
std::string hex(const char* text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char* c = text; c && *c; ++c) {
        // A plain char can be negative from 0x80 up, and shifting it would then index before the
        // start of digits.
        const auto byte = static_cast<unsigned char>(*c);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out.empty() ? "-" : out;
}

// Left, top, width and height: the corners 40,30 and 1000,570 give "40 30 960 540".
std::string rectText(const RECT& rect) {
    return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
           std::to_string(rect.right - rect.left) + " " + std::to_string(rect.bottom - rect.top);
}

BOOL CALLBACK findHostWindow(HWND window, LPARAM found) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (std::wstring(name) == kHostWindowClass) {
        *reinterpret_cast<HWND*>(found) = window;
        // FALSE ends the enumeration, so the first match is the one kept.
        return FALSE;
    }
    return TRUE;
}

// The host's top-level window on this thread, if it has one.
HWND hostWindow() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &findHostWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

void reportHostWindow(const std::string& step) {
    HWND window = hostWindow();
    if (!window) {
        report(step + "_window none");
        return;
    }
    RECT outer{};
    GetWindowRect(window, &outer);
    report(step + "_window " + rectText(outer));
    report(step + "_visible " + std::to_string(IsWindowVisible(window) ? 1 : 0));
}

} // namespace

struct PelodexView_ {
    HWND window = nullptr;
};

struct PelodexEngine_ {
    std::vector<std::pair<PelodexNextFrameCallback, void*>> nextFrame;
    // Held by value, so the pointer from pelodex_view_controller_get_view is good only as long as
    // the engine lives.
    PelodexView_ view;
    int framesDrawn = 0;
    bool paintedOnScreen = false;
};

struct PelodexViewController_ {
    PelodexEngine_* engine = nullptr;
    int messagesOffered = 0;
};

namespace {

void drawFrame(PelodexEngine_& engine) {
    // The frame is drawn off screen; the window shows it when it paints.
    ++engine.framesDrawn;
    // Reported before the callbacks run, and after_callback once they have, so the two steps show
    // what a callback did to the host's window.
    if (engine.framesDrawn == 1) {
        reportHostWindow("first_frame");
    }
    // Each callback runs once. The list is moved out first, so a callback that registers another
    // adds it for the next frame instead of growing the vector being walked.
    auto callbacks = std::move(engine.nextFrame);
    engine.nextFrame.clear();
    for (const auto& [callback, userData] : callbacks) {
        callback(userData);
    }
    if (!callbacks.empty()) {
        reportHostWindow("after_callback");
    }
    InvalidateRect(engine.view.window, nullptr, FALSE);
}

void afterFirstFrameOnScreen(PelodexEngine_& engine) {
    HWND host = GetParent(engine.view.window);
    report(std::string("focus_on_view ") + (GetFocus() == engine.view.window ? "1" : "0"));
    const std::string resize = environment("PELODEX_TEST_RESIZE");
    int width = 0;
    int height = 0;
    // Both numbers must be read; an unset variable gives an empty string, which matches nothing
    // and leaves the size alone.
    if (host && std::sscanf(resize.c_str(), "%d,%d", &width, &height) == 2) {
        // SetWindowPos returns after the host has dealt with the size change, so the rectangles
        // read below show the view as the host has laid it out.
        SetWindowPos(host, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client{};
        GetClientRect(host, &client);
        RECT child{};
        GetWindowRect(engine.view.window, &child);
        MapWindowPoints(HWND_DESKTOP, host, reinterpret_cast<POINT*>(&child), 2);
        report("resized_client " + rectText(client));
        report("resized_view " + rectText(child));
    }
    if (host && environment("PELODEX_TEST_CLOSE_AFTER_FIRST_FRAME") == "1") {
        report("closing");
        // Posted, so the close reaches the host through its message loop, after this function has
        // returned.
        PostMessageW(host, WM_CLOSE, 0, 0);
    }
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null for messages sent while the window is being created, since createViewWindow stores the
    // engine only afterwards; hence the checks below.
    auto* engine = reinterpret_cast<PelodexEngine_*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case kDrawFrame:
        if (engine) {
            drawFrame(*engine);
        }
        return 0;
    case kAfterFirstFrameOnScreen:
        if (engine) {
            afterFirstFrameOnScreen(*engine);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint clears the update region; without it WM_PAINT would keep coming.
        HDC dc = BeginPaint(window, &paint);
        HBRUSH brush = CreateSolidBrush(RGB(13, 148, 136));
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        HWND host = GetParent(window);
        // Passes at most once per engine. Paints before the first drawn frame, or while the host's
        // window is still hidden, do not count as a frame on screen.
        if (engine && engine->framesDrawn > 0 && !engine->paintedOnScreen && host && IsWindowVisible(host)) {
            engine->paintedOnScreen = true;
            RECT client{};
            GetClientRect(host, &client);
            RECT child{};
            GetWindowRect(window, &child);
            MapWindowPoints(HWND_DESKTOP, host, reinterpret_cast<POINT*>(&child), 2);
            report("on_screen_client " + rectText(client));
            report("on_screen_view " + rectText(child));
            // Posted, so that resizing or closing the host starts only after this paint is over.
            PostMessageW(window, kAfterFirstFrameOnScreen, 0, 0);
        }
        return 0;
    }
    case WM_DESTROY:
        report("view_window_destroyed");
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

HWND createViewWindow(int width, int height, PelodexEngine_* engine) {
    WNDCLASSEXW viewClass{};
    viewClass.cbSize = sizeof(viewClass);
    viewClass.lpfnWndProc = &viewProcedure;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    viewClass.lpszClassName = kViewClass;
    RegisterClassExW(&viewClass); // fails harmlessly when already registered
    // A child of the message-only window until the host re-parents it.
    HWND window = CreateWindowExW(0, kViewClass, L"view", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                  HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window) {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(engine));
    }
    return window;
}

} // namespace

extern "C" {

PelodexEngineRef pelodex_engine_create(const PelodexEngineProperties* properties) {
    if (!properties) {
        return nullptr;
    }
    report("assets " + utf8(properties->assets_path));
    report("icu_data " + utf8(properties->icu_data_path));
    report("app_library " + utf8(properties->app_library_path));
    report("entry_point " + hex(properties->entry_point));
    report("argc " + std::to_string(properties->argc));
    for (int i = 0; i < properties->argc; ++i) {
        report("arg " + hex(properties->argv ? properties->argv[i] : nullptr));
    }
    report("options " + std::to_string(properties->debug_flags) + " " + std::to_string(properties->reserved));
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    report(std::string("class_registered ") +
           (GetClassInfoExW(GetModuleHandleW(nullptr), kHostWindowClass, &info) ? "1" : "0"));
    reportHostWindow("create");
    return new PelodexEngine_;
}

// For an engine that was never passed to pelodex_view_controller_create, which takes ownership.
void pelodex_engine_destroy(PelodexEngineRef engine) {
    delete engine;
}

// Takes over the engine: on success the controller's destruction deletes it, on failure this
// function does. The caller must not destroy it after either.
PelodexViewControllerRef pelodex_view_controller_create(int width, int height, PelodexEngineRef engine) {
    if (!engine) {
        return nullptr;
    }
    report("view_size " + std::to_string(width) + " " + std::to_string(height));
    HWND window =
        environment("PELODEX_TEST_FAIL_VIEW") == "1" ? nullptr : createViewWindow(width, height, engine);
    if (!window) {
        report("view_failed");
        reportHostWindow("view_failed");
        delete engine;
        return nullptr;
    }
    engine->view.window = window;
    return new PelodexViewController_{engine};
}

void pelodex_view_controller_destroy(PelodexViewControllerRef controller) {
    if (!controller) {
        return;
    }
    report("messages_offered " + std::to_string(controller->messagesOffered));
    // If the host's window went first, it took this child with it and the handle is no longer
    // valid. Otherwise the window must go before the engine, because it holds the engine's address
    // for viewProcedure.
    if (IsWindow(controller->engine->view.window)) {
        DestroyWindow(controller->engine->view.window);
    }
    report("view_controller_destroyed");
    delete controller->engine;
    delete controller;
}

PelodexViewRef pelodex_view_controller_get_view(PelodexViewControllerRef controller) {
    return controller ? &controller->engine->view : nullptr;
}

void* pelodex_view_get_window(PelodexViewRef view) {
    return view ? view->window : nullptr;
}

void pelodex_engine_set_next_frame_callback(PelodexEngineRef engine, PelodexNextFrameCallback callback,
                                            void* user_data) {
    if (engine && callback) {
        // Callbacks run in the order they were added. The user_data pointer is kept as it is, so
        // what it points to must last until the next frame is drawn.
        engine->nextFrame.emplace_back(callback, user_data);
    }
}

void pelodex_view_controller_force_redraw(PelodexViewControllerRef controller) {
    if (controller) {
        // Posted rather than drawn here: the frame comes when the host's loop next runs, so a
        // callback registered right after this call is still in time for it.
        PostMessageW(controller->engine->view.window, kDrawFrame, 0, 0);
    }
}

// Looks at none of the message's values and returns 0 each time. It only counts the calls, and the
// total is reported when the controller is destroyed.
int pelodex_view_controller_handle_top_level_message(PelodexViewControllerRef controller, void*, unsigned int,
                                                     uintptr_t, intptr_t, intptr_t*) {
    if (controller) {
        ++controller->messagesOffered;
    }
    return 0;
}

void pelodex_engine_reload_system_fonts(PelodexEngineRef) {
    report("fonts_reloaded");
}

unsigned int pelodex_get_dpi_for_monitor(void* monitor) {
    const unsigned int dpi = pelodex_engine::win::monitorDpi(monitor);
    report("dpi_query " + std::to_string(dpi));
    return dpi;
}

void pelodex_resync_output_streams(void) {
    report("output_streams_resynced");
}

int pelodex_view_controller_run(PelodexViewControllerRef) {
    return 1; // the Windows host runs its own loop
}

// Counts frames drawn off screen, whether or not one has been painted in the window; 0 without a
// controller.
int pelodex_view_controller_frames_drawn(PelodexViewControllerRef controller) {
    return controller ? controller->engine->framesDrawn : 0;
}

} // extern "C"
