#pragma once
// The LAN shared control. Devices that drive the same bridge and have sharing
// on say hello over UDP broadcast (port 45861) every 3 s, agree on one
// controller, and hand it their bridge commands; the controller runs its own
// and the forwarded commands one after another and tells every device what
// the bridge accepted, so that their screens mirror it.
//
// Only devices that hold a key of the bridge take part: every datagram is
// signed with the group's secret, which lives on the bridge itself (a
// resource link that only key holders can read). A datagram that does not
// verify, that repeats or predates the sender's last one, or whose time is
// more than 5 min off this clock is dropped without a trace.
#include "local_sync/local_sync_wire.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/shared_result.h"

class ClockTimer;
class QUdpSocket;

// One bridge command handed to the LAN controller: the upper-case method, the
// CLIP v1 path after "/api/<key>", and the body text.
struct HueLocalSyncCommand {
    QString method;
    QString resource;
    std::optional<QString> body;
    // When set, the command may still be sent only while this holds (checked
    // before it starts, after the pacing and before each attempt).
    std::function<bool()> stillValid = {};
};

// Runs one shared command on this device's bridge and returns the bridge's
// answer text.
using HueLocalSyncCommandExecutor = std::function<QCoro::Task<QString>(HueLocalSyncCommand command)>;

// True for the commands devices share: PUT, POST or DELETE of a light, group
// or scene path (letters, digits, "/", "-", "_", single dots). Anything else
// (reading the access list, removing a device, a path that climbs out) is
// never forwarded nor run for another device.
bool hueLocalSyncShareable(const HueLocalSyncCommand &command);

// True when a bridge answer reports a success and no error: only such a
// command is told to the other devices.
bool hueLocalSyncAnswerSucceeded(const QString &answer);

// One device heard on the network.
struct HueLocalPeer {
    QString from;
    QString name;           // cleaned (hueLocalSyncCleanName); shown as plain text
    QHostAddress address;   // source of its last hello
    int64_t lastSeen = 0;   // program clock, microseconds since the epoch
    bool isLeader = false;  // only in the copies `peers()` gives
};

// Where this device reaches its bridge with its own key.
struct HueLocalSyncBridgeAccess {
    QString address;
    QString key;
};

class HueLocalSyncService : public QObject {
    Q_OBJECT
public:
    HueLocalSyncService();
    ~HueLocalSyncService() override;

    bool enabled() const { return m_enabled; }
    const QString &deviceId() const { return m_deviceId; }
    const QString &deviceName() const { return m_deviceName; }
    const QString &groupKey() const { return m_groupKey; }
    const std::optional<QString> &chosenLeaderId() const { return m_chosenLeaderId; }
    int64_t selectedAt() const { return m_selectedAt; }

    void setCommandExecutor(HueLocalSyncCommandExecutor executor) { m_executor = std::move(executor); }
    const HueLocalSyncCommandExecutor &commandExecutor() const { return m_executor; }

    // Keeps the trimmed name ("Appareil Zelvane" when blank), the group key
    // and the device id; turns sharing on when `enabled`. Never turns it off.
    QCoro::Task<> initialize(QString deviceId, QString deviceName, bool enabled, QString groupKey);
    // Opens (binds UDP 0.0.0.0:45861, reads the group's secret, starts the
    // hello and expiry timers) or closes sharing; nothing when unchanged.
    virtual QCoro::Task<> setEnabled(bool enabled);
    // A new name is said in a hello at once.
    void updateDeviceName(const QString &name);
    // Says hello now (when on) and tells listeners.
    QCoro::Task<> refresh();
    // Makes `deviceId` (this device or a known peer) the group's controller
    // and says so to the group; any other id changes nothing.
    QCoro::Task<> selectController(QString deviceId);

    // The controller's answer text, or none when the caller must send the
    // command to the bridge itself (sharing off, no controller heard, not a
    // shared command, no answer within 3 s).
    virtual QCoro::Task<std::optional<QString>> forwardCommand(HueLocalSyncCommand command);

