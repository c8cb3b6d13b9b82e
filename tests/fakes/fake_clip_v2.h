#pragma once
// CLIP v2 for a FakeBridge: "/clip/v2/resource" and its light, grouped_light,
// room, zone, scene and button resources, derived at each request from the
// bridge's CLIP v1 state (one state: a v2 PUT shows in a v1 GET and back).
//
//   FakeBridge bridge;
//   FakeClipV2 v2(bridge);          // the bridge now speaks CLIP v2
//   v2.addScene("abc", "Lecture", "1");
//   ... v2.lightId("1"), v2.recalls() ...
//
// Without a FakeClipV2 (or after setAvailable(false)) the bridge answers 404
// on "/clip/v2/...", as a bridge that only speaks CLIP v1. Requests without a
// valid "hue-application-key" get 403. Scripts on the bridge override it
// (they come first); `bridge.clearScripts()` also removes it, so make a new
// FakeClipV2 after that. v2 ids are stable UUIDs derived from
// the bridge id, the resource type and the v1 id.
#include "fakes/fake_bridge.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

class FakeClipV2 {
public:
    explicit FakeClipV2(FakeBridge &bridge);

    void setAvailable(bool available) { m_available = available; }
    // Real bridges give room and zone grouped lights an "id_v1"; false leaves
    // it out so that only the owner links them to their v1 group.
    void setGroupedLightsCarryIdV1(bool carry) { m_groupedLightIdV1 = carry; }

    // v2 id of a v1 light, of the grouped light of a v1 group ("0": all
    // lights), of the room or zone of a v1 group, of a v1 scene.
    QString lightId(const QString &v1Id) const;
    QString groupedLightId(const QString &v1GroupId) const;
    QString roomId(const QString &v1GroupId) const;
    QString sceneId(const QString &v1SceneId) const;

    // A scene of a v1 group (rooms and zones only are visible in CLIP v2).
    void addScene(const QString &v1Id, const QString &name, const QString &v1GroupId);
    // Button resources as given ("/clip/v2/resource/button").
    nlohmann::ordered_json &buttons() { return m_buttons; }
    // v1 ids of the scenes recalled through CLIP v2, in order.
    QStringList recalls() const { return m_recalls; }

    // Every resource, in the order a bridge lists them.
    nlohmann::ordered_json resources() const;

private:
    FakeResponse handle(const FakeRequest &request);
    FakeResponse put(const QString &type, const QString &id, const nlohmann::ordered_json &body);
    QString uuid(const QString &kind, const QString &v1Id) const;
    QString roomType(const QString &v1GroupId) const; // "room", "zone" or empty

    FakeBridge &m_bridge;
    bool m_available = true;
    bool m_groupedLightIdV1 = true;
    nlohmann::ordered_json m_scenes = nlohmann::ordered_json::object(); // v1 id -> {name, group}
    nlohmann::ordered_json m_buttons = nlohmann::ordered_json::array();
    QStringList m_recalls;
};
