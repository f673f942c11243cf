#pragma once

#include <cstdint>
#include <optional>
#include <windows.h>

// The user's app theme, as the title bar follows it.

inline constexpr const wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr const wchar_t kAppsUseLightThemeValue[] = L"AppsUseLightTheme";
// The desktop window manager's immersive dark mode attribute.
inline constexpr DWORD kImmersiveDarkModeAttribute = 20;

// "AppsUseLightTheme" under `subKey` of `root`, only when it is a 32-bit
// number; none when the key or the value is missing or of another type.
std::optional<std::uint32_t> readAppsUseLightTheme(HKEY root, const wchar_t* subKey);

// Whether the title bar is dark: true for 0, false for any other number, none
// (leave the title bar alone) when there is no value.
std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme);
