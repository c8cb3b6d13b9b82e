#pragma once
// The host's side of "zelvane/disco_audio". The window creates it once the
// engine's view exists and releases it when the window is destroyed. The
// sound capture is not part of this host yet: every method is answered as
// not implemented, which the application reports as audio that is not
// available.
#include "method_channel.h"

inline constexpr char kDiscoAudioChannelName[] = "zelvane/disco_audio";

class DiscoAudioHandler {
public:
    explicit DiscoAudioHandler(BinaryMessenger *messenger);
    ~DiscoAudioHandler();
    DiscoAudioHandler(const DiscoAudioHandler &) = delete;
    DiscoAudioHandler &operator=(const DiscoAudioHandler &) = delete;

private:
    void HandleCall(const MethodCall &call, std::unique_ptr<MethodResult> result);

    MethodChannel m_channel;
};
