/*
 * Shares light, group and scene commands between devices on one local network, in UDP datagrams
 * sealed with a secret that the group keeps on its bridge. Timers announce this device and drop
 * silent peers; received datagrams pass one series of checks and then feed the peer map, the
 * choice of controller and the waiting requests. A command made here enters through the
 * interceptor: the controller runs it on the bridge, in turn with forwarded ones, while another
 * device sends it to the controller and waits for the result. Nothing is sent until the secret has
 * been read.
 */
#include "local_sync/local_sync_service.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/json_depth.h"
#include "base/program.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "store/active_bridge.h"
#include "store/preference_keys.h"
#include "store/preferences.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QUdpSocket>
#include <algorithm>

using json = nlohmann::ordered_json;

namespace {
constexpr int64_t kHelloMs = 3000;
constexpr int64_t kExpiryTickMs = 4000;
// After three missed hellos (at 3, 6 and 9 s) a peer is still listed; it expires at 11 s, and the
// 4 s tick drops it by about 15 s.
constexpr int64_t kPeerSilenceMicros = 11'000'000;
constexpr int64_t kResultWaitMs = 3000;
// A forwarded command starts within this time of its arrival or not at all:
// its sender sends it itself after 3 s, so a later start would run it twice.
constexpr int64_t kForwardedStartMs = 1000;
// Forwarded commands waiting on the chain at most; later ones are dropped
// (their senders send them themselves).
constexpr int kForwardedWaitingMax = 32;
// A device whose peers' datagrams stop verifying reads the secret again, at
// most this often.
constexpr int64_t kSecretRereadMs = 10000;
const QString kDefaultName = QStringLiteral("Appareil Zelvane");
// The resource link on the bridge that holds the group's secret.
const QString kSecretLinkName = QStringLiteral("Zelvane LAN");
constexpr int kSecretLinkClassId = 20861;

QString cleanDeviceName(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? kDefaultName : trimmed;
}

// A missing member and one of another type both read as empty text, so callers test for emptiness,
// not presence.
QString textOf(const json &message, const char *member)
{
    const auto it = message.find(member);
    if (it == message.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// The body travels as text inside a JSON string, or as null when there is none, and commandFrom
// reads it back the same way. `stillValid` is not sent: it is set on the device that runs the
// command.
json commandJson(const HueLocalSyncCommand &command)
{
    json out = json::object();
    out["method"] = command.method.toStdString();
    out["resource"] = command.resource.toStdString();
    out["body"] = command.body ? json(command.body->toStdString()) : json(nullptr);
    return out;
}

HueLocalSyncCommand commandFrom(const json &object)
{
    HueLocalSyncCommand command{textOf(object, "method"), textOf(object, "resource"), std::nullopt};
    if (const auto body = object.find("body"); body != object.end() && body->is_string())
        command.body = QString::fromStdString(body->get<std::string>());
    return command;
}

// Where loadSecret gets the address and key when m_bridgeAccess is not set; none while the
// preferences are closed.
std::optional<HueLocalSyncBridgeAccess> activeBridgeAccess()
{
    if (!zelvanePrefsOpen())
        return std::nullopt;
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access)
        return std::nullopt;
    return HueLocalSyncBridgeAccess{access->address, access->key};
}

// The resource is joined straight after the key, so it must bring its own leading slash: key K and
// "/resourcelinks" end in "/api/K/resourcelinks".
QString bridgeUrl(const HueLocalSyncBridgeAccess &access, const QString &resource)
{
    return QStringLiteral("http://") + access.address + QStringLiteral("/api/") + access.key + resource;
}

// Housekeeping on the bridge: the local bridge only, never forwarded, stops
// no effect.
HueHttpOptions secretRequestOptions(QString method, std::optional<QString> body)
{
    HueHttpOptions options{.method = std::move(method), .sendData = std::move(body), .localOnly = true,
                           .localSyncBypass = true, .fromMagicZone = true, .allowV2Routing = false};
    if (options.sendData)
        options.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return options;
}

// For numeric ids, comparing lengths first puts "9" before "10", which plain text order would
// reverse. All devices must settle on the same first link, so they must share this order.
bool idBefore(const QString &a, const QString &b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

struct SecretLink {
    QString id;
    QByteArray secret;
};

// The program's secret links on the bridge, the first one (smallest id)
// first; none when the bridge has none.
QCoro::Task<std::optional<SecretLink>> readSecretLink(HueLocalSyncBridgeAccess access)
{
    const QString url = bridgeUrl(access, QStringLiteral("/resourcelinks"));
    const HueHttpOptions options = secretRequestOptions(QStringLiteral("GET"), std::nullopt);
    const HueHttpResponse response = co_await hueHttpRequest(url, options);
    const std::optional<json> links = zelvaneDecodeJson(response.body.toUtf8(), kZelvaneBridgeAnswerLimits);
    // An unusable answer must throw: taken as "no link", it would make loadSecret create another
    // one on the bridge.
    if (!links || !links->is_object())
        throw ZelvaneError(QStringLiteral("Réponse inattendue du Bridge pour le partage local."));
    std::optional<SecretLink> first;
    for (auto it = links->begin(); it != links->end(); ++it) {
        if (!it->is_object() || textOf(*it, "name") != kSecretLinkName)
            continue;
        // Name, class id and a description that decodes to a secret are all required; a link that
        // lacks one is passed over and the search goes on.
        const auto classId = it->find("classid");
        if (classId == it->end() || !classId->is_number_integer() || classId->get<int64_t>() != kSecretLinkClassId)
            continue;
        const std::optional<QByteArray> secret = hueLocalSyncDecodeSecret(textOf(*it, "description"));
        const QString id = QString::fromStdString(it.key());
        if (secret && (!first || idBefore(id, first->id)))
            first = SecretLink{id, *secret};
    }
    co_return first;
}

// Creates a secret link; gives its id (empty when the answer names none).
QCoro::Task<QString> createSecretLink(HueLocalSyncBridgeAccess access)
{
    // The array starts uninitialised and is filled in 32-bit words from the system's generator, so
    // its size must be a multiple of 4, or the last bytes would stay unset.
    QByteArray secret(kHueLocalSyncSecretBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(secret.data()),
                                          kHueLocalSyncSecretBytes / qsizetype(sizeof(quint32)));
    json body = json::object();
    body["name"] = kSecretLinkName.toStdString();
    body["description"] = hueLocalSyncEncodeSecret(secret).toStdString();
    body["type"] = "Link";
    body["classid"] = kSecretLinkClassId;
    body["recycle"] = false;
    body["links"] = json::array({"/groups/0"});
    const QString url = bridgeUrl(access, QStringLiteral("/resourcelinks"));
    const HueHttpOptions options = secretRequestOptions(QStringLiteral("POST"), QString::fromStdString(body.dump()));
    const HueHttpResponse response = co_await hueHttpRequest(url, options);
    const std::optional<json> answer = zelvaneDecodeJson(response.body.toUtf8(), kZelvaneBridgeAnswerLimits);
    // The id comes from the first entry with a success object. Without one, loadSecret has no id
    // to compare and deletes nothing.
    if (answer && answer->is_array())
        for (const json &entry : *answer)
            if (entry.is_object() && entry.contains("success") && entry["success"].is_object())
                co_return textOf(entry["success"], "id");
    co_return QString();
}

// Completes a step of the command chain however the step ends.
struct StepDone {
    SharedResult<bool> step;
    // Runs on return, on an exception and when the coroutine is destroyed; otherwise one failed
    // step would leave all later steps of the chain waiting.
    ~StepDone() { step.complete(true); }
};

// Takes a path only at or below one of the three roots: "/lights/3/state" passes, "/lightshow" and
// "/config" do not. Question marks, percent signs and accented letters fail the character test at
// the end.
bool safeResource(const QString &resource)
{
    static const QStringList roots{QStringLiteral("/lights"), QStringLiteral("/groups"), QStringLiteral("/scenes")};
    const bool underRoot = std::any_of(roots.begin(), roots.end(), [&](const QString &root) {
        return resource == root || resource.startsWith(root + QLatin1Char('/'));
    });
    // The character test lets dots through, so ".." must be refused here: "/lights/../config"
    // starts under a permitted root and leads out of it.
    if (!underRoot || resource.contains(QStringLiteral("..")) || resource.contains(QStringLiteral("//")))
        return false;
    return std::all_of(resource.begin(), resource.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '/' || u == '-'
               || u == '_' || u == '.';
    });
}
} // namespace

// Asked on both sides: by forwardCommand before a command is shared, and by receive before a
// peer's command is run. Methods are compared as written, so "put" is refused, and so is GET.
bool hueLocalSyncShareable(const HueLocalSyncCommand &command)
{
    static const QStringList methods{QStringLiteral("PUT"), QStringLiteral("POST"), QStringLiteral("DELETE")};
    return methods.contains(command.method) && safeResource(command.resource);
}

// One error entry fails the whole answer, even beside successes, and an empty array fails too. The
// "{}" used for a command that went wrong is not an array, so it also counts as failed.
bool hueLocalSyncAnswerSucceeded(const QString &answer)
{
    const std::optional<json> value = zelvaneDecodeJson(answer.toUtf8(), kZelvaneBridgeAnswerLimits);
    if (!value || !value->is_array())
        return false;
    bool success = false;
    for (const json &entry : *value) {
        if (!entry.is_object() || entry.contains("error"))
            return false;
        success = success || entry.contains("success");
    }
    return success;
}

HueLocalSyncService::HueLocalSyncService() = default;

HueLocalSyncService::~HueLocalSyncService()
{
    stopSocket();
    // Ends the waits with no answer, so that coroutines suspended in forwardCommand are not left
    // hanging.
    for (const auto &pending : std::as_const(m_pendingResults))
        pending->done.complete(std::nullopt);
}

// May be called again when the name or the bridge changes. `enabled` can only turn sharing on:
// false leaves a running service running, and setEnabled(false) is what stops it.
QCoro::Task<> HueLocalSyncService::initialize(QString deviceId, QString deviceName, bool enabled, QString groupKey)
{
    m_deviceName = cleanDeviceName(deviceName);
    const bool newGroup = groupKey != m_groupKey;
    m_groupKey = std::move(groupKey);
    m_deviceId = std::move(deviceId);
    if (newGroup) {
        // Another bridge: its own secret.
        ++m_secretEpoch;
        // The raised epoch makes a loadSecret still under way discard what it read, and the empty
        // secret keeps send silent until the new one is there.
        m_secret.clear();
        if (m_enabled)
            zelvaneSpawn(loadSecret(), "partage local : secret du groupe");
    }
    // The screens show the name and group at once.
    Q_EMIT changed();
    if (enabled)
        co_await setEnabled(true);
}

// Opens or closes the port and signals the change; asking for the current state does nothing. A
// port that cannot be bound leaves sharing off without an exception, so callers must look at the
// state afterwards.
QCoro::Task<> HueLocalSyncService::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        co_return;
    // Each change takes a new number, so that a start still waiting for the secret can tell that
    // sharing was switched off, or off and on again, in the meantime.
    const quint64 generation = ++m_generation;
    if (!enabled) {
        m_enabled = false;
        stopSocket();
        m_knownPeers.clear();
        Q_EMIT changed();
        co_return;
    }
    m_enabled = true;
    auto *socket = new QUdpSocket(this);
    bool bound = false;
    const auto bind = [&] {
        bound = socket->bind(QHostAddress(QHostAddress::AnyIPv4), kHueLocalSyncPort, QAbstractSocket::ReuseAddressHint);
    };
    // When m_socketScope is set it is handed the bind to run, and must run it before returning,
    // since `bound` is read straight afterwards.
    if (m_socketScope)
        m_socketScope(bind);
    else
        bind();
    if (!bound) {
        delete socket;
        m_enabled = false;
        Q_EMIT changed();
        co_return;
    }
    // Taken over only after the bind succeeded: send and onReadyRead treat a null m_socket as
    // closed.
    m_socket = socket;
    connect(socket, &QUdpSocket::readyRead, this, &HueLocalSyncService::onReadyRead);
    connect(socket, &QUdpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        // A send that fails is not the socket's failure (sending never
        // reports one).
        if (m_socket == socket && !m_sending)
            stopSocket();
    });
    Clock &clock = zelvaneClock();
    m_helloTimer = clock.startTimer(kHelloMs, [this] { sendHello(); }, true);
    m_expiryTimer = clock.startTimer(kExpiryTickMs, [this] { onExpiryTick(); }, true);
    Q_EMIT changed();
    QPointer<HueLocalSyncService> alive(this);
    co_await loadSecret();
    if (!alive || generation != m_generation)
        co_return;
    // The timer's hellos are dropped while the secret is missing, so this one announces the device
    // as soon as it is read instead of up to 3 s later.
    sendHello();
    Q_EMIT changed();
}

