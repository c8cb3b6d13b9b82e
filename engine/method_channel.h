#pragma once
// Method channels over a binary messenger, with the standard method codec.
#include "binary_messenger.h"
#include "standard_codec.h"

#include <functional>
#include <memory>
#include <string>

// The answer to one method call. Only the first answer counts; the result of
// a received call that is destroyed without an answer answers "not
// implemented".
class MethodResult {
public:
    virtual ~MethodResult() = default;
    void Success(const EncodableValue &value = EncodableValue());
    void Error(const std::string &code, const std::string &message = std::string(),
               const EncodableValue &details = EncodableValue());
    void NotImplemented();
    bool answered() const { return m_answered; }

protected:
    virtual void SuccessInternal(const EncodableValue &value) = 0;
    virtual void ErrorInternal(const std::string &code, const std::string &message, const EncodableValue &details) = 0;
    virtual void NotImplementedInternal() = 0;

private:
    bool m_answered = false;
};

// A result that hands the answer to functions (for calls this side makes).
class MethodResultFunctions : public MethodResult {
public:
    using OnSuccess = std::function<void(const EncodableValue &)>;
    using OnError = std::function<void(const std::string &, const std::string &, const EncodableValue &)>;
    using OnNotImplemented = std::function<void()>;

    MethodResultFunctions(OnSuccess success, OnError error, OnNotImplemented notImplemented)
        : m_success(std::move(success)), m_error(std::move(error)), m_notImplemented(std::move(notImplemented))
    {
    }

protected:
    void SuccessInternal(const EncodableValue &value) override;
    void ErrorInternal(const std::string &code, const std::string &message, const EncodableValue &details) override;
    void NotImplementedInternal() override;

private:
    OnSuccess m_success;
    OnError m_error;
    OnNotImplemented m_notImplemented;
};

using MethodCallHandler = std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;

class MethodChannel {
public:
    // `messenger` must outlive the channel.
    MethodChannel(BinaryMessenger *messenger, std::string name);
    // Removes the handler this channel installed.
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const std::string &name() const { return m_name; }

    // Sets (or, with an empty handler, removes) the handler of this channel.
    // A message that is not a method call is answered with the error
    // "BAD_MESSAGE".
    void SetMethodCallHandler(MethodCallHandler handler);

    // Calls `method` on the other side; `result` (optional) gets the answer.
    void InvokeMethod(const std::string &method, const EncodableValue &arguments,
                      std::unique_ptr<MethodResult> result = nullptr);

private:
    BinaryMessenger *m_messenger;
    std::string m_name;
    bool m_handlerSet = false;
};
