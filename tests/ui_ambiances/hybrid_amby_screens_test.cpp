// The HYBRID AMBY editor through the real window against the fake bridge:
// building three zones, trying them on the lamps, following a change live,
// saving, duplicating and deleting; and the HYBRID AMBY card with its
// entries. Pictures at 1280×720 and 420 wide.
#include "ambiance_screens/hybrid_amby_menu_widget.h"
#include "ambiance_screens/hybrid_editor_screen.h"
#include "ambiances/ambiance_operations.h"
#include "ambiances/ambiance_support.h"
#include "base/async.h"
#include "light_screens/page_parts_widget.h"
#include "lights/light_commands.h"
#include "main/app_theme.h"
#include "main/main_screen.h"
#include "main/zelvane_app_widget.h"
#include "pimp/pimp_colors.h"
#include "support/main_screen_window.h"
#include "support/picture_checks.h"
#include "widgets/hue_sliders_widget.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_panel.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Clicks the editor's and the card's controls by object name, then follows the effect through the
// editor's working zones, the ambiance model, the bridge's log and the stored preferences. The
// flows that open the editor or start a preset are coroutines: start() launches one and returns a
// shared flag that turns true at its end. driveWhile() keeps such a flow moving by alternating
// short real waits with steps of the manual clock. openWindow() has to run before the helpers that
// reach the window, and running zones are closed before their window is destroyed.
QString shotsDir() { return ambianceShotsDir(); }

// Off the test network the members stay null, so each test begins with the network check. A window
// may be opened several times in one test against the same bridge.
class HybridScreensTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        QCursor::setPos(-100, -100);
        hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
        if (!inTestNetwork())
            return;
        clock = &installManualClock();
        bridge = std::make_unique<FakeBridge>();
        bridge->addLight(q("1"), {{"name", "Plafond"}, {"state", {{"on", false}, {"bri", 90}}}});
        bridge->addLight(q("2"), {{"name", "Lampadaire"}, {"state", {{"on", false}, {"bri", 150}}}});
        bridge->addLight(q("3"), {{"name", "Chevet"}, {"state", {{"on", false}, {"bri", 40}}}});
        bridge->addGroup(q("1"), q("Salon"), {q("1"), q("2")});
        bridge->addGroup(q("2"), q("Chambre"), {q("3")});
        key = useFakeBridge(*bridge);
    }
    void TearDown() override
    {
        // Stops the running zones while the window's state still exists. The check on `app` covers
        // a skipped test, where `main` is null, and a test that reset its window itself, where
        // `main` points to a destroyed screen.
        if (app)
            zelvaneAmbianceOperations(main->state()).close();
        app.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }
    // Returns nothing because the ASSERT_ macros need a void function. The wait asks for the three
    // lights and an idle bridge, so a flow started next does not meet the first load halfway.
    void openWindow(QSize size)
    {
        app = std::make_unique<ZelvaneApp>();
        main = showMainScreen(*app, size, main_pages::home);
        MainScreenState &state = main->state();
        ASSERT_TRUE(waitUntil([&] { return state.lights.size() == 3 && !state.connection.bridgeBusy; }, 30000));
        processPendingEvents();
        // Drops the requests of the connection, so that the log holds what the test itself causes.
        bridge->clearLog();
    }
    MainScreenAmbianceOperations &ops() { return zelvaneAmbianceOperations(main->state()); }
    std::shared_ptr<bool> start(QCoro::Task<> task) { return startFlow(std::move(task)); }
    // Moves the clock while `pending` holds (the pipeline's pacing, the retries).
    void driveWhile(const std::function<bool()> &pending)
    {
        // At most 300 turns: 15 s of manual time in steps of 50 ms and about 6 s of real time.
        // Reaching the limit is not reported here, so callers check the awaited result afterwards.
        for (int i = 0; i < 300 && pending(); ++i) {
            // Real time for the network, then the clock for the waits.
            waitUntil([&] { return !pending(); }, 20);
            clock->advance(50);
        }
        processPendingEvents();
    }
    // Null while no editor is open, which the tests also use to see that it has closed.
    CreateHybridAmbyScreen *editor() { return app->findChild<CreateHybridAmbyScreen *>(); }
    template <typename T> T *find(const QString &name) { return app->findChild<T *>(name); }
    void choose(const QString &combo, const QString &key)
    {
        auto *box = find<QComboBox>(combo);
        ASSERT_TRUE(box) << combo.toStdString();
        // findData() gives -1 for a key that is not offered, and the check below stops there.
        const int item = box->findData(key);
        ASSERT_GE(item, 0) << key.toStdString();
        box->setCurrentIndex(item);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the signal is sent by hand.
        Q_EMIT box->activated(item);
        processPendingEvents();
    }
    QList<FakeRequest> lightPuts() const { return lightPutsOf(*bridge); }
    void picture(QWidget *widget, const QString &name)
    {
        processPendingEvents();
        const QImage image = widget->grab().toImage();
        expectNotBlank(image);
        EXPECT_TRUE(image.save(QDir(shotsDir()).filePath(name)));
    }

    ManualClock *clock = nullptr;
    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<ZelvaneApp> app;
    // Borrowed from the window in `app`; not to be used once `app` is reset.
    MainScreen *main = nullptr;
    QString key;
};

