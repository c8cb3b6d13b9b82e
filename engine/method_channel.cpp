/*
 * Turns method calls into binary messages and replies into answers, in both directions.
 * InvokeMethod() encodes a call, sends it and passes the decoded reply to the caller's
 * MethodResult. In the other direction, the function set with SetMethodCallHandler() gets the
 * decoded call and a ReplyResult that encodes its answer. The m_answered flag lets one answer
 * through per result, and codec errors become error answers.
 */
#include "method_channel.h"

#include <utility>

void MethodResult::Success(const EncodableValue &value)
{
    // The flag is set before the answer is passed on, so a second answer given from inside the
    // callback is dropped too.
    if (std::exchange(m_answered, true))
        return;
    SuccessInternal(value);
}

void MethodResult::Error(const std::string &code, const std::string &message, const EncodableValue &details)
{
    if (std::exchange(m_answered, true))
        return;
    ErrorInternal(code, message, details);
}

void MethodResult::NotImplemented()
{
    if (std::exchange(m_answered, true))
        return;
    NotImplementedInternal();
}

void MethodResultFunctions::SuccessInternal(const EncodableValue &value)
{
    // Calling an empty std::function throws, so an answer nobody asked for is dropped here.
    if (m_success)
        m_success(value);
}

void MethodResultFunctions::ErrorInternal(const std::string &code, const std::string &message,
                                          const EncodableValue &details)
{
    if (m_error)
        m_error(code, message, details);
}

void MethodResultFunctions::NotImplementedInternal()
{
    if (m_notImplemented)
        m_notImplemented();
}

namespace {
// Answers a received call by encoding the answer into the message reply.
class ReplyResult : public MethodResult {
public:
    explicit ReplyResult(BinaryReply reply) : m_reply(std::move(reply)) {}
    // Must be called here and not in the base destructor, where the override no longer exists and
    // the call would reach a pure virtual function. After an earlier answer it does nothing.
    ~ReplyResult() override { NotImplemented(); }

protected:
    void SuccessInternal(const EncodableValue &value) override
    {
        Answer([&] { return StandardMethodCodec::EncodeSuccessEnvelope(value); });
    }
    void ErrorInternal(const std::string &code, const std::string &message, const EncodableValue &details) override
    {
        Answer([&] { return StandardMethodCodec::EncodeErrorEnvelope(code, message, details); });
    }
    void NotImplementedInternal() override { m_reply(nullptr, 0); }

private:
    template <typename Encode> void Answer(Encode encode)
    {
        EncodableBytes bytes;
        try {
            bytes = encode();
        } catch (const CodecError &error) {
            // A value that cannot be encoded, such as a string with invalid UTF-8, still produces
            // a reply for the caller.
            bytes = StandardMethodCodec::EncodeErrorEnvelope("BAD_REPLY", error.what(), EncodableValue());
        }
        m_reply(bytes);
    }

    BinaryReply m_reply;
};
} // namespace

MethodChannel::MethodChannel(BinaryMessenger *messenger, std::string name)
    : m_messenger(messenger), m_name(std::move(name))
{
}

MethodChannel::~MethodChannel()
{
    // Without this check, a channel that never set a handler would clear whatever is registered
    // under its name.
    if (m_handlerSet)
        m_messenger->SetMessageHandler(m_name, nullptr);
}

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler)
{
    if (!handler) {
        m_messenger->SetMessageHandler(m_name, nullptr);
        m_handlerSet = false;
        return;
    }
    m_messenger->SetMessageHandler(
        m_name, [handler = std::move(handler)](const uint8_t *data, size_t size, BinaryReply reply) {
            MethodCall call;
            try {
                call = StandardMethodCodec::DecodeMethodCall(data, size);
            } catch (const CodecError &error) {
                reply(StandardMethodCodec::EncodeErrorEnvelope("BAD_MESSAGE", error.what(), EncodableValue()));
                return;
            }
            // Stays outside the try block, so a CodecError thrown by the handler itself is not
            // reported as a bad message.
            handler(call, std::make_unique<ReplyResult>(std::move(reply)));
        });
    m_handlerSet = true;
}

void MethodChannel::InvokeMethod(const std::string &method, const EncodableValue &arguments,
                                 std::unique_ptr<MethodResult> result)
{
    EncodableBytes message;
    try {
        message = StandardMethodCodec::EncodeMethodCall(MethodCall{method, arguments});
    } catch (const CodecError &error) {
        // The result is answered before InvokeMethod() returns, and nothing is sent.
        if (result)
            result->Error("BAD_ARGUMENTS", error.what());
        return;
    }
    if (!result) {
        m_messenger->Send(m_name, message.data(), message.size());
        return;
    }
    // std::function needs a copyable callable, so the unique_ptr becomes a shared_ptr that the
    // lambda can capture.
    std::shared_ptr<MethodResult> shared(std::move(result));
    m_messenger->Send(m_name, message.data(), message.size(), [shared](const uint8_t *data, size_t size) {
        MethodReply reply;
        try {
            reply = StandardMethodCodec::DecodeEnvelope(data, size);
        } catch (const CodecError &error) {
            shared->Error("BAD_REPLY", error.what());
            return;
        }
        switch (reply.kind) {
        case MethodReply::Kind::Success:
            shared->Success(reply.value);
            break;
        case MethodReply::Kind::Error:
            shared->Error(reply.errorCode, reply.errorMessage, reply.errorDetails);
            break;
        case MethodReply::Kind::NotImplemented:
            shared->NotImplemented();
            break;
        }
    });
}
