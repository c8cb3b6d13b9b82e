// The colour picker's state: where a point of the wheel lands, the live send
// while dragging (one colour per 200 ms window, the newest), the final send,
// the intensity's floor, and a confirm after a failed send.
#include "fakes/fake_bridge.h"
#include "lights/color_picker_state.h"
#include "lights/light_commands.h"
#include "link/color_conversions.h"
#include "link/connection_mode.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QColor>
#include <nlohmann/json.hpp>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

TEST(ColorPickerWheel, PickFromCircle)
{
    struct Case {
        const char *where;
        QPointF at;
        std::optional<double> hue; // none: outside the disc
        double saturation;
    };
    const QSizeF size(200, 200);
    const Case cases[] = {
        {"centre", {100, 100}, 0.0, 0.0},
        {"rim at 3 o'clock", {200, 100}, 0.0, 1.0},
        {"rim at the bottom", {100, 200}, 90.0, 1.0},
        {"rim at 9 o'clock", {0, 100}, 180.0, 1.0},
        {"rim at the top", {100, 0}, 270.0, 1.0},
        {"half way down-right", {100 + 50 / std::sqrt(2.0), 100 + 50 / std::sqrt(2.0)}, 45.0, 0.5},
        {"corner of the square, outside the disc", {2, 2}, std::nullopt, 0},
        {"just outside the rim", {100, 200.5}, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        const std::optional<ColorWheelPick> pick = zelvanePickFromCircle(c.at, size);
        ASSERT_EQ(pick.has_value(), c.hue.has_value());
        if (!pick)
            continue;
        EXPECT_NEAR(pick->hue, *c.hue, 1e-9);
        EXPECT_NEAR(pick->saturation, c.saturation, 1e-9);
    }
    // The colours: red at 3 o'clock, grey of the intensity at the centre.
    EXPECT_EQ(zelvaneColorFromHsv(0, 1, 1), ArgbColor(0xFFFF0000u));
    EXPECT_EQ(zelvaneColorFromHsv(90, 1, 1), ArgbColor::fromRgb(128, 255, 0));
    EXPECT_EQ(zelvaneColorFromHsv(0, 0, 0.5), ArgbColor::fromRgb(128, 128, 128));
    // The check mark reads on the colour.
    EXPECT_EQ(zelvaneCheckMarkColor(kArgbWhite), kArgbBlack);
    EXPECT_EQ(zelvaneCheckMarkColor(ArgbColor(0xFFFFEB3Bu)), kArgbBlack);
    EXPECT_EQ(zelvaneCheckMarkColor(ArgbColor(0xFF2196F3u)), kArgbWhite);
}

TEST(ColorPickerWheel, StartValuesAndIntensity)
{
    // A white-only light opens on the white of its temperature, or of its
    // warmth when it has none.
    auto white = std::make_shared<LightItem>();
    white->supportsCt = true;
    white->ct = 400;
    white->brightness = 3;
    white->warmth = 140;
    ColorPickerScreenState stored(kArgbBlack, white);
    EXPECT_EQ(stored.selected(), zelvaneColorFromMired(400));
    EXPECT_EQ(stored.brightness(), 10) << "never below 10";
    EXPECT_EQ(stored.warmth(), 100);
    white->ct.reset();
    white->warmth = 25;
    ColorPickerScreenState fromWarmth(kArgbBlack, white);
    const int ct = zelvaneCtFromWarmth(white->minCt, white->maxCt, 25);
    EXPECT_EQ(fromWarmth.ct(), ct);
    EXPECT_EQ(fromWarmth.selected(), zelvaneColorFromMired(ct));

    // A colour light: the intensity becomes the colour's HSV value and keeps
    // its hue and saturation, also after going down and up again.
    auto colour = std::make_shared<LightItem>();
    colour->supportsColor = true;
    colour->supportsCt = true;
    colour->brightness = 100;
    ColorPickerScreenState picker(ArgbColor(0xFF2196F3u), colour);
    picker.pickFromCircle({150, 100}, {100, 100}); // outside: nothing
    EXPECT_EQ(picker.selected(), ArgbColor(0xFF2196F3u));
    picker.pickFromCircle({75, 50}, {100, 100}); // hue 0, saturation 0.5
    EXPECT_EQ(picker.selected(), ArgbColor::fromRgb(255, 128, 128));
    picker.setBrightness(50);
    EXPECT_EQ(picker.selected(), zelvaneColorFromHsv(0, 0.5, 0.5));
    picker.setBrightness(5);
    EXPECT_EQ(picker.brightness(), 10);
    picker.setBrightness(100);
    EXPECT_EQ(picker.selected(), ArgbColor::fromRgb(255, 128, 128));
    // Warmth replaces the colour by the white of that temperature.
    picker.updateWhiteWarmth(0);
    EXPECT_EQ(picker.selected(), zelvaneColorFromMired(colour->minCt));
    EXPECT_EQ(picker.ct(), colour->minCt);
}

class ColorPickerSendTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        if (!inTestNetwork())
            return;
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvaneSetConnectionMode(HueConnectionMode::local);
        bridge = std::make_unique<FakeBridge>();
        bridge->addLight(q("1"), {{"name", "Salon"}, {"state", {{"on", true}, {"bri", 254}}}});
        key = bridge->addUser();
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
        light = std::make_shared<LightItem>();
        light->name = q("Salon");
        light->id = q("1");
        light->supportsColor = true;
        light->supportsCt = true;
        light->brightness = 100;
        light->on = true;
    }
    void TearDown() override
    {
        bridge.reset();
        ZelvaneTest::TearDown();
    }
    QString statePath() const { return q("/api/") + key + q("/lights/1/state"); }
    QList<nlohmann::json> sent() const
    {
        QList<nlohmann::json> bodies;
        for (const FakeRequest &request : bridge->requests("PUT", statePath()))
            bodies << nlohmann::json::parse(request.body.toStdString());
        return bodies;
    }
    static std::array<double, 2> xyOf(ArgbColor color) { return zelvaneXyFromColor(color); }
    static bool sameXy(const nlohmann::json &body, ArgbColor color)
    {
        const auto xy = xyOf(color);
        return body.contains("xy") && std::abs(body["xy"][0].get<double>() - xy[0]) < 1e-4
            && std::abs(body["xy"][1].get<double>() - xy[1]) < 1e-4;
    }

    std::unique_ptr<FakeBridge> bridge;
    LightItemPtr light;
    QString key;
};

