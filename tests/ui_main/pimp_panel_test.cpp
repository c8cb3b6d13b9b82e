// The colour-theme panel of the home page, driven through the real window by
// object name: the wheel's picks, the target arrows and their titles, the
// presets (new, record and its message, apply, rename, delete), the reset,
// the animation and its speed, the keyboard, and a drag that stores the
// colour once, when it ends.
#include "main/home_page.h"
#include "main/main_screen.h"
#include "main/pimp_zelvane_panel.h"
#include "main/zelvane_app_widget.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "pimp/pimp_operations.h"
#include "store/preferences.h"
#include "support/main_screen_window.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "widgets/hue_sliders_widget.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

namespace {

// Decodes the literal as UTF-8, which matters for the accented texts compared below, such as
// "Néon" and "enregistré".
QString q(const char *text) { return QString::fromUtf8(text); }

// Runs each test against a real window on a clock that moves only by advance(). A test calls
// openPanel() first: state() goes through `screen` and find() through `app`, and both are null
// until then. Widgets are looked up by object name, so renaming one in the program makes find()
// return null here.
class PimpPanelTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // The clock is replaced before openPanel() builds the window, so the window's timers start
        // out on manual time.
        clock = &installManualClock();
    }
    void TearDown() override
    {
        // The window goes first, while the base fixture is still set up. Deletions it asked for
        // with deleteLater() are then carried out by hand, because no event loop is left to do so,
        // and only after that does the base class tear down. `screen` must not be used past this
        // point.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZelvaneTest::TearDown();
    }
    // The window at `size` with the panel opened from the home page's card.
    PimpZelvanePanel *openPanel(QSize size = {420, 860})
    {
        app = std::make_unique<ZelvaneApp>();
        screen = showMainScreen(*app, size);
        screen->state().setPage(0);
        processPendingEvents();
        // At 1180 pixels and wider the panel is opened through the state flag instead of a click
        // on the card. The default width of 420 takes the click, the 1280 window takes the flag.
        if (size.width() >= 1180)
            screen->state().update([this] { screen->state().shell.pimpPanelOpen = true; });
        else
            click(find(q("homePimpCard")));
        processPendingEvents();
        return find<PimpZelvanePanel>(q("homePimpPanel"));
    }
    MainScreenState &state() { return screen->state(); }
    // Searches the whole tree under the app and gives the first child with both this name and this
    // type, or null when either does not match.
    template <typename T = QWidget> T *find(const QString &name) const { return app->findChild<T *>(name); }
    // Clicks and then lets the pending events run, so a caller can check the outcome on the next
    // line. A failed ASSERT leaves only this helper: the test is marked failed but carries on
    // after the call. A null point means the centre, so the corner (0, 0) cannot be asked for.
    void click(QWidget *widget, QPoint at = {})
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        processPendingEvents();
    }
    // Dialogs are windows of their own, so they are searched among the top-level widgets. Events
    // run first to let a dialog just asked for appear, and hidden ones are passed over so that an
    // earlier dialog of the same name is not returned. The cast is unchecked: the name has to
    // belong to a QDialog.
    QDialog *openDialog(const QString &name)
    {
        processPendingEvents();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return static_cast<QDialog *>(w);
        return nullptr;
    }
    // Sends a mouse event of `type` to the wheel at `at`, as the window does.
    void mouse(QWidget *wheel, QEvent::Type type, QPointF at)
    {
        // Qt separates the button that caused the event from those held after it. A move has no
        // cause but keeps the left button held, which makes it a drag; a release names the left
        // button and holds none. sendEvent() delivers before it returns, and unlike click() no
        // pending events are run.
        QMouseEvent event(type, at, wheel->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(wheel, &event);
    }

    ManualClock *clock = nullptr;
    // The fixture owns the app; `clock` and `screen` are plain pointers that it does not delete.
    std::unique_ptr<ZelvaneApp> app;
    MainScreen *screen = nullptr;
};

