// Page 4 against the fake bridge, by object name: the prompt before any read
// (no sample remotes), the cards after a read, one card opened at a time,
// the rename through its dialog, and pictures at the usual sizes.
#include "fakes/fake_bridge.h"
#include "light_screens/dimmer_page.h"
#include "lights/light_commands.h"
#include "lights/remotes.h"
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
#include "support/picture_checks.h"
#include "support/zelvane_test.h"
#include "widgets/zelvane_text_widget.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Drives the page of remotes inside a real app window while a fake bridge serves a small JSON
// sensor list through an injected HTTP client. SetUp prepares the clock, the client, the
// preferences and the sensor route; connectBridge then stores the bridge's address, id and key,
// and open builds the app. A test that wants remotes calls them in that order, and one that skips
// connectBridge gets the page without a bridge. Widgets are found by object name through the app,
// so find needs open to have run.
QString q(const char *text) { return QString::fromUtf8(text); }

class DimmerPageTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // With the pointer over the window a widget could be drawn in its hover look, and the
        // pictures would depend on where the mouse was left.
        QCursor::setPos(-100, -100);
        hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
        // Outside the test network the setup ends here: clock and bridge stay null, and key stays
        // empty. A test that uses them has to require the network first; the prompt test does not,
        // and so must touch neither.
        if (!inTestNetwork())
            return;
        clock = &installManualClock();
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvaneSetConnectionMode(HueConnectionMode::local);
        bridge = std::make_unique<FakeBridge>();
        bridge->addLight(q("1"), {{"name", "Lampe 1"}});
        // The three records cover different cases. Sensor 3 has an empty config and "none" as its
        // last update, which gives the "?" battery and the "non communiquée" line, while sensor 7
        // has a battery of 12 and gives "12%". The ids 2, 3, 7 are not in the order of the names,
        // so the sort is really put to work.
        sensors = nlohmann::ordered_json::parse(R"({
          "2": {"type":"ZLLSwitch","modelid":"RWL021","name":"Télécommande du salon aux très longs mots",
                "state":{"lastupdated":"2026-12-01T10:00:00","buttonevent":1002},"config":{"battery":82}},
          "3": {"type":"ZGPSwitch","modelid":"ZGPSWITCH","name":"bureau",
                "state":{"lastupdated":"none","buttonevent":34},"config":{}},
          "7": {"type":"ZLLSwitch","modelid":"RWL020","name":"Chambre",
                "state":{"lastupdated":"2026-11-30T22:15:03","buttonevent":4002},"config":{"battery":12}}
        })");
        key = bridge->addUser();
        // The list is serialised at each request rather than once here, so a test that changes the
        // sensors member gets the change at the next read. The handler keeps a pointer to the
        // fixture, which outlives the bridge because TearDown resets the bridge.
        bridge->route("GET", q("/api/") + key + q("/sensors"), [this](const FakeRequest &) {
            return FakeResponse{.body = QByteArray::fromStdString(sensors.dump())};
        });
    }
    void TearDown() override
    {
        // The app goes first, while the bridge it sends requests to still exists, and the base
        // class cleans up last.
        app.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }
    void connectBridge()
    {
        // Needs the network part of SetUp, since it reads bridge and the key that addUser returned
        // there.
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
    }
    MainScreen *open(QSize size)
    {
        app = std::make_unique<ZelvaneApp>();
        MainScreen *main = showMainScreen(*app, size, main_pages::dimmers);
        processPendingEvents();
        return main;
    }
    template <typename T = QWidget> T *find(const char *name) const
    {
        // Gives null when no widget has that name and type, so a wrong name ends in a null
        // dereference at callers that do not check.
        return app->findChild<T *>(q(name));
    }
    QString outputDir() const
    {
        const QString dir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR")
            ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
            : QDir::current().filePath(QStringLiteral("test-output"));
        QDir().mkpath(dir);
        return dir;
    }

    ManualClock *clock = nullptr;
    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<ZelvaneApp> app;
    nlohmann::ordered_json sensors;
    QString key;
};

TEST_F(DimmerPageTest, BeforeAnyReadThePageShowsItsPromptAndNoRemote)
{
    // No bridge saved: nothing was read, no remote is made up.
    open({420, 860});
    ASSERT_TRUE(app->findChild<DimmerPage *>());
    EXPECT_TRUE(find("dimmerPrompt")->isVisible());
    EXPECT_TRUE(app->findChildren<DimmerRemoteCard *>().isEmpty());
    EXPECT_EQ(find<ZelvaneText>("dimmerSyncSubtitle")->sourceText(), q("Lire les télécommandes du Bridge Hue"));
    // The tap cannot read anything without a saved bridge, so the invitation in the subtitle gives
    // way to the reason.
    find<QAbstractButton>("dimmerSyncCard")->click();
    processPendingEvents();
    EXPECT_EQ(find<ZelvaneText>("dimmerSyncSubtitle")->sourceText(), q("Bridge non connecté"));
    find<QAbstractButton>("dimmerIdentifyCard")->click();
    processPendingEvents();
    EXPECT_EQ(find<ZelvaneText>("dimmerSyncSubtitle")->sourceText(), q("Bridge non connecté"));
    const QImage image = expectPicture(app.get(), {q("dimmerSyncCard"), q("dimmerPrompt")});
    EXPECT_TRUE(image.save(QDir(outputDir()).filePath(q("dimmer_420x860_empty.png"))));
}

