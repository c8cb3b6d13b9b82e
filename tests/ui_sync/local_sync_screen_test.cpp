// The LAN sharing page through the real window: the program's sharing
// service in one network namespace, a second device in another, one fake
// bridge, the manual clock.
#include "link/connection_mode.h"
#include "light_screens/page_parts_widget.h"
#include "main/main_routes.h"
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/zelvane_app_widget.h"
#include "main_state/main_screen_state.h"
#include "pipeline/pipeline_support.h"
#include "store/preference_keys.h"
#include "support/lan_namespaces.h"
#include "support/main_screen_window.h"
#include "support/manual_clock.h"
#include "support/picture_checks.h"
#include "sync_screens/local_sync_screen.h"
#include "auto/auto_parts_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QUdpSocket>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

void click(QAbstractButton *button)
{
    ASSERT_NE(button, nullptr);
    button->click();
    processPendingEvents();
}

class LocalSyncScreenTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        clock = &installManualClock();
        zelvaneSetConnectionMode(HueConnectionMode::local);
        zelvanePrefs().setString(kHueConnectionModeKey, q("local")); // the main screen reads it
        QCursor::setPos(-100, -100);
    }
    void TearDown() override
    {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        others.clear();
        PipelineTest::TearDown();
    }

    // The program's service (namespace 1), reading the secret with `key`
    // (the active bridge's when empty).
    HueLocalSyncService &programDevice(LanNamespaces &lan, FakeBridge &bridge, const QString &name,
                                       const QString &key = QString())
    {
        HueLocalSyncService &service = hueLocalSync();
        service.setCommandExecutor(&hueLocalSyncCommandExecutor);
        service.setSocketScope(lan.scope(1));
        if (!key.isEmpty()) {
            const HueLocalSyncBridgeAccess access{bridge.host(), key};
            service.setBridgeAccess([access] { return std::optional<HueLocalSyncBridgeAccess>(access); });
        }
        runTask(service.initialize(q("zelvane-2-b"), name, false, bridge.bridgeId()));
        return service;
    }
    // A second device (namespace 0) with its own key.
    HueLocalSyncService &otherDevice(LanNamespaces &lan, FakeBridge &bridge, const QString &id, const QString &name)
    {
        auto service = std::make_unique<HueLocalSyncService>();
        const HueLocalSyncBridgeAccess access{bridge.host(), bridge.addUser()};
        service->setSocketScope(lan.scope(0));
        service->setBridgeAccess([access] { return std::optional<HueLocalSyncBridgeAccess>(access); });
        runTask(service->initialize(id, name, false, bridge.bridgeId()));
        others.push_back(std::move(service));
        return *others.back();
    }
    void meet(HueLocalSyncService &a, HueLocalSyncService &b)
    {
        for (int round = 0; round < 3 && (a.peers().isEmpty() || b.peers().isEmpty()); ++round) {
            const quint64 readA = a.datagramsRead(), readB = b.datagramsRead();
            clock->advance(3000);
            waitUntil([&] { return a.datagramsRead() > readA && b.datagramsRead() > readB; });
        }
        processPendingEvents();
    }

    // The sharing page (page 8) in the real window.
    HueLocalSyncScreen *openPage(QSize size)
    {
        app = std::make_unique<ZelvaneApp>();
        showMainScreen(*app, size, main_pages::localSharing);
        processPendingEvents();
        for (HueLocalSyncScreen *s : app->findChildren<HueLocalSyncScreen *>())
            if (s->isVisible())
                return s;
        return nullptr;
    }
    template <typename T = QWidget> QList<T *> shownAll(const QString &name) const
    {
        QList<T *> out;
        for (T *widget : app->findChildren<T *>(name))
            if (widget->isVisible())
                out << widget;
        return out;
    }
    // This device's card as it must read (the program names the device).
    static QString thisDevice(const QString &role)
    {
        return hueLocalSync().deviceName() + q(" | CET APPAREIL · ") + role;
    }
    QStringList cardTexts(const QString &name) const
    {
        QStringList out;
        for (QWidget *card : shownAll(name))
            out << card->findChild<ZelvaneText *>(q("local-sync-device-name"))->sourceText() + q(" | ")
                       + card->findChild<ZelvaneText *>(q("local-sync-device-role"))->sourceText();
        return out;
    }
    void shot(const QString &file)
    {
        processPendingEvents();
        const QImage image = app->grab().toImage();
        expectNotBlank(image);
        EXPECT_TRUE(image.save(QDir(zelvanePictureDir()).filePath(file))) << file.toStdString();
    }

    ManualClock *clock = nullptr;
    std::unique_ptr<ZelvaneApp> app;
    std::vector<std::unique_ptr<HueLocalSyncService>> others;
};

#define REQUIRE_LAN(lan)                                                                                              \
    ZELVANE_REQUIRE_TEST_NETWORK();                                                                                  \
    LanNamespaces lan(3);                                                                                             \
    ASSERT_TRUE(lan.ready()) << lan.problem().toStdString()