// Reads the group's secret from the bridge, or makes one when the bridge has none. Only one run
// goes on at a time: a second call returns at once, and the run under way starts another at its
// end if the group changed meanwhile.
QCoro::Task<> HueLocalSyncService::loadSecret()
{
    const quint64 epoch = m_secretEpoch;
    if (m_secretLoading)
        co_return;
    const std::optional<HueLocalSyncBridgeAccess> access = m_bridgeAccess ? m_bridgeAccess() : activeBridgeAccess();
    if (!access)
        co_return;
    m_secretLoading = true;
    // Noted before the request goes out, so a read that fails counts towards the 10 s spacing as
    // well.
    m_lastSecretReadMs = zelvaneClock().monotonicMillis();
    QPointer<HueLocalSyncService> alive(this);
    std::optional<SecretLink> link;
    try {
        link = co_await readSecretLink(*access);
        // If the group changed or the service went away during the read, no link is created on the
        // former bridge.
        if (!link && alive && epoch == m_secretEpoch) {
            // The first device of the group makes the secret. Two that make
            // one at once both take the first link and drop their own.
            const QString created = co_await createSecretLink(*access);
            // Read again instead of keeping the secret just made: if two devices created links 3
            // and 4 at once, both now find 3, and the one that made 4 deletes it.
            link = co_await readSecretLink(*access);
            if (link && !created.isEmpty() && created != link->id) {
                const QString url = bridgeUrl(*access, QStringLiteral("/resourcelinks/") + created);
                const HueHttpOptions options = secretRequestOptions(QStringLiteral("DELETE"), std::nullopt);
                co_await hueHttpRequest(url, options);
            }
        }
    } catch (const std::exception &) {
        // The bridge did not answer: the secret stays as it was; the next
        // datagram that does not verify asks again.
    }
    // The service may have been destroyed during the waits, so no member may be touched before
    // this test.
    if (!alive)
        co_return;
    m_secretLoading = false;
    const bool hadSecret = !m_secret.isEmpty();
    // A link read for the former group must not become the new group's secret.
    if (link && epoch == m_secretEpoch)
        m_secret = link->secret;
    if (hadSecret != !m_secret.isEmpty())
        Q_EMIT changed(); // the screens show whether sharing can work
    else if (epoch != m_secretEpoch && m_enabled)
        zelvaneSpawn(loadSecret(), "partage local : secret du groupe"); // the group changed meanwhile
}

