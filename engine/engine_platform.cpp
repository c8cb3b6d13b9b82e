/*
 * Reads a monitor's DPI through a function looked up at run time, falling back to the screen's DPI
 * or to 96, and clears the error state of the C++ standard streams.
 */
#include "engine_platform.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#endif

unsigned EngineGetDpiForMonitor(void *monitor)
{
#ifdef _WIN32
    // Per-monitor DPI exists from Windows 8.1 on (Shcore.dll).
    using GetDpiForMonitorFunction = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    unsigned dpi = 96;
    if (HMODULE shcore = ::LoadLibraryExW(L"Shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        auto query = reinterpret_cast<GetDpiForMonitorFunction>(
            reinterpret_cast<void *>(::GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0;
        UINT y = 0;
        if (query && monitor && SUCCEEDED(query(static_cast<HMONITOR>(monitor), 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) &&
            x > 0)
            dpi = x;
        ::FreeLibrary(shcore);
        return dpi;
    }
    // Reached only when Shcore.dll cannot be loaded; the DPI of the whole screen then stands in
    // for that of the monitor.
    if (HDC screen = ::GetDC(nullptr)) {
        dpi = static_cast<unsigned>(::GetDeviceCaps(screen, LOGPIXELSX));
        ::ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? dpi : 96;
#else
    (void)monitor;
    return 96;
#endif
}

void EngineResyncOutputStreams()
{
    std::ios::sync_with_stdio(true);
    // A stream that has failed ignores further writes until clear() resets its error state.
    std::cout.clear();
    std::cerr.clear();
    std::clog.clear();
    std::wcout.clear();
    std::wcerr.clear();
    std::wclog.clear();
}
