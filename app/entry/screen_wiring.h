#pragma once
// Start-up wiring of the user interface: the screens go into the shell's
// registry (main/screen_shell.h). The shell includes no screen; this is the
// one place that knows both.

// Registers every screen in the current program.
void zelvaneWireScreens();
// The whole start-up wiring of the application: the features
// (wiring/feature_wiring.h), then the screens. The entry point installs it
// with `Program::setWiring`, so every fresh program is wired alike.
void zelvaneWireApp();
