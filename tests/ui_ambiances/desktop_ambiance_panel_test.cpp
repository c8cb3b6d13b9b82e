// The wide home's ambiance panel through the program's window against the
// fake bridge, on the manual clock: stop then relaunch (an effect, a hybrid
// preset named like an effect, a personal ambiance), two shortcuts chosen
// at once, what a bridge change leaves to relaunch, the ZADAZ AZIVA DIV
// shortcut's checks and defaults, and pictures of the wide home.
#include "ambiance_screens/ambiance_orb_widget.h"
#include "ambiance_screens/ambiances_page.h"
#include "ambiance_screens/desktop_ambiance_panel.h"
#include "ambiance_screens/random_ambiance_button_widget.h"
#include "ambiances/active_ambiance.h"
#include "ambiances/ambiance_support.h"
#include "ambiances/desktop_ambiance.h"
#include "bridge/bridge_selection.h"
#include "disco/disco_operations.h"
#include "light_screens/page_parts_widget.h"
#include "main/app_theme.h"
#include "main/home_controls_widget.h"
#include "main/main_screen.h"
#include "main/zelvane_app_widget.h"
#include "main_state/home_labels.h"
#include "main_state/main_navigation.h"
#include "pimp/pimp_colors.h"
#include "support/main_screen_window.h"
#include "support/picture_checks.h"

#include <QDir>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidgetAction>

namespace {

class DesktopAmbianceWindowTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        QCursor::setPos(-100, -100);
        hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
        ASSERT_TRUE(zelvaneInstallAppFonts());
        if (!inTestNetwork())
            return;
        clock = &installManualClock();
        bridge = std::make_unique<FakeBridge>();
        const char *names[] = {"Plafond", "Lampadaire", "Applique", "Bureau", "Chevet"};
        for (int i = 0; i < 5; ++i)
            bridge->addLight(QString::number(i + 1),
                             {{"name", names[i]}, {"state", {{"on", true}, {"bri", 120}, {"hue", 9000 * i}}}});
        // "Salon" and "Cuisine" share the Lampadaire.
        bridge->addGroup(q("1"), q("Salon"), {q("1"), q("2")});
        bridge->addGroup(q("2"), q("Cuisine"), {q("2"), q("3")});
        bridge->addGroup(q("3"), q("Bureau"), {q("4")});
        bridge->addGroup(q("4"), q("Chambre"), {q("5")});
        bridge->route("PUT", q("/api/*"), [this](const FakeRequest &request) {
            FakeResponse response = bridge->serve(request);
            response.hang = holdLamps && request.path.contains(q("/lights/"));
            return response;
        });
        key = useFakeBridge(*bridge);
    }
    void TearDown() override
    {
        if (bridge) {
            holdLamps = false;
            bridge->releaseHangs();
        }
        if (app) {
            zelvaneMagicZone().stop(q("fin du test"));
            ops().close();
        }
        app.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }
    void openWindow(QSize size = {1280, 720})
    {
        app = std::make_unique<ZelvaneApp>();
        main = showMainScreen(*app, size, main_pages::home);
        ASSERT_TRUE(waitUntil([&] { return state().lights.size() == 5 && !state().connection.bridgeBusy; }, 30000));
        processPendingEvents();
        panel = app->findChild<DesktopActiveAmbiancePanel *>();
        selectors = app->findChild<DesktopWebAmbianceSelectors *>();
        if (size.width() >= 1180)
            ASSERT_TRUE(panel && selectors);
        bridge->clearLog();
    }
    MainScreenState &state() { return main->state(); }
    MainScreenAmbianceOperations &ops() { return zelvaneAmbianceOperations(main->state()); }
    AmbianceModel &model() { return ops().model; }
    // Waits for `done`, moving the program clock 50 ms at a time.
    bool settle(const std::function<bool()> &done, int steps = 400)
    {
        for (int i = 0; i < steps; ++i) {
            if (waitUntil(done, 20))
                break;
            clock->advance(50);
        }
        processPendingEvents();
        return done();
    }
    bool idle() { return !model().desktopPlaybackBusy; }
    void choose(DesktopAmbiancePickerButton *picker, const QString &entry)
    {
        ASSERT_TRUE(picker->menu());
        auto *action = picker->menu()->findChild<QWidgetAction *>(entry);
        ASSERT_TRUE(action) << entry.toStdString();
        auto *row = qobject_cast<QAbstractButton *>(action->defaultWidget());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->maximumHeight(), 48);
        row->click();
    }
    void shortcut(const char *name) { choose(selectors->effectPicker(), q("shortcut:") + q(name)); }
    // The stop / relaunch button of the panel, pressed.
    void press()
    {
        DesktopAmbiancePlaybackButton *button = panel->playbackButton();
        processPendingEvents();
        ASSERT_TRUE(button->isEnabled()) << button->tooltipText().toStdString();
        button->click();
    }
    bool nothingPaused() { return !desktopAmbiancePaused(state()); }
    void targetGroups(const QStringList &names)
    {
        state().update([&] {
            state().currentState.kind = HueLightTargetKind::groups;
            state().currentState.lightNames.clear();
            state().currentState.groupNames = HueNameSet(names);
        });
    }
    void picture(const QString &name)
    {
        processPendingEvents();
        const QImage image = app->grab().toImage();
        expectNotBlank(image);
        EXPECT_TRUE(image.save(QDir(ambianceShotsDir()).filePath(name)));
    }
    AmbianceItemPtr personal()
    {
        auto mine = std::make_shared<AmbianceItem>(q("Soirée douce"), 0xe87d,
                                                    std::vector<ArgbColor>{ArgbColor(0xFFFF8800), ArgbColor(0xFF8800FF)});
        mine->custom = true;
        state().lightsModel.update([&] { state().lightsModel.ambiances.push_back(mine); });
        processPendingEvents();
        return mine;
    }

    ManualClock *clock = nullptr;
    QString key;
    bool holdLamps = false;
    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<ZelvaneApp> app;
    MainScreen *main = nullptr;
    DesktopActiveAmbiancePanel *panel = nullptr;
    DesktopWebAmbianceSelectors *selectors = nullptr;
};