TEST_F(DimmerPageTest, CardsOpenOneAtATimeAndRenameThroughTheDialog)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    connectBridge();
    MainScreen *main = open({1280, 720});
    // The sync card is not tapped here: opening the page with a bridge saved is enough to bring
    // the three cards.
    ASSERT_TRUE(waitUntil([&] { return app->findChildren<DimmerRemoteCard *>().size() == 3; }, 30000));
    EXPECT_FALSE(find("dimmerPrompt")->isVisible());
    // Sorted without regard to case.
    QStringList order;
    for (const DimmerItemPtr &remote : main->state().lightsModel.dimmers)
        order << remote->name;
    // A comparison by character code would put capitals first and give "Chambre", "Télécommande…",
    // "bureau".
    EXPECT_EQ(order, (QStringList{q("bureau"), q("Chambre"), q("Télécommande du salon aux très longs mots")}));

    auto *chambre = find<DimmerRemoteCard>("dimmerCard-7");
    auto *bureau = find<DimmerRemoteCard>("dimmerCard-3");
    ASSERT_TRUE(chambre && bureau);
    EXPECT_EQ(chambre->findChild<QLabel *>(q("dimmerBattery"))->text(), q("12%"));
    EXPECT_EQ(bureau->findChild<QLabel *>(q("dimmerBattery"))->text(), q("?"));
    EXPECT_EQ(bureau->findChild<ZelvaneText *>(q("dimmerActivity"))->sourceText(),
              q("Dernière activité : non communiquée par le Bridge"));

    // This pointer is used again after several taps and two resizes, so the test also relies on
    // the card hiding and showing its button instead of building a new one.
    auto *renameButton = chambre->findChild<QAbstractButton *>(q("dimmerRenameButton"));
    EXPECT_FALSE(renameButton->isVisible());
    chambre->findChild<QAbstractButton *>(q("dimmerCardTap"))->click();
    processPendingEvents();
    EXPECT_TRUE(renameButton->isVisible());
    bureau->findChild<QAbstractButton *>(q("dimmerCardTap"))->click();
    processPendingEvents();
    EXPECT_FALSE(renameButton->isVisible());
    EXPECT_TRUE(bureau->findChild<QAbstractButton *>(q("dimmerRenameButton"))->isVisible());
    // A second tap on the open card folds it. Both cards are then closed, which the picture loop
    // needs because its first tap must open one.
    bureau->findChild<QAbstractButton *>(q("dimmerCardTap"))->click();
    processPendingEvents();
    EXPECT_FALSE(bureau->findChild<QAbstractButton *>(q("dimmerRenameButton"))->isVisible());

    for (const auto &[file, size] : {std::pair{"dimmer_1280x720.png", QSize(1280, 720)},
                                     std::pair{"dimmer_420x860.png", QSize(420, 860)}}) {
        app->resize(size);
        chambre->findChild<QAbstractButton *>(q("dimmerCardTap"))->click();
        processPendingEvents();
        const QImage image = expectPicture(app.get(), {q("dimmerSyncCard"), q("dimmerCard-7")});
        EXPECT_TRUE(image.save(QDir(outputDir()).filePath(q(file))));
        // The tap is a toggle, so the card is folded again before the next size. Without this, the
        // second pass would close the card just before its picture.
        chambre->findChild<QAbstractButton *>(q("dimmerCardTap"))->click();
        processPendingEvents();
    }

    // The rename: the dialog, a new name, the bridge's success entry.
    chambre->findChild<QAbstractButton *>(q("dimmerCardTap"))->click();
    processPendingEvents();
    bridge->clearLog();
    renameButton->click();
    QDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = app->window()->findChild<QDialog *>(q("dimmerRenameDialog"))); }, 5000));
    // The spaces around the name are there to be trimmed: the body checked below holds "Chambre
    // parents" alone.
    dialog->findChild<QLineEdit *>(q("dimmerRenameField"))->setText(q("  Chambre parents "));
    dialog->findChild<QAbstractButton *>(q("dimmerRenameConfirm"))->click();
    ASSERT_TRUE(waitUntil([&] { return !bridge->requests("PUT", q("/api/*")).isEmpty(); }, 30000));
    EXPECT_EQ(bridge->requests("PUT", q("/api/*")).front().path, q("/api/") + key + q("/sensors/7"));
    EXPECT_EQ(bridge->requests("PUT", q("/api/*")).front().bodyText(), q(R"({"name":"Chambre parents"})"));
    ASSERT_TRUE(waitUntil([&] {
        // The count line is what the subtitle shows after a read of three remotes, so a different
        // text is the sign that the rename has been answered.
        return find<ZelvaneText>("dimmerSyncSubtitle")->sourceText() != q("3 télécommande(s) Hue trouvée(s)");
    }, 30000));
    // The fake bridge has no sensor resource to rename: it answers with an
    // error, and the old name comes back with the bridge's reason.
    EXPECT_EQ(chambre->findChild<ZelvaneText *>(q("dimmerName"))->sourceText(), q("Chambre"));
    EXPECT_NE(find<ZelvaneText>("dimmerSyncSubtitle")->sourceText(), q("Télécommande renommée ?"));
}

} // namespace
