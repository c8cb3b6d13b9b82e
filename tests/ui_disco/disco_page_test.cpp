// The DISCO page through the program's window against the fake bridge, the
// synthetic audio host and the manual clock: START/STOP by object name, the
// source carousel, the microphone test that runs only while a disco view
// shows, the audio failure and its retry, the remote-connection card, the
// keyboard, the refresh once per turn, the inline variant, and pictures.
#include "disco/disco_meter_widget.h"
#include "disco/disco_page.h"
#include "disco/disco_page_values.h"
#include "disco/disco_panel_widget.h"
#include "link/connection_mode.h"
#include "main/main_screen.h"
#include "main/screen_shell.h"
#include "main/zelvane_app_widget.h"
#include "support/disco_audio_host.h"
#include "support/disco_fixture.h"
#include "support/main_screen_window.h"
#include "support/picture_checks.h"
#include "widgets/zelvane_text_widget.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDir>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

class DiscoPageTest : public DiscoBridgeTest {
protected:
    // The base class comes first because the audio host is given its clock. The host is installed
    // before a test opens the window, so the program finds it from the start.
    void SetUp() override
    {
        DiscoBridgeTest::SetUp();
        // Parks the pointer outside the window, where it cannot put a control into its hover state
        // and change a picture.
        QCursor::setPos(-100, -100);
        host.clock = clock;
        host.install();
    }
    void TearDown() override
    {
        // The window goes first, while the clock and the bridge its widgets work with still exist;
        // the base class then takes those down.
        app.reset();
        // The reader is set for the whole process, so one left by a test would stop the animations
        // of the tests that follow.
        zelvaneSetReducedMotionReader({});
        DiscoBridgeTest::TearDown();
    }