HybridAmbyPresetPtr hybridPreset(const char *name, double slider)
{
    auto preset = std::make_shared<HybridAmbyPreset>();
    preset->id = q("hybrid_test");
    preset->name = q(name);
    HybridAmbyZone zone;
    zone.id = q("zone_1");
    zone.targetType = HybridAmbyTargetType::group;
    zone.targetName = q("Bureau");
    zone.mode = HybridAmbyMode::fixedColor;
    zone.colorSlider = slider;
    preset->zones.push_back(zone);
    return preset;
}

// The button stops VOVIR ARU VID and keeps it; pressed again, the effect
// runs again (through its shortcut's general stop) and nothing stays kept.
TEST_F(DesktopAmbianceWindowTest, StopThenRelaunchAnEffect)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openWindow();
    EXPECT_FALSE(panel->playbackButton()->isEnabled());
    EXPECT_EQ(panel->playbackButton()->tooltipText(), q("AUCUNE AMBIANCE À RELANCER"));
    shortcut("VOVIR ARU VID");
    ASSERT_TRUE(settle([] { return zelvaneMagicZone().isHueOneRunning(); }));
    EXPECT_TRUE(state().shell.desktopAmbianceDetailsOpen) << "the shortcut shows its controls";
    EXPECT_EQ(state().shell.desktopSelectedEffect, q("VOVIR ARU VID"));
    auto *details = app->findChild<DesktopCurrentAmbianceDetails *>();
    ASSERT_TRUE(details);
    EXPECT_TRUE(details->contentKey().startsWith(q("desktop-zelvane-options-VOVIR ARU VID")));
    EXPECT_EQ(panel->shownName(), q("VOVIR ARU VID"));
    EXPECT_EQ(panel->playbackButton()->tooltipText(), q("STOPPER L'AMBIANCE ACTIVE"));
    picture(q("desktop_home_effect_1280.png"));
    // A tap on the panel (outside its controls) shows the details of what
    // runs, no longer of the chosen shortcut.
    QWidget *frame = app->findChild<QWidget *>(q("desktopActiveAmbiancePanel"));
    ASSERT_TRUE(frame);
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(6, frame->height() / 2));
    processPendingEvents();
    EXPECT_FALSE(state().shell.desktopSelectedEffect);
    EXPECT_TRUE(state().shell.desktopAmbianceDetailsOpen);
    EXPECT_EQ(details->contentKey(), q("hueOne")) << "the controls of what runs";
    EXPECT_EQ(frame->accessibleName(), q("Afficher les réglages de VOVIR ARU VID"));

    press();
    ASSERT_TRUE(settle([&] { return idle() && !zelvaneMagicZone().isRunning(); }));
    EXPECT_EQ(model().pausedDesktopAmbianceName, q("VOVIR ARU VID"));
    EXPECT_EQ(panel->shownName(), q("AUCUNE"));
    EXPECT_EQ(panel->playbackButton()->tooltipText(), q("RELANCER L'AMBIANCE"));
    EXPECT_FALSE(panel->randomButton()->isActive());

    press();
    ASSERT_TRUE(settle([&] { return idle() && zelvaneMagicZone().isHueOneRunning(); }));
    EXPECT_TRUE(nothingPaused());
    EXPECT_EQ(panel->shownName(), q("VOVIR ARU VID"));

    // A personal ambiance chosen directly forgets what was stopped and the
    // chosen shortcut.
    press();
    ASSERT_TRUE(settle([&] { return idle() && !zelvaneMagicZone().isRunning(); }));
    ASSERT_FALSE(nothingPaused());
    state().update([&] { state().shell.desktopSelectedEffect = q("VOVIR ARU VID"); });
    const AmbianceItemPtr mine = personal();
    choose(panel->personalButton(), q("ambianceEntry:Soirée douce"));
    ASSERT_TRUE(settle([&] { return state().effects.activeAmbiance == mine; }));
    EXPECT_TRUE(nothingPaused());
    EXPECT_FALSE(state().shell.desktopSelectedEffect);
}