// One pass per window size, each from a new preset to a stored and running one. The `created` flag
// stays false through the edits and the try, and turns true when saving ends the flow.
TEST_F(HybridScreensTest, ANewPresetIsBuiltTriedLiveAndSaved)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ASSERT_TRUE(zelvaneInstallAppFonts());
    for (const QSize size : {QSize(1280, 720), QSize(420, 860)}) {
        SCOPED_TRACE(size.width());
        openWindow(size);
        MainScreenState &state = main->state();
        const auto created = start(ops().createHybridAmby());
        ASSERT_TRUE(waitUntil([&] { return editor() && editor()->isVisible(); }));
        CreateHybridAmbyScreen *screen = editor();
        // Refers to the open editor's own data, so it must not be used after the save closes the
        // screen.
        HybridAmbyEditor &working = screen->editor();
        // The reload after the first frame leaves the seeded zones alone.
        driveWhile([&] { return state.connection.bridgeBusy; });
        // One zone per room is seeded, Chambre first although Salon has the lower bridge number.
        ASSERT_EQ(working.zones().size(), 2u);
        EXPECT_EQ(working.zones()[0].targetKey(), q("group::Chambre"));
        EXPECT_EQ(working.zones()[1].targetKey(), q("group::Salon"));
        EXPECT_EQ(find<QLineEdit>(q("hybridName"))->text(), q("Hybrid Amby"));

        // A lamp of another zone is refused with the red bar.
        choose(q("hybridLamps-1"), q("light::Plafond"));
        // Control names count from 1 and zones from 0: "hybridLamps-1" belongs to zones()[0]. The
        // refused choice leaves the target as it was.
        EXPECT_EQ(working.zones()[0].targetKey(), q("group::Chambre"));
        EXPECT_EQ(find<ZelvaneMessageBar>(q("hybridMessage"))->shownText(),
                  q("Cette cible contient déjà une lampe utilisée par une autre zone."));
        // Salon becomes one lamp, a third zone takes the other.
        choose(q("hybridLamps-2"), q("light::Plafond"));
        find<QAbstractButton>(q("hybridAddZone"))->click();
        processPendingEvents();
        ASSERT_EQ(working.zones().size(), 3u);
        EXPECT_EQ(working.zones()[2].targetKey(), q("light::Lampadaire"));
        choose(q("hybridEffect-2"), q("magicZone"));
        choose(q("hybridEffect-3"), q("magicHueOne"));
        QTest::keyClicks(find<QLineEdit>(q("hybridName")), q(" du soir"));
        EXPECT_EQ(working.name(), q("Hybrid Amby du soir"));
        EXPECT_FALSE(find<QWidget>(q("hybridDuplicate"))) << "a new preset has no copy";
        picture(app.get(), QStringLiteral("hybrid_editor_%1x%2.png").arg(size.width()).arg(size.height()));
        // Grabs the widget inside the scroll area, so the picture also holds what is scrolled out
        // of the window.
        picture(screen->findChild<QScrollArea *>()->widget(),
                QStringLiteral("hybrid_editor_full_%1.png").arg(size.width()));
        expectNoTextCut(app.get());

        // The try: every lamp gets its colour and the preset runs.
        auto *tryButton = find<ZelvaneStyledButton>(q("hybridTry"));
        EXPECT_EQ(tryButton->label(), q("TESTER SANS ENREGISTRER"));
        tryButton->click();
        // The preset can be active before the editor has finished its work, so both are awaited.
        driveWhile([&] { return !ops().model.activeHybridPreset || working.busy(); });
        ASSERT_TRUE(ops().model.activeHybridPreset);
        EXPECT_EQ(ops().model.activeHybridPreset->id, working.presetId());
        // Three zones but two controllers: the zones given "magicZone" and "magicHueOne" have one,
        // the Chambre zone in its starting mode has none.
        EXPECT_EQ(ops().hybridZoneControllers.size(), 2u);
        EXPECT_EQ(tryButton->label(), q("APERÇU EN TEMPS RÉEL ACTIF"));

        // A change follows on the lamps once the pause is over.
        bridge->clearLog();
        auto *intensity = find<HueSliderBase>(q("hybridBrightness-1"));
        intensity->setFocus();
        // One key press is one step: 80 % becomes 79 %.
        QTest::keyClick(intensity, Qt::Key_Left);
        EXPECT_EQ(working.zones()[0].brightness, 79.0);
        EXPECT_EQ(find<QLabel>(q("hybridBrightnessValue-1"))->text(), q("79 %"));
        // The live change is held back for this pause, so without the advance no request would
        // follow.
        clock->advance(kHybridLivePreviewDelayMs);
        driveWhile([&] { return working.busy() || lightPuts().isEmpty(); });
        // Light 3 is Chevet, the one lamp of the Chambre zone. One matching request is enough,
        // because the two effect zones may send their own requests in the same log.
        bool chevetAt79 = false;
        for (const FakeRequest &request : lightPuts())
            chevetAt79 = chevetAt79 || (request.path.contains(q("/lights/3/")) && request.bodyText().contains(q("\"bri\":") + QString::number(hueBriFromPercent(79))));
        EXPECT_TRUE(chevetAt79) << "Chevet at 79 %";


        // Save: stored, launched, home.
        find<QAbstractButton>(q("hybridSave"))->click();
        driveWhile([&] { return !*created; });
        ASSERT_TRUE(*created);
        EXPECT_FALSE(editor());
        ASSERT_EQ(ops().model.hybridPresets.size(), 1u);
        EXPECT_EQ(ops().model.hybridPresets[0]->name, q("Hybrid Amby du soir"));
        // Compares pointers: what runs is the very object in the list, not the editor's copy.
        EXPECT_EQ(ops().model.activeHybridPreset, ops().model.hybridPresets[0]);
        EXPECT_TRUE(hueGetString(kHybridAmbiesKey).value_or(QString()).contains(q("Hybrid Amby du soir")));
        EXPECT_EQ(state.shell.page, main_pages::home);
        // Must come before the reset, since TearDown() skips the close when `app` is null.
        ops().close();
        app.reset();
        // Otherwise the second size would find the first one's preset and end with two in the
        // list.
        zelvanePrefs().remove(kHybridAmbiesKey);
    }
}

