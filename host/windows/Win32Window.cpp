/*
 * Creates and destroys a native top-level window, hosts one child window filling its client area,
 * and turns window messages into calls on the owning object. openWindow hands the object to
 * CreateWindowExW, and windowProcedure stores it with the window during WM_NCCREATE, so later
 * messages reach handleMessage. Derived classes join in through onWindowOpened, onWindowClosing
 * and handleMessage. Closing by the program or by the user ends in closeWindow either way. A count
 * of live objects decides when the shared window class is unregistered.
 */
#include "Win32Window.h"

#include "SystemTheme.h"
#include "WindowScaling.h"
#include "pelodex_engine.h"
#include "resources/resource.h"

#include <dwmapi.h>

namespace {

constexpr const wchar_t kWindowClassName[] = L"TAMBRIX_RUNNER_WIN32_WINDOW";

// The number of Win32Window objects alive (not of native windows).
int liveWindowCount = 0;

// Registers the window class once and unregisters it when the last window
// object goes. Made on first use and never freed.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar& instance() {
        static auto* registrar = new WindowClassRegistrar;
        return *registrar;
    }

    const wchar_t* windowClass() {
        if (!m_registered) {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.cbClsExtra = 0;
            windowClass.cbWndExtra = 0;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
            windowClass.hbrBackground = nullptr;
            windowClass.lpszMenuName = nullptr;
            windowClass.lpszClassName = kWindowClassName;
            windowClass.lpfnWndProc = &Win32Window::windowProcedure;
            // A failed registration shows up as a failed window creation.
            RegisterClassExW(&windowClass);
            m_registered = true;
        }
        return kWindowClassName;
    }

    // Clearing the flag lets the next windowClass() call register the class again.
    void unregisterWindowClass() {
        UnregisterClassW(kWindowClassName, nullptr);
        m_registered = false;
    }

private:
    WindowClassRegistrar() = default;
    bool m_registered = false;
};

using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);

// Scales the non-client area (title bar, borders) with the monitor's DPI
// where the system offers it; skipped silently where it does not.
void enableFullDpiSupportIfAvailable(HWND window) {
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32) {
        return;
    }
    // Looked up at run time, so the program still starts where User32 lacks this function.
    const auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) {
        enable(window);
    }
    FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window() {
    ++liveWindowCount;
}

Win32Window::~Win32Window() {
    // Counted down before closeWindow, which unregisters the class only when it finds the count at
    // zero.
    --liveWindowCount;
    // Virtual calls here reach the base hooks: a derived window has released
    // its own parts already.
    closeWindow();
}

bool Win32Window::openWindow(const std::wstring& title, const Point& origin, const Size& size) {
    closeWindow();
    const wchar_t* windowClass = WindowClassRegistrar::instance().windowClass();

    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const unsigned int dpi = pelodex_get_dpi_for_monitor(monitor);
    ScaledPlacement placement = scalePlacement(origin.x, origin.y, size.width, size.height, dpi);
    // Fully on the monitor, centred on it, smaller than its work area.
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info)) {
        const WorkArea area{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
        // The last argument grows with the DPI in whole numbers: 16 at 96 DPI, 24 at 144. If the
        // monitor query fails, the scaled placement is used as it is.
        placement = fitOnWorkArea(placement, area, static_cast<int>(16 * dpi / 96));
    }

    // Without WS_VISIBLE in the style the window starts hidden, until showWindow.
    HWND window =
        CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW, placement.x, placement.y,
                        placement.width, placement.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) {
        return false;
    }
    applySystemTheme(window);
    // When the hook returns false the native window still exists; closeWindow or the destructor
    // destroys it.
    return onWindowOpened();
}

bool Win32Window::showWindow() {
    // ShowWindow reports the earlier state, so showing a hidden window returns false.
    return ShowWindow(m_window, SW_SHOWNORMAL) != 0;
}

void Win32Window::closeWindow() {
    // Runs before DestroyWindow, while child windows still exist. DestroyWindow then sends
    // WM_DESTROY, whose handler calls closeWindow again, so overrides must tolerate a repeated
    // call.
    onWindowClosing();
    if (m_window) {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (liveWindowCount == 0) {
        WindowClassRegistrar::instance().unregisterWindowClass();
    }
}

// Needs an open window. The content is sized here because the WM_SIZE sent during creation came
// before there was any content.
void Win32Window::attachContent(HWND content) {
    m_childContent = content;
    SetParent(content, m_window);
    const RECT frame = clientRect();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(m_childContent);
}

// A client area starts at 0,0, so right and bottom equal its width and height. The result is all
// zeros if the query fails.
RECT Win32Window::clientRect() const {
    RECT frame{};
    GetClientRect(m_window, &frame);
    return frame;
}

void Win32Window::setQuitWhenClosed(bool quitWhenClosed) {
    m_quitWhenClosed = quitWhenClosed;
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) noexcept {
    // Messages arriving before WM_NCCREATE find no stored object and get default handling.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableFullDpiSupportIfAvailable(window);
        // Set here because handlers run before CreateWindowExW returns and already need the
        // handle.
        self->m_window = window;
    } else if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->handleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so that closeWindow does not destroy a window already being destroyed.
        m_window = nullptr;
        closeWindow();
        if (m_quitWhenClosed) {
            PostQuitMessage(0);
        }
        return 0;

    case WM_DPICHANGED: {
        // The system passes a rectangle suited to the new DPI; a changed size then brings WM_SIZE,
        // which resizes the content.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_SIZE:
        if (m_childContent) {
            const RECT frame = clientRect();
            MoveWindow(m_childContent, frame.left, frame.top, frame.right - frame.left,
                       frame.bottom - frame.top, TRUE);
        }
        return 0;

    case WM_ACTIVATE:
        // Passes keyboard focus on to the content, since the frame itself takes no input.
        if (m_childContent) {
            SetFocus(m_childContent);
        }
        return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applySystemTheme(window);
        return 0;

    default:
        return DefWindowProcW(m_window, message, wparam, lparam);
    }
}

bool Win32Window::onWindowOpened() {
    return true;
}

void Win32Window::onWindowClosing() {}

// A stored 0 turns the dark title bar on and 1 turns it off explicitly, which undoes an earlier
// dark setting. With no readable value the attribute stays untouched.
void Win32Window::applySystemTheme(HWND window) {
    const auto dark = darkTitleBar(readAppsUseLightTheme(HKEY_CURRENT_USER, kPersonalizeKey));
    if (!dark) {
        return;
    }
    const BOOL enable = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &enable, sizeof(enable));
}
