#pragma once
// Named binary message channels between the host and the application.
//
// Everything runs on one thread (the one of the window's message loop). A
// message gets exactly one reply: a handler that drops its BinaryReply
// without answering answers with the empty reply ("nothing answers").
#include "embedding.h"
#include "encodable_value.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

// The one reply to a received message. Move-only.
class BinaryReply {
public:
    BinaryReply() = default;
    BinaryReply(ZelvaneReplyCallback callback, void *context) : m_callback(callback), m_context(context) {}
    BinaryReply(BinaryReply &&other) noexcept;
    BinaryReply &operator=(BinaryReply &&other) noexcept;
    BinaryReply(const BinaryReply &) = delete;
    BinaryReply &operator=(const BinaryReply &) = delete;
    ~BinaryReply();

    // Sends the reply; later calls do nothing.
    void operator()(const uint8_t *data, size_t size);
    void operator()(const EncodableBytes &bytes) { (*this)(bytes.data(), bytes.size()); }
    bool pending() const { return m_callback != nullptr; }

private:
    ZelvaneReplyCallback m_callback = nullptr;
    void *m_context = nullptr;
};

using BinaryMessageHandler = std::function<void(const uint8_t *data, size_t size, BinaryReply reply)>;
// Receives the reply's bytes; empty when nothing answered.
using BinaryReplyHandler = std::function<void(const uint8_t *data, size_t size)>;

class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    // Sends `message` on `channel`; `reply` (may be empty) gets the answer.
    virtual void Send(const std::string &channel, const uint8_t *message, size_t size,
                      BinaryReplyHandler reply = nullptr) = 0;
    // Sets (or, with an empty handler, removes) this side's handler of `channel`.
    virtual void SetMessageHandler(const std::string &channel, BinaryMessageHandler handler) = 0;
};

// A messenger that answers incoming messages with its own handlers and
// sends outgoing ones through the other side's port.
class PortMessenger : public BinaryMessenger {
public:
    PortMessenger() = default;
    ~PortMessenger() override;
    PortMessenger(const PortMessenger &) = delete;
    PortMessenger &operator=(const PortMessenger &) = delete;

    // Where outgoing messages go; until connected (and after Disconnect)
    // every message gets the empty reply.
    void Connect(ZelvaneMessagePort remote) { m_remote = remote; }
    void Disconnect() { m_remote = ZelvaneMessagePort{nullptr, nullptr}; }
    bool connected() const { return m_remote.deliver != nullptr; }

    // The port through which the other side reaches this side's handlers.
    ZelvaneMessagePort LocalPort() { return ZelvaneMessagePort{this, &PortMessenger::DeliverToHandlers}; }

    void Send(const std::string &channel, const uint8_t *message, size_t size,
              BinaryReplyHandler reply = nullptr) override;
    void SetMessageHandler(const std::string &channel, BinaryMessageHandler handler) override;

    bool HasHandler(const std::string &channel) const { return m_handlers.count(channel) != 0; }

private:
    static void DeliverToHandlers(void *receiver, const char *channel, const uint8_t *data, size_t size,
                                  ZelvaneReplyCallback reply, void *reply_context);

    ZelvaneMessagePort m_remote{nullptr, nullptr};
    std::map<std::string, std::shared_ptr<BinaryMessageHandler>> m_handlers;
};
