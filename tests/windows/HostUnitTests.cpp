// The host's plain functions and Win32Window on their own, run under Wine:
// the UTF-16 to UTF-8 conversion and the command-line split, the theme
// decision over real registry values, the DPI scaling of the placement, and
// the window's class registration, hidden opening, child sizing and quit
// behaviour.
#include "Check.h"
#include "CommandLine.h"
#include "SystemTheme.h"
#include "Win32Window.h"
#include "WindowScaling.h"

#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace {

constexpr wchar_t kClassName[] = L"TAMBRIX_RUNNER_WIN32_WINDOW";

void conversionOfOneElement() {
    struct Case {
        const char* label;
        const wchar_t* input;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", L"--a", "--a"},
        {"with a blank", L"b c", "b c"},
        {"empty", L"", ""},
        {"null", nullptr, ""},
        {"two-byte letter", L"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"},
        {"surrogate pair", L"\xd83d\xde00", "\xf0\x9f\x98\x80"},
        {"lone high surrogate", L"a\xd800", ""},
        {"lone low surrogate", L"\xdc00z", ""},
        {"reversed pair", L"\xde00\xd83d", ""},
    };
    for (const auto& c : cases) {
        CHECK_EQ(utf8FromUtf16(c.input), c.expected, c.label);
    }
}

void splittingTheCommandLine() {
    using Arguments = std::vector<std::string>;
    struct Case {
        const char* label;
        const wchar_t* line;
        Arguments expected;
    };
    const Case cases[] = {
        {"program only", L"C:\\app\\pelodex.exe", {}},
        {"quoted blank", L"pelodex.exe --a \"b c\"", {"--a", "b c"}},
        {"quoted program path", L"\"C:\\Program Files\\pelodex.exe\" x", {"x"}},
        {"empty quoted element", L"pelodex.exe x \"\" y", {"x", "", "y"}},
        {"unpaired surrogate in its place", L"pelodex.exe --a \xd800 \"b c\"", {"--a", "", "b c"}},
        {"backslashes before a quote", L"pelodex.exe a\\\\\"b c\"", {"a\\b c"}},
        {"escaped quote", L"pelodex.exe \\\"q\\\"", {"\"q\""}},
    };
    for (const auto& c : cases) {
        CHECK_EQ(argumentsFromCommandLine(c.line), c.expected, c.label);
    }
}

// A scratch key under HKCU with the value written in one form or another.
class ScratchKey {
public:
    static constexpr wchar_t kPath[] = L"Software\\PelodexTests\\Personalize";

    ScratchKey() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\PelodexTests"); }
    ~ScratchKey() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\PelodexTests"); }