// The same stored preset is opened twice while it runs: the copy must leave it running, the
// deletion must stop it. The preset is also saved to the preferences first, so that the last check
// has something that can disappear.
TEST_F(HybridScreensTest, AStoredPresetIsDuplicatedThenDeletedFromTheEditor)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ASSERT_TRUE(zelvaneInstallAppFonts());
    openWindow(QSize(1280, 720));
    auto soir = std::make_shared<HybridAmbyPreset>();
    soir->id = q("hybrid_1");
    soir->name = q("Soir");
    HybridAmbyZone a;
    a.id = q("za");
    a.targetType = HybridAmbyTargetType::group;
    a.targetName = q("Salon");
    a.mode = HybridAmbyMode::magicZone;
    // copyWith() also copies the id, so the second zone gets its own on the next line.
    HybridAmbyZone b = a.copyWith({.targetName = q("Chambre"), .mode = HybridAmbyMode::fixedColor});
    b.id = q("zb");
    soir->zones = {a, b};
    ops().model.hybridPresets = {soir};
    ops().saveHybridAmbiesToStorage();

    // Running, then duplicated: the copy sits beside it, not launched.
    auto launched = start(ops().applyHybridAmby(soir));
    driveWhile([&] { return !*launched; });
    ASSERT_EQ(ops().model.activeHybridPreset, soir);
    QString message;
    QObject::connect(&ops().model, &AmbianceModel::message, [&](const QString &text, int) { message = text; });
    auto edited = start(ops().editHybridAmby(soir));
    ASSERT_TRUE(waitUntil([&] { return editor() && editor()->isVisible(); }));
    EXPECT_TRUE(editor()->editor().livePreviewActive()) << "the running preset follows its changes";
    picture(app.get(), q("hybrid_editor_edit_1280x720.png"));
    find<QAbstractButton>(q("hybridDuplicate"))->click();
    driveWhile([&] { return !*edited; });
    ASSERT_TRUE(*edited);
    ASSERT_EQ(ops().model.hybridPresets.size(), 2u);
    EXPECT_EQ(ops().model.hybridPresets[1]->name, q("Soir (copie)"));
    // Equal zones under a new id: the copy can be started, stored and deleted apart from its
    // source.
    EXPECT_NE(ops().model.hybridPresets[1]->id, soir->id);
    EXPECT_EQ(ops().model.hybridPresets[1]->zones, soir->zones);
    EXPECT_EQ(message, q("« Soir (copie) » a été dupliquée."));
    EXPECT_EQ(ops().model.activeHybridPreset, soir);

    // Deleted: asked first; the running preset stops before it goes.
    edited = start(ops().editHybridAmby(soir));
    ASSERT_TRUE(waitUntil([&] { return editor() && editor()->isVisible(); }));
    find<QAbstractButton>(q("hybridDelete"))->click();
    QDialog *dialog = nullptr;
    // The lookup is repeated at each poll because the dialog appears some time after the click;
    // the assignment keeps the pointer for the lines below.
    ASSERT_TRUE(waitUntil([&] { return (dialog = app->findChild<QDialog *>(q("hybridDeleteDialog"))) && dialog->isVisible(); }));
    picture(dialog, q("hybrid_delete_dialog.png"));
    dialog->findChild<QAbstractButton *>(q("hybridDeleteConfirm"))->click();
    driveWhile([&] { return !*edited; });
    ASSERT_TRUE(*edited);
    ASSERT_EQ(ops().model.hybridPresets.size(), 1u);
    EXPECT_EQ(ops().model.hybridPresets[0]->name, q("Soir (copie)"));
    EXPECT_FALSE(ops().model.activeHybridPreset);
    EXPECT_TRUE(ops().hybridZoneControllers.empty());
    // The quotes are part of the search, so a longer id that begins with hybrid_1 does not match.
    EXPECT_FALSE(hueGetString(kHybridAmbiesKey).value_or(QString()).contains(q("\"hybrid_1\"")));
}

