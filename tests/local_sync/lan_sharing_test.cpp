// Devices that share one bridge on the LAN: each in its own network namespace
// (tests/support/lan_namespaces.h), bound as in production to UDP
// 0.0.0.0:45861, all reaching one fake bridge.
#include "link/connection_mode.h"
#include "support/lan_namespaces.h"
#include "pipeline/pipeline_support.h"
#include "support/manual_clock.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

using json = nlohmann::ordered_json;

QString q(const char *text) { return QString::fromUtf8(text); }

class LanSharingTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        clock = &installManualClock();
        zelvaneSetConnectionMode(HueConnectionMode::local);
    }
    void TearDown() override
    {
        devices.clear();
        PipelineTest::TearDown();
    }

    // A device in namespace `ns` with its own key of `bridge`.
    HueLocalSyncService &device(LanNamespaces &lan, int ns, const QString &id, FakeBridge &bridge, const QString &key,
                                const QString &name = QString())
    {
        auto service = std::make_unique<HueLocalSyncService>();
        configure(*service, lan, ns, id, bridge, HueLocalSyncBridgeAccess{bridge.host(), key}, name);
        devices.push_back(std::move(service));
        return *devices.back();
    }
    // The program's own service (the pipeline forwards through it), using
    // the active bridge's stored address and key.
    HueLocalSyncService &programDevice(LanNamespaces &lan, int ns, const QString &id, FakeBridge &bridge)
    {
        HueLocalSyncService &service = hueLocalSync();
        service.setCommandExecutor(&hueLocalSyncCommandExecutor);
        service.setSocketScope(lan.scope(ns));
        runTask(service.initialize(id, q("Appareil B"), false, bridge.bridgeId()));
        return service;
    }
    void configure(HueLocalSyncService &service, LanNamespaces &lan, int ns, const QString &id, FakeBridge &bridge,
                   HueLocalSyncBridgeAccess access, const QString &name)
    {
        service.setSocketScope(lan.scope(ns));
        service.setBridgeAccess([access] { return std::optional<HueLocalSyncBridgeAccess>(access); });
        service.setCommandExecutor(
            [access](HueLocalSyncCommand command) { return hueLocalSyncRunOnBridge(access, std::move(command)); });
        runTask(service.initialize(id, name.isEmpty() ? id : name, false, bridge.bridgeId()));
    }

    // Controller A (its own key, namespace 0) and B, the program's service
    // (the active bridge's key, namespace 1), on and known to each other.
    struct Pair {
        HueLocalSyncService *a;
        HueLocalSyncService *b;
        QString keyA;
        QString keyB;
    };
    Pair pairUp(LanNamespaces &lan, FakeBridge &bridge)
    {
        Pair pair{nullptr, nullptr, bridge.addUser(), makeActive(bridge)};
        pair.a = &device(lan, 0, QStringLiteral("zelvane-1-a"), bridge, pair.keyA);
        pair.b = &programDevice(lan, 1, QStringLiteral("zelvane-2-b"), bridge);
        runTask(pair.a->setEnabled(true));
        runTask(pair.b->setEnabled(true));
        meet(*pair.a, *pair.b);
        return pair;
    }

    // Lets hellos cross: both devices know each other afterwards.
    void meet(HueLocalSyncService &a, HueLocalSyncService &b)
    {
        for (int round = 0; round < 3 && (a.peers().isEmpty() || b.peers().isEmpty()); ++round) {
            const quint64 readA = a.datagramsRead(), readB = b.datagramsRead();
            clock->advance(3000);
            waitUntil([&] { return a.datagramsRead() > readA && b.datagramsRead() > readB; });
        }
        ASSERT_FALSE(a.peers().isEmpty());
        ASSERT_FALSE(b.peers().isEmpty());
    }

    // The requests of `method` whose path ends with `tail`.
    static QList<FakeRequest> sentTo(FakeBridge &bridge, const QByteArray &method, const QString &tail)
    {
        QList<FakeRequest> out;
        for (const FakeRequest &request : bridge.log())
            if (request.method == method && request.path.endsWith(tail))
                out << request;
        return out;
    }

    // What the bridge was asked, but the group's own housekeeping (the
    // secret link) and the probes of the receive table.
    static QList<FakeRequest> asked(FakeBridge &bridge)
    {
        QList<FakeRequest> out;
        for (const FakeRequest &request : bridge.log())
            if (!request.path.endsWith(QStringLiteral("/resourcelinks")) && !request.path.contains(QStringLiteral("/probe")))
                out << request;
        return out;
    }

    QList<FakeRequest> commands(FakeBridge &bridge)
    {
        QList<FakeRequest> out;
        for (const FakeRequest &request : bridge.log())
            if (request.method != "GET" && !request.path.contains(QStringLiteral("/resourcelinks"))
                && !request.path.contains(QStringLiteral("/probe")))
                out << request;
        return out;
    }

    ManualClock *clock = nullptr;
    std::vector<std::unique_ptr<HueLocalSyncService>> devices;
};