// Called for each group datagram that does not verify, and these can come in bursts; the spacing
// keeps the bridge from being asked each time. A last read of 0 means that none was made yet.
void HueLocalSyncService::askSecretAgain()
{
    if (!m_enabled || m_secretLoading)
        return;
    if (m_lastSecretReadMs != 0 && zelvaneClock().monotonicMillis() - m_lastSecretReadMs < kSecretRereadMs)
        return;
    zelvaneSpawn(loadSecret(), "partage local : secret du groupe");
}

void HueLocalSyncService::stopSocket()
{
    m_helloTimer.reset();
    m_expiryTimer.reset();
    if (m_socket) {
        // m_socket is cleared first, so the loop in onReadyRead ends at its next test, and the
        // disconnect precedes the close, so closing cannot call back into this object. The
        // deletion is put off because the call may come from one of the socket's own signals.
        QUdpSocket *socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
}

// Seals a message and writes it once. Without a socket or a secret it is dropped, and the caller
// is not told; forwardCommand relies on its time limit for what gets lost.
void HueLocalSyncService::send(json message, const QHostAddress &to)
{
    if (!m_socket || m_secret.isEmpty())
        return;
    // Receivers drop a number that is not above the last one they took from this device, so it
    // must rise even when the clock steps back: last 1000 and clock 990 give 1001.
    m_lastSentSeq = std::max(zelvaneClock().nowMicros(), m_lastSentSeq + 1);
    const QByteArray datagram = hueLocalSyncSeal(message, m_lastSentSeq, m_secret);
    m_sending = true;
    m_socket->writeDatagram(datagram, to, kHueLocalSyncPort);
    m_sending = false;
}

// Besides presence, a hello carries the choice of controller this device knows, so a peer that
// joined late or missed the "leader" message still learns it.
void HueLocalSyncService::sendHello()
{
    json hello = json::object();
    hello["type"] = "hello";
    hello["from"] = m_deviceId.toStdString();
    hello["name"] = m_deviceName.toStdString();
    hello["group"] = m_groupKey.toStdString();
    hello["leader_id"] = m_chosenLeaderId ? json(m_chosenLeaderId->toStdString()) : json(nullptr);
    hello["selected_at"] = m_selectedAt;
    send(std::move(hello), QHostAddress(QHostAddress::Broadcast));
}

// Sent by the controller once the bridge's answer shows success, so that the others know what was
// changed. Its own copy coming back is dropped by receive, which ignores its own id.
void HueLocalSyncService::broadcastState(const HueLocalSyncCommand &command)
{
    json state = json::object();
    state["type"] = "state";
    state["from"] = m_deviceId.toStdString();
    state["group"] = m_groupKey.toStdString();
    state["command"] = commandJson(command);
    send(std::move(state), QHostAddress(QHostAddress::Broadcast));
}

// Only a hello renews lastSeen: a peer that sends commands but no hellos still expires.
void HueLocalSyncService::discardExpired()
{
    const int64_t limit = zelvaneClock().nowMicros() - kPeerSilenceMicros;
    for (auto it = m_knownPeers.begin(); it != m_knownPeers.end();) {
        if (it->lastSeen < limit)
            it = m_knownPeers.erase(it);
        else
            ++it;
    }
}

void HueLocalSyncService::onExpiryTick()
{
    const qsizetype before = m_knownPeers.size();
    discardExpired();
    // Signals only when a peer was really dropped, so the screens are not refreshed at each tick.
    if (m_knownPeers.size() != before)
        Q_EMIT changed();
}

void HueLocalSyncService::onReadyRead()
{
    // The socket may close while a datagram is handled.
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        ++m_datagramsRead;
        receive(datagram.data(), datagram.senderAddress());
    }
}