// Moves the manual clock in small steps until `done` (the pipeline's pacing
// sleeps on it), letting the sockets work in between.
bool advanceUntil(ManualClock &clock, const std::function<bool()> &done)
{
    for (int i = 0; i < 300; ++i) {
        if (done())
            return true;
        clock.advance(10);
        waitUntil(done, 20);
    }
    return done();
}

// One second of dragging round the rim of a 200 px wheel, one move every
// 20 ms; after each move `afterMove` runs. Gives each move's time and colour.
std::vector<std::pair<int64_t, ArgbColor>> dragOneSecond(ColorPickerScreenState &picker, ManualClock &clock,
                                                         const std::function<void()> &afterMove)
{
    std::vector<std::pair<int64_t, ArgbColor>> picked;
    for (int step = 0; step <= 50; ++step) {
        if (step > 0)
            clock.advance(20);
        const double angle = step * 7.0 * M_PI / 180.0;
        picker.pickFromCircle({100 + 99 * std::cos(angle), 100 + 99 * std::sin(angle)}, {200, 200});
        picked.emplace_back(int64_t(step) * 20, picker.selected());
        afterMove();
    }
    return picked;
}

TEST_F(ColorPickerSendTest, ADragSendsTheNewestColourEveryWindowThenTheFinalOne)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    ColorPickerScreenState picker(light->color, light);
    // A bridge that answers at once: each window's colour is answered
    // before the drag goes on.
    const auto picked = dragOneSecond(picker, clock, [&] { ASSERT_TRUE(waitUntil([&] { return !picker.sending(); })); });
    // Five windows closed (at 200, 400, ... 1000 ms); the last move opened a
    // sixth that is still waiting.
    EXPECT_TRUE(picker.liveWindowOpen());
    const int live = int(sent().size());
    EXPECT_EQ(live, 5) << "one colour per 200 ms window";
    // Each live colour is the newest one picked when its window closed, in
    // the order of the windows.
    for (int i = 0; i < live; ++i) {
        const int64_t closedAt = int64_t(i + 1) * ColorPickerScreenState::kLiveWindowMs;
        ArgbColor newest = picked.front().second;
        for (const auto &[at, colour] : picked)
            if (at < closedAt) // a move at the very end comes after the window closed
                newest = colour;
        EXPECT_TRUE(sameXy(sent()[i], newest)) << "window " << i;
        EXPECT_EQ(sent()[i]["bri"], 254);
    }
    // The release: the waiting colour is dropped, the final one leaves at once.
    bool finished = false;
    auto release = [&]() -> QCoro::Task<> {
        EXPECT_TRUE(co_await picker.sendFinalHueColor());
        finished = true;
    };
    QCoro::Task<> task = release();
    EXPECT_FALSE(picker.liveWindowOpen());
    ASSERT_TRUE(advanceUntil(clock, [&] { return finished; }));
    ASSERT_EQ(int(sent().size()), live + 1);
    EXPECT_TRUE(sameXy(sent().back(), picker.selected()));
    clock.advance(1000);
    processPendingEvents();
    EXPECT_EQ(int(sent().size()), live + 1) << "nothing after the final colour";
    EXPECT_EQ(light->color, picker.selected());
}

