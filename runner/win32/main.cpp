// The zelvane program on Windows: opens the main window, which starts the UI
// engine with the application library found in "data" next to this
// executable, and runs the message loop until the window closes.
#include "engine_host_window.h"
#include "engine_platform.h"
#include "utf8_arguments.h"
#include "window_settings.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <io.h>
#include <iostream>

namespace {
// Gives the process a console of its own (started from a debugger without
// one).
void OpenDebugConsole()
{
    if (!::AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    EngineResyncOutputStreams();
}
} // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    // Write to the console this program was started from; a debugger
    // without a console gets a new one.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        OpenDebugConsole();

    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project = EngineProject::FromDirectory(kProjectDirectory);
    project.entryArguments = ReadEntryArguments();

    EngineHostWindow window(project);
    if (!window.Open(kWindowTitleWide, Win32Window::Point{kWindowOriginX, kWindowOriginY},
                     Win32Window::Size{kWindowWidth, kWindowHeight})) {
        window.Teardown();
        return EXIT_FAILURE;
    }
    window.SetQuitWhenClosed(true);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    ::CoUninitialize();
    window.Teardown();
    return EXIT_SUCCESS;
}