// The order of the checks matters. This device's own broadcasts and those of other groups go
// first, so a neighbour with another bridge never makes it read its secret again. The seal comes
// before the sequence number and the type, so nothing from an unverified datagram is stored.
void HueLocalSyncService::receive(const QByteArray &datagram, const QHostAddress &source)
{
    const std::optional<json> parsed = hueLocalSyncParse(datagram);
    if (!parsed)
        return;
    const json &message = *parsed;
    const QString from = textOf(message, "from");
    const auto group = message.find("group");
    if (from.isEmpty() || from == m_deviceId || group == message.end() || !group->is_string()
        || QString::fromStdString(group->get<std::string>()) != m_groupKey)
        return;
    if (!hueLocalSyncVerify(datagram, m_secret)) {
        // Someone in the group speaks with another secret: this device's may
        // be the stale one.
        askSecretAgain();
        return;
    }
    const auto seqIt = message.find("seq");
    if (seqIt == message.end() || !seqIt->is_number_integer())
        return;
    const int64_t seq = seqIt->get<int64_t>();
    const int64_t now = zelvaneClock().nowMicros();
    // Clocks may differ by the skew either way. Without this window an old datagram sent again
    // would be taken by a device that has no number yet for that sender.
    if (seq > now + kHueLocalSyncSkewMicros || seq < now - kHueLocalSyncSkewMicros)
        return;
    if (const auto last = m_lastSeq.constFind(from); last != m_lastSeq.cend() && seq <= *last)
        return;
    // Stored only after the seal was verified; otherwise a forged high number would shut out the
    // real sender's later datagrams.
    m_lastSeq.insert(from, seq);

    const QString type = textOf(message, "type");
    if (type == QStringLiteral("hello")) {
        const auto name = message.find("name");
        const QString shown = name != message.end() && name->is_string()
                                  ? hueLocalSyncCleanName(QString::fromStdString(name->get<std::string>()))
                                  : kDefaultName;
        // Adds the sender or renews it, address included, so a peer whose address changed is
        // reached at the new one from its next hello on.
        m_knownPeers.insert(from, HueLocalPeer{from, shown, source, now, false});
        adoptLeader(message);
        Q_EMIT changed();
    } else if (type == QStringLiteral("leader")) {
        // A choice counts only from a device of the group that said hello.
        if (!m_knownPeers.contains(from))
            return;
        adoptLeader(message);
        Q_EMIT changed();
    } else if (type == QStringLiteral("command")) {
        // Only the device that sees itself as controller runs the command. When two devices
        // disagree on that, no result comes back and the sender's time limit settles it.
        if (!m_enabled || leaderId() != m_deviceId || !m_knownPeers.contains(from))
            return;
        const auto command = message.find("command");
        if (command == message.end() || !command->is_object())
            return;
        const HueLocalSyncCommand forwarded = commandFrom(*command);
        if (!hueLocalSyncShareable(forwarded) || m_forwardedWaiting >= kForwardedWaitingMax)
            return;
        ++m_forwardedWaiting;
        // The step joins the chain here and not inside the coroutine, which keeps the order of
        // arrival: this command waits for the former end of the chain, and the next one waits for
        // `mine`.
        const SharedResult<bool> previous = m_commandChain;
        const SharedResult<bool> mine;
        m_commandChain = mine;
        zelvaneSpawn(executeForwarded(forwarded, textOf(message, "request_id"), source,
                                      zelvaneClock().monotonicMillis(), previous, mine),
                     "partage local : commande transmise");
    } else if (type == QStringLiteral("result")) {
        const QString requestId = textOf(message, "request_id");
        const auto pending = m_pendingResults.constFind(requestId);
        // Only the device that was asked answers.
        if (pending == m_pendingResults.cend() || (*pending)->controllerId != from)
            return;
        // Held here and taken out of the map before it is completed, because completing it may let
        // forwardCommand go on, and that looks into the same map.
        const std::shared_ptr<PendingResult> entry = *pending;
        m_pendingResults.remove(requestId);
        const auto body = message.find("body");
        entry->timeout.reset();
        // A result without a text body still counts as an answer, "{}", so the sender does not
        // send the command a second time.
        entry->done.complete(body != message.end() && body->is_string()
                                 ? QString::fromStdString(body->get<std::string>())
                                 : QStringLiteral("{}"));
    } else if (type == QStringLiteral("state")) {
        if (!m_knownPeers.contains(from))
            return;
        const auto command = message.find("command");
        if (command != message.end() && command->is_object())
            m_lastSharedCommand = commandFrom(*command);
        else
            m_lastSharedCommand.reset();
        // Rises with each state message, so the same command twice in a row can still be told
        // apart.
        ++m_stateRevision;
        Q_EMIT sharedStateChanged();
    }
}