// A hybrid preset named "MAGIC ZONE" relaunches as the preset (by its id,
// as the list holds it now), not as the effect; once deleted, a relaunch
// starts nothing and forgets it.
TEST_F(DesktopAmbianceWindowTest, StopThenRelaunchAHybridPresetByItsId)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openWindow();
    const HybridAmbyPresetPtr first = hybridPreset("MAGIC ZONE", 0.2);
    model().hybridPresets = {first};
    const auto launched = startFlow(ops().launchHybridAmby(first));
    ASSERT_TRUE(settle([&] { return *launched && model().activeHybridPreset; }));
    EXPECT_EQ(desktopActiveAmbianceName(state()), q("MAGIC ZONE"));

    press();
    ASSERT_TRUE(settle([&] { return idle() && !model().activeHybridPreset; }));
    EXPECT_EQ(model().pausedDesktopHybridPreset, first);
    // Edited since the stop: the relaunch takes the list's version.
    const HybridAmbyPresetPtr edited = hybridPreset("MAGIC ZONE", 0.7);
    model().hybridPresets = {edited};
    press();
    ASSERT_TRUE(settle([&] { return idle() && model().activeHybridPreset; }));
    EXPECT_EQ(model().activeHybridPreset, edited);
    EXPECT_FALSE(zelvaneMagicZone().isRunning()) << "not the MAGIC ZONE effect";
    EXPECT_TRUE(nothingPaused());

    press();
    ASSERT_TRUE(settle([&] { return idle() && !model().activeHybridPreset; }));
    ASSERT_TRUE(model().pausedDesktopHybridPreset);
    model().hybridPresets.clear();
    bridge->clearLog();
    press();
    ASSERT_TRUE(settle([&] { return idle(); }));
    settle([] { return false; }, 20);
    EXPECT_FALSE(model().activeHybridPreset) << "a deleted preset does not come back";
    EXPECT_TRUE(lightPutsOf(*bridge).isEmpty());
    EXPECT_TRUE(nothingPaused());
    EXPECT_FALSE(panel->playbackButton()->isEnabled());
}

