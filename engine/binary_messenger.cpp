/*
 * Passes messages and their replies through C function pointers while keeping each reply
 * single-use. An outgoing message carries its reply handler as a heap object behind the context
 * pointer, and DeliverReply takes it back. An incoming one is looked up by channel name, and its
 * callback travels in a BinaryReply that answers empty if dropped.
 */
#include "binary_messenger.h"

#include <utility>

// Emptying the source leaves it not pending, so its destructor sends no second answer.
BinaryReply::BinaryReply(BinaryReply &&other) noexcept
    : m_callback(std::exchange(other.m_callback, nullptr)), m_context(std::exchange(other.m_context, nullptr))
{
}

BinaryReply &BinaryReply::operator=(BinaryReply &&other) noexcept
{
    if (this != &other) {
        // The reply about to be overwritten still has a caller waiting, so it gets the empty
        // answer first.
        if (pending())
            (*this)(nullptr, 0);
        m_callback = std::exchange(other.m_callback, nullptr);
        m_context = std::exchange(other.m_context, nullptr);
    }
    return *this;
}

BinaryReply::~BinaryReply()
{
    // A message always gets its answer, so a waiting caller never hangs.
    if (pending())
        (*this)(nullptr, 0);
}

void BinaryReply::operator()(const uint8_t *data, size_t size)
{
    // Both members are cleared before the call, so a reentrant call or the destructor finds
    // nothing left to send.
    ZelvaneReplyCallback callback = std::exchange(m_callback, nullptr);
    void *context = std::exchange(m_context, nullptr);
    if (callback)
        callback(size ? data : nullptr, size, context);
}

PortMessenger::~PortMessenger() = default;

namespace {
void DeliverReply(const uint8_t *data, size_t size, void *context)
{
    // Takes ownership of the handler allocated in Send; a second call for the same context would
    // free it twice.
    std::unique_ptr<BinaryReplyHandler> handler(static_cast<BinaryReplyHandler *>(context));
    if (*handler)
        (*handler)(data, size);
}
} // namespace

void PortMessenger::Send(const std::string &channel, const uint8_t *message, size_t size, BinaryReplyHandler reply)
{
    if (!connected()) {
        if (reply)
            reply(nullptr, 0);
        return;
    }
    auto *context = new BinaryReplyHandler(std::move(reply));
    m_remote.deliver(m_remote.receiver, channel.c_str(), size ? message : nullptr, size, &DeliverReply, context);
}

void PortMessenger::SetMessageHandler(const std::string &channel, BinaryMessageHandler handler)
{
    if (handler)
        m_handlers[channel] = std::make_shared<BinaryMessageHandler>(std::move(handler));
    else
        m_handlers.erase(channel);
}

void PortMessenger::DeliverToHandlers(void *receiver, const char *channel, const uint8_t *data, size_t size,
                                      ZelvaneReplyCallback reply, void *reply_context)
{
    auto *self = static_cast<PortMessenger *>(receiver);
    // Built before the lookup so that the early return answers too.
    BinaryReply answer(reply, reply_context);
    auto it = channel ? self->m_handlers.find(channel) : self->m_handlers.end();
    if (it == self->m_handlers.end())
        return; // `answer` sends the empty reply
    // The handler may replace or remove itself while it runs.
    std::shared_ptr<BinaryMessageHandler> handler = it->second;
    (*handler)(data, size, std::move(answer));
}