// The switch: the flag is written before the service is asked, the switch
// shows what the service holds; a port held elsewhere leaves it off with the
// flag on; outside the local mode it cannot move but still shows on.
TEST_F(LocalSyncScreenTest, TheSwitchShowsWhatTheServiceHolds)
{
    REQUIRE_LAN(lan);
    FakeBridge bridge;
    makeActive(bridge);
    HueLocalSyncService &service = programDevice(lan, bridge, q("Bureau"));
    zelvanePrefs().remove(zelvane_keys::kLocalSyncEnabled);

    // The port is held exclusively in this device's namespace.
    auto blocker = std::make_unique<QUdpSocket>();
    lan.inDevice(1, [&] {
        ASSERT_TRUE(blocker->bind(QHostAddress(QHostAddress::AnyIPv4), kHueLocalSyncPort,
                                  QAbstractSocket::DontShareAddress));
    });
    HueLocalSyncScreen *page = openPage({1280, 720});
    ASSERT_NE(page, nullptr);
    AutoSwitch *toggle = page->enableSwitch();
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(shownAll(q("local-sync-devices")).isEmpty());
    toggle->click();
    EXPECT_FALSE(toggle->isChecked()) << "the click alone does not move it";
    processPendingEvents();
    ASSERT_TRUE(waitUntil([&] { return zelvanePrefs().getBool(zelvane_keys::kLocalSyncEnabled) == true; }));
    processPendingEvents();
    clock->advance(100);
    processPendingEvents();
    EXPECT_FALSE(service.enabled());
    EXPECT_FALSE(toggle->isChecked()) << "the socket could not open";

    // Freed: the flag is stored before the service turns on.
    blocker.reset();
    std::optional<bool> flagWhenOn;
    QObject::connect(&service, &HueLocalSyncService::changed, page, [&] {
        if (service.enabled() && !flagWhenOn)
            flagWhenOn = zelvanePrefs().getBool(zelvane_keys::kLocalSyncEnabled).value_or(false);
    });
    zelvanePrefs().setBool(zelvane_keys::kLocalSyncEnabled, false);
    click(toggle);
    ASSERT_TRUE(waitUntil([&] { return service.enabled() && service.hasGroupSecret(); }));
    processPendingEvents();
    EXPECT_EQ(flagWhenOn, true);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(cardTexts(q("local-sync-this-device")), QStringList{thisDevice(q("Contrôleur principal"))});
    shot(q("local_sync_alone_1280.png"));

    // Another mode: the switch cannot move, sharing on stays shown.
    zelvaneSetConnectionMode(HueConnectionMode::remote);
    zelvanePrefs().setString(kHueConnectionModeKey, q("remote"));
    page->hide();
    page->show();
    processPendingEvents();
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(page->findChild<ZelvaneText *>(q("local-sync-switch-subtitle"))->sourceText(),
              q("Choisissez Bridge Wi-Fi dans Mode de connexion pour activer ce partage."));
    EXPECT_EQ(shownAll(q("local-sync-this-device")).size(), 1);
    click(toggle);
    processPendingEvents();
    EXPECT_TRUE(service.enabled());
    shot(q("local_sync_remote_mode_1280.png"));
}

