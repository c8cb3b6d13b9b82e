#pragma once
// What the engine library offers a host before any engine exists.

// The DPI of a monitor (a Windows HMONITOR); 96 where it cannot be read and
// on systems without per-monitor DPI.
unsigned EngineGetDpiForMonitor(void *monitor);

// Makes the engine's own output streams (the C++ standard streams) follow the
// process's standard output and error again, after a host reopened them.
void EngineResyncOutputStreams();