// The latest choice wins, by its time in milliseconds; an equal time keeps the current one. The
// time is taken as a number or as text, and text that is not a number counts as 0.
void HueLocalSyncService::adoptLeader(const json &message)
{
    int64_t selectedAt = 0;
    if (const auto at = message.find("selected_at"); at != message.end()) {
        if (at->is_number_integer())
            selectedAt = at->get<int64_t>();
        else if (at->is_string())
            selectedAt = QString::fromStdString(at->get<std::string>()).toLongLong();
    }
    const QString leader = textOf(message, "leader_id");
    // A choice dated in the future would pin the controller for as long.
    const int64_t latest = zelvaneClock().nowMillis() + kHueLocalSyncSkewMicros / 1000;
    if (leader.isEmpty() || selectedAt <= m_selectedAt || selectedAt > latest)
        return;
    m_selectedAt = selectedAt;
    m_chosenLeaderId = leader;
}

// Each device works the controller out for itself. The chosen one counts while it is this device
// or a listed peer; otherwise the smallest id leads, so devices that see each other agree. Without
// a choice, "a", "b" and "c" all settle on "a". A choice whose device went silent is kept and
// counts again after its next hello.
QString HueLocalSyncService::leaderId() const
{
    if (m_chosenLeaderId && (*m_chosenLeaderId == m_deviceId || m_knownPeers.contains(*m_chosenLeaderId)))
        return *m_chosenLeaderId;
    // Keys are sorted in code-unit order.
    if (!m_knownPeers.isEmpty() && m_knownPeers.firstKey() < m_deviceId)
        return m_knownPeers.firstKey();
    return m_deviceId;
}

