#pragma once
// The "zelvane/device" channel: the application asks the host for the
// computer's name and asks it to close the window.
//
//   "getDeviceInfo" -> {"name": the computer's name (UTF-8, "PC" when it
//                       cannot be read), "platform": the host's platform}
//   "closeWindow"   -> true, and only then the window is asked to close
//   anything else   -> not implemented (names are compared exactly)
#include "method_channel.h"

#include <functional>
#include <string>

inline constexpr char kDeviceChannelName[] = "zelvane/device";

struct DevicePlatform {
    std::string platform;                      // "Windows", "Linux"
    std::function<std::string()> computerName; // UTF-8; empty when unknown
    std::function<void()> postCloseRequest;    // asks the window to close later
};

void HandleDeviceCall(const MethodCall &call, std::unique_ptr<MethodResult> result, const DevicePlatform &platform);
