/*
 * Carries the user's light or dark choice from the registry to one window's frame, reading it anew
 * on each call.
 */
#include "system_theme.h"

#include <dwmapi.h>

namespace {
// DWMWA_USE_IMMERSIVE_DARK_MODE (Windows 10 20H1 and later).
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
} // namespace

void ApplySystemTheme(HWND window)
{
    DWORD lightTheme = 1;
    DWORD size = sizeof(lightTheme);
    // The type filter makes a value that is not a DWORD fail like a missing one.
    if (::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                       &lightTheme, &size) != ERROR_SUCCESS)
        return;
    // The two settings are opposites: 1 (light) gives FALSE, 0 gives TRUE.
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}
