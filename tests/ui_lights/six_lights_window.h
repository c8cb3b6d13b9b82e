/*
 * Prepares a known bridge before any window exists, so that the window a test opens finds its
 * connection already stored. SetUp starts the bridge and writes its address, id and key to the
 * preferences; open() then builds the window and waits for the lights, and paceUntil() drives what
 * follows. Outside the test network SetUp stops early and leaves the clock, bridge and key unset,
 * so tests using them must first call ZELVANE_REQUIRE_TEST_NETWORK.
 */
#pragma once
// The program's window over a fake bridge with six lights ("Salon plafond",
// "Salon lampadaire", "Cuisine", "Chambre", "Bureau", "Entrée": 1..6, the
// odd ones on) and three groups (Salon {1, 2}, Cuisine {3}, Nuit {4, 5}),
// on the manual clock: the fixture of the light and group screen suites.
#include "fakes/fake_bridge.h"
#include "link/connection_mode.h"
#include "main/main_screen.h"
#include "main/zelvane_app_widget.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "pimp/pimp_colors.h"
#include "store/preferences.h"
#include "support/main_screen_window.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDir>

class SixLightsWindowTest : public ZelvaneTest {
protected:
    static QString q(const char *text) { return QString::fromUtf8(text); }

    void SetUp() override
    {
        ZelvaneTest::SetUp();
        QCursor::setPos(-100, -100);
        hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
        if (!inTestNetwork())
            return;
        clock = &installManualClock();
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvaneSetConnectionMode(HueConnectionMode::local);
        bridge = std::make_unique<FakeBridge>();
        const char *names[] = {"Salon plafond", "Salon lampadaire", "Cuisine", "Chambre", "Bureau", "Entrée"};
        // Brightness rises by 30 from 60, so light 1 has 60 and light 6 has 210: no two lights are
        // alike in it.
        for (int i = 0; i < 6; ++i)
            bridge->addLight(QString::number(i + 1),
                             {{"name", names[i]}, {"state", {{"on", i % 2 == 0}, {"bri", 60 + 30 * i}}}});
        bridge->addGroup(q("1"), q("Salon"), {q("1"), q("2")});
        bridge->addGroup(q("2"), q("Cuisine"), {q("3")});
        bridge->addGroup(q("3"), q("Nuit"), {q("4"), q("5")}, q("Zone"));
        key = bridge->addUser();
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
    }
    void TearDown() override
    {
        // The window goes first, while the bridge it talks to still exists.
        app.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }
    // The window on `page`, once the lights are read.
    MainScreen *open(QSize size, int page = main_pages::lightsAndGroups)
    {
        app = std::make_unique<ZelvaneApp>();
        MainScreen *main = showMainScreen(*app, size, page);
        // Six lights alone are not enough: the connection must also have stopped being busy, or a
        // test could start in the middle of a read.
        EXPECT_TRUE(waitUntil([&] { return main->state().lights.size() == 6 && !main->state().connection.bridgeBusy; },
                              30000));
        processPendingEvents();
        return main;
    }
    QAbstractButton *button(QWidget *in, const QString &name) const { return in->findChild<QAbstractButton *>(name); }
    QAbstractButton *button(QWidget *in, const char *name) const { return button(in, q(name)); }
    // Light commands are paced on the program's clock.
    void paceUntil(const std::function<bool()> &done)
    {
        // Each step moves the program's clock by 200 ms, then gives the network real time to
        // answer. After 60 steps, 12 s of program time, it returns without failing, so callers
        // check the result themselves.
        for (int step = 0; step < 60 && !done(); ++step) {
            clock->advance(200);
            waitUntil(done, 200);
        }
    }
    QString outputDir() const
    {
        const QString dir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR") ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
                                                                          : QDir::current().filePath(q("test-output"));
        QDir().mkpath(dir);
        return dir;
    }

    ManualClock *clock = nullptr;
    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<ZelvaneApp> app;
    QString key;
};
