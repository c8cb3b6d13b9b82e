#pragma once
#include <windows.h>

// Sets the window frame's dark mode from the user's app theme (the registry
// value "AppsUseLightTheme"); leaves the frame alone when it cannot be read.
void ApplySystemTheme(HWND window);
