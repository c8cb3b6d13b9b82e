#pragma once
// Devices on a LAN of their own, inside the test network: each device gets a
// network namespace with one address on 10.231.0.0/24, all joined by veth
// links to a bridge in one more namespace, with the limited broadcast routed
// onto the link. A socket made while `inDevice(i, ...)` runs belongs to
// device i's namespace for its whole life; everything else (the fake bridge,
// the HTTP client) stays in the test's own namespace. Each test makes its
// own LAN, so tests that run at once never hear each other.
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <unistd.h>
#include <vector>

class LanNamespaces {
public:
    explicit LanNamespaces(int devices)
    {
        m_main = open("/proc/thread-self/ns/net", O_RDONLY);
        m_hub = makeNamespace();
        for (int i = 0; i < devices; ++i)
            m_devices.push_back(makeNamespace());
        if (m_main < 0 || m_hub < 0 || m_failed)
            { fail(QStringLiteral("no namespace")); return; }
        const QString pid = QString::number(getpid());
        if (!runIn(m_hub, {QStringLiteral("ip link set lo up"), QStringLiteral("ip link add br0 type bridge"),
                           QStringLiteral("ip link set br0 up")}))
            { fail(QStringLiteral("no bridge")); return; }
        for (int i = 0; i < devices; ++i) {
            const QString n = QString::number(i);
            if (!runIn(m_hub, {QStringLiteral("ip link add h%1 type veth peer name d%1 netns /proc/%2/fd/%3")
                                   .arg(n, pid, QString::number(m_devices[i])),
                               QStringLiteral("ip link set h%1 master br0").arg(n),
                               QStringLiteral("ip link set h%1 up").arg(n)}))
                { fail(QStringLiteral("no link")); return; }
            if (!runIn(m_devices[i], {QStringLiteral("ip link set lo up"),
                                      QStringLiteral("ip addr add %1/24 dev d%2").arg(address(i).toString(), n),
                                      QStringLiteral("ip link set d%1 up").arg(n),
                                      QStringLiteral("ip route add broadcast 255.255.255.255 dev d%1 table local").arg(n)}))
                { fail(QStringLiteral("no address")); return; }
        }
    }
    ~LanNamespaces()
    {
        for (int fd : m_devices)
            if (fd >= 0)
                close(fd);
        if (m_hub >= 0)
            close(m_hub);
        if (m_main >= 0)
            close(m_main);
    }
    LanNamespaces(const LanNamespaces &) = delete;
    LanNamespaces &operator=(const LanNamespaces &) = delete;

    bool ready() const { return !m_failed; }
    const QString &problem() const { return m_problem; }
    static QHostAddress address(int device) { return QHostAddress(QStringLiteral("10.231.0.%1").arg(device + 1)); }

    // Runs `work` in device `device`'s namespace (sockets it makes stay there).
    void inDevice(int device, const std::function<void()> &work) const
    {
        setns(m_devices[device], CLONE_NEWNET);
        work();
        setns(m_main, CLONE_NEWNET);
    }
    // The scope a sharing service takes to bind its socket in `device`.
    std::function<void(const std::function<void()> &)> scope(int device) const
    {
        return [this, device](const std::function<void()> &work) { inDevice(device, work); };
    }

private:
    int makeNamespace()
    {
        if (unshare(CLONE_NEWNET) != 0) {
            m_failed = true;
            return -1;
        }
        const int fd = open("/proc/thread-self/ns/net", O_RDONLY);
        setns(m_main, CLONE_NEWNET);
        return fd;
    }
    bool runIn(int ns, const QStringList &commands)
    {
        setns(ns, CLONE_NEWNET);
        bool ok = true;
        for (const QString &command : commands)
            ok = ok && std::system((command + QStringLiteral(" 2>&1")).toLocal8Bit().constData()) == 0;
        setns(m_main, CLONE_NEWNET);
        return ok;
    }
    void fail(const QString &problem)
    {
        m_failed = true;
        m_problem = problem;
    }

    int m_main = -1;
    int m_hub = -1;
    std::vector<int> m_devices;
    bool m_failed = false;
    QString m_problem;
};