#define REQUIRE_LAN(lan)                                                                                              \
    ZELVANE_REQUIRE_TEST_NETWORK();                                                                                  \
    LanNamespaces lan(3);                                                                                             \
    ASSERT_TRUE(lan.ready()) << lan.problem().toStdString()

// A socket the test speaks through, in namespace `ns`, bound to the sharing
// port there (answers come to it).
class WireSocket {
public:
    WireSocket(const LanNamespaces &lan, int ns)
    {
        lan.inDevice(ns, [this] { m_socket.bind(QHostAddress(QHostAddress::AnyIPv4), kHueLocalSyncPort); });
    }
    void send(const QByteArray &datagram, const QHostAddress &to)
    {
        m_socket.writeDatagram(datagram, to, kHueLocalSyncPort);
    }
    // The next datagram that parses and has `type`, within a few seconds.
    std::optional<json> next(const char *type)
    {
        std::optional<json> found;
        waitUntil([&] {
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = m_socket.receiveDatagram();
                const std::optional<json> value = hueLocalSyncParse(datagram.data());
                if (value && value->value("type", "") == type) {
                    found = value;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    QUdpSocket m_socket;
};

json message(const char *type, const QString &from, const QString &group)
{
    json out = json::object();
    out["type"] = type;
    out["from"] = from.toStdString();
    out["group"] = group.toStdString();
    return out;
}

json commandMessage(const QString &from, const QString &group, const QString &requestId, const char *method,
                    const char *resource, const json &body)
{
    json out = message("command", from, group);
    out["name"] = "x";
    out["request_id"] = requestId.toStdString();
    out["command"] = {{"method", method}, {"resource", resource}, {"body", body.is_null() ? json(nullptr) : json(body.dump())}};
    return out;
}

QByteArray sealRaw(const QByteArray &textWithoutBrace, const QByteArray &secret)
{
    const QByteArray mac =
        QMessageAuthenticationCode::hash(textWithoutBrace, secret, QCryptographicHash::Sha256).toHex();
    return textWithoutBrace + ",\"mac\":\"" + mac + "\"}";
}

QByteArray secretOn(FakeBridge &bridge)
{
    for (const json &link : bridge.resourcelinks())
        if (auto secret = hueLocalSyncDecodeSecret(QString::fromStdString(link.value("description", ""))))
            return *secret;
    return {};
}

// Whatever a device outside the group, or a member breaking the rules,
// sends: nothing runs on the bridge, no peer, controller or mirrored state
// changes. Each row is checked to have been read before the next.
TEST_F(LanSharingTest, ReceiveRefusesWhatDoesNotComeFromTheGroupOrBreaksItsRules)
{
    REQUIRE_LAN(lan);
    FakeBridge bridge;
    bridge.addLight(q("1"));
    bridge.addGroup(q("1"), q("Salon"), {q("1")});
    makeActive(bridge); // the bridge's identity is known: its keys may be sent to it
    HueLocalSyncService &a = device(lan, 0, q("zelvane-1-a"), bridge, bridge.addUser());
    runTask(a.setEnabled(true));
    ASSERT_TRUE(a.hasGroupSecret());
    const QByteArray secret = secretOn(bridge);
    ASSERT_EQ(secret.size(), 16);
    const QString group = bridge.bridgeId();
    const QString peerId = q("zelvane-9-peer");
    WireSocket peer(lan, 1);
    const QHostAddress to = LanNamespaces::address(0);
    int64_t seq = clock->nowMicros();
    auto sealed = [&](const json &m, std::optional<int64_t> at = std::nullopt) {
        return hueLocalSyncSeal(m, at ? *at : ++seq, secret);
    };
    auto deliver = [&](const QByteArray &datagram) {
        const quint64 before = a.datagramsRead();
        peer.send(datagram, to);
        EXPECT_TRUE(waitUntil([&] { return a.datagramsRead() > before; }));
        processPendingEvents();
    };

    json hello = message("hello", peerId, group);
    hello["name"] = "Cuisine\u202e\n";
    hello["leader_id"] = nullptr;
    hello["selected_at"] = 0;
    deliver(sealed(hello));
    ASSERT_EQ(a.peers().size(), 1);
    EXPECT_EQ(a.peers()[0].name, q("Cuisine")) << "names are plain text without control or format characters";

    // The positive case: a peer's light command runs once, answered to it.
    const QByteArray good = sealed(commandMessage(peerId, group, q("r1"), "PUT", "/lights/1/state", {{"on", false}}));
    deliver(good);
    const std::optional<json> result = peer.next("result");
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["request_id"], "r1");
    EXPECT_EQ(commands(bridge).size(), 1);
    EXPECT_EQ(bridge.light(q("1"))["state"]["on"], false);

    const QByteArray otherSecret(16, 'x');
    const int64_t now = clock->nowMicros();
    const int64_t tenMinutes = 10LL * 60 * 1000 * 1000;
    json future = message("leader", peerId, group);
    future["leader_id"] = peerId.toStdString();
    future["selected_at"] = clock->nowMillis() + 365LL * 24 * 3600 * 1000;
    json strangerLeader = message("leader", q("zelvane-7-stranger"), group);
    strangerLeader["leader_id"] = "zelvane-7-stranger";
    strangerLeader["selected_at"] = clock->nowMillis();
    json ownHello = hello;
    ownHello["from"] = "zelvane-1-a";
    json otherGroup = hello;
    otherGroup["from"] = "zelvane-5-other";
    otherGroup["group"] = "0123456789abcdef";
    json oldHello = hello;
    oldHello["from"] = "zelvane-6-old";
    json unsignedHello = hello;
    unsignedHello["from"] = "zelvane-4-nomac";
    unsignedHello["seq"] = now;
    const QByteArray badUtf8 = sealRaw("{\"type\":\"hello\",\"from\":\"zelvane-3-\xff\",\"group\":\"" + group.toUtf8()
                                           + "\",\"seq\":" + QByteArray::number(now),
                                       secret);
    const struct {
        const char *what;
        QByteArray datagram;
    } rows[] = {
        {"bad UTF-8", badUtf8},
        {"a list", "[1,2,3]"},
        {"deeply nested", QByteArray(200, '[') + QByteArray(200, ']')},
        {"own id", sealed(ownHello)},
        {"other group", sealed(otherGroup)},
        {"no mac", QByteArray::fromStdString(unsignedHello.dump())},
        {"bad mac", hueLocalSyncSeal(commandMessage(peerId, group, q("r2"), "PUT", "/lights/1/state", {{"on", true}}),
                                     ++seq, otherSecret)},
        {"replayed command", good},
        {"10-min-old hello", sealed(oldHello, now - tenMinutes)},
        {"10-min-ahead hello", sealed(oldHello, now + tenMinutes)},
        {"unknown peer's command",
         sealed(commandMessage(q("zelvane-7-stranger"), group, q("r3"), "PUT", "/lights/1/state", {{"on", true}}))},
        {"GET /config", sealed(commandMessage(peerId, group, q("r4"), "GET", "/config", nullptr))},
        {"DELETE whitelist",
         sealed(commandMessage(peerId, group, q("r5"), "DELETE", "/config/whitelist/x", nullptr))},
        {"climbing path",
         sealed(commandMessage(peerId, group, q("r6"), "PUT", "/lights/1/../../config", {{"on", true}}))},
        {"query in path", sealed(commandMessage(peerId, group, q("r7"), "PUT", "/lights/1/state?x=1", {{"on", true}}))},
        {"blank in path", sealed(commandMessage(peerId, group, q("r8"), "PUT", "/lights/1 /state", {{"on", true}}))},
        {"escaped path", sealed(commandMessage(peerId, group, q("r9"), "PUT", "/lights/%2e%2e/config", {{"on", true}}))},
        {"GET a light", sealed(commandMessage(peerId, group, q("r10"), "GET", "/lights/1", nullptr))},
        {"leader a year ahead", sealed(future)},
        {"leader from a stranger", sealed(strangerLeader)},
        {"state from a stranger",
         sealed([&] {
             json state = message("state", q("zelvane-7-stranger"), group);
             state["command"] = {{"method", "PUT"}, {"resource", "/lights/1/state"}, {"body", "{\"on\":true}"}};
             return state;
         }())},
    };
    // After each row, a probe (a scene command, which no pacing holds) runs
    // behind anything the row put on the chain: once its answer is back,
    // whatever the row started has reached the bridge.
    int probes = 0;
    const auto probe = [&] {
        const QString id = q("probe%1").arg(++probes);
        deliver(sealed(commandMessage(peerId, group, id, "PUT", "/scenes/probe", {{"name", "p"}})));
        std::optional<json> answer;
        do
            answer = peer.next("result");
        while (answer && (*answer)["request_id"] != id.toStdString());
        return answer.has_value();
    };
    const int before = asked(bridge).size();
    for (const auto &row : rows) {
        clock->advance(150); // past the light pacing
        deliver(row.datagram);
        EXPECT_TRUE(probe()) << row.what;
        EXPECT_EQ(asked(bridge).size(), before) << row.what;
        EXPECT_EQ(commands(bridge).size(), 1) << row.what;
        EXPECT_EQ(a.peers().size(), 1) << row.what;
        EXPECT_FALSE(a.chosenLeaderId()) << row.what;
        EXPECT_EQ(a.leaderId(), q("zelvane-1-a")) << row.what;
        EXPECT_EQ(a.stateRevision(), 0) << row.what;
    }
    EXPECT_EQ(bridge.light(q("1"))["state"]["on"], false);

    // A result counts only from the device asked. The peer becomes the
    // controller; a third device of the group answers first.
    json choice = message("leader", peerId, group);
    choice["leader_id"] = peerId.toStdString();
    choice["selected_at"] = clock->nowMillis();
    deliver(sealed(choice));
    ASSERT_EQ(a.leaderId(), peerId);
    const QString thirdId = q("zelvane-8-third");
    json thirdHello = hello;
    thirdHello["from"] = thirdId.toStdString();
    WireSocket third(lan, 2);
    {
        const quint64 before = a.datagramsRead();
        third.send(sealed(thirdHello), to);
        waitUntil([&] { return a.datagramsRead() > before; });
    }
    ASSERT_EQ(a.peers().size(), 2);
    bool forwarded = false;
    std::optional<QString> answer;
    const HueLocalSyncCommand off{q("PUT"), q("/lights/1/state"), q(R"({"on":false})")};
    [](HueLocalSyncService &service, HueLocalSyncCommand command, bool &done,
       std::optional<QString> &out) -> QCoro::Task<> {
        out = co_await service.forwardCommand(std::move(command));
        done = true;
    }(a, off, forwarded, answer);
    const std::optional<json> asked = peer.next("command");
    ASSERT_TRUE(asked);
    EXPECT_EQ((*asked)["command"]["resource"], "/lights/1/state");
    const QString requestId = QString::fromStdString((*asked)["request_id"].get<std::string>());
    json fake = message("result", thirdId, group);
    fake["request_id"] = requestId.toStdString();
    fake["body"] = "[{\"success\":{\"forged\":true}}]";
    {
        const quint64 before = a.datagramsRead();
        third.send(sealed(fake), to);
        waitUntil([&] { return a.datagramsRead() > before; });
        processPendingEvents();
    }
    EXPECT_FALSE(forwarded) << "a result from a device that was not asked";
    json real = message("result", peerId, group);
    real["request_id"] = requestId.toStdString();
    real["body"] = "[{\"success\":{\"real\":true}}]";
    deliver(sealed(real));
    ASSERT_TRUE(waitUntil([&] { return forwarded; }));
    EXPECT_EQ(answer, q("[{\"success\":{\"real\":true}}]"));
    EXPECT_EQ(commands(bridge).size(), 1);
}

// B's command runs once, on A (with A's key); the other device mirrors what
// the controller ran; an error answer is not mirrored.
TEST_F(LanSharingTest, ForwardedCommandsRunOnceOnTheControllerAndShowOnTheOthers)
{
    REQUIRE_LAN(lan);
    FakeBridge bridge;
    bridge.addLight(q("1"));
    bridge.addGroup(q("1"), q("Salon"), {q("1")});
    const QString keyA = bridge.addUser();
    const QString keyB = makeActive(bridge);
    HueLocalSyncService &a = device(lan, 0, q("zelvane-1-a"), bridge, keyA, q("Atelier"));
    HueLocalSyncService &b = programDevice(lan, 1, q("zelvane-2-b"), bridge);
    EXPECT_EQ(b.roleLabel(), q("Désactivé"));
    EXPECT_EQ(b.connectedDeviceCount(), 1);
    runTask(a.setEnabled(true));
    runTask(b.setEnabled(true));
    EXPECT_EQ(sentTo(bridge, "POST", q("/resourcelinks")).size(), 1) << "one secret link, made by the first device";
    EXPECT_EQ(bridge.resourcelinks().size(), 1);
    meet(a, b);
    EXPECT_EQ(a.roleLabel(), q("Contrôleur principal"));
    EXPECT_EQ(b.roleLabel(), q("Télécommande connectée"));
    EXPECT_EQ(b.connectedDeviceCount(), 2);
    ASSERT_EQ(b.peers().size(), 1);
    EXPECT_EQ(b.peers()[0].name, q("Atelier"));
    EXPECT_TRUE(b.peers()[0].isLeader);

    // B's request through the program's pipeline.
    const QString body = q(R"({"on":false})");
    const HueHttpOptions put{.method = q("PUT"), .sendData = body};
    const HueHttpResponse response = runTask(hueHttpRequest(url(bridge, keyB, q("/lights/1/state")), put));
    EXPECT_TRUE(response.body.contains(q("success")));
    QList<FakeRequest> sent = commands(bridge);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].path, q("/api/%1/lights/1/state").arg(keyA)) << "sent by the controller with its own key";
    EXPECT_EQ(bridge.light(q("1"))["state"]["on"], false);
    ASSERT_TRUE(waitUntil([&] { return b.stateRevision() == 1; }));
    EXPECT_EQ(b.lastSharedCommand()->resource, q("/lights/1/state"));

    // A's own command, then one the bridge refuses, then another: B mirrors
    // the first and the last only, in that order.
    const auto own = [&](const char *resource, const char *text) {
        clock->advance(1000); // past the pacing of the previous command
        return runTask(a.forwardCommand({q("PUT"), q(resource), q(text)}));
    };
    EXPECT_TRUE(own("/groups/1/action", R"({"on":true})")->contains(q("success")));
    ASSERT_TRUE(waitUntil([&] { return b.stateRevision() == 2; }));
    EXPECT_EQ(b.lastSharedCommand()->body, q(R"({"on":true})"));
    EXPECT_TRUE(own("/lights/9/state", R"({"on":true})")->contains(q("error")));
    EXPECT_TRUE(own("/lights/1/state", R"({"bri":30})")->contains(q("success")));
    ASSERT_TRUE(waitUntil([&] { return b.stateRevision() >= 3; }));
    processPendingEvents();
    EXPECT_EQ(b.stateRevision(), 3);
    EXPECT_EQ(b.lastSharedCommand()->body, q(R"({"bri":30})")) << "the refused command was not told";

    // Anything but a light, group or scene command is sent by B itself.
    const HueHttpOptions rename{.method = q("PUT"), .sendData = q(R"({"name":"x"})")};
    runTask(hueHttpRequest(url(bridge, keyB, q("/config")), rename));
    sent = commands(bridge);
    EXPECT_EQ(sent.last().path, q("/api/%1/config").arg(keyB));

    // B chooses itself; A follows.
    runTask(b.selectController(b.deviceId()));
    ASSERT_TRUE(waitUntil([&] { return a.leaderId() == b.deviceId(); }));
    EXPECT_EQ(a.roleLabel(), q("Télécommande connectée"));
    EXPECT_TRUE(b.isLeader());
    runTask(a.selectController(q("zelvane-5-nobody")));
    EXPECT_EQ(a.chosenLeaderId(), b.deviceId()) << "an unknown id changes nothing";
}

// The controller vanishes without a word: B waits 3 s, then sends the
// command itself, once.
TEST_F(LanSharingTest, WithoutControllerTheRemoteSendsItselfAfterThreeSecondsOnce)
{
    REQUIRE_LAN(lan);
    FakeBridge bridge;
    bridge.addLight(q("1"));
    const Pair pair = pairUp(lan, bridge);
    HueLocalSyncService &a = *pair.a;
    HueLocalSyncService &b = *pair.b;
    const QString &keyA = pair.keyA;
    const QString &keyB = pair.keyB;
    devices.clear(); // A is gone: socket closed, nothing said
    processPendingEvents();
    const int before = commands(bridge).size();

    bool done = false;
    const int64_t start = clock->monotonicMillis();
    [](QString address, bool &finished) -> QCoro::Task<> {
        const HueHttpOptions put{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})")};
        co_await hueHttpRequest(address, put);
        finished = true;
    }(url(bridge, keyB, q("/lights/1/state")), done);
    processPendingEvents();
    clock->advance(2999);
    processPendingEvents();
    EXPECT_EQ(commands(bridge).size(), before);
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    const QList<FakeRequest> sent = commands(bridge);
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.last().path, q("/api/%1/lights/1/state").arg(keyB));
    EXPECT_GE(sent.last().monotonicMs - start, 3000);

    // The silent controller is dropped at an expiry check 11 to 15 s after
    // its last hello; B is then its own controller.
    EXPECT_EQ(b.connectedDeviceCount(), 2);
    clock->advance(15000);
    processPendingEvents();
    EXPECT_EQ(b.connectedDeviceCount(), 1);
    EXPECT_EQ(b.roleLabel(), q("Contrôleur principal"));
}

