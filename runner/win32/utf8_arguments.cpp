/*
 * Turns the process's UTF-16 command line into UTF-8 strings, splitting it by the shell's rules
 * and converting each argument separately.
 */
#include "utf8_arguments.h"

#include <windows.h>

#include <shellapi.h>

std::string WideToUtf8(const wchar_t *utf16)
{
    if (!utf16)
        return std::string();
    int length = 0;
    while (length < 32767 && utf16[length] != L'\0')
        ++length;
    // The flag makes an unpaired surrogate fail instead of becoming a replacement character. A
    // length of 0 also returns 0 here, which gives "".
    const int needed = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::string();
    std::string utf8(static_cast<size_t>(needed), '\0');
    const int converted =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, length, utf8.data(), needed, nullptr, nullptr);
    if (converted <= 0)
        return std::string();
    utf8.resize(static_cast<size_t>(converted));
    return utf8;
}

std::vector<std::string> ReadEntryArguments()
{
    int count = 0;
    // The array and its strings are one block, so they are copied first and then freed with a
    // single LocalFree.
    wchar_t **split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!split)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(WideToUtf8(split[i]));
    ::LocalFree(split);
    return arguments;
}
