/*
 * Finds a monitor's DPI by trying the per-monitor query first and falling back to the screen's
 * device context, then to 96. Shcore.dll is loaded at run time, so systems without the query can
 * still start the program.
 */
#include "MonitorDpi.h"

#include <windows.h>

namespace pelodex_engine::win {

namespace {

constexpr unsigned int kDefaultDpi = 96;
constexpr int kEffectiveDpi = 0; // MDT_EFFECTIVE_DPI

using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

unsigned int screenDpi() {
    HDC screen = GetDC(nullptr);
    if (!screen) {
        return kDefaultDpi;
    }
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    // A context from GetDC must be given back, so the value is read out first.
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned int>(dpi) : kDefaultDpi;
}

} // namespace

unsigned int monitorDpi(void* monitor) {
    HMONITOR target = static_cast<HMONITOR>(monitor);
    if (!target) {
        target = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    }
    // Shcore.dll has the per-monitor query from Windows 8.1 on.
    HMODULE shcore = LoadLibraryW(L"Shcore.dll");
    if (!shcore) {
        return screenDpi();
    }
    unsigned int dpi = 0;
    const auto query = reinterpret_cast<GetDpiForMonitorFunction>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT x = 0;
    UINT y = 0;
    // A missing function, a failed call or a zero result all leave dpi at 0, which selects the
    // fallback below.
    if (query && target && SUCCEEDED(query(target, kEffectiveDpi, &x, &y)) && x > 0) {
        dpi = x;
    }
    FreeLibrary(shcore);
    return dpi > 0 ? dpi : screenDpi();
}

} // namespace pelodex_engine::win