// The secret link is made once; deleted, it is made once again by the next
// device that looks for it, and the other device, whose datagrams stop
// verifying, reads it again: both work together again.
TEST_F(LanSharingTest, ADeletedSecretIsMadeOnceAgainAndBothDevicesRecover)
{
    REQUIRE_LAN(lan);
    FakeBridge bridge;
    bridge.addLight(q("1"));
    const Pair pair = pairUp(lan, bridge);
    HueLocalSyncService &a = *pair.a;
    HueLocalSyncService &b = *pair.b;
    const QString &keyA = pair.keyA;
    const QString &keyB = pair.keyB;
    const auto posts = [&] { return sentTo(bridge, "POST", q("/resourcelinks")).size(); };
    EXPECT_EQ(posts(), 1);
    const QByteArray first = secretOn(bridge);

    bridge.resourcelinks() = json::object();
    clock->advance(10000);
    runTask(b.setEnabled(false));
    runTask(b.setEnabled(true));
    EXPECT_EQ(posts(), 2);
    EXPECT_NE(secretOn(bridge), first);
    // Hellos cross: each side's fail to verify at first; A reads the new one.
    for (int round = 0; round < 4 && b.peers().isEmpty(); ++round) {
        const quint64 readA = a.datagramsRead(), readB = b.datagramsRead();
        clock->advance(3000);
        waitUntil([&] { return a.datagramsRead() > readA && b.datagramsRead() > readB; });
        waitUntil([&] { return !a.readingGroupSecret() && !b.readingGroupSecret(); });
    }
    ASSERT_EQ(b.peers().size(), 1);
    EXPECT_EQ(posts(), 2) << "made once";

    const HueHttpOptions put{.method = q("PUT"), .sendData = q(R"({"on":false})")};
    runTask(hueHttpRequest(url(bridge, keyB, q("/lights/1/state")), put));
    EXPECT_EQ(bridge.requests("PUT", q("/api/*")).last().path, q("/api/%1/lights/1/state").arg(keyA));
}