// Takes the hue in degrees and the saturation from 0 to 1, at full brightness: hsv(90, 1) passes a
// hue of 0.25 to Qt, which counts a full turn as 1.
QColor hsv(double hue, double saturation) { return QColor::fromHsvF(float(hue / 360.0), float(saturation), 1.0f); }

TEST(PimpWheelPick, PointsGiveTheirHueAndSaturation)
{
    // The centre is (95, 95) and the radius 95. Hue is the angle from the right-hand direction,
    // saturation the distance divided by 95: (142.5, 95) lies 47.5 away, which gives 0.5. The rim
    // itself still counts, while one pixel further is refused.
    const struct {
        QPointF point;
        std::optional<double> hue; // none: white
        std::optional<double> saturation;
        bool picked;
    } cases[] = {
        {{95, 95}, std::nullopt, 0.0, true},           // centre: white
        {{190, 95}, 0.0, 1.0, true},                   // right: red, on the rim
        {{95, 190}, 90.0, 1.0, true},                  // below: hue 90 (clockwise on screen)
        {{0, 95}, 180.0, 1.0, true},                   // left
        {{95, 0}, 270.0, 1.0, true},                   // above
        {{95 + 47.5, 95}, 0.0, 0.5, true},             // half way: half saturated
        {{95 + 95 / std::sqrt(2.0), 95 + 95 / std::sqrt(2.0)}, 45.0, 1.0, true}, // distance 95 exactly
        {{95 + 96, 95}, std::nullopt, std::nullopt, false},                     // 96: ignored
        {{200, 200}, std::nullopt, std::nullopt, false},
    };
    for (const auto &c : cases) {
        const std::optional<QColor> color = HuePimpColorWheel::pick(c.point);
        // This has to be an ASSERT, since the lines below read the colour and would do so on an
        // empty optional if a pick were wrongly refused.
        ASSERT_EQ(color.has_value(), c.picked) << c.point.x() << "," << c.point.y();
        if (!c.picked)
            continue;
        EXPECT_EQ(color->alpha(), 255);
        EXPECT_NEAR(color->hsvSaturationF(), *c.saturation, 0.01) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(color->valueF(), 1.0f);
        // White has no hue, and Qt reports -1 for it, so the centre is compared as a whole colour.
        // The hue check does not wrap: red must come back as 0, because 359.9 would be far outside
        // the tolerance of 0.5.
        if (c.hue)
            EXPECT_NEAR(color->hsvHueF() * 360.0, *c.hue, 0.5) << c.point.x() << "," << c.point.y();
        else
            EXPECT_EQ(color->rgba(), 0xFFFFFFFF);
    }
}

// The steps depend on each other: each arrow starts from the target the previous one left,
// beginning at "zelvane". The menu widget is fetched once and read again after each change, so it
// must survive a change of target.
TEST_F(PimpPanelTest, ArrowsWrapAndTheTopTargetMakesTheTitlesWhite)
{
    PimpZelvanePanel *panel = openPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    QWidget *menu = find(q("pimpTargetMenu"));
    EXPECT_EQ(menu->accessibleName(), q("PIMP ZELVANE !"));
    EXPECT_TRUE(find(q("pimpSides"))->isVisible());

    click(find(q("pimpPreviousTarget")));
    EXPECT_EQ(state().theme.pimpTarget, q("down")) << "back from the first target wraps to the last";
    EXPECT_EQ(menu->accessibleName(), q("PIMP DOWN MENU"));
    click(find(q("pimpNextTarget")));
    EXPECT_EQ(state().theme.pimpTarget, q("zelvane")) << "forward from the last wraps to the first";
    click(find(q("pimpNextTarget")));
    EXPECT_EQ(state().theme.pimpTarget, q("top"));
    EXPECT_EQ(menu->accessibleName(), q("PIMP TOP MENU"));
    EXPECT_EQ(find<QLabel>(q("pimpHint"))->text(), q("Change la couleur du menu du haut"));

    // The top bar's colour is not in force: no ON / OFF, and the wheel's
    // confirm button and NEW PIMP ! show white.
    EXPECT_FALSE(find(q("pimpSides"))->isVisible());
    EXPECT_EQ(panel->wheel()->color().rgba(), 0xFFFFFFFF);
    EXPECT_EQ(find<ZelvaneStyledButton>(q("pimpNewButton"))->buttonStyle().background.rgba(), 0xFFFFFFFF);
    EXPECT_EQ(zelvaneTitleColor().rgba(), 0xFF00F5F5) << "titles in the ON colour";
    // Nothing is stored yet at this point, which lets the check after the confirm show that the
    // confirm did the storing.
    EXPECT_FALSE(hueReadPimpOnColor().has_value());

    click(find(q("pimpWheelConfirm")));
    EXPECT_TRUE(huePimpTopMenuUsed());
    EXPECT_EQ(zelvaneTitleColor().rgba(), 0xFFFFFFFF) << "the titles turn white";
    // The wheel shows white for this target, yet the stored value is the ON colour. It is compared
    // as a positive 64-bit number, 4278253045, not as a negative 32-bit one.
    EXPECT_EQ(hueReadPimpOnColor(), std::optional<int64_t>(0xFF00F5F5)) << "the confirm stores the ON colour";
}

