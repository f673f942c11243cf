#pragma once

#include <string>
#include <windows.h>

// The host's top-level window. Registers its window class on first use,
// opens hidden at an origin and size given in logical pixels (96 DPI units)
// scaled to the DPI of the monitor it opens on, keeps its title bar in the
// user's light or dark app theme, keeps one child window (the engine's view)
// filling its client area with the keyboard focus, and posts the quit message
// when it is destroyed, if asked to. Derived windows override the three
// virtual hooks. Main thread only.
class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Opens the native window, hidden; false when it cannot be made or
    // onWindowOpened() fails.
    bool openWindow(const std::wstring& title, const Point& origin, const Size& size);
    // Shows the window normally; the system's answer whether it was visible.
    bool showWindow();
    // Ends the native window, if any; unregisters the class when no window
    // object is left.
    void closeWindow();
    // Makes `content` the child that fills the client area.
    void attachContent(HWND content);
    RECT clientRect() const;
    void setQuitWhenClosed(bool quitWhenClosed);

    HWND nativeWindow() const { return m_window; }
    HWND childContent() const { return m_childContent; }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    // Gives the window's title bar the user's app theme (light or dark).
    static void applySystemTheme(HWND window);

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    // Runs once the native window exists; false fails the opening.
    virtual bool onWindowOpened();
    // Runs before the native window is destroyed.
    virtual void onWindowClosing();

private:
    bool m_quitWhenClosed = false;
    HWND m_window = nullptr;
    HWND m_childContent = nullptr;
};
