#pragma once
// The LAN shared control. This is its shell: it keeps this device's id, name
// and group and the executor of shared commands; the UDP peers, the election
// and the command queue come with the sharing feature. Until then sharing
// stays off (switching it on leaves it off, as a socket that cannot be bound
// would), so nothing is ever forwarded.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// One bridge command handed to the LAN controller: the upper-case method, the
// CLIP v1 path after "/api/<key>", and the body text.
struct HueLocalSyncCommand {
    QString method;
    QString resource;
    std::optional<QString> body;
};

// Runs one shared command on this device's bridge and returns the bridge's
// answer text.
using HueLocalSyncCommandExecutor = std::function<QCoro::Task<QString>(HueLocalSyncCommand command)>;

class HueLocalSyncService : public QObject {
    Q_OBJECT
public:
    HueLocalSyncService();
    ~HueLocalSyncService() override;

    bool enabled() const { return m_enabled; }
    const QString &deviceId() const { return m_deviceId; }
    const QString &deviceName() const { return m_deviceName; }
    const QString &groupKey() const { return m_groupKey; }

    void setCommandExecutor(HueLocalSyncCommandExecutor executor) { m_executor = std::move(executor); }
    const HueLocalSyncCommandExecutor &commandExecutor() const { return m_executor; }

    // Keeps the trimmed name ("Appareil Zelvane" when blank), the group key
    // and the device id; turns sharing on when `enabled`.
    QCoro::Task<> initialize(QString deviceId, QString deviceName, bool enabled, QString groupKey);
    // Turns sharing on or off; nothing when the state does not change.
    virtual QCoro::Task<> setEnabled(bool enabled);
    void updateDeviceName(const QString &name);
    // The shared command that changed the lights last (none until one did).
    const std::optional<HueLocalSyncCommand> &lastSharedCommand() const { return m_lastSharedCommand; }

    // The controller's answer text, or none when sharing is off or nobody
    // answered.
    virtual QCoro::Task<std::optional<QString>> forwardCommand(HueLocalSyncCommand command);

Q_SIGNALS:
    void changed();
    // A shared command changed the lights (this device ran it for a peer, or
    // the controller broadcast its new state); `lastSharedCommand` holds it.
    void sharedStateChanged();

protected:
    bool m_enabled = false;
    std::optional<HueLocalSyncCommand> m_lastSharedCommand;

private:
    QString m_deviceId;
    QString m_deviceName = QStringLiteral("Appareil Zelvane");
    QString m_groupKey;
    HueLocalSyncCommandExecutor m_executor;
};

// The one sharing service of the program.
HueLocalSyncService &hueLocalSync();

// The executor that start-up installs: outside the local connection mode it
// fails with HueStateError("Le contrôle partagé nécessite le mode Bridge
// Wi-Fi local."); without a stored bridge address, application key or
// resource it answers "{}"; otherwise it sends the command to this device's
// bridge on the local network only (never forwarded again) and answers the
// bridge's body.
QCoro::Task<QString> hueLocalSyncCommandExecutor(HueLocalSyncCommand command);

// Plugs the LAN controller into the request pipeline (start-up wiring): a
// request other than GET that is neither local-only nor a bypass, made in the
// local connection mode while sharing is on and addressed below the stored
// application key, is handed to `hueLocalSync().forwardCommand`; its answer,
// when there is one, is the request's.
void hueAddLocalSyncInterceptor();