TEST_F(ColorPickerSendTest, OnASlowBridgeTheNewestColourStillWins)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    ColorPickerScreenState picker(light->color, light);
    // The bridge holds its answers: the first window's colour stays on its
    // way for the whole drag.
    bridge->script("PUT", statePath(), {.body = R"([{"success":{"/lights/1/state/on":true}}])", .hang = true});
    dragOneSecond(picker, clock, [] { processPendingEvents(); });
    ASSERT_TRUE(waitUntil([&] { return sent().size() == 1; }));
    bool finished = false;
    auto release = [&]() -> QCoro::Task<> {
        EXPECT_TRUE(co_await picker.sendFinalHueColor());
        finished = true;
    };
    QCoro::Task<> task = release();
    bridge->clearScripts();
    bridge->releaseHangs();
    ASSERT_TRUE(advanceUntil(clock, [&] { return finished; }));
    // Never two at once; the windows overtaken while the first was on its
    // way stayed home; the final colour came last.
    ASSERT_EQ(sent().size(), 2);
    EXPECT_TRUE(sameXy(sent().back(), picker.selected()));
    EXPECT_EQ(light->color, picker.selected());
}

TEST_F(ColorPickerSendTest, IntensityTenSendsBri25)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ColorPickerScreenState picker(ArgbColor(0xFFF44336u), light);
    picker.setBrightness(0);
    EXPECT_TRUE(runTask(picker.sendFinalHueColor()));
    ASSERT_EQ(sent().size(), 1);
    EXPECT_EQ(sent().front()["bri"], 25);
    EXPECT_EQ(light->bri, 25);
}

TEST_F(ColorPickerSendTest, ConfirmHandsBackOnlyAColourTheLampTook)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *why;
        std::optional<FakeResponse> answer;
        QString error; // empty: the lamp took the colour
    };
    const Case cases[] = {
        {"taken", std::nullopt, {}},
        {"an error list inside HTTP 200",
         FakeResponse{.body = R"([{"error":{"type":201,"address":"/lights/1/state/xy","description":"device is off"}}])"},
         q("device is off")},
        {"HTTP 500", FakeResponse{.status = 500, .body = "oops"}, q("Couleur Hue impossible")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        bridge->clearScripts();
        light->color = kArgbWhite;
        if (c.answer)
            bridge->script("PUT", statePath(), *c.answer);
        ColorPickerScreenState picker(light->color, light);
        QStringList errors;
        QObject::connect(&picker, &ColorPickerScreenState::hueError, [&](const QString &text) { errors << text; });
        picker.pickFromCircle({200, 100}, {200, 200});
        const std::optional<ArgbColor> handed = runTask(picker.confirmSelection());
        if (c.error.isEmpty()) {
            EXPECT_EQ(handed, ArgbColor(0xFFFF0000u));
            EXPECT_TRUE(errors.isEmpty());
            EXPECT_EQ(light->color, ArgbColor(0xFFFF0000u));
        } else {
            EXPECT_FALSE(handed.has_value()) << "a colour the lamp did not take";
            EXPECT_EQ(errors, QStringList{c.error});
            EXPECT_EQ(light->color, kArgbWhite);
        }
    }
    // Without a bridge: said, and nothing handed back.
    zelvanePrefs().remove(q("zelvane_application_key"));
    ColorPickerScreenState picker(light->color, light);
    QStringList errors;
    QObject::connect(&picker, &ColorPickerScreenState::hueError, [&](const QString &text) { errors << text; });
    EXPECT_FALSE(runTask(picker.confirmSelection()).has_value());
    EXPECT_EQ(errors, QStringList{q("Bridge Hue non connecté")});
}

} // namespace