bool HueLocalSyncService::isLeader() const
{
    return m_enabled && leaderId() == m_deviceId;
}

QString HueLocalSyncService::roleLabel() const
{
    if (!m_enabled)
        return QStringLiteral("Désactivé");
    return isLeader() ? QStringLiteral("Contrôleur principal") : QStringLiteral("Télécommande connectée");
}

int HueLocalSyncService::connectedDeviceCount() const
{
    // The peer map does not hold this device, hence the + 1.
    return m_enabled ? int(m_knownPeers.size()) + 1 : 1;
}

// Drops expired peers first, so the list is fresh between two ticks. The leader mark is set on the
// copies only: in m_knownPeers it stays false, since the controller can change without a hello.
// Peers with equal names stay in the order of their ids.
QList<HueLocalPeer> HueLocalSyncService::peers()
{
    discardExpired();
    const QString leader = leaderId();
    QList<HueLocalPeer> out;
    for (const HueLocalPeer &peer : std::as_const(m_knownPeers)) {
        HueLocalPeer copy = peer;
        copy.isLeader = peer.from == leader;
        out.append(copy);
    }
    std::stable_sort(out.begin(), out.end(), [](const HueLocalPeer &a, const HueLocalPeer &b) { return a.name < b.name; });
    return out;
}

QCoro::Task<> HueLocalSyncService::refresh()
{
    // Without the group's secret the search first asks the bridge again.
    if (m_enabled && m_secret.isEmpty() && !m_secretLoading) {
        // loadSecret is called directly, so the 10 s spacing of askSecretAgain does not hold back
        // a search that was asked for.
        QPointer<HueLocalSyncService> alive(this);
        co_await loadSecret();
        if (!alive)
            co_return;
    }
    if (m_enabled)
        sendHello();
    Q_EMIT changed();
    co_return;
}