// A personal ambiance chosen from the panel's bar, stopped and relaunched:
// its palette reaches the lamps again and nothing stays kept. A bridge
// change forgets what was stopped.
TEST_F(DesktopAmbianceWindowTest, StopThenRelaunchAPersonalAmbianceAndABridgeChangeForgetsIt)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openWindow();
    const AmbianceItemPtr mine = personal();
    panel->personalButton()->click();
    processPendingEvents();
    ASSERT_TRUE(panel->personalButton()->menu());
    EXPECT_TRUE(panel->personalButton()->menu()->isVisible()) << "the menu pops up under the bar";
    processPendingEvents();
    EXPECT_TRUE(panel->personalButton()->menu()->grab().save(
        QDir(ambianceShotsDir()).filePath(q("desktop_personal_menu.png"))));
    panel->personalButton()->menu()->close();
    choose(panel->personalButton(), q("ambianceEntry:Soirée douce"));
    ASSERT_TRUE(settle([&] { return state().effects.activeAmbiance == mine && !lightPutsOf(*bridge).isEmpty(); }));

    press();
    ASSERT_TRUE(settle([&] { return idle() && !state().effects.activeAmbiance; }));
    EXPECT_EQ(model().pausedDesktopAmbiance, mine);
    bridge->clearLog();
    press();
    ASSERT_TRUE(settle([&] { return idle() && state().effects.activeAmbiance == mine; }));
    EXPECT_FALSE(lightPutsOf(*bridge).isEmpty()) << "applied again";
    EXPECT_TRUE(nothingPaused());

    press();
    ASSERT_TRUE(settle([&] { return idle() && !state().effects.activeAmbiance; }));
    ASSERT_FALSE(nothingPaused());
    zelvaneNotifyBridgeSelectionChanged();
    processPendingEvents();
    EXPECT_TRUE(nothingPaused()) << "what ran on the old bridge is not relaunched on the new one";
    EXPECT_FALSE(panel->playbackButton()->isEnabled());

    // A bridge change while a stop waits for a lamp command: nothing is kept.
    ASSERT_TRUE(settle([&] { return state().lights.size() == 5 && !state().connection.bridgeBusy; }));
    holdLamps = true;
    shortcut("VOVIR ARU VID");
    ASSERT_TRUE(settle([&] { return bridge->hangingCount() > 0 && zelvaneMagicZone().isHueOneRunning(); }));
    press();
    processPendingEvents();
    ASSERT_TRUE(model().desktopPlaybackBusy);
    zelvaneNotifyBridgeSelectionChanged();
    holdLamps = false;
    bridge->releaseHangs();
    ASSERT_TRUE(settle([&] { return idle(); }));
    EXPECT_TRUE(nothingPaused());
}

// Two shortcuts chosen at once while a lamp command is in flight: both
// general stops wait, and only the newer shortcut starts.
TEST_F(DesktopAmbianceWindowTest, OnlyTheNewestOfTwoQuickShortcutsStarts)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openWindow();
    dynamic_cast<MainScreenDiscoOperations &>(state().discoGroup()).model.discoManualRhythm = true;
    holdLamps = true;
    shortcut("VOVIR ARU VID");
    ASSERT_TRUE(settle([&] { return bridge->hangingCount() > 0; }));
    shortcut("ZELVANE DISCO");
    shortcut("MAGIC ZONE");
    settle([] { return false; }, 10);
    holdLamps = false;
    bridge->releaseHangs();
    ASSERT_TRUE(settle([&] { return zelvaneMagicZone().isRunning(); }));
    settle([] { return false; }, 40);
    EXPECT_TRUE(zelvaneMagicZone().isRunning());
    EXPECT_EQ(zelvaneMagicZone().mode(), ZelvaneMagicZoneMode::randomColors);
    EXPECT_FALSE(state().effects.discoRunning) << "the disco gave way to the newer shortcut";
    EXPECT_EQ(activeAmbianceName(state()), q("MAGIC ZONE"));
}