TEST_F(PimpPanelTest, SidesNewRecordAndTheSavedMessage)
{
    openPanel();
    auto *on = find<ZelvaneStyledButton>(q("pimpOnButton"));
    auto *off = find<ZelvaneStyledButton>(q("pimpOffButton"));
    EXPECT_EQ(on->label(), q("PIMP !"));
    EXPECT_EQ(off->label(), q("OFF"));
    // The "PIMP !" label marks the side being edited and the other button shows its plain name, so
    // both labels swap. The lights' state follows the edited side as well.
    click(off);
    EXPECT_FALSE(state().theme.pimpEditOn);
    EXPECT_FALSE(state().target.anyLightOn);
    EXPECT_EQ(on->label(), q("ON"));
    EXPECT_EQ(off->label(), q("PIMP !"));
    EXPECT_EQ(find<HuePimpColorWheel>(q("pimpColorWheel"))->color().rgba(), huePimpOffColor().rgba());
    click(on);
    EXPECT_TRUE(state().theme.pimpEditOn);

    EXPECT_FALSE(find(q("pimpSelectedName"))->isVisible());
    click(find(q("pimpNewButton")));
    ASSERT_EQ(state().theme.pimpPresets.size(), 1);
    EXPECT_EQ(find<QLabel>(q("pimpSelectedName"))->text(), q("Mon PIMP 1"));
    // The preset is looked for in the preferences too, not just in the state. A missing key reads
    // as an empty text, so it fails the check without breaking the test.
    EXPECT_TRUE(zelvanePrefs().getString(q("zelvane_pimp_presets_v1")).value_or(QString()).contains(q("Mon PIMP 1")));
    EXPECT_FALSE(find(q("pimpSavedMessage"))->isVisible()) << "NEW shows no message";

    // The live colour is changed behind the preset's back, so the preset can only hold 0xFF123456
    // if the record button copies it.
    hueSetPimpOnColor(QColor::fromRgba(0xFF123456));
    click(find(q("pimpRecordButton")));
    EXPECT_EQ(state().theme.pimpPresets.size(), 1) << "recorded into the selected preset";
    EXPECT_EQ(state().theme.pimpPresets.first()->onColor.rgba(), 0xFF123456);
    auto *message = find<QLabel>(q("pimpSavedMessage"));
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), q("Mon PIMP 1 enregistré"));
    // The first record would hide the message at 3000 ms. The second, at 2000, moves that to 5000:
    // after 2999 more the clock stands at 4999 and the message is still up, and the last
    // millisecond hides it.
    clock->advance(2000);
    click(find(q("pimpRecordButton")));
    clock->advance(2999);
    processPendingEvents();
    EXPECT_TRUE(message->isVisible()) << "a second record restarts the 3 s";
    clock->advance(1);
    processPendingEvents();
    EXPECT_FALSE(message->isVisible());
}