// Only this device or a listed peer can be chosen; another id is ignored. The choice goes out
// twice because peers take a "leader" message only from a device they already list, while the
// hello after it both lists this device and carries the same choice.
QCoro::Task<> HueLocalSyncService::selectController(QString deviceId)
{
    if (deviceId != m_deviceId && !m_knownPeers.contains(deviceId))
        co_return;
    m_chosenLeaderId = deviceId;
    m_selectedAt = zelvaneClock().nowMillis();
    json leader = json::object();
    leader["type"] = "leader";
    leader["from"] = m_deviceId.toStdString();
    leader["group"] = m_groupKey.toStdString();
    leader["leader_id"] = deviceId.toStdString();
    leader["selected_at"] = m_selectedAt;
    send(std::move(leader), QHostAddress(QHostAddress::Broadcast));
    sendHello();
    Q_EMIT changed();
}

// A blank name is ignored here, whereas initialize replaces it with the default one.
void HueLocalSyncService::updateDeviceName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == m_deviceName)
        return;
    m_deviceName = trimmed;
    sendHello();
    Q_EMIT changed();
}

// None tells the caller to send the command itself; a text, even "{}", means that it was dealt
// with and must not be sent again. The controller runs the command in its chain, while another
// device passes it to the controller and gets none if no result comes within 3 s.
QCoro::Task<std::optional<QString>> HueLocalSyncService::forwardCommand(HueLocalSyncCommand command)
{
    // Anything but a light, group or scene command is sent by the device
    // that makes it, with its own key.
    if (!m_enabled || !hueLocalSyncShareable(command))
        co_return std::nullopt;
    QPointer<HueLocalSyncService> alive(this);
    if (isLeader()) {
        // Own commands join the same chain as forwarded ones, so that the bridge gets them one
        // after another.
        const SharedResult<bool> previous = m_commandChain;
        const SharedResult<bool> mine;
        m_commandChain = mine;
        const StepDone done{mine};
        co_await previous;
        std::optional<QString> answer;
        if (alive && m_executor)
            answer = co_await m_executor(command);
        const QString text = answer.value_or(QStringLiteral("{}"));
        if (alive && hueLocalSyncAnswerSucceeded(text))
            broadcastState(command);
        co_return text;
    }
    const auto peer = m_knownPeers.constFind(leaderId());
    if (peer == m_knownPeers.cend() || !m_socket || m_secret.isEmpty())
        co_return std::nullopt;
    // The number rises even for two commands in the same microsecond, and the device id in front
    // keeps requests of different devices apart.
    m_lastRequestMicros = std::max(zelvaneClock().nowMicros(), m_lastRequestMicros + 1);
    const QString requestId = m_deviceId + QLatin1Char('_') + QString::number(m_lastRequestMicros);
    auto pending = std::make_shared<PendingResult>();
    pending->controllerId = peer->from;
    // The timer captures `done` and not the entry: the entry owns the timer, so capturing it would
    // make each keep the other alive.
    pending->timeout = zelvaneClock().startTimer(kResultWaitMs, [done = pending->done] { done.complete(std::nullopt); });
    // Registered before the send, so that the result finds its entry however soon it comes.
    m_pendingResults.insert(requestId, pending);
    json message = json::object();
    message["type"] = "command";
    message["from"] = m_deviceId.toStdString();
    message["name"] = m_deviceName.toStdString();
    message["group"] = m_groupKey.toStdString();
    message["request_id"] = requestId.toStdString();
    message["command"] = commandJson(command);
    send(std::move(message), peer->address);
    const SharedResult<std::optional<QString>> done = pending->done;
    std::optional<QString> answer = co_await done;
    if (alive) {
        // When a result came, receive has already taken the entry out. After a time-out it is
        // still there and goes now, so a late result finds nothing to complete.
        if (const auto it = m_pendingResults.constFind(requestId); it != m_pendingResults.cend() && *it == pending)
            m_pendingResults.remove(requestId);
    }
    pending->timeout.reset();
    co_return answer;
}