// A hundred group commands from B at once: each reaches the bridge exactly
// once; the controller runs only those it can start within 1 s of their
// arrival, B sends the others itself after its 3 s wait.
TEST_F(LanSharingTest, AHundredFastGroupCommandsRunNeitherLateNorTwice)
{
    REQUIRE_LAN(lan);
    FakeBridge bridge;
    bridge.addLight(q("1"));
    bridge.addGroup(q("1"), q("Salon"), {q("1")});
    const Pair pair = pairUp(lan, bridge);
    HueLocalSyncService &a = *pair.a;
    HueLocalSyncService &b = *pair.b;
    const QString &keyA = pair.keyA;
    const QString &keyB = pair.keyB;
    clock->advance(5000); // past any earlier group pacing
    processPendingEvents();

    constexpr int kCount = 100;
    int finished = 0;
    const quint64 readA = a.datagramsRead();
    const int64_t start = clock->monotonicMillis();
    for (int i = 0; i < kCount; ++i)
        [](QString address, int bri, int &count) -> QCoro::Task<> {
            const HueHttpOptions put{.method = QStringLiteral("PUT"),
                                     .sendData = QStringLiteral(R"({"bri":%1})").arg(bri)};
            try {
                co_await hueHttpRequest(address, put);
            } catch (...) {
            }
            ++count;
        }(url(bridge, keyB, q("/groups/1/action")), i + 1, finished);
    ASSERT_TRUE(waitUntil([&] { return a.datagramsRead() >= readA + kCount; }));
    const auto groupPuts = [&] { return sentTo(bridge, "PUT", q("/groups/1/action")); };
    ASSERT_TRUE(waitUntil([&] { return groupPuts().size() == 1; }));
    // Time moves in 250 ms steps through the controller's window and B's
    // wait, then in steps of the group pacing; each step lets the sockets
    // and the bridge answer what it started.
    constexpr int64_t kStepMs = 250;
    for (int64_t at = 0; at < 3000; at += kStepMs) {
        const int seen = groupPuts().size();
        clock->advance(kStepMs);
        processPendingEvents();
        waitUntil([&] { return groupPuts().size() > seen; }, 300);
    }
    for (int step = 0; step < 300 && finished < kCount; ++step) {
        const int seen = groupPuts().size();
        clock->advance(1000);
        waitUntil([&] { return groupPuts().size() > seen; }, 2000);
    }
    ASSERT_TRUE(waitUntil([&] { return finished == kCount; }));

    QMap<QString, int> times;
    for (const FakeRequest &request : groupPuts()) {
        ++times[QString::fromUtf8(request.body)];
        const int64_t after = request.monotonicMs - start;
        // The bridge logs on the test's clock, which moves in steps: a
        // command started at 1 s arrives within the step that follows.
        if (request.path.contains(keyA))
            EXPECT_LE(after, 1000 + kStepMs) << "the controller started it late: " << request.body.toStdString();
        else
            EXPECT_GE(after, 3000) << "sent by B before its wait ended: " << request.body.toStdString();
    }
    EXPECT_EQ(times.size(), kCount);
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString() << " ran twice";
}