// Two devices: the peer's card, Enter on it makes it the controller on both,
// a silent peer leaves; a long name stays one line.
TEST_F(LocalSyncScreenTest, DevicesTheirRolesAndTheChoiceOfController)
{
    REQUIRE_LAN(lan);
    FakeBridge bridge;
    makeActive(bridge);
    HueLocalSyncService &b = programDevice(lan, bridge, q("Bureau"));
    const QString longName = QString(q("Très long nom d’appareil <b>Salon</b> ")).repeated(3).left(64);
    HueLocalSyncService &a = otherDevice(lan, bridge, q("zelvane-1-a"), longName);
    runTask(a.setEnabled(true));
    runTask(b.setEnabled(true));
    meet(a, b);
    ASSERT_EQ(b.peers().size(), 1);

    for (const QSize size : {QSize(420, 900), QSize(1280, 720), QSize(1459, 900)}) {
        HueLocalSyncScreen *page = openPage(size);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(cardTexts(q("local-sync-this-device")),
                  QStringList{thisDevice(q("Télécommande connectée"))});
        EXPECT_EQ(cardTexts(q("local-sync-peer")), QStringList{longName + q(" | APPAREIL DISTANT · Contrôleur principal")});
        QWidget *peer = shownAll(q("local-sync-peer")).value(0);
        ASSERT_NE(peer, nullptr);
        auto *name = peer->findChild<ZelvaneText *>(q("local-sync-device-name"));
        EXPECT_EQ(name->textFormat(), Qt::PlainText);
        EXPECT_LE(name->sizeHint().height(), 2 * name->fontMetrics().height()) << "one line";
        EXPECT_LE(peer->width(), page->width());
        shot(q("local_sync_two_devices_%1.png").arg(size.width()));
    }

    // Enter on this device's card: it becomes the controller here and there.
    QWidget *own = shownAll(q("local-sync-this-device")).value(0);
    own->setFocus();
    QTest::keyClick(own, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return a.leaderId() == b.deviceId(); }));
    processPendingEvents();
    EXPECT_TRUE(b.isLeader());
    EXPECT_EQ(cardTexts(q("local-sync-this-device")), QStringList{thisDevice(q("Contrôleur principal"))});
    EXPECT_EQ(cardTexts(q("local-sync-peer")),
              QStringList{longName + q(" | APPAREIL DISTANT · Télécommande connectée")});
    // Space on the peer gives the role back (a later choice wins).
    clock->advance(1000);
    QWidget *peer = shownAll(q("local-sync-peer")).value(0);
    peer->setFocus();
    QTest::keyClick(peer, Qt::Key_Space);
    processPendingEvents();
    ASSERT_EQ(b.chosenLeaderId(), a.deviceId()) << "Space chose the peer";
    ASSERT_TRUE(waitUntil([&] { return a.isLeader() && !b.isLeader(); }));
    processPendingEvents();
    EXPECT_EQ(cardTexts(q("local-sync-peer")), QStringList{longName + q(" | APPAREIL DISTANT · Contrôleur principal")});
    shot(q("local_sync_peer_controller_1280.png"));

    // The peer falls silent: its card goes after it expires.
    others.clear();
    for (int i = 0; i < 5 && !shownAll(q("local-sync-peer")).isEmpty(); ++i) {
        clock->advance(4000);
        processPendingEvents();
    }
    EXPECT_TRUE(shownAll(q("local-sync-peer")).isEmpty());
    EXPECT_EQ(cardTexts(q("local-sync-this-device")), QStringList{thisDevice(q("Contrôleur principal"))});
}

// A bridge that refuses the group's secret: no role is claimed, the page says
// sharing waits for the bridge, and the search asks the bridge again.
TEST_F(LocalSyncScreenTest, WithoutTheGroupSecretNothingIsShownAsSharing)
{
    REQUIRE_LAN(lan);
    FakeBridge bridge;
    makeActive(bridge);
    HueLocalSyncService &service = programDevice(lan, bridge, q("Bureau"), q("not-a-key-of-this-bridge"));
    runTask(service.setEnabled(true));
    ASSERT_TRUE(service.enabled());
    ASSERT_FALSE(service.hasGroupSecret());
    HueLocalSyncScreen *page = openPage({420, 900});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shownAll(q("local-sync-waiting")).size(), 1);
    EXPECT_EQ(cardTexts(q("local-sync-this-device")), QStringList{thisDevice(q("En attente du Bridge"))});
    const auto *icon = shownAll(q("local-sync-this-device")).value(0)->findChild<QLabel *>(q("local-sync-device-icon"));
    EXPECT_NE(icon->text(), QString(QChar(0xe838))) << "no controller star";
    shot(q("local_sync_waiting_420.png"));

    // The key becomes good (the user paired the device again): the search
    // reads the secret and the card turns into the controller.
    const QString key = bridge.addUser();
    const HueLocalSyncBridgeAccess access{bridge.host(), key};
    service.setBridgeAccess([access] { return std::optional<HueLocalSyncBridgeAccess>(access); });
    const int reads = int(bridge.log().size());
    click(shownAll<QAbstractButton>(q("local-sync-search")).value(0));
    ASSERT_TRUE(waitUntil([&] { return service.hasGroupSecret(); }));
    processPendingEvents();
    EXPECT_GT(bridge.log().size(), reads);
    EXPECT_TRUE(shownAll(q("local-sync-waiting")).isEmpty());
    EXPECT_EQ(cardTexts(q("local-sync-this-device")), QStringList{thisDevice(q("Contrôleur principal"))});
}

} // namespace

namespace {

// Pushed from the drawers or the settings: the screen in its own frame, and
// its close button takes it off the route stack.
TEST_F(LocalSyncScreenTest, PushedItHasItsFrameAndClosesItself)
{
    REQUIRE_LAN(lan);
    FakeBridge bridge;
    makeActive(bridge);
    programDevice(lan, bridge, q("Bureau"));
    app = std::make_unique<ZelvaneApp>();
    showMainScreen(*app, {420, 900});
    QWidget *pushed = zelvaneLocalSyncScreen({});
    auto *screen = qobject_cast<HueLocalSyncScreen *>(pushed);
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->embedded());
    app->navigator()->push(screen);
    clock->advance(1000);
    processPendingEvents();
    ASSERT_TRUE(screen->isVisible());
    shot(q("local_sync_pushed_420.png"));
    QPointer<QWidget> alive(screen);
    click(screen->findChild<QAbstractButton *>(q("functionPageHeaderClose")));
    ASSERT_TRUE(waitUntil([&] { return !alive || !alive->isVisible(); }));
}

} // namespace
