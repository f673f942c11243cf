#include "SystemTheme.h"

std::optional<std::uint32_t> readAppsUseLightTheme(HKEY root, const wchar_t* subKey) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // RRF_RT_REG_DWORD takes only REG_DWORD: a 4-byte binary or a text is
    // refused.
    if (RegGetValueW(root, subKey, kAppsUseLightThemeValue, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme) {
    if (!appsUseLightTheme) {
        return std::nullopt;
    }
    return *appsUseLightTheme == 0;
}