    void write(DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS) {
            check::fail(__FILE__, __LINE__, "cannot create the scratch key");
            return;
        }
        RegSetValueExW(key, kAppsUseLightThemeValue, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
};

void themeDecision() {
    // The decision alone.
    CHECK_EQ(darkTitleBar(std::nullopt), std::optional<bool>(), "missing value");
    CHECK_EQ(darkTitleBar(0u), std::optional<bool>(true), "0");
    CHECK_EQ(darkTitleBar(1u), std::optional<bool>(false), "1");
    CHECK_EQ(darkTitleBar(2u), std::optional<bool>(false), "2");
    CHECK_EQ(darkTitleBar(0xffffffffu), std::optional<bool>(false), "all bits");

    // Over what the registry holds.
    struct Case {
        const char* label;
        DWORD type; // REG_NONE: no value written; 0xffffffff: no key
        std::vector<BYTE> data;
        std::optional<bool> dark;
    };
    const Case cases[] = {
        {"number 0", REG_DWORD, {0, 0, 0, 0}, true},
        {"number 1", REG_DWORD, {1, 0, 0, 0}, false},
        {"number 7", REG_DWORD, {7, 0, 0, 0}, false},
        {"key without the value", REG_NONE, {}, std::nullopt},
        {"no key", 0xffffffff, {}, std::nullopt},
        {"text 0", REG_SZ, {'0', 0, 0, 0}, std::nullopt},
        {"4-byte binary 0", REG_BINARY, {0, 0, 0, 0}, std::nullopt},
        {"64-bit number 0", REG_QWORD, {0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        ScratchKey scratch;
        if (c.type == REG_NONE) {
            const DWORD other = 1;
            scratch.write(REG_DWORD, &other, sizeof(other));
            HKEY key = nullptr;
            RegOpenKeyExW(HKEY_CURRENT_USER, ScratchKey::kPath, 0, KEY_SET_VALUE, &key);
            RegDeleteValueW(key, kAppsUseLightThemeValue);
            RegCloseKey(key);
        } else if (c.type != 0xffffffff) {
            scratch.write(c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
        }
        CHECK_EQ(darkTitleBar(readAppsUseLightTheme(HKEY_CURRENT_USER, ScratchKey::kPath)), c.dark, c.label);
    }
}

void scalingThePlacement() {
    struct Case {
        unsigned int dpi;
        int x, y, width, height;
    };
    const Case cases[] = {
        {96, 10, 10, 1280, 720},   {120, 12, 12, 1600, 900},  // 12.5 is cut to 12
        {144, 15, 15, 1920, 1080}, {168, 17, 17, 2240, 1260}, // 17.5 is cut to 17
        {72, 7, 7, 960, 540},                                 // 7.5 is cut to 7
    };
    for (const auto& c : cases) {
        const ScaledPlacement p = scalePlacement(10, 10, 1280, 720, c.dpi);
        const std::string label = "dpi " + std::to_string(c.dpi);
        CHECK_EQ(p.x, c.x, label);
        CHECK_EQ(p.y, c.y, label);
        CHECK_EQ(p.width, c.width, label);
        CHECK_EQ(p.height, c.height, label);
    }
}

// The window opens fully on its monitor: centred, and smaller than a work
// area too small for it (a 1280-wide screen with its task bar).
void fittingOnTheWorkArea() {
    struct Case {
        const char* label;
        WorkArea area;
        ScaledPlacement placed;
    };
    const ScaledPlacement wanted{10, 10, 1280, 720};
    const Case cases[] = {
        {"roomy", {0, 0, 1920, 1040}, {320, 160, 1280, 720}},
        {"1280 wide", {0, 0, 1280, 984}, {16, 132, 1248, 720}},
        {"small", {0, 0, 1024, 728}, {16, 16, 992, 696}},
        {"second monitor", {1920, 0, 3840, 1040}, {2240, 160, 1280, 720}},
    };
    for (const auto& c : cases) {
        const ScaledPlacement p = fitOnWorkArea(wanted, c.area, 16);
        CHECK_EQ(p.x, c.placed.x, c.label);
        CHECK_EQ(p.y, c.placed.y, c.label);
        CHECK_EQ(p.width, c.placed.width, c.label);
        CHECK_EQ(p.height, c.placed.height, c.label);
        CHECK_EQ(p.x >= c.area.left && p.x + p.width <= c.area.right, true, c.label);
    }
}

bool classRegistered() {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    return GetClassInfoExW(GetModuleHandleW(nullptr), kClassName, &info) != 0;
}

bool quitPosted() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            return true;
        }
        DispatchMessageW(&message);
    }
    return false;
}

class CountingWindow : public Win32Window {
public:
    int closingHooks = 0;

protected:
    void onWindowClosing() override { ++closingHooks; }
};

void windowLifecycle() {
    CHECK(!classRegistered());
    {
        CountingWindow first;
        CHECK(first.openWindow(L"first", {10, 10}, {640, 360}));
        CHECK(classRegistered());
        HWND window = first.nativeWindow();
        CHECK(window != nullptr);
        CHECK(!IsWindowVisible(window));

        // The child content follows every size change and gets the focus on
        // activation.
        HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, HWND_MESSAGE,
                                     nullptr, nullptr, nullptr);
        first.attachContent(child);
        CHECK(GetParent(child) == window);
        for (const SIZE size : {SIZE{500, 400}, SIZE{1000, 300}}) {
            SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            RECT client{};
            GetClientRect(window, &client);
            RECT placed{};
            GetWindowRect(child, &placed);
            MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&placed), 2);
            CHECK(EqualRect(&client, &placed));
            CHECK(client.right > 0 && client.bottom > 0);
        }
        // Moved to a monitor with another DPI: the window takes the suggested
        // rectangle and the child content follows.
        RECT suggested{40, 30, 40 + 960, 30 + 540};
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
        RECT outer{};
        GetWindowRect(window, &outer);
        CHECK(EqualRect(&outer, &suggested));
        {
            RECT client{};
            GetClientRect(window, &client);
            RECT placed{};
            GetWindowRect(child, &placed);
            MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&placed), 2);
            CHECK(EqualRect(&client, &placed));
        }
        CHECK(!first.showWindow());
        CHECK(IsWindowVisible(window));
        CHECK(GetFocus() == child);

        // Destroyed without the quit flag: the loop goes on; the object and
        // the class stay.
        const int hooksBefore = first.closingHooks;
        DestroyWindow(window);
        CHECK(first.nativeWindow() == nullptr);
        CHECK(first.closingHooks > hooksBefore);
        CHECK(!quitPosted());
        CHECK(classRegistered());

        // Opened again, with the quit flag: destroying posts the quit message.
        CHECK(first.openWindow(L"again", {10, 10}, {640, 360}));
        first.setQuitWhenClosed(true);
        {
            CountingWindow second;
            CHECK(second.openWindow(L"second", {20, 20}, {320, 200}));
        }
        // The second object's end leaves the class for the first.
        CHECK(classRegistered());
        DestroyWindow(first.nativeWindow());
        CHECK(quitPosted());
    }
    // The last object has gone: the class is unregistered, and registered
    // again by the next opening.
    CHECK(!classRegistered());
    {
        Win32Window again;
        CHECK(again.openWindow(L"third", {10, 10}, {320, 200}));
        CHECK(classRegistered());
    }
    CHECK(!classRegistered());
}

} // namespace

int main() {
    conversionOfOneElement();
    splittingTheCommandLine();
    themeDecision();
    scalingThePlacement();
    fittingOnTheWorkArea();
    windowLifecycle();
    return check::finish("host_unit_tests");
}