    // The program's window at `size` on `page`, with the fake's lights read.
    void open(QSize size, int page = main_pages::disco)
    {
        app = std::make_unique<ZelvaneApp>();
        main = showMainScreen(*app, size, page);
        // The lights are read for real from the fake bridge, since a show needs lamps to address.
        ASSERT_TRUE(runTask(model().bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
        // Forgets the requests made while opening. A test can then count exactly, for instance one
        // GET for each lamp when the show starts.
        bridge->clearLog();
        settle();
    }
    MainScreenState &model() { return main->state(); }
    MainScreenDiscoOperations &discoOps() { return zelvaneDiscoOperations(model()); }
    template <typename T = QWidget> T *find(const char *name) const { return app->findChild<T *>(q(name)); }
    DiscoPage *page() const { return app->findChild<DiscoPage *>(); }
    // Lets posted events, paints and queued rules run (no time passes).
    void settle()
    {
        // Several rounds, because handling one event can queue another: a model change queues a
        // refresh, and the refresh queues a paint.
        for (int i = 0; i < 4; ++i) {
            processPendingEvents();
            QTest::qWait(0);
        }
    }
    // Clicks a button found by name, then pumps until `done`.
    void clickAndPump(const char *name, const std::function<bool()> &done)
    {
        // The assertions here leave only this helper, not the test that called it. They also make
        // a hidden button a failure, since click() from code would work on it.
        auto *button = find<QAbstractButton>(name);
        ASSERT_TRUE(button) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        button->click();
        // The wait ends on the caller's condition, which may hold before the widgets have caught
        // up; the settle() after it lets them do so.
        ASSERT_TRUE(pumpUntil(done)) << name;
        settle();
    }
    // Pumps until the stops and restores have finished.
    void settleRestore()
    {
        // A show can count as stopped while lamp states are still being written back, so tests
        // that look at those writes wait for the pending work as well.
        ASSERT_TRUE(pumpUntil([&] { return discoOps().pendingWork().isReady(); }));
        settle();
    }
    // A microphone test sets discoRunning too. Only the preview flag tells it from a real show
    // that commands the lamps.
    bool showRuns() { return model().effects.discoRunning && !model().effects.discoPreview; }
    void savePicture(const char *file, const QStringList &names)
    {
        const QImage image = expectPicture(app.get(), names);
        EXPECT_TRUE(image.save(QDir(zelvanePictureDir()).filePath(q(file))));
    }

    DiscoSyntheticHost host;
    std::unique_ptr<ZelvaneApp> app;
    // Set by showMainScreen() in open() and not deleted here; it is not to be used after app has
    // been reset.
    MainScreen *main = nullptr;
};

TEST_F(DiscoPageTest, StartAndStopThroughTheRealWindow)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    ASSERT_TRUE(page());
    EXPECT_TRUE(page()->isVisible());
    EXPECT_EQ(find<ZelvaneText>("discoSourceLabel")->sourceText(), q("SOURCE : INTERNE"));
    auto *meter = page()->sectionHeader()->meter();
    EXPECT_FALSE(meter->animating());
    // The resting heights, compared exactly. The same five numbers must no longer match once the
    // show is animating the bars.
    EXPECT_EQ(meter->barHeights(), (std::array<double, 5>{6, 11, 17, 11, 6}));
    savePicture("disco_1280x720_stopped.png",
                {q("discoAudioSourceSelector"), q("discoSectionHeader"), q("discoBpmMicroPanel"),
                 q("discoPanelStartStopButton")});

    // START DISCO: the lamps' states are read, then the beats go out.
    auto *start = find<DiscoStartStopButton>("discoStartStopButton");
    EXPECT_FALSE(start->isStop());
    clickAndPump("discoStartStopButton", [&] { return showRuns(); });
    // The state to restore later is read once per lamp, and the log was emptied in open(), so
    // exactly one request each is expected.
    EXPECT_EQ(bridge->requests("GET", q("/api/") + key + q("/lights/1")).size(), 1);
    EXPECT_EQ(bridge->requests("GET", q("/api/") + key + q("/lights/2")).size(), 1);
    advance(3000);
    settle();
    EXPECT_GE(onTimes("1", 0).size(), 4);
    EXPECT_TRUE(start->isStop());
    // The two START/STOP buttons are separate widgets on the same state: a click on one has to
    // change both.
    EXPECT_TRUE(find<DiscoStartStopButton>("discoPanelStartStopButton")->isStop());
    EXPECT_TRUE(meter->animating());
    EXPECT_NE(meter->barHeights(), (std::array<double, 5>{6, 11, 17, 11, 6}));
    EXPECT_TRUE(find<QWidget>("discoLevelBar")->isVisible());
    savePicture("disco_1280x720_running.png", {q("discoTempoDisplay"), q("discoLevelBar")});

    // The panel's own button stops the show: the lamps get their states back.
    const qsizetype before = allPuts().size();
    clickAndPump("discoPanelStartStopButton", [&] { return !model().effects.discoRunning; });
    settleRestore();
    settle();
    EXPECT_FALSE(meter->animating());
    EXPECT_FALSE(start->isStop());
    const QList<FakeRequest> puts = allPuts().mid(before);
    ASSERT_FALSE(puts.isEmpty());
    // Any of the PUTs may carry the restored state, because the order in which the lamps are
    // written back is not part of this check.
    EXPECT_TRUE(std::any_of(puts.begin(), puts.end(), [](const FakeRequest &r) {
        return r.bodyText().contains(q(R"("bri":200,"xy":[0.4,0.5])"));
    })) << "Lampe 1 got its colour back";

    // "Retour" shows the home page and leaves a running show alone.
    clickAndPump("discoStartStopButton", [&] { return showRuns(); });
    clickAndPump("functionPageHeaderClose", [&] { return model().shell.page == main_pages::home; });
    EXPECT_TRUE(showRuns());
    EXPECT_FALSE(page()->isVisible());
    // One more second of beats shows that the show goes on after the page is hidden, and had not
    // just kept its flag for a moment.
    advance(1000);
    EXPECT_TRUE(showRuns());
}

TEST_F(DiscoPageTest, TheMicrophoneTestRunsOnlyWhileADiscoViewShows)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    // Either arrow moves to the microphone; the test starts after a paint.
    clickAndPump("discoSourcePrevious", [&] { return host.calls.contains(q("start")); });
    // Exactly one entry: the capture was opened for the microphone and for nothing else since the
    // window opened.
    EXPECT_EQ(host.sources, QStringList{q("micro")});
    EXPECT_EQ(find<ZelvaneText>("discoSourceLabel")->sourceText(), q("SOURCE : EXTERNE"));
    EXPECT_TRUE(model().effects.discoRunning && model().effects.discoPreview);
    EXPECT_TRUE(find<QWidget>("discoMicroLine")->isVisible());
    EXPECT_FALSE(find<QWidget>("disco-audio-sharing-help")->isVisible());
    // The change of source stopped whatever listened before.
    const qsizetype stops = host.calls.count(q("stop"));

