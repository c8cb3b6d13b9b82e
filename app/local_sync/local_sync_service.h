#pragma once
// The LAN sharing service: devices that drive the same bridge share its
// control over the local network. One service per program (hueLocalSync).
//
// This is the service's start-up face: it keeps the device's id, name and
// group and the executor of shared commands. The network side (the UDP
// socket, the election of a controller, forwarding) is not built yet, so
// sharing cannot be switched on: setEnabled(true) leaves it off, as a
// failure to bind would.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

// Runs one shared command {"method", "resource", "body"} on this device's
// bridge and returns the bridge's answer.
using HueLocalSyncCommandExecutor = std::function<QCoro::Task<QString>(const QVariantMap &command)>;

class HueLocalSyncService : public QObject {
    Q_OBJECT
public:
    bool enabled() const { return m_enabled; }
    const QString &deviceId() const { return m_deviceId; }
    const QString &deviceName() const { return m_deviceName; }
    const QString &groupKey() const { return m_groupKey; }

    void setCommandExecutor(HueLocalSyncCommandExecutor executor) { m_executor = std::move(executor); }
    const HueLocalSyncCommandExecutor &commandExecutor() const { return m_executor; }

    // Keeps the trimmed name ("Appareil Zelvane" when blank), the group key
    // and the device id; turns sharing on when `enabled`.
    QCoro::Task<> initialize(QString deviceId, QString deviceName, bool enabled, QString groupKey);
    QCoro::Task<> setEnabled(bool enabled);
    void updateDeviceName(const QString &name);

Q_SIGNALS:
    void changed();

private:
    bool m_enabled = false;
    QString m_deviceId;
    QString m_deviceName = QStringLiteral("Appareil Zelvane");
    QString m_groupKey;
    HueLocalSyncCommandExecutor m_executor;
};

HueLocalSyncService &hueLocalSync();

// The executor that start-up installs. Shared commands cannot run yet: it
// fails with ZelvaneError("LOCAL_SYNC_UNAVAILABLE").
QCoro::Task<QString> hueLocalSyncCommandExecutor(const QVariantMap &command);
