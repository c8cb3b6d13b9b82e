#pragma once
#include "view_controller.h"

// Registers the native plug-ins with the engine: the URL opener only.
void RegisterNativePlugins(Engine *engine);