    // Page 1: the test stops (no capture, no poll on other pages).
    model().setPage(main_pages::lightsAndGroups);
    settle();
    EXPECT_EQ(host.calls.count(q("stop")), stops + 1);
    EXPECT_FALSE(model().effects.discoRunning);
    EXPECT_FALSE(discoOps().discoAudioPollActive());
    // Back on page 5: it starts again after the first paint.
    model().setPage(main_pages::disco);
    // Starting waits for a paint, so it is pumped for and not expected at once. This is the second
    // start in all, the first being the one after the arrow.
    ASSERT_TRUE(pumpUntil([&] { return host.calls.count(q("start")) == 2; }));
    settle();
    EXPECT_TRUE(model().effects.discoPreview && model().effects.discoRunning);

    // Minimised: stopped; shown again: started.
    app->window()->showMinimized();
    settle();
    EXPECT_EQ(host.calls.count(q("stop")), stops + 2);
    EXPECT_FALSE(model().effects.discoRunning);
    app->window()->showNormal();
    // settle() runs inside the condition because the window has to process its return and paint
    // before the test can start again.
    ASSERT_TRUE(pumpUntil([&] {
        settle();
        return host.calls.count(q("start")) == 3;
    }));

    // A real show on "micro" started and stopped on page 5 hands back to
    // the test; stopped while no disco view shows, nothing listens.
    settle();
    clickAndPump("discoStartStopButton", [&] { return showRuns(); });
    // The same button stops the show, yet discoRunning ends up true again: the condition asks for
    // the preview flag too, which shows that the microphone test has taken over.
    clickAndPump("discoStartStopButton", [&] { return model().effects.discoPreview && model().effects.discoRunning; });
    EXPECT_EQ(host.sources.last(), q("micro"));
    clickAndPump("discoStartStopButton", [&] { return showRuns(); });
    model().setPage(main_pages::lightsAndGroups);
    settle();
    // A real show is never stopped by the view going.
    EXPECT_TRUE(showRuns());
    // Counted after the page has gone, so that a start caused by the stop below would be noticed.
    const int starts = int(host.calls.count(q("start")));
    // Called directly on the operations, because the buttons are on a page that is now hidden.
    pumped(discoOps().toggleDiscoBpm(false, true));
    settleRestore();
    settle();
    EXPECT_FALSE(model().effects.discoRunning);
    EXPECT_EQ(host.calls.count(q("start")), starts) << "no microphone test while no disco view shows";
}