// Runs a peer's command when its turn comes and sends back the result. A command that is too late
// or cancelled gets no answer, so the sender's wait runs out and it sends the command itself;
// another failure is answered with "{}", which ends that wait without a second try.
QCoro::Task<> HueLocalSyncService::executeForwarded(HueLocalSyncCommand command, QString requestId,
                                                    QHostAddress source, int64_t arrivedMs,
                                                    SharedResult<bool> previous, SharedResult<bool> mine)
{
    const StepDone done{mine};
    QPointer<HueLocalSyncService> alive(this);
    co_await previous;
    if (!alive)
        co_return;
    // Counted down when the turn comes, not when the command ends, as the limit covers only those
    // still waiting.
    --m_forwardedWaiting;
    const auto inTime = [arrivedMs] { return zelvaneClock().monotonicMillis() - arrivedMs <= kForwardedStartMs; };
    // Too late: its sender has sent it itself, or is about to.
    if (!inTime() || !m_executor)
        co_return;
    // The same limit goes along with the command, and hueLocalSyncRunOnBridge hands it on as
    // `commandValid`, since more time can pass before the request starts.
    command.stillValid = inTime;
    // Uses `this`, so it may be called only after `alive` was tested.
    const auto answerWith = [this, &requestId, &source](const QString &body) {
        json result = json::object();
        result["type"] = "result";
        result["from"] = m_deviceId.toStdString();
        result["group"] = m_groupKey.toStdString();
        result["request_id"] = requestId.toStdString();
        result["body"] = body.toStdString();
        send(std::move(result), source);
    };
    QString answer;
    try {
        answer = co_await m_executor(command);
    } catch (const HueCommandCancelled &) {
        // Never started in time: the sender sends it itself.
        co_return;
    } catch (const std::exception &) {
        if (alive)
            answerWith(QStringLiteral("{}"));
        co_return;
    }
    if (!alive)
        co_return;
    // The other devices hear of the command only when it succeeded; its sender gets the answer
    // either way.
    if (hueLocalSyncAnswerSucceeded(answer))
        broadcastState(command);
    answerWith(answer);
}

HueLocalSyncService &hueLocalSync() { return program().get<HueLocalSyncService>(); }

// An empty address, key or resource gives "{}" without a request, which
// hueLocalSyncAnswerSucceeded reads as a failure. An exception from the request goes through to
// the caller.
QCoro::Task<QString> hueLocalSyncRunOnBridge(HueLocalSyncBridgeAccess access, HueLocalSyncCommand command)
{
    if (access.address.isEmpty() || access.key.isEmpty() || command.resource.isEmpty())
        co_return QStringLiteral("{}");
    // Named values: a braced temporary inside a co_await expression is
    // destroyed twice by some compilers.
    const QString url = bridgeUrl(access, command.resource);
    // The last two flags make the interceptor below let this request pass. Otherwise it would come
    // back into forwardCommand and wait on the chain for the very step that is running it.
    HueHttpOptions options{.method = command.method,
                           .sendData = command.body,
                           .localOnly = true,
                           .localSyncBypass = true};
    if (command.body)
        options.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    options.commandValid = command.stillValid;
    const HueHttpResponse response = co_await hueHttpRequest(url, options);
    co_return response.body;
}

// Mode, address and key are read when the command runs, not when it was made, so one that waited
// in the chain goes to the bridge active by then. Outside local mode it throws instead of sending.
QCoro::Task<QString> hueLocalSyncCommandExecutor(HueLocalSyncCommand command)
{
    if (zelvaneConnectionMode() != HueConnectionMode::local)
        throw HueStateError(QStringLiteral("Le contrôle partagé nécessite le mode Bridge Wi-Fi local."));
    const ActiveBridge active = zelvaneActiveBridge();
    HueLocalSyncBridgeAccess access{active.address.value_or(QString()), active.key.value_or(QString())};
    co_return co_await hueLocalSyncRunOnBridge(std::move(access), std::move(command));
}

// Puts sharing in front of the ordinary sending: none lets the request go its usual way, while a
// response stands as its answer and the request is not sent from here.
void hueAddLocalSyncInterceptor()
{
    hueAddBeforeSendInterceptor([](HuePipelineCommand command) -> QCoro::Task<std::optional<HueHttpResponse>> {
        if (command.localOnly || command.localSyncBypass || command.method == QStringLiteral("GET")
            || !hueLocalSync().enabled() || zelvaneConnectionMode() != HueConnectionMode::local
            || !zelvanePrefsOpen())
            co_return std::nullopt;
        const std::optional<QString> key = hueGetString(zelvane_keys::kApplicationKey);
        if (!key)
            co_return std::nullopt;
        const QString prefix = QStringLiteral("/api/") + *key;
        const QString path = command.url.path();
        // The key must end where the prefix ends: without the second test, key "ab" would also
        // match "/api/abc/lights".
        if (!path.startsWith(prefix) || (path.size() != prefix.size() && path.at(prefix.size()) != QLatin1Char('/')))
            co_return std::nullopt;
        // What is left, such as "/lights/3/state", holds no key; the device that runs the command
        // puts its own in front.
        HueLocalSyncCommand forwarded{command.method, path.mid(prefix.size()), command.body};
        const std::optional<QString> reply = co_await hueLocalSync().forwardCommand(std::move(forwarded));
        if (!reply)
            co_return std::nullopt;
        co_return HueHttpResponse{*reply};
    });
}
