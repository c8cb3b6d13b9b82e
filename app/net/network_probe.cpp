/*
 * Lists the computer's IPv4 interfaces and tests whether a TCP port accepts connections. The
 * public functions look up a replacement in the program's state and fall back to the system
 * implementation when none is installed. A system probe races the socket's signals against a
 * timer, and the first to report decides the result.
 */
#include "net/network_probe.h"

#include "base/program.h"
#include "base/async.h"
#include "base/clock.h"

#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>

namespace {
// An empty function selects the system implementation, so the default state needs no set-up.
struct NetworkProbeState {
    InterfaceLister lister;
    PortProbe probe;
};

// Settles a probe once: connected, failed or out of time.
class ProbeOutcome : public QObject {
    Q_OBJECT
public:
    bool settled = false;
    bool opened = false;
    // Only the first call counts: a time-out after a connection changes nothing, and the signal is
    // emitted at most once.
    void settle(bool ok)
    {
        if (settled)
            return;
        settled = true;
        opened = ok;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

// The sleep is not cancelled when a probe finishes early, so the outcome may be gone by the time
// it ends; the guarded pointer then reads null.
QCoro::Task<> settleAfter(QPointer<ProbeOutcome> outcome, int timeoutMs)
{
    co_await zelvaneClock().sleepFor(timeoutMs);
    if (outcome)
        outcome->settle(false);
}
} // namespace

QList<HostInterface> zelvaneSystemNetworkInterfaces()
{
    QList<HostInterface> out;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : all) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        HostInterface entry;
        entry.name = iface.name();
        for (const QNetworkAddressEntry &address : iface.addressEntries()) {
            const QHostAddress ip = address.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
                continue;
            entry.addresses.append(ip.toString());
        }
        // An interface left without a usable address is omitted altogether.
        if (!entry.addresses.isEmpty())
            out.append(entry);
    }
    return out;
}

QCoro::Task<bool> zelvaneSystemProbePort(QString address, quint16 port, int timeoutMs)
{
    const QHostAddress host(address);
    // Only literal addresses are accepted: a host name such as "localhost" is not resolved and
    // yields false without a connection attempt.
    if (host.isNull())
        co_return false;
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    // Declared after the socket and so destroyed before it, which cuts the signal connections
    // before the socket goes away.
    ProbeOutcome outcome;
    QObject::connect(&socket, &QTcpSocket::connected, &outcome, [&outcome] { outcome.settle(true); });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &outcome, [&outcome] { outcome.settle(false); });
    zelvaneSpawn(settleAfter(QPointer<ProbeOutcome>(&outcome), timeoutMs), "port probe time-out");
    socket.connectToHost(host, port);
    // The connection attempt may already have settled the outcome; waiting then would miss the
    // signal and never resume.
    if (!outcome.settled)
        co_await qCoro(&outcome, &ProbeOutcome::done);
    // The result is already fixed, so an abort cannot alter it.
    socket.abort();
    co_return outcome.opened;
}

QList<HostInterface> zelvaneNetworkInterfaces()
{
    auto &state = program().get<NetworkProbeState>();
    return state.lister ? state.lister() : zelvaneSystemNetworkInterfaces();
}

QCoro::Task<bool> zelvaneProbePort(QString address, quint16 port, int timeoutMs)
{
    // Copy the function: the task must not depend on the slot staying put.
    PortProbe probe = program().get<NetworkProbeState>().probe;
    if (probe)
        co_return co_await probe(std::move(address), port, timeoutMs);
    co_return co_await zelvaneSystemProbePort(std::move(address), port, timeoutMs);
}

void zelvaneInstallInterfaceLister(InterfaceLister lister) { program().get<NetworkProbeState>().lister = std::move(lister); }

void zelvaneInstallPortProbe(PortProbe probe) { program().get<NetworkProbeState>().probe = std::move(probe); }

#include "network_probe.moc"