// ZADAZ AZIVA DIV from the picker: one group, or two sharing a lamp (named
// in the list's order), give a message and stop nothing; three groups start
// it, the one without a colour taking its position's default.
TEST_F(DesktopAmbianceWindowTest, ZadazAzivaDivChecksItsGroupsFirst)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openWindow();
    const AmbianceItemPtr mine = personal();
    const auto applied = startFlow(applyDesktopDirectAmbiance(state(), mine));
    ASSERT_TRUE(settle([&] { return *applied; }));
    ASSERT_EQ(state().effects.activeAmbiance, mine);

    struct Case {
        QStringList groups;
        const char *message;
    };
    const Case cases[] = {
        {{q("Salon")}, "Sélectionne au moins deux groupes avec leurs interrupteurs avant de lancer ZADAZ AZIVA DIV."},
        // Named in the group list's order (by name), not the target's.
        {{q("Salon"), q("Cuisine")}, "Cuisine et Salon partagent une lampe. Choisis des groupes séparés."},
    };
    for (const Case &c : cases) {
        targetGroups(c.groups);
        shortcut("ZADAZ AZIVA DIV");
        settle([] { return false; }, 4);
        EXPECT_EQ(selectors->messageBar()->shownText(), q(c.message));
        EXPECT_EQ(state().effects.activeAmbiance, mine) << "nothing stopped";
        EXPECT_FALSE(zelvaneMagicZone().isRunning());
    }

    state().update([&] { model().multiMagicOne.colors = {{q("Bureau"), 0.3}, {q("Chambre"), 0.2}}; });
    targetGroups({q("Salon"), q("Chambre"), q("Bureau")});
    shortcut("ZADAZ AZIVA DIV");
    ASSERT_TRUE(settle([] { return zelvaneMagicZone().isMultiHueOneRunning(); }));
    EXPECT_EQ(model().multiMagicOne.groups.values(), (QStringList{q("Bureau"), q("Chambre"), q("Salon")}));
    EXPECT_DOUBLE_EQ(model().multiMagicOne.colorOf(q("Bureau")), 0.3);
    EXPECT_DOUBLE_EQ(model().multiMagicOne.colorOf(q("Chambre")), 0.2);
    EXPECT_DOUBLE_EQ(model().multiMagicOne.colorOf(q("Salon")), 0.08) << "third place";
    EXPECT_TRUE(model().multiMagicOne.speeds.contains(q("Salon")));
    EXPECT_DOUBLE_EQ(model().multiMagicOne.speedOf(q("Salon")), 4.0 / 7.0);
    EXPECT_EQ(activeAmbianceName(state()), q("ZADAZ AZIVA DIV"));
}