    bool isLeader() const;
    // "Désactivé", "Contrôleur principal" or "Télécommande connectée".
    QString roleLabel() const;
    int connectedDeviceCount() const;
    // The devices heard (silent ones dropped first), the controller marked,
    // sorted by name.
    QList<HueLocalPeer> peers();
    // The device this device resolves as the controller.
    QString leaderId() const;
    // Shared commands the controller told about since start, and the last one
    // (none at first, or when the last one carried no command object).
    qint64 stateRevision() const { return m_stateRevision; }
    const std::optional<HueLocalSyncCommand> &lastSharedCommand() const { return m_lastSharedCommand; }
    // True while the group's secret is known (nothing is sent or heard
    // without it).
    bool hasGroupSecret() const { return !m_secret.isEmpty(); }
    // The secret is being read from the bridge (or made there).
    bool readingGroupSecret() const { return m_secretLoading; }
    // Datagrams read from the socket so far, whatever became of them.
    quint64 datagramsRead() const { return m_datagramsRead; }

    // Where the group's secret is read: by default the active bridge's stored
    // address and key.
    void setBridgeAccess(std::function<std::optional<HueLocalSyncBridgeAccess>()> access)
    {
        m_bridgeAccess = std::move(access);
    }
    // Runs the socket's creation; by default directly. Tests put each device
    // in its own network namespace this way.
    void setSocketScope(std::function<void(const std::function<void()> &)> scope) { m_socketScope = std::move(scope); }

Q_SIGNALS:
    // Anything the sharing screens show changed (on/off, peers, controller,
    // name).
    void changed();
    // `stateRevision` grew: `lastSharedCommand` is what the controller ran.
    void sharedStateChanged();

protected:
    bool m_enabled = false;
    std::optional<HueLocalSyncCommand> m_lastSharedCommand;

private:
    struct PendingResult {
        SharedResult<std::optional<QString>> done;
        QString controllerId;
        std::unique_ptr<ClockTimer> timeout;
    };

    QCoro::Task<> loadSecret();
    void onReadyRead();
    void receive(const QByteArray &datagram, const QHostAddress &source);
    void stopSocket();
    void send(nlohmann::ordered_json message, const QHostAddress &to);
    void sendHello();
    void broadcastState(const HueLocalSyncCommand &command);
    void discardExpired();
    void onExpiryTick();
    void adoptLeader(const nlohmann::ordered_json &message);
    QCoro::Task<> executeForwarded(HueLocalSyncCommand command, QString requestId, QHostAddress source,
                                   int64_t arrivedMs, SharedResult<bool> previous, SharedResult<bool> mine);
    void askSecretAgain();

    QUdpSocket *m_socket = nullptr;
    std::unique_ptr<ClockTimer> m_helloTimer;
    std::unique_ptr<ClockTimer> m_expiryTimer;
    QMap<QString, HueLocalPeer> m_knownPeers;
    QMap<QString, std::shared_ptr<PendingResult>> m_pendingResults;
    qint64 m_stateRevision = 0;
    SharedResult<bool> m_commandChain = SharedResult<bool>::ready(true);
    int m_forwardedWaiting = 0;
    QString m_deviceId;
    QString m_deviceName = QStringLiteral("Appareil Zelvane");
    QString m_groupKey;
    std::optional<QString> m_chosenLeaderId;
    int64_t m_selectedAt = 0;
    HueLocalSyncCommandExecutor m_executor;

    // The group's secret (never shown, logged or stored) and each sender's
    // last accepted "seq".
    QByteArray m_secret;
    QMap<QString, int64_t> m_lastSeq;
    int64_t m_lastSentSeq = 0;
    int64_t m_lastRequestMicros = 0;
    bool m_sending = false;
    quint64 m_datagramsRead = 0;
    bool m_secretLoading = false;
    int64_t m_lastSecretReadMs = 0;
    quint64 m_generation = 0;
    quint64 m_secretEpoch = 0; // grows when the group (the bridge) changes
    std::function<std::optional<HueLocalSyncBridgeAccess>()> m_bridgeAccess;
    std::function<void(const std::function<void()> &)> m_socketScope;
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
// The same on a given bridge with a given key.
QCoro::Task<QString> hueLocalSyncRunOnBridge(HueLocalSyncBridgeAccess access, HueLocalSyncCommand command);

// Plugs the LAN controller into the request pipeline (start-up wiring): a
// request other than GET that is neither local-only nor a bypass, made in the
// local connection mode while sharing is on and addressed below the stored
// application key, is handed to `hueLocalSync().forwardCommand`; its answer,
// when there is one, is the request's.
void hueAddLocalSyncInterceptor();