TEST_F(PimpPanelTest, PresetRowsApplyRenameAndDelete)
{
    openPanel();
    click(find(q("pimpNewButton")));
    click(find(q("pimpResetButton")));
    EXPECT_FALSE(state().theme.selectedPimpPreset) << "the reset drops the selection";
    // Set between the two NEW clicks, so that only the second preset takes this OFF colour. The
    // dialogs opened for that preset are checked against it further down.
    hueSetPimpOffColor(QColor::fromRgba(0xFF445566));
    click(find(q("pimpNewButton")));
    ASSERT_EQ(state().theme.pimpPresets.size(), 2);
    // The pointer is shared with the state, so the write on the next line changes the stored
    // preset itself. It also serves later to tell which preset was applied and which one is left
    // after a deletion.
    const PimpPresetPtr first = state().theme.pimpPresets[0];
    first->onColor = QColor::fromRgba(0xFF00FF00);
    // The cards are expected in the order of the presets. The list is a snapshot, and its second
    // card is used again after the rename, so a rename must keep the row's widget.
    const QList<PimpPresetCard *> cards = app->findChildren<PimpPresetCard *>(q("pimpPresetCard"));
    ASSERT_EQ(cards.size(), 2);

    // A click applies; the ON colour is stored.
    click(cards[0], QPoint(30, cards[0]->height() / 2));
    EXPECT_EQ(state().theme.selectedPimpPreset, first);
    EXPECT_EQ(huePimpOnColor().rgba(), 0xFF00FF00);
    EXPECT_EQ(hueReadPimpOnColor(), std::optional<int64_t>(0xFF00FF00));

    // Rename: Return confirms the trimmed text, Escape changes nothing.
    click(cards[1]->renameButton());
    QDialog *dialog = openDialog(q("pimpRenameDialog"));
    ASSERT_NE(dialog, nullptr);
    auto *field = dialog->findChild<QLineEdit *>(q("pimpRenameField"));
    EXPECT_EQ(field->text(), q("Mon PIMP 2"));
    field->setText(q("  Néon  "));
    QTest::keyClick(field, Qt::Key_Return);
    processPendingEvents();
    EXPECT_EQ(state().theme.pimpPresets[1]->name, q("Néon"));
    EXPECT_TRUE(zelvanePrefs().getString(q("zelvane_pimp_presets_v1")).value_or(QString()).contains(q("Néon")));
    click(cards[1]->renameButton());
    dialog = openDialog(q("pimpRenameDialog"));
    ASSERT_NE(dialog, nullptr);
    // A different text is typed before Escape, so that a dialog which saved on closing would be
    // caught.
    dialog->findChild<QLineEdit *>(q("pimpRenameField"))->setText(q("Autre"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    processPendingEvents();
    EXPECT_EQ(state().theme.pimpPresets[1]->name, q("Néon"));

    // EFFACER in the rename dialog asks for the confirmation; its buttons
    // take the preset's own OFF colour.
    click(cards[1]->renameButton());
    dialog = openDialog(q("pimpRenameDialog"));
    ASSERT_NE(dialog, nullptr);
    auto *erase = dialog->findChild<ZelvaneStyledButton *>(q("pimpRenameDelete"));
    // The first preset is the one applied above, so this colour shows that the button follows the
    // preset being renamed and not the selected one.
    EXPECT_EQ(erase->buttonStyle().background.rgba(), 0xFF445566);
    click(erase);
    QDialog *confirm = openDialog(q("pimpDeleteDialog"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->findChild<QLabel *>(q("pimpDeleteText"))->text(), q("Néon sera définitivement supprimé."));
    auto *yes = confirm->findChild<ZelvaneStyledButton *>(q("pimpDeleteConfirm"));
    EXPECT_EQ(yes->buttonStyle().background.rgba(), 0xFF445566);
    click(yes);
    ASSERT_EQ(state().theme.pimpPresets.size(), 1);
    EXPECT_EQ(state().theme.pimpPresets[0], first);
    processPendingEvents();
    EXPECT_EQ(app->findChildren<PimpPresetCard *>(q("pimpPresetCard")).size(), 1);

    // The row's own delete button, cancelled, then confirmed.
    auto *card = app->findChild<PimpPresetCard *>(q("pimpPresetCard"));
    click(card->deleteButton());
    confirm = openDialog(q("pimpDeleteDialog"));
    ASSERT_NE(confirm, nullptr);
    click(confirm->findChild<QWidget *>(q("pimpDeleteCancel")));
    EXPECT_EQ(state().theme.pimpPresets.size(), 1);
    click(card->deleteButton());
    click(openDialog(q("pimpDeleteDialog"))->findChild<QWidget *>(q("pimpDeleteConfirm")));
    EXPECT_TRUE(state().theme.pimpPresets.isEmpty());
    // The last preset was also the selected one, so deleting it has to clear the selection as well
    // as empty the list.
    EXPECT_FALSE(state().theme.selectedPimpPreset);
    EXPECT_FALSE(find(q("pimpPresets"))->isVisible());
}

TEST_F(PimpPanelTest, AnimationAndItsSpeed)
{
    openPanel();
    auto *animate = find<PimpAnimateButton>(q("pimpAnimateButton"));
    EXPECT_EQ(animate->label(), q("ANIME ZELVANE !"));
    EXPECT_FALSE(find(q("pimpAnimSpeedControl"))->isVisible());
    // Idle: a neon colour a second, only while shown.
    const int before = animate->neonIndex();
    clock->advance(1000);
    EXPECT_EQ(animate->neonIndex(), (before + 1) % 6);
    EXPECT_EQ(animate->buttonStyle().background.rgba(), PimpAnimateButton::kNeonColors[(before + 1) % 6]);

    // Kept to compare after the stop, since the animation overwrites the live ON colour.
    const QColor onBefore = huePimpOnColor();
    click(animate);
    EXPECT_TRUE(state().theme.pimpAnimating);
    EXPECT_EQ(animate->label(), q("STOP ANIM !"));
    EXPECT_FALSE(animate->ticking()) << "no neon timer while the animation runs";
    ASSERT_TRUE(find(q("pimpAnimSpeedControl"))->isVisible());
    auto *slider = find<HueSliderBase>(q("pimpAnimSpeedSlider"));
    auto *value = find<QLabel>(q("pimpAnimSpeedValue"));
    EXPECT_EQ(value->text(), q("3 s")) << "the start speed 5/7";

    // The nine positions by keyboard.
    const char *labels[] = {"8 s", "7 s", "6 s", "5 s", "5 s", "4 s", "3 s", "2 s", "0.2 s"};
    // Entry n is the period in seconds at slider position n. Positions 3 and 4 share 5 s, so one
    // key press can leave the period unchanged, and the last position drops from 2 s straight to
    // 0.2 s.
    const double periods[] = {8, 7, 6, 5, 5, 4, 3, 2, 0.2};
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    processPendingEvents();
    // Home gives position 0, which is checked without a further key; each later round presses
    // Right once. The loop ends at position 8, and the checks of the 0.2 s frame and of the mouse
    // wheel rely on that.
    for (int step = 0; step <= 8; ++step) {
        if (step > 0) {
            QTest::keyClick(slider, Qt::Key_Right);
            processPendingEvents();
        }
        EXPECT_EQ(state().theme.pimpAnimPeriod, periods[step]) << step;
        EXPECT_EQ(value->text(), q(labels[step])) << step;
    }
    // At 0.2 s: a frame every 200 ms.
    const QColor frame = huePimpOnColor();
    // The clock has not moved since the 0.2 s period was chosen, so the next frame is due exactly
    // 200 ms from here: not yet at 199, but one millisecond later.
    clock->advance(199);
    EXPECT_EQ(huePimpOnColor().rgba(), frame.rgba());
    clock->advance(1);
    EXPECT_NE(huePimpOnColor().rgba(), frame.rgba());

    // The wheel over the slider while it has no focus changes nothing.
    find(q("pimpPreviousTarget"))->setFocus();
    QWheelEvent wheel(QPointF(slider->width() / 2.0, slider->height() / 2.0), slider->mapToGlobal(QPointF(5, 5)),
                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    processPendingEvents();
    EXPECT_EQ(slider->value(), 8);
    EXPECT_EQ(state().theme.pimpAnimPeriod, 0.2);

    click(animate);
    EXPECT_FALSE(state().theme.pimpAnimating);
    EXPECT_EQ(huePimpOnColor().rgba(), onBefore.rgba()) << "the colours from before come back";
    EXPECT_TRUE(animate->ticking());
    click(find(q("pimpClose")));
    EXPECT_FALSE(state().shell.pimpPanelOpen);
    EXPECT_FALSE(animate->ticking()) << "no timer while hidden";
}

TEST_F(PimpPanelTest, ADragAppliesEachFrameAndStoresOnceWhenItEnds)
{
    PimpZelvanePanel *panel = openPanel();
    HuePimpColorWheel *wheel = panel->wheel();
    // The saves of the store file that hold the ON colour (other parts of
    // the program may save the store meanwhile).
    int colourSaves = 0;
    QObject::connect(&zelvanePrefs(), &PreferenceStore::saved, [&colourSaves] {
        // Reads the file back from disk, so the count reflects what was really written and not the
        // values held in memory.
        QFile file(zelvanePrefs().path());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("zelvane_pimp_on_color_v1"))
            ++colourSaves;
    });
    int applied = 0;
    // Counts the theme's change signals, which stand for the colours applied during the drag.
    QObject::connect(&state().theme, &MainScreenPart::changed, [&] { ++applied; });

    // One second at 250 moves a second, round the wheel at 80 % of its radius.
    mouse(wheel, QEvent::MouseButtonPress, {95 + 76, 95});
    // The point is 76 from the centre, and 76 / 95 gives the saturation of 0.8. No events have run
    // and no time has passed since the press, so the colour must have been set within the handler.
    EXPECT_EQ(huePimpOnColor().rgba(), hsv(0, 0.8).rgba()) << "the press applies at once";
    for (int i = 1; i <= 250; ++i) {
        // Each move turns by 1.44 degrees, so the 250th is back at the start. At 4 ms a move the
        // round takes 1000 ms.
        const double angle = i * 360.0 / 250 * M_PI / 180.0;
        mouse(wheel, QEvent::MouseMove, {95 + 76 * std::cos(angle), 95 + 76 * std::sin(angle)});
        clock->advance(4);
        processPendingEvents();
    }
    EXPECT_FALSE(hueReadPimpOnColor().has_value()) << "nothing stored during the drag";
    EXPECT_EQ(colourSaves, 0) << "the store file does not take the colour during the drag";
    // 1000 ms divided by 16 is 62.5 frames. The range leaves room for rounding at both ends, but
    // 250, one for each move, would fail.
    EXPECT_GE(applied, 55);
    EXPECT_LE(applied, 65) << "at most one colour a frame (16 ms) over one second";

    // Leaving the wheel changes nothing; coming back resumes.
    clock->advance(20);
    processPendingEvents();
    const QColor inside = huePimpOnColor();
    mouse(wheel, QEvent::MouseMove, {95 + 120, 95});
    clock->advance(20);
    processPendingEvents();
    EXPECT_EQ(huePimpOnColor().rgba(), inside.rgba());
    // Straight below the centre at a distance of 40: hue 90, saturation 40 / 95, about 0.42. The
    // button was held all along, so no new press is needed.
    mouse(wheel, QEvent::MouseMove, {95, 95 + 40});
    processPendingEvents();
    EXPECT_EQ(huePimpOnColor().rgba(), hsv(90, 40 / 95.0).rgba());

    // The newest point is applied on release, and stored once.
    mouse(wheel, QEvent::MouseMove, {95, 95 + 95});
    mouse(wheel, QEvent::MouseButtonRelease, {95, 95 + 95});
    EXPECT_EQ(huePimpOnColor().rgba(), hsv(90, 1).rgba());
    EXPECT_EQ(hueReadPimpOnColor(), std::optional<int64_t>(colorToInt(hsv(90, 1))));
    // The preference holds the value as soon as the button is released, but the file is written
    // later, hence the wait. The count is then compared exactly, so a second write seen by that
    // time would fail.
    EXPECT_TRUE(waitUntil([&] { return colourSaves >= 1; }));
    processPendingEvents();
    EXPECT_EQ(colourSaves, 1) << "one save after the release";
}

TEST_F(PimpPanelTest, KeysOnTheWheelAndEscape)
{
    PimpZelvanePanel *panel = openPanel();
    HuePimpColorWheel *wheel = panel->wheel();
    // Gives the keys a known start at hue 100 and saturation 0.5. The empty update and the pass of
    // events come before the first key so that the panel can take up the new colour.
    hueSetPimpOnColor(hsv(100, 0.5));
    state().update({});
    processPendingEvents();
    wheel->setFocus();
    // Press and release are sent apart to look at the moment between them: the colour has already
    // moved by 5 degrees, from 100 to 105, while nothing is stored.
    QTest::keyPress(wheel, Qt::Key_Right);
    processPendingEvents();
    EXPECT_NEAR(huePimpOnColor().hsvHueF() * 360, 105, 0.6);
    EXPECT_FALSE(hueReadPimpOnColor().has_value()) << "stored when the key is let go";
    QTest::keyRelease(wheel, Qt::Key_Right);
    EXPECT_EQ(hueReadPimpOnColor(), std::optional<int64_t>(colorToInt(huePimpOnColor())));
    // Up adds 0.05 to the saturation, from 0.5 to 0.55. Left and Down then undo the two steps,
    // which shows that they are the same size in both directions.
    QTest::keyClick(wheel, Qt::Key_Up);
    processPendingEvents();
    EXPECT_NEAR(huePimpOnColor().hsvSaturationF(), 0.55, 0.01);
    QTest::keyClick(wheel, Qt::Key_Left);
    QTest::keyClick(wheel, Qt::Key_Down);
    processPendingEvents();
    EXPECT_NEAR(huePimpOnColor().hsvHueF() * 360, 100, 0.6);
    EXPECT_NEAR(huePimpOnColor().hsvSaturationF(), 0.5, 0.01);

    // Return confirms the shown colour (stored again).
    zelvanePrefs().remove(q("zelvane_pimp_on_color_v1"));
    QTest::keyClick(wheel, Qt::Key_Return);
    EXPECT_EQ(hueReadPimpOnColor(), std::optional<int64_t>(colorToInt(huePimpOnColor())));

    // The key goes to the wheel, which has the focus, and must still close the whole panel.
    QTest::keyClick(wheel, Qt::Key_Escape);
    processPendingEvents();
    EXPECT_FALSE(state().shell.pimpPanelOpen);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(PimpPanelTest, RetourClosesAndHomeGoesHomeWithTheState)
{
    PimpZelvanePanel *panel = openPanel({1280, 720});
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible()) << "the wide window shows the phone home while the panel is open";
    // Both buttons are searched under the panel and not the whole window, so a button of the same
    // name elsewhere cannot be picked.
    click(panel->findChild<QWidget *>(q("retourButton")));
    EXPECT_FALSE(state().shell.pimpPanelOpen);
    state().update([this] { state().shell.pimpPanelOpen = true; });
    processPendingEvents();
    // The page is set to 0 explicitly, so pressing home changes no page and the panel's closing
    // cannot be a side effect of leaving another one.
    state().update([this] { state().shell.page = 0; });
    click(panel->findChild<QWidget *>(q("homeButton")));
    EXPECT_FALSE(state().shell.pimpPanelOpen) << "home with the current state closes the panel";
}

} // namespace
