#pragma once
// The main window as the program opens it (logical pixels, before any
// display scaling).

inline constexpr char kWindowTitle[] = "Zelvane 1.0 (V219)";
inline constexpr wchar_t kWindowTitleWide[] = L"Zelvane 1.0 (V219)";
inline constexpr int kWindowOriginX = 10;
inline constexpr int kWindowOriginY = 10;
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;
// The project directory, resolved next to the executable.
inline constexpr char kProjectDirectory[] = "data";
