#pragma once
// A Hue bridge on the private test network: HTTP on port 80 and HTTPS on 443
// (certificate from the test CA with CN = its bridge id, or self-signed), at
// the first free address from 192.168.77.10 up.
//
// It keeps a CLIP v1 state (config, users, lights, groups) and answers as a
// real bridge: JSON compact, member order as given, v1 errors inside HTTP 200
// (1 unauthorized user, 2 invalid JSON, 3 resource not available, 4 method
// not available, 6 parameter not available, 7 invalid value, 101 link button
// not pressed, 201 not modifiable while off). Every route can be overridden
// with the scripts of FakeHttpServer.
//
//   FakeBridge bridge;                       // starts listening
//   bridge.addLight("1", {{"name","Salon"}}); // state defaults filled in
//   QString key = bridge.addUser();
//   ... bridge.light("1")["state"]["on"] ...
#include "fakes/fake_http_server.h"
#include "fakes/test_pki.h"

#include <nlohmann/json.hpp>

class FakeBridge : public FakeHttpServer {
    Q_OBJECT
public:
    struct Options {
        QString bridgeId;          // 16 hex digits; default derived from the address
        bool tls = true;           // also listen on 443
        bool selfSigned = false;   // a certificate not issued by the test CA
        QString name = QStringLiteral("Philips hue");
        QString modelId = QStringLiteral("BSB002");
    };
    FakeBridge();
    explicit FakeBridge(Options options);

    QHostAddress address() const { return m_address; }
    QString host() const { return m_address.toString(); }
    QString bridgeId() const { return m_bridgeId; } // lower case
    QSslCertificate certificate() const { return m_identity.certificate; }

    // CLIP v1 state. Members keep the order given.
    nlohmann::ordered_json &config() { return m_config; }
    nlohmann::ordered_json &lights() { return m_lights; }
    nlohmann::ordered_json &groups() { return m_groups; }
    // Sensors as given ("/sensors"; a PUT of "name" renames one).
    nlohmann::ordered_json &sensors() { return m_sensors; }
    // Rules as given ("/rules").
    nlohmann::ordered_json &rules() { return m_rules; }
    // Scenes as given ("/scenes"). Once one is given, a group action that
    // recalls an unknown scene is refused (error 7) as a bridge does.
    nlohmann::ordered_json &scenes() { return m_scenes; }
    // Resource links ("/resourcelinks": GET, POST creates one with the next
    // free id and the caller's key as owner, DELETE removes one).
    nlohmann::ordered_json &resourcelinks() { return m_resourcelinks; }
    nlohmann::ordered_json &light(const QString &id) { return m_lights[id.toStdString()]; }
    nlohmann::ordered_json &group(const QString &id) { return m_groups[id.toStdString()]; }
    // Adds a light; missing members get a colour light's defaults
    // (state on/bri/hue/sat/xy/ct/colormode/reachable, type, modelid).
    nlohmann::ordered_json &addLight(const QString &id, nlohmann::ordered_json light = nlohmann::ordered_json::object());
    nlohmann::ordered_json &addGroup(const QString &id, const QString &name, const QStringList &lightIds,
                                     const QString &type = QStringLiteral("Room"));

    // A wall remote in "/sensors" (type "ZLLSwitch" unless given) that has
    // reported nothing yet; `pressButton` makes it report a button event
    // with a fresh "lastupdated", as a press on the remote does.
    nlohmann::ordered_json &addRemote(const QString &id, const QString &name, const QString &modelId,
                                      const QString &type = QStringLiteral("ZLLSwitch"));
    void pressButton(const QString &sensorId, int buttonEvent);

    // Users: an application key the bridge accepts. Returns it.
    QString addUser(const QString &key = QString());
    bool hasUser(const QString &key) const;
    // POST /lights starts a search ("lastscan" of GET /lights/new becomes
    // "active"); lights the test adds meanwhile are what it finds.
    void endLightSearch(const QString &lastScan) { m_lastScan = lastScan; }

    // The link button: POST /api succeeds while pressed.
    void pressLinkButton(bool pressed = true) { m_linkPressed = pressed; }

    // Answers a request as the bridge would, without the network and without
    // logging it (the fake relay hands relayed requests over this way).
    FakeResponse serve(const FakeRequest &request) { return handle(request); }

protected:
    FakeResponse handle(const FakeRequest &request) override;

private:
    void start(Options options);
    FakeResponse handleV1(const FakeRequest &request, const QStringList &parts);
    nlohmann::ordered_json applyState(nlohmann::ordered_json &state, const nlohmann::ordered_json &changes,
                                      const QString &addressPrefix, bool isGroup);

    QHostAddress m_address;
    QString m_bridgeId;
    TestIdentity m_identity;
    nlohmann::ordered_json m_config;
    nlohmann::ordered_json m_lights = nlohmann::ordered_json::object();
    nlohmann::ordered_json m_groups = nlohmann::ordered_json::object();
    nlohmann::ordered_json m_sensors = nlohmann::ordered_json::object();
    nlohmann::ordered_json m_scenes = nlohmann::ordered_json::object();
    nlohmann::ordered_json m_resourcelinks = nlohmann::ordered_json::object();
    nlohmann::ordered_json m_rules = nlohmann::ordered_json::object();
    int m_buttonPresses = 0;
    QStringList m_users;
    bool m_linkPressed = false;
    QString m_lastScan = QStringLiteral("none");
};
