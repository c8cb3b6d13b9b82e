#pragma once
// The URL-opener plug-in: opens web addresses in the user's browser through
// the platform's own opener.
//
// Channel "zelvane/url_opener", method "openUrl" with the address as a
// string: success with true when the platform accepted the address, false
// when it failed to open it. Only plain http and https addresses are
// opened; anything else (other schemes, user names in the address, spaces,
// quotes or control characters, over 2048 bytes) is answered with the error
// "UNSUPPORTED_URL" and never reaches the platform.
#include "view_controller.h"

#include <functional>
#include <string>

inline constexpr char kUrlOpenerPluginName[] = "UrlOpenerPlugin";
inline constexpr char kUrlOpenerChannelName[] = "zelvane/url_opener";

using UrlOpenerFunction = std::function<bool(const std::string &url)>;

bool IsOpenableWebAddress(const std::string &url);

// The platform's own opener (ShellExecute on Windows, the desktop's default
// handler elsewhere).
bool OpenUrlWithPlatform(const std::string &url);

// Registers the plug-in; `opener` defaults to OpenUrlWithPlatform.
void UrlOpenerPluginRegisterWithRegistrar(PluginRegistrar *registrar, UrlOpenerFunction opener = nullptr);