TEST_F(DiscoPageTest, ARealShowOnAnotherPageBeatsWhileTheMeterPaintsNothing)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    // Chosen before the start so that the beats follow the set tempo and not the sound, which
    // makes the period and the number of beats below predictable.
    discoOps().model.update([&] { discoOps().model.discoManualRhythm = true; });
    settle();
    // MANUEL without TAP: no tempo display, no sound area.
    EXPECT_FALSE(find<QWidget>("discoTempoDisplay")->isVisible());
    EXPECT_FALSE(find<QWidget>("discoAutoArea")->isVisible());
    clickAndPump("discoStartStopButton", [&] { return showRuns(); });
    auto *meter = page()->sectionHeader()->meter();
    EXPECT_TRUE(meter->animating());
    // A 500 ms period is 120 beats a minute. The bars move with the beat, so the period halves
    // when the speed doubles at the end of this test.
    EXPECT_EQ(meter->periodMs(), 500);
    {
        // In two seconds, 20 frames a second make 40 paints and the four beats add a few. The
        // limits of 20 and 60 leave room on both sides.
        const int64_t before = meter->paints();
        advance(2000);
        settle();
        // Its own frames (20 a second) and the page's repaint on each beat.
        EXPECT_LE(meter->paints() - before, 2 * 30) << "at most 30 frames a second";
        EXPECT_GE(meter->paints() - before, 2 * 10);
    }
    model().setPage(main_pages::lightsAndGroups);
    settle();
    EXPECT_FALSE(meter->animating());
    // The three counters are read once the page is hidden and quiet. In the next two seconds the
    // flashes must grow while the paints and refreshes stay still.
    const int64_t paints = meter->paints();
    const int refreshes = page()->refreshCount();
    const qsizetype flashes = onTimes("1", 0).size();
    advance(2000);
    settle();
    // At 500 ms a beat, 2000 ms bring about four flashes. Three are asked for, since where the
    // interval cuts the beat can cost one.
    EXPECT_GE(onTimes("1", 0).size(), flashes + 3) << "the show beats on page 1";
    EXPECT_EQ(meter->paints(), paints);
    EXPECT_EQ(page()->refreshCount(), refreshes);
    // Back on page 5: the page reads the model at once and pulses again.
    model().setPage(main_pages::disco);
    settle();
    EXPECT_GT(page()->refreshCount(), refreshes);
    EXPECT_TRUE(meter->animating());
    // Reduced motion: the pulse rests at 0.
    zelvaneSetReducedMotionReader([] { return true; });
    discoOps().model.update([&] { discoOps().model.discoSpeed = 2; });
    settle();
    EXPECT_FALSE(meter->animating());
    EXPECT_EQ(meter->phase(), 0);
    EXPECT_EQ(meter->periodMs(), 250);
}

TEST_F(DiscoPageTest, AudioFailureRetryOnlyOnTheSound)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Set before the window opens, so that the first attempt to capture already fails.
    host.startError = q("AUDCLNT");
    open({420, 860});
    // Waits for the failure text and for the end of the starting phase together, so the checks
    // below see the final state of the attempt.
    clickAndPump("discoStartStopButton", [&] {
        return discoAudioFailureShown(discoOps().model.discoStatusText) && !discoOps().model.discoStarting;
    });
    EXPECT_FALSE(model().effects.discoRunning);
    auto *retry = find<QAbstractButton>("discoRetryAudioButton");
    ASSERT_TRUE(retry->isVisible());
    EXPECT_EQ(find<ZelvaneText>("discoStatusText")->sourceText(), discoOps().model.discoStatusText);
    auto *scroll = page()->scrollArea();
    scroll->ensureWidgetVisible(retry);
    settle();
    savePicture("disco_420x860_audio_failure.png", {q("discoRetryAudioButton"), q("discoStatusText")});

    // Rows: the failure area shows in AUTO only.
    const struct {
        bool manual;
        bool shown;
    } rows[] = {{true, false}, {false, true}};
    // The order matters: MANUEL hides the retry first, then AUTO brings it back, which leaves the
    // button visible for the click further down.
    for (const auto &row : rows) {
        discoOps().model.update([&] { discoOps().model.discoManualRhythm = row.manual; });
        settle();
        EXPECT_EQ(retry->isVisible(), row.shown) << row.manual;
    }
    // The retry starts an audio-only test of the source.
    host.startError.clear();
    bridge->clearLog();
    clickAndPump("discoRetryAudioButton", [&] { return model().effects.discoRunning; });
    EXPECT_TRUE(model().effects.discoPreview);
    EXPECT_EQ(discoOps().model.discoStatusText, q("Test audio seul · aucune commande aux lampes."));
    EXPECT_FALSE(retry->isVisible());
    EXPECT_TRUE(bridge->log().isEmpty()) << "a test sends nothing to the lamps";
}

