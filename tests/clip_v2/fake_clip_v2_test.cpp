/*
 * Runs one scenario against a fake Hue bridge to show that its CLIP v2 view and its v1 state are
 * the same data. The fixture sends requests over HTTP and waits for each answer; the test fills
 * the bridge through its v1 methods, then reads and changes it through v2 paths. Order matters:
 * the room check relies on the light the PUT switched on, and v2 is turned off last because the
 * listing answers 404 from then on.
 */
#include "fakes/fake_clip_v2.h"
#include "net/http_exchange.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"

#include <QNetworkAccessManager>

using ordered_json = nlohmann::ordered_json;

namespace {

// The fake's CLIP v2 view over plain HTTP (the program itself only uses
// HTTPS; the fake answers the same on both).
class FakeClipV2Test : public ZelvaneTest {
protected:
    HttpOutcome send(const QString &path, const QByteArray &method = "GET", const QByteArray &body = {},
                     const QByteArray &key = {})
    {
        // bridge is dereferenced here, so a test must create it before its first send.
        HttpExchange exchange{QUrl(QStringLiteral("http://") + bridge->host() + path), method, {}, body, 5000};
        // An empty key sends no header at all, so a missing key and an unknown one can be checked
        // apart.
        if (!key.isEmpty())
            exchange.headers.append({"hue-application-key", key});
        return runTask(zelvaneHttpExchange(manager, exchange));
    }
    QNetworkAccessManager manager;
    std::unique_ptr<FakeBridge> bridge;
};

TEST_F(FakeClipV2Test, SharesTheBridgeStateWithClipV1)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    bridge = std::make_unique<FakeBridge>();
    bridge->addLight(QStringLiteral("1"), {{"name", "Salon"}});
    bridge->addLight(QStringLiteral("2"), {{"name", "Cuisine"}});
    bridge->addGroup(QStringLiteral("4"), QStringLiteral("Bas"), {QStringLiteral("1"), QStringLiteral("2")});
    const QByteArray key = bridge->addUser().toUtf8();
    // bridge belongs to the fixture, so it outlives this local view of it.
    FakeClipV2 v2(*bridge);
    v2.setGroupedLightsCarryIdV1(false);
    v2.addScene(QStringLiteral("abc"), QStringLiteral("Lecture"), QStringLiteral("4"));

    EXPECT_EQ(send(QStringLiteral("/clip/v2/resource")).status, 403);
    EXPECT_EQ(send(QStringLiteral("/clip/v2/resource"), "GET", {}, "unknown").status, 403);

    const HttpOutcome all = send(QStringLiteral("/clip/v2/resource"), "GET", {}, key);
    ASSERT_EQ(all.status, 200);
    QStringList kinds;
    const ordered_json listed = ordered_json::parse(all.body.toStdString());
    for (const auto &resource : listed["data"])
        kinds << QString::fromStdString(resource["type"].get<std::string>());
    // A single added group still lists two grouped lights; the checks below expect the one of
    // group 4 at index 1.
    EXPECT_EQ(kinds.join(QLatin1Char(',')),
              QStringLiteral("light,light,room,grouped_light,grouped_light,scene"));

    const ordered_json rooms =
        ordered_json::parse(send(QStringLiteral("/clip/v2/resource/grouped_light"), "GET", {}, key).body.toStdString());
    ASSERT_EQ(rooms["data"].size(), 2u);
    EXPECT_FALSE(rooms["data"][1].contains("id_v1"));
    // Without id_v1, the owner's rid is what ties the grouped light to its room.
    EXPECT_EQ(rooms["data"][1]["owner"]["rid"], v2.roomId(QStringLiteral("4")).toStdString());

    // A v2 PUT shows in the v1 state, and the grouped light follows.
    const HttpOutcome put = send(QStringLiteral("/clip/v2/resource/light/") + v2.lightId(QStringLiteral("1")), "PUT",
                                 R"({"on":{"on":true},"dimming":{"brightness":50.0}})", key);
    EXPECT_EQ(put.status, 200);
    EXPECT_EQ(ordered_json::parse(put.body.toStdString())["data"][0]["rtype"], "light");
    EXPECT_EQ(bridge->light(QStringLiteral("1"))["state"]["on"], true);
    // 50 % of the v1 maximum of 254 gives 127.
    EXPECT_EQ(bridge->light(QStringLiteral("1"))["state"]["bri"], 127);
    const ordered_json room = ordered_json::parse(
        send(QStringLiteral("/clip/v2/resource/grouped_light/") + v2.groupedLightId(QStringLiteral("4")), "GET", {}, key)
            .body.toStdString());
    EXPECT_EQ(room["data"][0]["on"]["on"], true);

    // 600 lies above 500, the top of the CLIP v2 mirek range, so the PUT is refused.
    EXPECT_EQ(send(QStringLiteral("/clip/v2/resource/light/") + v2.lightId(QStringLiteral("2")), "PUT",
                   R"({"color_temperature":{"mirek":600}})", key)
                  .status,
              400);
    EXPECT_EQ(send(QStringLiteral("/clip/v2/resource/scene/") + v2.sceneId(QStringLiteral("abc")), "PUT",
                   R"({"recall":{"action":"active"}})", key)
                  .status,
              200);
    // A recall is recorded under the id given to addScene, not under the v2 id used in the path.
    EXPECT_EQ(v2.recalls(), QStringList{QStringLiteral("abc")});

    v2.setAvailable(false); // a bridge that only speaks CLIP v1
    EXPECT_EQ(send(QStringLiteral("/clip/v2/resource"), "GET", {}, key).status, 404);
}

} // namespace
