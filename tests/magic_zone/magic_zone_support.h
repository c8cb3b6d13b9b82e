/*
 * Lets the effect tests run the real controller against a fake bridge without waiting in real
 * time. A test adds lamps, builds a group from their names and starts an engine; settle() or
 * advanceTo() then carries a frame to its end, and puts() and bodies() tell what reached the
 * bridge. The lamp records in the list show what the engine wrote back. Without the private test
 * network there is no bridge, so a test that adds lamps has to require that network first.
 */
#pragma once
// The effect engine against the fake bridge on the manual clock: lamps on
// both sides, stored credentials, and a pump that moves the clock over the
// pipeline's pacing (100 ms between light commands) while a frame runs.
#include "diagnostics/notifications.h"
#include "fakes/fake_bridge.h"
#include "link/color_conversions.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "link/hue_json.h"
#include "magic_zone/magic_zone_controller.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"

#include <QSignalSpy>
#include <QStringList>
#include <memory>

inline QString q(const char *text) { return QString::fromUtf8(text); }

// An engine that remembers why it stopped.
class RecordingEngine : public ZelvaneMagicZoneController {
public:
    // Looks at the state before the base class ends the run. A stop while idle, with no group
    // either, adds no reason.
    void stop(const QString &reason) override
    {
        if (m_running || group())
            reasons << reason;
        ZelvaneMagicZoneController::stop(reason);
    }
    QStringList reasons;
};

// By default a lamp with both colour and white. The identifier and name are borrowed pointers,
// which must stay valid until addLamp() returns.
struct LampSetup {
    const char *id;
    const char *name;
    bool color = true;
    bool ct = true;
    int minCt = 153;
    int maxCt = 500;
};

class MagicZoneTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        clock = &installManualClock();
        // Returns without skipping: the clock is ready, but the bridge pointer stays null and no
        // credentials are stored.
        if (!inTestNetwork())
            return;
        // The client has to accept the certificate authority of the tests, or its connections to
        // the fake bridge would fail.
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvaneSetConnectionMode(HueConnectionMode::local);
        bridge = std::make_unique<FakeBridge>();
        key = bridge->addUser();
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
    }
    void TearDown() override
    {
        // The bridge goes before the base class takes its own set-up down, the reverse of the
        // order of creation.
        bridge.reset();
        ZelvaneTest::TearDown();
    }

    LightItemPtr addLamp(const LampSetup &setup)
    {
        auto light = std::make_shared<LightItem>();
        light->id = q(setup.id);
        light->name = q(setup.name);
        light->supportsColor = setup.color;
        light->supportsCt = setup.ct;
        light->minCt = setup.minCt;
        light->maxCt = setup.maxCt;
        // Ten of 254 is about 4 %. The fake bridge gets the same low brightness and an unlit lamp,
        // so a frame's write-back stands out.
        light->bri = 10;
        light->brightness = 4;
        bridge->addLight(light->id, {{"name", setup.name}, {"state", {{"on", false}, {"bri", 10}}}});
        lights.push_back(light);
        return light;
    }
    void addLamps(int count)
    {
        for (int i = 1; i <= count; ++i) {
            // Named locals, because the setup keeps bare pointers into them during the call.
            const QByteArray id = QByteArray::number(i);
            const QByteArray name = "Lampe " + id;
            addLamp({.id = id.constData(), .name = name.constData()});
        }
    }
    GroupItemPtr groupOf(const QStringList &names, const QString &name = q("Salon"))
    {
        return std::make_shared<GroupItem>(name, false, names, q("1"));
    }
    // Takes the lamps present now; one added later is not a member.
    GroupItemPtr groupOfAll()
    {
        QStringList names;
        for (const LightItemPtr &light : lights)
            names << light->name;
        return groupOf(names);
    }

    QString statePath(const QString &id) const { return q("/api/") + key + q("/lights/") + id + q("/state"); }
    QList<FakeRequest> puts() const { return bridge->requests("PUT", q("/api/") + key + q("/lights/*")); }
    QStringList bodies(const QString &id) const
    {
        QStringList out;
        for (const FakeRequest &request : bridge->requests("PUT", statePath(id)))
            out << request.bodyText();
        return out;
    }

    // Runs the event loop until `done`, moving the clock 100 ms whenever a
    // coroutine sleeps (the pacing of light commands).
    bool pump(const std::function<bool()> &done, int limitMs = 15000)
    {
        // The condition is tested first, so a frame that has ended does not push the clock any
        // further and spoil a later check of exact times.
        return waitUntil([&] {
            if (done())
                return true;
            if (clock->sleepers() > 0)
                clock->advance(100);
            return false;
        }, limitMs);
    }
    bool settle(const ZelvaneMagicZoneController &engine)
    {
        // True at once when no frame is under way. It waits for the frame, not for the effect,
        // whose timer goes on.
        return pump([&] { return !engine.frameInFlight(); });
    }
    // Moves the clock to `ms` (monotonic) and lets the frame that starts run.
    void advanceTo(ZelvaneMagicZoneController &engine, int64_t ms)
    {
        // A time already passed leaves the clock where it is. The assertion below ends this helper
        // but not the calling test, which goes on with the failure recorded.
        const int64_t now = clock->monotonicMillis();
        if (ms > now)
            clock->advance(ms - now);
        processPendingEvents();
        ASSERT_TRUE(settle(engine));
    }

    static QString body(const HueJson &json) { return hueJsonText(json); }
    static HueJson xyOf(uint32_t argb)
    {
        const auto xy = zelvaneXyFromColor(ArgbColor(argb));
        return HueJson::array({xy[0], xy[1]});
    }

    // Not owned: it points at the clock installed by SetUp.
    ManualClock *clock = nullptr;
    std::unique_ptr<FakeBridge> bridge;
    QString key;
    LightList lights;
};