TEST_F(DiscoPageTest, ARemoteConnectionShowsTheLocalConnectionCard)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1459, 820});
    zelvaneSetConnectionMode(HueConnectionMode::remote);
    // The connection mode is set outside the model, so an update that changes nothing is used to
    // make the page look at it again.
    model().update([] {});
    settle();
    EXPECT_FALSE(find<QWidget>("discoStartStopButton")->isVisible());
    auto *card = page()->findChild<QWidget *>(q("discoLocalConnectionCard"));
    ASSERT_TRUE(card && card->isVisible());
    savePicture("disco_1459x820_remote.png", {q("discoChooseLocalConnection"), q("discoLocalConnectionTitle")});
    // CHOISIR LA CONNEXION LOCALE opens the connection-mode chooser.
    find<QAbstractButton>("discoChooseLocalConnection")->click();
    ASSERT_TRUE(waitUntil([&] { return app->findChild<ConnectionModeDialog *>() != nullptr; }, 5000));
    auto *dialog = app->findChild<ConnectionModeDialog *>();
    dialog->choiceRow(HueConnectionMode::local)->click();
    // The choice is carried through by queued events, so the condition settles before each look at
    // the mode.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return zelvaneConnectionMode() == HueConnectionMode::local;
    }, 5000));
    settle();
    EXPECT_TRUE(find<QWidget>("discoStartStopButton")->isVisible());
}

TEST_F(DiscoPageTest, KeyboardOrderAndSpaceStarts)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    auto *first = find<QWidget>("discoSourcePrevious");
    first->setFocus(Qt::TabFocusReason);
    QStringList order;
    // The focus chain is a ring over the whole window. The walk stops when the next widget would
    // be the first again, and the limit of 80 names is a second way out.
    for (QWidget *w = first; w && order.size() < 80; w = w->nextInFocusChain()) {
        // Keeps what Tab can really reach on this page: hidden widgets, those that take focus by
        // click only, and the rest of the window are in the same chain.
        if (!w->objectName().isEmpty() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && page()->isAncestorOf(w))
            order << w->objectName();
        if (w->nextInFocusChain() == first)
            break;
    }
    const QStringList wanted{q("discoSourcePrevious"), q("discoSourceNext"), q("discoTempoDisplay"),
                             q("discoPanelStartStopButton"), q("discoSharingHelpToggle"), q("discoLightChoiceButton"),
                             q("discoRecordFavoriteButton"), q("discoStartStopButton")};
    QStringList seen;
    // Only the wanted names are kept, so other controls may stand between them without failing the
    // test. A missing, repeated or misplaced name still does.
    for (const QString &name : order)
        if (wanted.contains(name))
            seen << name;
    EXPECT_EQ(seen, wanted);

    auto *start = find<QWidget>("discoStartStopButton");
    start->setFocus(Qt::TabFocusReason);
    QTest::keyClick(start, Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return showRuns(); }));
    // Return on the tempo display freezes its blink.
    auto *tempo = find<QWidget>("discoTempoDisplay");
    tempo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tempo, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return discoOps().model.discoTempoFrozen; }));
    // Return on the light choice unfolds it (the group selector's place).
    auto *choice = find<QWidget>("discoLightChoiceButton");
    choice->setFocus(Qt::TabFocusReason);
    QTest::keyClick(choice, Qt::Key_Return);
    // Waits on the model first. The slot becomes visible only when the page has followed, hence
    // the settle() before the check.
    ASSERT_TRUE(pumpUntil([&] { return discoOps().model.discoLightChoiceOpen; }));
    settle();
    EXPECT_TRUE(find<QWidget>("discoGroupSelectorSlot")->isVisible());
}

TEST_F(DiscoPageTest, OneReadPerTurnAndNoneWhileHidden)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    const int before = page()->refreshCount();
    // Five updates of one model and one of another happen without returning to the event loop.
    // They must be merged into a single refresh, so the count rises by 1 and not by 6.
    for (int i = 0; i < 5; ++i)
        discoOps().model.update([&] { discoOps().model.discoAudioLevel = 0.01 * i; });
    model().effects.update([] {});
    settle();
    EXPECT_EQ(page()->refreshCount(), before + 1);
    auto *level = find<QWidget>("discoLevelBar");
    EXPECT_TRUE(level->isVisible());

    // The record button keeps the settings and shows its line.
    clickAndPump("discoRecordFavoriteButton", [&] { return discoOps().model.discoFavoriteSaved; });
    EXPECT_EQ(discoOps().model.discoFavorites.size(), 1u);
    EXPECT_TRUE(find<QWidget>("discoFavoriteSavedLine")->isVisible());
    // The expected text takes the name from the list, because the program names the recorded
    // favourite itself.
    EXPECT_EQ(find<ZelvaneText>("discoActiveSelection")->sourceText(),
              q("Favori : ") + discoOps().model.discoFavorites.front()->name);

    model().setPage(main_pages::home);
    settle();
    // Read after the page has gone, since leaving it may cause a last refresh. From here on a
    // change of the model must not add one.
    const int hidden = page()->refreshCount();
    discoOps().model.update([&] { discoOps().model.discoAudioLevel = 0.2; });
    settle();
    EXPECT_EQ(page()->refreshCount(), hidden);
}