// Leaving the editor after a try: a new preset's try stops; the running
// preset's stored form runs again; a stored preset that did not run stops.
TEST_F(HybridScreensTest, LeavingTheEditorAfterATryPutsBackWhatRanBefore)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ASSERT_TRUE(zelvaneInstallAppFonts());
    openWindow(QSize(1280, 720));
    // Opens the editor with `flow`, brings its preset to the lamps, checks that it runs, then
    // leaves by the close button without saving. It returns once the flow has ended, so the caller
    // can look at what was put back.
    auto leaveAfterTry = [&](QCoro::Task<> flow, bool clickTry) {
        const auto done = start(std::move(flow));
        EXPECT_TRUE(waitUntil([&] { return editor() && editor()->isVisible(); }));
        HybridAmbyEditor &working = editor()->editor();
        driveWhile([&] { return main->state().connection.bridgeBusy; });
        // The button starts a preset that is not running. The other branch changes a zone and
        // presses nothing, which works for a running preset because its editor opens with the live
        // preview active.
        if (clickTry)
            find<QAbstractButton>(q("hybridTry"))->click();
        else
            working.updateZone(0, working.zones()[0].copyWith({.brightness = 30}));
        clock->advance(kHybridLivePreviewDelayMs);
        driveWhile([&] { return working.busy() || !ops().model.activeHybridPreset
                                || ops().model.activeHybridPreset->id != working.presetId(); });
        // 80 is the brightness a zone starts with; 30 proves that the changed copy is what runs.
        EXPECT_EQ(ops().model.activeHybridPreset->zones[0].brightness, clickTry ? 80.0 : 30.0);
        find<QAbstractButton>(q("local-close-button"))->click();
        driveWhile([&] { return !*done; });
        EXPECT_TRUE(*done);
    };

    // A new preset tried, then left: nothing runs.
    leaveAfterTry(ops().createHybridAmby(), true);
    EXPECT_FALSE(ops().model.activeHybridPreset);
    EXPECT_TRUE(ops().hybridZoneControllers.empty());
    EXPECT_TRUE(ops().model.hybridPresets.empty());

    auto soir = std::make_shared<HybridAmbyPreset>();
    soir->id = q("hybrid_1");
    soir->name = q("Soir");
    HybridAmbyZone a;
    a.id = q("za");
    a.targetType = HybridAmbyTargetType::group;
    a.targetName = q("Salon");
    a.mode = HybridAmbyMode::magicZone;
    soir->zones = {a, a.copyWith({.targetName = q("Chambre")})};
    soir->zones[1].id = q("zb");
    ops().model.hybridPresets = {soir};

    // The running preset changed live, then left: its stored form runs again.
    auto launched = start(ops().applyHybridAmby(soir));
    driveWhile([&] { return !*launched; });
    ASSERT_EQ(ops().model.activeHybridPreset, soir);
    leaveAfterTry(ops().editHybridAmby(soir), false);
    // The edited copy has the same id but a brightness of 30, so comparing pointers is what shows
    // that the stored preset took over again.
    EXPECT_EQ(ops().model.activeHybridPreset, soir);
    EXPECT_EQ(ops().hybridZoneControllers.size(), 2u);

    // Stopped, then tried in the editor and left: stopped again.
    auto stopped = start(ops().stopHybridAmby());
    driveWhile([&] { return !*stopped; });
    leaveAfterTry(ops().editHybridAmby(soir), true);
    EXPECT_FALSE(ops().model.activeHybridPreset);
    EXPECT_TRUE(ops().hybridZoneControllers.empty());
    EXPECT_EQ(ops().model.hybridPresets.size(), 1u) << "the list is unchanged";
}

