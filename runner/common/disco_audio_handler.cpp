#include "disco_audio_handler.h"

DiscoAudioHandler::DiscoAudioHandler(BinaryMessenger *messenger) : m_channel(messenger, kDiscoAudioChannelName)
{
    m_channel.SetMethodCallHandler(
        [this](const MethodCall &call, std::unique_ptr<MethodResult> result) { HandleCall(call, std::move(result)); });
}

DiscoAudioHandler::~DiscoAudioHandler() { m_channel.SetMethodCallHandler(nullptr); }

void DiscoAudioHandler::HandleCall(const MethodCall &, std::unique_ptr<MethodResult> result)
{
    result->NotImplemented();
}