// The wide home with nothing running, something running and the details
// of the list, at 1280 and 1459 wide; the phone frame keeps its own home.
TEST_F(DesktopAmbianceWindowTest, PicturesOfTheWideHome)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // 1180: the narrowest wide frame, where the panels stack.
    for (const QSize size : {QSize(1280, 720), QSize(1459, 900), QSize(1180, 720)}) {
        openWindow(size);
        const QString tag = QString::number(size.width());
        EXPECT_EQ(panel->shownName(), q("AUCUNE"));
        EXPECT_EQ(panel->shownDescription(), q("Aucune ambiance active"));
        EXPECT_FALSE(panel->orb()->running());
        picture(q("desktop_home_none_%1.png").arg(tag));
        // The random button shows a random ambiance as running, unless
        // something waits to be relaunched.
        state().effects.update([&] {
            state().effects.activeAmbiance = std::make_shared<AmbianceItem>(q("Random Hue"), 0xe043,
                                                                            std::vector<ArgbColor>{});
        });
        processPendingEvents();
        EXPECT_TRUE(panel->randomButton()->isActive());
        model().update([&] { model().pausedDesktopAmbianceName = q("VOVIR ARU VID"); });
        processPendingEvents();
        EXPECT_FALSE(panel->randomButton()->isActive());
        model().update([&] { clearDesktopPausedAmbiance(state()); });
        const AmbianceItemPtr mine = personal();
        const auto applied = startFlow(applyDesktopDirectAmbiance(state(), mine));
        ASSERT_TRUE(settle([&] { return *applied; }));
        EXPECT_EQ(panel->shownName(), q("SOIRÉE DOUCE"));
        EXPECT_FALSE(desktopActiveAmbianceColors(state()).isEmpty());
        EXPECT_TRUE(panel->orb()->running());
        picture(q("desktop_home_active_%1.png").arg(tag));
        openDesktopActiveAmbianceDetails(state(), main->navigation().popCenterToBase);
        processPendingEvents();
        auto *details = app->findChild<DesktopCurrentAmbianceDetails *>();
        ASSERT_TRUE(details && details->isVisible());
        EXPECT_EQ(details->contentKey(), q("list"));
        auto *status = details->findChild<ActiveAmbianceStatusCard *>();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->title(), q("Ambiance active : Soirée douce")) << "built from the model as it is when shown";
        EXPECT_TRUE(details->findChild<AmbianceScrollableContent *>());
        auto *scroll = app->findChild<QScrollArea *>(q("desktopHomeScroll"));
        ASSERT_TRUE(scroll);
        const auto reveal = [&] {
            processPendingEvents();
            scroll->verticalScrollBar()->setValue(details->mapTo(scroll->widget(), QPoint(0, 0)).y() - 120);
        };
        reveal();
        picture(q("desktop_home_details_%1.png").arg(tag));
        // The disco's shortcut chosen: its inline panel in the details.
        state().update([&] { state().shell.desktopSelectedEffect = q("ZELVANE DISCO"); });
        processPendingEvents();
        EXPECT_EQ(details->contentKey(), q("desktop-zelvane-options-ZELVANE DISCO/disco"));
        EXPECT_EQ(details->content()->objectName(), q("desktopAmbianceDetailsContent:disco"));
        EXPECT_FALSE(details->content()->findChildren<QWidget *>().isEmpty()) << "the disco's own panel";
        reveal();
        picture(q("desktop_home_details_disco_%1.png").arg(tag));
        // Every target lamp off: the orb is black and still while the
        // ambiance is still named.
        state().lightsModel.update([&] {
            for (const LightItemPtr &light : state().lights)
                light->on = false;
        });
        processPendingEvents();
        EXPECT_EQ(panel->shownName(), q("SOIRÉE DOUCE"));
        EXPECT_TRUE(desktopActiveAmbianceColors(state()).isEmpty());
        EXPECT_FALSE(panel->orb()->running());
        EXPECT_EQ(panel->orb()->discColor(), QColor(Qt::black));
        zelvaneMagicZone().stop(q("fin"));
        ops().close();
        app.reset();
    }
    // The phone home's card names what runs as the wide home does.
    openWindow(QSize(420, 820));
    const AmbianceItemPtr mine = personal();
    const auto applied = startFlow(applyDesktopDirectAmbiance(state(), mine));
    ASSERT_TRUE(settle([&] { return *applied; }));
    auto *card = app->findChild<HomeMenuCard *>(q("homeActiveAmbianceCard"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->titleText()->sourceText(), q("Soirée douce"));
    EXPECT_EQ(card->subtitleText()->sourceText(), q("AMBIANCE ON\nAmbiance personnelle"));
    picture(q("desktop_home_narrow_420.png"));
}

// The random button's colour wheel, under the window's style sheet, redraws
// the button alone: nothing beneath it is painted again on its frames.
TEST_F(DesktopAmbianceWindowTest, TheRandomButtonsFramesRepaintNothingBeneathIt)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openWindow();
    auto *button = panel->findChild<ZelvaneRandomButton *>(q("desktopRandomButton"));
    ASSERT_TRUE(button && button->ticking());
    struct PaintCounter : QObject {
        QHash<QObject *, int> paints;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints[watched];
            return false;
        }
    } counter;
    QList<QWidget *> beneath;
    for (QWidget *w = button->parentWidget(); w; w = w->parentWidget())
        beneath << w;
    button->installEventFilter(&counter);
    for (QWidget *w : beneath)
        w->installEventFilter(&counter);
    processPendingEvents();
    counter.paints.clear();
    for (int i = 0; i < 20; ++i) {
        clock->advance(50);
        QApplication::processEvents();
    }
    EXPECT_GE(counter.paints.value(button), 10) << "the wheel turns";
    for (QWidget *w : beneath)
        EXPECT_EQ(counter.paints.value(w), 0) << w->metaObject()->className() << " " << w->objectName().toStdString();
}

} // namespace
