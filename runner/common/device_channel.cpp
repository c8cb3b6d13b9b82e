/*
 * Dispatches one channel call by name and answers it before returning, taking whatever differs
 * between hosts from `platform`, whose two callbacks may be unset.
 */
#include "device_channel.h"

void HandleDeviceCall(const MethodCall &call, std::unique_ptr<MethodResult> result, const DevicePlatform &platform)
{
    if (call.method == "closeWindow") {
        // The caller hears "true" before the window starts to close.
        result->Success(EncodableValue(true));
        if (platform.postCloseRequest)
            platform.postCloseRequest();
        return;
    }
    if (call.method == "getDeviceInfo") {
        std::string name = platform.computerName ? platform.computerName() : std::string();
        // A name that is not valid UTF-8 is replaced whole, just like an empty one.
        if (name.empty() || !IsValidUtf8(name.data(), name.size()))
            name = "PC";
        EncodableMap info;
        info.Set("name", name);
        info.Set("platform", platform.platform);
        result->Success(EncodableValue(std::move(info)));
        return;
    }
    result->NotImplemented();
}
