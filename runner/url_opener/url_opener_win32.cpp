// The shell's own opener on Windows (the default browser).
#include "url_opener_plugin.h"

#include <windows.h>

#include <shellapi.h>
#include <string>

// Checks the address again because this function can be called without the plug-in. The text is
// converted in two passes, one to learn the length and one to fill the string; invalid UTF-8 fails
// the conversion and gives false.
bool OpenUrlWithPlatform(const std::string &url)
{
    if (!IsOpenableWebAddress(url))
        return false;
    // The byte count is passed instead of -1, so the length has no terminator in it; std::wstring
    // adds its own for c_str().
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url.data(), static_cast<int>(url.size()),
                                             nullptr, 0);
    if (length <= 0)
        return false;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url.data(), static_cast<int>(url.size()), wide.data(),
                              length) != length)
        return false;
    const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32.
    return reinterpret_cast<INT_PTR>(result) > 32;
}