TEST(LanSharingWire, SealedDatagramsVerifyOnlyWithTheirSecretAndUnchanged)
{
    const QByteArray secret(16, 's');
    json hello = message("hello", q("zelvane-1-a"), q("g"));
    hello["name"] = "Entrée";
    const QByteArray datagram = hueLocalSyncSeal(hello, 42, secret);
    EXPECT_TRUE(hueLocalSyncVerify(datagram, secret));
    EXPECT_FALSE(hueLocalSyncVerify(datagram, QByteArray(16, 't')));
    EXPECT_FALSE(hueLocalSyncVerify(datagram, QByteArray()));
    QByteArray changed = datagram;
    changed.replace("\"seq\":42", "\"seq\":43");
    EXPECT_FALSE(hueLocalSyncVerify(changed, secret));
    const auto parsed = hueLocalSyncParse(datagram);
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["seq"], 42);
    EXPECT_EQ((*parsed)["name"], "Entrée");

    const QByteArray secret16 = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QString text = hueLocalSyncEncodeSecret(secret16);
    EXPECT_EQ(text.size(), 26);
    EXPECT_EQ(hueLocalSyncDecodeSecret(text), secret16);
    for (const QString &bad : {QString(), text.left(25), text + q("A"), text.toLower(), text.left(25) + q("1")})
        EXPECT_FALSE(hueLocalSyncDecodeSecret(bad)) << bad.toStdString();
}

} // namespace
