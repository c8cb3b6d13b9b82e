/*
 * Checks the pure functions around sending v1 commands, mostly with tables of inputs and expected
 * results. One group covers turning a v1 light body into a v2 one, or declining so that the
 * command stays on v1. Another covers deciding from a bridge's answer whether a power change or
 * scene recall really took place. The last covers working out which scenes an ambiance recalls,
 * for which group and on which bridge. No network or shared state is involved, so the tests can
 * run in any order.
 */
#include "link/reply_confirmations.h"
#include "ambiances/scene_recall.h"
#include "link/v1_to_v2_translation.h"

#include <gtest/gtest.h>

namespace {

// Returns nothing when the body has to stay on v1, otherwise the v2 body as text. Comparing text
// rather than JSON also checks the order of the members.
std::optional<QString> translated(const char *v1Body)
{
    const auto body = hueTranslateV1LightPayloadToV2(HueJson::parse(v1Body));
    if (!body)
        return std::nullopt;
    return hueJsonText(*body);
}

TEST(V1ToV2Translation, Bodies)
{
    // Brightness is bri / 254 * 100 after limiting bri to 0..254: 127 gives 50, 200 gives
    // 78.74..., 400 gives 100 and -3 gives 0. ct is rounded to a whole mirek, 366.5 to 367.
    // transitiontime counts tenths of a second and duration milliseconds, so 4 becomes 400 and
    // 0.25 becomes 25.
    const std::pair<const char *, std::optional<const char *>> cases[] = {
        {R"({"on":true,"bri":254})", R"({"on":{"on":true},"dimming":{"brightness":100.0}})"},
        {R"({"bri":127})", R"({"dimming":{"brightness":50.0}})"},
        {R"({"bri":400})", R"({"dimming":{"brightness":100.0}})"},
        {R"({"bri":-3})", R"({"dimming":{"brightness":0.0}})"},
        {R"({"xy":[0.3,0.4]})", R"({"color":{"xy":{"x":0.3,"y":0.4}}})"},
        {R"({"xy":[1,0]})", R"({"color":{"xy":{"x":1.0,"y":0.0}}})"},
        {R"({"ct":366.5})", R"({"color_temperature":{"mirek":367}})"},
        {R"({"transitiontime":4})", R"({"dynamics":{"duration":400}})"},
        {R"({"transitiontime":0.25})", R"({"dynamics":{"duration":25}})"},
        // Output order is fixed, whatever the input order.
        {R"({"transitiontime":1,"ct":200,"xy":[0.1,0.2],"bri":0,"on":false})",
         R"({"on":{"on":false},"dimming":{"brightness":0.0},"color":{"xy":{"x":0.1,"y":0.2}},)"
         R"("color_temperature":{"mirek":200},"dynamics":{"duration":100}})"},
        // Members of the wrong type are left out; nothing left: stays v1.
        {R"({"on":"true","bri":200})", R"({"dimming":{"brightness":78.74015748031496}})"},
        {R"({"on":1})", std::nullopt},
        {R"({"bri":"254","xy":[0.3],"ct":null})", std::nullopt},
        {R"({"xy":["0.3","0.4"]})", std::nullopt},
        {R"({})", std::nullopt},
        // Anything else keeps the command on v1.
        {R"({"on":true,"alert":"select"})", std::nullopt},
        {R"({"bri_inc":20})", std::nullopt},
        {R"({"on":true,"effect":"colorloop"})", std::nullopt},
        {R"({"on":true,"scene":"abc"})", std::nullopt},
        {R"([1,2])", std::nullopt},
    };
    for (const auto &[v1, v2] : cases) {
        const auto got = translated(v1);
        // An empty expectation means the command stays on v1; the v1 body is printed to identify
        // the failing row.
        EXPECT_EQ(got, v2 ? std::optional<QString>(QString::fromUtf8(*v2)) : std::nullopt) << v1;
    }
}

// The two checks differ only on the routed marker: the user check accepts it, the other wants the
// v1 confirmation of the light itself.
TEST(ReplyConfirmations, PowerAnswers)
{
    struct Case {
        const char *answer;
        bool on;
        bool user;  // hueUserPowerConfirmed
        bool v1;    // restDiscoResponseConfirmed
    };
    // The checks ask about light 3, so /lights/33 must not match by prefix. One error entry
    // cancels a success beside it. The marker counts only as a single entry with nothing else in
    // it and the exact boolean true; as it carries no state, it confirms "on" and "off" alike.
    const Case cases[] = {
        {R"([{"success":{"/lights/3/state/on":true}}])", true, true, true},
        {R"([{"success":{"/lights/3/state/on":false}}])", false, true, true},
        {R"([{"success":{"/lights/3/state/on":true}}])", false, false, false},
        {R"([{"success":{"/lights/3/state/on":1}}])", true, false, false}, // exactly the boolean
        {R"([{"success":{"/lights/33/state/on":true}}])", true, false, false},
        {R"([{"success":{"/lights/3/state/bri":254}},{"success":{"/lights/3/state/on":true}}])", true, true, true},
        {R"([{"success":{"/lights/3/state/on":true}},{"error":{"type":201}}])", true, false, false},
        {R"([{"error":{"type":3}}])", true, false, false},
        {R"([{"success":{"v2":true}}])", true, true, false},   // the routed marker, any wanted value
        {R"([{"success":{"v2":true}}])", false, true, false},
        {R"([{"success":{"v2":true}},{"success":{"v2":true}}])", true, false, false},
        {R"([{"success":{"v2":true},"error":null}])", true, false, false},
        {R"([{"success":{"v2":"true"}}])", true, false, false},
        {R"([])", true, false, false},
        {R"({"success":{"/lights/3/state/on":true}})", true, false, false},
        {"", true, false, false},
        {"not json", true, false, false},
    };
    for (const Case &c : cases) {
        const QString answer = QString::fromUtf8(c.answer);
        EXPECT_EQ(hueUserPowerConfirmed(answer, QStringLiteral("3"), c.on), c.user) << c.answer << " on=" << c.on;
        EXPECT_EQ(restDiscoResponseConfirmed(answer, QStringLiteral("3"), c.on), c.v1) << c.answer << " on=" << c.on;
    }
}

TEST(ReplyConfirmations, SceneRecallAnswers)
{
    // Both the group in the path and the scene in the value must match. The routed marker confirms
    // without naming either. An entry that is not an object spoils the whole answer, even next to
    // a valid success.
    const std::pair<const char *, bool> v1Cases[] = {
        {R"([{"success":{"/groups/2/action/scene":"abc"}}])", true},
        {R"([{"success":{"/groups/2/action/scene":"abd"}}])", false},
        {R"([{"success":{"/groups/1/action/scene":"abc"}}])", false},
        {R"([{"success":{"v2":true}}])", true},
        {R"([{"success":{"/groups/2/action/scene":"abc"}},{"error":{"type":7}}])", false},
        {R"([{"success":{"/groups/2/action/scene":"abc"}},{"error":null}])", true}, // a null error is no error
        {R"([{"success":{"/groups/2/action/scene":"abc"}},"x"])", false},
        {R"([{"success":{"/groups/2/action/on":true}}])", false},
        {R"([])", false},
        {"{}", false},
        {"<html>", false},
    };
    for (const auto &[answer, expected] : v1Cases)
        EXPECT_EQ(hueSceneRecallConfirmed(QString::fromUtf8(answer), QStringLiteral("2"), QStringLiteral("abc")),
                  expected)
            << answer;

    // An "errors" list must be present and empty, and some data entry must have both the wanted
    // rid and the type scene. Its position does not matter, but a missing "errors" list means no
    // confirmation.
    const std::pair<const char *, bool> v2Cases[] = {
        {R"({"errors":[],"data":[{"rid":"s-1","rtype":"scene"}]})", true},
        {R"({"errors":[],"data":[{"rid":"x","rtype":"scene"},{"rid":"s-1","rtype":"scene"}]})", true},
        {R"({"errors":[],"data":[{"rid":"s-1","rtype":"light"}]})", false},
        {R"({"errors":[{"description":"no"}],"data":[{"rid":"s-1","rtype":"scene"}]})", false},
        {R"({"data":[{"rid":"s-1","rtype":"scene"}]})", false},
        {R"({"errors":[],"data":[]})", false},
        {R"([{"rid":"s-1","rtype":"scene"}])", false},
    };
    // This check takes parsed JSON, while the v1 checks above take the raw text and have to cope
    // with text that is not JSON.
    for (const auto &[answer, expected] : v2Cases)
        EXPECT_EQ(hueSceneV2RecallConfirmed(HueJson::parse(answer), QStringLiteral("s-1")), expected) << answer;
}

TEST(SceneRecalls, FromAnAmbiance)
{
    const QString a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C");
    // Two scenes, the second known to have no light: one recall.
    AmbianceItem merged(QStringLiteral("Lecture"), 0, {},
                        {.hueSceneId = a, .hueGroupId = QStringLiteral("1"),
                         .hueSceneLights = {{a, {QStringLiteral("1"), QStringLiteral("2")}}, {b, {}}}});
    // The constructor has already put scene A and group 1 at position 0, so these two calls place
    // B and group 2 at position 1. The two lists are matched by position.
    merged.hueSceneIds.append(b);
    merged.hueGroupIds.push_back(QStringLiteral("2"));
    // B is dropped because its light list is known and empty. A scene with no list at all would be
    // kept, as the next case shows.
    EXPECT_EQ(hueSceneRecalls(merged),
              (std::vector<HueSceneRecall>{{a, QStringLiteral("1"), QStringList{"1", "2"}}}));

    // Missing group positions fall back to the ambiance's group; unknown lights stay absent.
    AmbianceItem three(QStringLiteral("Soir"), 0, {},
                       {.hueSceneId = a, .hueGroupId = QStringLiteral("4"), .hueSceneLights = {{c, {"7"}}}});
    three.hueSceneIds = {a, b, c};
    // Position 0 is present but holds no group, and stays that way. Positions 1 and 2 are missing,
    // so B and C take group 4 from the ambiance.
    three.hueGroupIds = {std::nullopt};
    // An absent light list means unknown, which is not the same as an empty one; only C has its
    // lights recorded.
    EXPECT_EQ(hueSceneRecalls(three), (std::vector<HueSceneRecall>{
                                          {a, std::nullopt, std::nullopt},
                                          {b, QStringLiteral("4"), std::nullopt},
                                          {c, QStringLiteral("4"), QStringList{"7"}},
                                      }));

    // An emptied scene list falls back to the scene id; no scene: nothing.
    AmbianceItem emptied(QStringLiteral("x"), 0, {}, {.hueSceneId = a});
    // Clearing the list leaves hueSceneId in place, and that id is then used.
    emptied.hueSceneIds.clear();
    EXPECT_EQ(hueSceneRecalls(emptied), (std::vector<HueSceneRecall>{{a, std::nullopt, std::nullopt}}));
    EXPECT_TRUE(hueSceneRecalls(AmbianceItem(QStringLiteral("p"), 0, {})).empty());
}

TEST(SceneRecalls, ForOneGroup)
{
    const QString s1 = QStringLiteral("s1"), s2 = QStringLiteral("s2"), s3 = QStringLiteral("s3");
    // s1 has no recorded lights, so it can be chosen only through its group or through group 0.
    AmbianceItem ambiance(QStringLiteral("Mix"), 0, {},
                          {.hueSceneId = s1, .hueGroupId = QStringLiteral("1"),
                           .hueSceneLights = {{s2, {"5", "6"}}, {s3, {"9"}}}});
    ambiance.hueSceneIds = {s1, s2, s3};
    // An empty text and a missing value both mean that the scene has no group: s2 and s3 are
    // treated alike below.
    ambiance.hueGroupIds = {QStringLiteral("1"), QStringLiteral(""), std::nullopt};

    // Keeps only the scene ids, in the order returned, so the table checks selection and order but
    // not the groups or lights of each recall.
    auto ids = [](const std::vector<HueSceneRecall> &recalls) {
        QStringList out;
        for (const auto &recall : recalls)
            out.append(recall.sceneId);
        return out;
    };
    struct Case {
        std::optional<QString> group;
        QSet<QString> lights;
        QStringList expected;
    };
    // Without a group nothing is recalled, even if a light matches. Group 0 takes every scene and
    // needs no lights. For group 1, s1 is chosen alone although s2 also reaches light 5. For group
    // 2 no scene is its own, so the group-less ones sharing a light are taken; light 1 is in
    // neither s2 nor s3, which leaves nothing.
    const Case cases[] = {
        {std::nullopt, {"5"}, {}},
        {QStringLiteral("0"), {}, {s1, s2, s3}},
        {QStringLiteral("1"), {"5"}, {s1}},      // the group's own scene wins
        {QStringLiteral("2"), {"6", "9"}, {s2, s3}}, // group-less scenes that reach a light
        {QStringLiteral("2"), {"9"}, {s3}},
        {QStringLiteral("2"), {"1"}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(hueSceneRecallsForGroup(ambiance, c.group, c.lights)), c.expected)
            << c.group.value_or(QStringLiteral("none")).toStdString();
}

TEST(SceneRecalls, BelongingToABridge)
{
    // Either part of the bridge identity may be absent, which is what separates the cases below.
    auto scene = [](std::optional<QString> id, std::optional<QString> ip) {
        return AmbianceItem(QStringLiteral("s"), 0, {},
                            {.hueSceneId = QStringLiteral("a"), .hueSceneBridgeId = id, .hueSceneBridgeIp = ip});
    };
    const QString id = QStringLiteral("001788FFFE123456"), ip = QStringLiteral("10.0.0.2");
    struct Case {
        AmbianceItem ambiance;
        QString bridgeId, bridgeIp;
        bool expected;
    };
    // Ids are compared without regard to colons or letter case. Once the bridge's id is usable the
    // address is ignored: the same address with another id fails, and so does a scene that
    // recorded only an address. The address is compared only when the bridge has no usable id. A
    // scene that names a bridge never matches when neither id nor address is known.
    const Case cases[] = {
        {scene(std::nullopt, std::nullopt), QString(), QString(), true}, // names no bridge: every bridge
        {scene(id, ip), QStringLiteral("00:17:88:ff:fe:12:34:56"), QString(), true},
        {scene(id, ip), QStringLiteral("001788fffe654321"), ip, false}, // a known id decides alone
        {scene(std::nullopt, ip), id, ip, false},
        {scene(id, ip), QStringLiteral("xyz"), ip, true},               // no usable id: the address decides
        {scene(id, ip), QString(), QStringLiteral("10.0.0.3"), false},
        {scene(id, std::nullopt), QString(), QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hueSceneBelongsToBridge(c.ambiance, c.bridgeId, c.bridgeIp), c.expected)
            << c.bridgeId.toStdString() << " " << c.bridgeIp.toStdString();
}

} // namespace