TEST_F(HybridScreensTest, TheCardListsThePresetsAndStartsAndStopsThem)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ASSERT_TRUE(zelvaneInstallAppFonts());
    // With no zone there is no effect to name, and the text ends after the last separator.
    EXPECT_EQ(zelvaneHybridAmbySummary(HybridAmbyPreset{}), q("HYBRID AMBY · 0 zone(s) · "));
    for (const int width : {1280, 420}) {
        SCOPED_TRACE(width);
        openWindow(QSize(width, 860));
        // Gives one lamp to each mode in turn; there are three lamp names, so at most three modes
        // fit.
        auto preset = [](const char *id, const char *name, std::vector<HybridAmbyMode> modes) {
            auto made = std::make_shared<HybridAmbyPreset>();
            made->id = q(id);
            made->name = q(name);
            const char *targets[] = {"Plafond", "Lampadaire", "Chevet"};
            for (size_t i = 0; i < modes.size(); ++i) {
                HybridAmbyZone zone;
                zone.id = q("z") + QString::number(i);
                zone.targetType = HybridAmbyTargetType::light;
                zone.targetName = q(targets[i]);
                zone.mode = modes[i];
                made->zones.push_back(zone);
            }
            return made;
        };
        const HybridAmbyPresetPtr soir =
            preset("h1", "Soir", {HybridAmbyMode::magicZone, HybridAmbyMode::fixedColor, HybridAmbyMode::magicZone});
        const HybridAmbyPresetPtr fete =
            preset("h2", "Fête", {HybridAmbyMode::multiMagicOne, HybridAmbyMode::multiMagicOne});
        ops().model.hybridPresets = {soir, fete};
        // Magic Zone is used by two of the three zones but named once, in order of first use.
        EXPECT_EQ(zelvaneHybridAmbySummary(*soir), q("HYBRID AMBY · 3 zone(s) · MAGIC ZONE + COULEUR FIXE"));

        // The card stands in a panel of its own, outside the page, so the pictures show nothing
        // else. It still uses the window's state, which is why this panel is destroyed before the
        // window.
        auto host = std::make_unique<ZelvanePanel>(QColor(0xFF0B0C10));
        auto *column = new QVBoxLayout(host.get());
        column->setContentsMargins(16, 16, 16, 16);
        auto *menu = new HybridAmbyMenu(main->state(), host.get());
        column->addWidget(menu);
        column->addStretch(1);
        host->resize(width == 420 ? 420 : 640, 620);
        host->show();
        processPendingEvents();
        EXPECT_FALSE(menu->findChild<HybridAmbianceCard *>()) << "folded at first";
        menu->findChild<QAbstractButton *>(q("hybridAmbyMenuHeader"))->click();
        processPendingEvents();
        ASSERT_EQ(menu->findChildren<HybridAmbianceCard *>().size(), 2);
        EXPECT_TRUE(ops().model.hybridMenuOpen);

        // DÉMARRER on "Soir": it runs, its entry turns to ARRÊTER, the card names it.
        auto *soirCard = menu->findChild<HybridAmbianceCard *>(q("hybridAmbianceCard:h1"));
        auto *toggle = soirCard->findChild<ZelvaneStyledButton *>(q("hybridAmbianceToggle"));
        EXPECT_EQ(toggle->label(), q("DÉMARRER"));
        toggle->click();
        driveWhile([&] { return !ops().model.activeHybridPreset; });
        ASSERT_EQ(ops().model.activeHybridPreset, soir);
        // The button found before the click is still the one shown: the entry changes in place and
        // is not rebuilt.
        EXPECT_EQ(toggle->label(), q("ARRÊTER"));
        EXPECT_EQ(toggle->buttonStyle().background, QColor::fromRgba(0xFFFF1493));
        EXPECT_EQ(menu->findChild<ZelvaneText *>(q("hybridAmbyMenuRunning"))->sourceText(), q("Soir"));
        picture(host.get(), QStringLiteral("hybrid_menu_running_%1.png").arg(width));
        expectNoTextCut(host.get());

        // The fold survives a new card (a rebuilt page).
        auto *again = new HybridAmbyMenu(main->state(), host.get());
        // Nobody clicked this header; the open state comes from hybridMenuOpen in the model, which
        // outlives a card.
        EXPECT_EQ(again->findChildren<HybridAmbianceCard *>().size(), 2);
        delete again;

        // ARRÊTER: stopped.
        toggle->click();
        // The explicit bool() is needed because a shared pointer does not convert to the
        // function's bool result by itself.
        driveWhile([&] { return bool(ops().model.activeHybridPreset); });
        EXPECT_FALSE(ops().model.activeHybridPreset);
        EXPECT_EQ(toggle->label(), q("DÉMARRER"));
        EXPECT_EQ(main->state().currentState.modeLabel, q("Normal"));
        host.reset();
        ops().close();
        app.reset();
    }
}

} // namespace
