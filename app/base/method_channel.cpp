/*
 * Hands each method call to the one transport kept in the program-wide state, or throws when none
 * is installed.
 */
#include "base/method_channel.h"

#include "base/program.h"

namespace {
struct TransportSlot {
    MethodChannelTransport transport;
};
} // namespace

void zelvaneSetMethodChannelTransport(MethodChannelTransport transport)
{
    program().get<TransportSlot>().transport = std::move(transport);
}

QCoro::Task<QVariant> zelvaneInvokeMethod(const QString &channel, const QString &method, const QVariant &arguments)
{
    // A copy, so that replacing the transport during the await does not destroy the function in
    // use.
    auto transport = program().get<TransportSlot>().transport;
    if (!transport)
        throw MethodChannelException(QStringLiteral("MISSING_PLUGIN"),
                                     QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel));
    co_return co_await transport(channel, method, arguments);
}