TEST_F(DiscoPageTest, TheInlineVariantStandsAlone)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720}, main_pages::home);
    EXPECT_FALSE(app->findChild<DiscoPage *>()) << "page 5 is built when first shown";
    // A local, so it and the view inside it are destroyed at the end of the test, before
    // TearDown() resets the app that owns the model they use.
    QWidget frame;
    frame.setObjectName(q("inlineHost"));
    frame.resize(560, 900);
    auto *layout = new QVBoxLayout(&frame);
    // Built directly for a host of its own, with the window's model passed in. It therefore shares
    // the show's state with the program while the full page does not exist.
    QWidget *view = zelvaneBuildScreen(ZelvaneScreenId::discoInlinePanel, {.state = &model()});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->objectName(), q("desktop-inline-disco"));
    layout->addWidget(view);
    layout->addStretch(1);
    frame.show();
    settle();
    for (const char *absent : {"functionPageHeaderClose", "discoSlogan", "retourHomeButtons"})
        EXPECT_FALSE(view->findChild<QWidget *>(q(absent))) << absent;
    // Searched in the view and not with find(), which looks only below the app; this view has a
    // separate parent.
    auto *start = view->findChild<QAbstractButton *>(q("discoStartStopButton"));
    ASSERT_TRUE(start && start->isVisible());
    start->click();
    ASSERT_TRUE(pumpUntil([&] { return showRuns(); }));
    advance(1500);
    settle();
    // The cast relies on the object name: the button with this name is a DiscoStartStopButton here
    // as on the page.
    EXPECT_TRUE(static_cast<DiscoStartStopButton *>(start)->isStop());
    const QImage image = expectPicture(&frame, {q("discoBpmMicroPanel"), q("discoSectionHeader")});
    EXPECT_TRUE(image.save(QDir(zelvanePictureDir()).filePath(q("disco_inline_560_running.png"))));
    view->findChild<QAbstractButton *>(q("discoPanelStartStopButton"))->click();
    ASSERT_TRUE(pumpUntil([&] { return !model().effects.discoRunning; }));
    // The writes back to the lamps finish while the view and the model are still there.
    settleRestore();
}

TEST_F(DiscoPageTest, PicturesInTheNarrowFrame)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({420, 860});
    savePicture("disco_420x860_stopped.png", {q("discoAudioSourceSelector"), q("discoPanelStartStopButton")});
    clickAndPump("discoStartStopButton", [&] { return showRuns(); });
    advance(1200);
    settle();
    savePicture("disco_420x860_running.png", {q("discoTempoDisplay"), q("discoPanelStartStopButton")});
    // The narrow frame shows only part of the page, so each picture is taken after scrolling to
    // the widget it has to contain.
    page()->scrollArea()->ensureWidgetVisible(find<QWidget>("discoRecordFavoriteButton"));
    settle();
    savePicture("disco_420x860_running_lower.png", {q("discoRecordFavoriteButton")});
    page()->scrollArea()->ensureWidgetVisible(find<QWidget>("discoStartStopButton"));
    settle();
    savePicture("disco_420x860_running_foot.png", {q("discoStartStopButton")});
    // The mode changes while the show is still running; the show is then stopped through the
    // operations, because the remote card takes the place of the start button.
    zelvaneSetConnectionMode(HueConnectionMode::remote);
    pumped(discoOps().toggleDiscoBpm(false, true));
    settleRestore();
    // Neither the mode nor the finished restore is sure to refresh the page, so an empty update
    // asks for it before the card is looked up.
    model().update([] {});
    settle();
    page()->scrollArea()->ensureWidgetVisible(find<QWidget>("discoLocalConnectionCard"));
    settle();
    savePicture("disco_420x860_remote.png", {q("discoChooseLocalConnection")});
}

} // namespace
