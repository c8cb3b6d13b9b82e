// Page 3 ("Auto") in the program's window, by object name: the row texts,
// every control writing its field and the stored document, the pop-ups and
// pickers with the mouse and the keyboard, a dismissed pop-up writing
// nothing, an edit kept across a reload during a pop-up, the presence tab,
// the RÉVEIL frame's repaint, the help disclosure, and pictures at the
// usual sizes (run with QT_SCALE_FACTOR=1.5 for the scaled ones).
#include "auto/auto_page.h"
#include "auto/auto_parts_widget.h"
#include "auto/auto_pickers_dialog.h"
#include "auto/auto_popups_dialog.h"
#include "auto/auto_timers.h"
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
#include "support/picture_checks.h"
#include "support/zelvane_test.h"
#include "base/revision_notifier.h"
#include "sync/account_sync.h"
#include "widgets/presence_help_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

namespace {

// Opens the window on the automation page, acts on it through click(), press() and key(), then
// compares the row texts, the model and the stored JSON text. Each of those helpers ends with
// settle(), which runs the event queue and moves the manual clock, so the next lookup meets a page
// at rest. The dialogs do not block the test: a click opens one, and the following lines find it
// by name. Most tests need no bridge; the one that does calls startBridge() before open(). Two
// others check a single widget without the window.
QString q(const char *text) { return QString::fromUtf8(text); }

// The clock is installed for each test, but the window and the bridge exist only in the tests that
// create them. Destroying them is harmless when they were never made.
class AutoPageTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        QCursor::setPos(-100, -100);
        hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
        clock = &installManualClock();
    }
    void TearDown() override
    {
        app.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }
    // Writes the address, the id and the key of the fake bridge to the preferences, as if it had
    // been paired before. It must run before open(), so that the new window finds them when it
    // connects.
    void startBridge()
    {
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvaneSetConnectionMode(HueConnectionMode::local);
        bridge = std::make_unique<FakeBridge>();
        bridge->addLight(q("1"), {{"name", "Salon"}});
        bridge->addLight(q("2"), {{"name", "Chambre"}});
        bridge->addGroup(q("1"), q("Étage"), {q("1"), q("2")});
        // The key comes from the bridge itself, so requests that carry it belong to a user the
        // bridge knows.
        const QString key = bridge->addUser();
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
    }
    // The new window is built before an older one in `app` would be destroyed, so a test that
    // opens several resets `app` first.
    MainScreen *open(QSize size)
    {
        app = std::make_unique<ZelvaneApp>();
        main = showMainScreen(*app, size, main_pages::automation);
        settle();
        return main;
    }
    // Events first, so that the timers started by a click exist before the clock moves; events
    // again afterwards, so that what those timers caused is done too.
    void settle()
    {
        processPendingEvents();
        clock->advance(400);
        processPendingEvents();
    }
    // The window's live model, not a copy: a write through it changes what the page works on, and
    // the reference ends with the window.
    AutomationModel &model() { return zelvaneAutoTimers(main->state()).model; }
    // Empty when nothing is stored, so a search in it fails the check instead of throwing.
    QString stored() const { return hueGetString(kAutoSettingsKey).value_or(QString()); }
    template <typename T = QWidget> T *find(const QString &name) const { return app->findChild<T *>(name); }
    QAbstractButton *button(const QString &name) const { return find<QAbstractButton>(name); }
    // Uses the button's own click(), which needs no pointer position and also reaches a button
    // scrolled out of sight. A disabled button does not react to it.
    void click(const QString &name)
    {
        QAbstractButton *b = button(name);
        ASSERT_TRUE(b) << name.toStdString();
        b->click();
        settle();
    }
    QString rowText(const QString &name) const
    {
        auto *row = find<AutoRowButton>(name);
        // A missing row gives a text that no check expects, so the failure names the problem
        // instead of ending in a null pointer.
        return row ? row->rowText()->sourceText() : QStringLiteral("<missing>");
    }
    QDialog *dialog(const char *name) const { return find<QDialog>(q(name)); }
    // Clicks a button of the open dialog `dialogName`.
    void press(const char *dialogName, const char *buttonName)
    {
        QDialog *d = dialog(dialogName);
        ASSERT_TRUE(d) << dialogName;
        // Looked up inside the named dialog because names such as autoPopupConfirm are shared by
        // several pop-ups.
        auto *b = d->findChild<QAbstractButton *>(q(buttonName));
        ASSERT_TRUE(b) << buttonName;
        b->click();
        settle();
    }
    void key(const char *dialogName, int key)
    {
        QDialog *d = dialog(dialogName);
        ASSERT_TRUE(d) << dialogName;
        // The key goes to the control that has the focus in the dialog, such as a wheel, and to
        // the dialog itself when none has it.
        QWidget *target = d->focusWidget() ? d->focusWidget() : d;
        QTest::keyClick(target, Qt::Key(key));
        settle();
    }
    void save(QWidget *widget, const QString &name)
    {
        ASSERT_TRUE(widget) << name.toStdString();
        EXPECT_TRUE(widget->grab().toImage().save(QDir(zelvanePictureDir()).filePath(name + q(".png"))));
    }

    ManualClock *clock = nullptr;
    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<ZelvaneApp> app;
    MainScreen *main = nullptr;
};

// Starts from the default settings, since nothing is stored yet, and then changes one control at a
// time. The stored text is searched for the exact field, so a control that changes the model
// without saving is noticed.
TEST_F(AutoPageTest, RowsShowTheSlotsAndEveryControlWritesAndSaves)
{
    open({420, 860});
    ASSERT_TRUE(app->findChild<AutoPage *>());
    EXPECT_EQ(rowText(q("autoOnTimeRow")), q("07:30"));
    EXPECT_EQ(rowText(q("autoOffTimeRow")), q("23:00"));
    EXPECT_EQ(rowText(q("wakeTimeRow")), q("07:00"));
    EXPECT_EQ(rowText(q("wakeDurationRow")), q("Durée : 30 min"));
    EXPECT_EQ(rowText(q("autoOnTargetsRow")), q("Lampes / Groupes : Tout"));
    EXPECT_EQ(rowText(q("autoOnAmbianceRow")), q("Ambiance : Aucune"));
    EXPECT_EQ(rowText(q("autoOnEffectRow")), q("Magic Zone / DISCO : Aucun"));
    // The ÉTEINDRE block never creates this row, unlike the wake block, which creates its own and
    // hides it in speed mode.
    EXPECT_FALSE(find(q("autoOffAmbianceRow")));
    EXPECT_EQ(find<ZelvaneText>(q("autoOnDay-2"))->text(), q("M"));

    // The switch.
    click(q("autoOnSwitch"));
    EXPECT_TRUE(model().autoOnTimers[0]->autoOnEnabled);
    EXPECT_TRUE(stored().contains(q(R"("autoOnEnabled":true)"))) << stored().toStdString();

    // A tab selects its slot; the block shows that slot.
    model().autoOffTimers[2]->autoOffTime = {21, 5};
    click(q("autoOffTab2"));
    EXPECT_EQ(model().selectedAutoOffTimerIndex, 2);
    EXPECT_TRUE(stored().contains(q(R"("selectedAutoOffTimerIndex":2)")));
    // The hour and the minute {21, 5} are shown with two digits each.
    EXPECT_EQ(rowText(q("autoOffTimeRow")), q("21:05"));

    // The wake modes: speed shows seconds and no ambiance or effect, OFF
    // keeps the mode (seconds still), PROGRESSIF brings minutes back.
    click(q("wake-mode-1"));
    EXPECT_TRUE(model().wakeTimers[0]->wakeEnabled);
    EXPECT_EQ(model().wakeTimers[0]->wakeMode, q("speed"));
    EXPECT_EQ(rowText(q("wakeDurationRow")), q("Durée : 30 s"));
    // Tested for visibility, not for existence: the row stays in the block and comes back with the
    // other mode.
    EXPECT_FALSE(find(q("wakeAmbianceRow"))->isVisible());
    click(q("wake-mode-2"));
    EXPECT_FALSE(model().wakeTimers[0]->wakeEnabled);
    // OFF clears the enabled flag and leaves the mode alone, which is why the duration row still
    // counts seconds.
    EXPECT_EQ(model().wakeTimers[0]->wakeMode, q("speed"));
    EXPECT_EQ(rowText(q("wakeDurationRow")), q("Durée : 30 s"));
    EXPECT_TRUE(stored().contains(q(R"("wakeEnabled":false,)")));
    click(q("wake-mode-0"));
    EXPECT_EQ(rowText(q("wakeDurationRow")), q("Durée : 30 min"));
    EXPECT_TRUE(find(q("wakeEffectRow"))->isVisible());

    // An unknown effect reads "Aucun"; stored names with "Tout" read "Tout";
    // names without it are counted.
    model().update([&] {
        model().autoOnTimers[0]->autoOnEffectMode = q("strange");
        model().autoOnTimers[0]->autoOnLightTargets = {q("a"), q("b")};
        model().autoOnTimers[0]->autoOnGroupTargets = {q("g")};
    });
    settle();
    EXPECT_EQ(rowText(q("autoOnEffectRow")), q("Magic Zone / DISCO : Aucun"));
    // The "all" flag is still set here and wins over the three stored names.
    EXPECT_EQ(rowText(q("autoOnTargetsRow")), q("Lampes / Groupes : Tout"));
    model().update([&] { model().autoOnTimers[0]->autoOnAllTargets = false; });
    settle();
    // Two lights and one group, counted together.
    EXPECT_EQ(rowText(q("autoOnTargetsRow")), q("Lampes / Groupes : 3 sélectionné(s)"));
}

// Follows Qt's focus chain from the first page tab and notes the names in the order the Tab key
// would meet them. The positions in that list are then compared pair by pair.
TEST_F(AutoPageTest, TabGoesHeaderBlocksThenTheFooter)
{
    open({1280, 720});
    QStringList chain;
    QWidget *start = find(q("autoPageTab0"));
    ASSERT_TRUE(start);
    // The chain is a ring, so the walk ends when it is back at its start; the limit of 400 names
    // is a second way out. Widgets that are hidden, unnamed or not reachable with Tab are passed
    // over.
    for (QWidget *w = start->nextInFocusChain(); w != start && chain.size() < 400; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(app.get()) && !w->objectName().isEmpty())
            chain << w->objectName();
    const auto at = [&chain](const char *name) { return chain.indexOf(q(name)); };
    // A name that is not found gives -1, which would pass the "less than" check below, so the
    // first one is tested for presence.
    ASSERT_GE(at("autoClose"), 0);
    EXPECT_LT(at("autoClose"), at("autoOnTab0"));
    EXPECT_LT(at("autoOnTab0"), at("autoOnTimeRow"));
    EXPECT_LT(at("autoOnEffectRow"), at("autoOffTab0"));
    EXPECT_LT(at("autoOffTargetsRow"), at("wake-mode-0"));
    QStringList footer;
    // The names are taken from the footer itself, so a control added there later is covered
    // without a change here.
    for (QWidget *w : find(q("autoFooter"))->findChildren<QWidget *>())
        if (w->focusPolicy() & Qt::TabFocus)
            footer << w->objectName();
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(footer.isEmpty());
    for (const QString &name : footer)
        EXPECT_GT(chain.indexOf(name), at("wakeEffectRow")) << name.toStdString();
}

TEST_F(AutoPageTest, TabsKeepTheirWidthLimitsAndRenameTrims)
{
    open({1280, 720});
    auto *tabs = app->findChild<AutoPage *>()->findChild<AutomationTimerTabs *>();
    ASSERT_TRUE(tabs);
    for (int width : {120 + 44, 300 + 44, 600 + 44}) {
        // A minimum width would stop resize() from reaching the narrowest case.
        tabs->setMinimumWidth(0);
        tabs->resize(width, kAutomationTabHeight);
        const AutomationTabWidths expected = automationTabWidths(tabs->tabsWidth());
        // Tab 0 is the selected one and tab 3 stands for the others; one pixel of tolerance leaves
        // room for rounding.
        EXPECT_NEAR(tabs->tab(0)->width(), expected.selected, 1) << width;
        EXPECT_NEAR(tabs->tab(3)->width(), expected.other, 1) << width;
    }

    click(q("autoOnRename"));
    auto *field = find<QLineEdit>(q("autoRenameField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), q("Timer 1"));
    // The field has the focus at once, so typing needs no click.
    EXPECT_TRUE(field->hasFocus());
    field->setText(q("  Réveil du lundi matin, très tôt  "));
    press("autoRenameDialog", "autoPopupConfirm");
    // The two spaces at each end are gone, while those between the words stay.
    EXPECT_EQ(model().autoOnTimers[0]->name, q("Réveil du lundi matin, très tôt"));
    EXPECT_TRUE(stored().contains(q(R"("name":"Réveil du lundi matin, très tôt")")));
    // Only the ALLUMER slot: the other lists hold their own first slot.
    EXPECT_EQ(model().autoOffTimers[0]->name, q("Timer 1"));
    EXPECT_EQ(model().wakeTimers[0]->name, q("Timer 1"));

    // Spaces only: nothing changes; Return confirms like OK.
    click(q("autoOnRename"));
    find<QLineEdit>(q("autoRenameField"))->setText(q("   "));
    key("autoRenameDialog", Qt::Key_Return);
    EXPECT_EQ(model().autoOnTimers[0]->name, q("Réveil du lundi matin, très tôt"));
    // Escape: nothing.
    const QString before = stored();
    click(q("autoOnRename"));
    find<QLineEdit>(q("autoRenameField"))->setText(q("Autre"));
    key("autoRenameDialog", Qt::Key_Escape);
    EXPECT_FALSE(dialog("autoRenameDialog"));
    // The whole stored document is compared, so any write made by the dismissed dialog would show.
    EXPECT_EQ(stored(), before);
    expectPicture(app.get(), {q("autoOnTab0"), q("autoOnTimeRow")});
}

// The first part turns pickers that are never shown, to test the arithmetic alone; the second part
// goes through the page and its stored document.
TEST_F(AutoPageTest, TimeWheelWrapsAndAnswersTheKeyboard)
{
    struct Case {
        AutomationTime start;
        const char *button;
        AutomationTime expected;
    };
    // The two wheels do not carry into each other. One minute after 07:59 gives 07:00, not 08:00,
    // and one minute before 07:00 gives 07:59; one hour before 00:30 gives 23:30.
    for (const Case &c : {Case{{0, 30}, "autoHourMinus", {23, 30}}, Case{{23, 30}, "autoHourPlus", {0, 30}},
                          Case{{7, 0}, "autoMinuteMinus", {7, 59}}, Case{{7, 59}, "autoMinutePlus", {7, 0}}}) {
        AutoTimeDialog picker(c.start, nullptr);
        picker.findChild<QAbstractButton *>(q(c.button))->click();
        EXPECT_EQ(picker.time(), c.expected) << c.button;
        // The label and the wheel are read apart from time(), because each could lag behind the
        // value after a button press.
        EXPECT_EQ(picker.findChild<QLabel *>(q("autoTimeShown"))->text(), formatTime(c.expected));
        EXPECT_EQ(picker.findChild<AutomationNumberWheel *>(q("autoHourWheel"))->value(), c.expected.hour);
    }

    open({1280, 720});
    // Down on the hours wheel, then Return: 08:30.
    click(q("autoOnTimeRow"));
    ASSERT_TRUE(dialog("autoTimeDialog"));
    // The key presses below depend on this: key() sends them to the focused control, here the
    // hours.
    EXPECT_EQ(dialog("autoTimeDialog")->focusWidget()->objectName(), q("autoHourWheel"));
    key("autoTimeDialog", Qt::Key_Down);
    key("autoTimeDialog", Qt::Key_Return);
    EXPECT_FALSE(dialog("autoTimeDialog"));
    EXPECT_EQ(model().autoOnTimers[0]->autoOnTime, (AutomationTime{8, 30}));
    EXPECT_TRUE(stored().contains(q(R"("autoOnTime":{"hour":8,"minute":30})")));
    // Escape and ANNULER and "Fermer": nothing written.
    const QString before = stored();
    for (const char *way : {"escape", "autoPopupCancel", "autoPopupClose"}) {
        click(q("autoOffTimeRow"));
        // Changes the time in the picker first, so that the dismissal has something to throw away.
        key("autoTimeDialog", Qt::Key_PageDown);
        // Turned into strings because comparing two char pointers would compare addresses, not
        // text.
        if (q(way) == q("escape"))
            key("autoTimeDialog", Qt::Key_Escape);
        else
            press("autoTimeDialog", way);
        EXPECT_FALSE(dialog("autoTimeDialog")) << way;
        EXPECT_EQ(stored(), before) << way;
        EXPECT_EQ(model().autoOffTimers[0]->autoOffTime, (AutomationTime{23, 0})) << way;
    }
}

// The model is set directly before several openings, to give each picker a chosen starting value.
// Those values last until a confirm replaces them.
TEST_F(AutoPageTest, DaysAndDurationPickers)
{
    open({420, 860});
    // Unticking then ANNULER: unchanged.
    click(q("wakeDaysRow"));
    press("autoDaysDialog", "autoDay-0");
    press("autoDaysDialog", "autoPopupCancel");
    EXPECT_EQ(model().wakeTimers[0]->wakeDays, kAutomationEveryDay);
    // OK with no box ticked stores seven false flags.
    click(q("wakeDaysRow"));
    // All seven boxes start ticked, so one press on each leaves none. The temporary text behind
    // constData() lives until the press has returned.
    for (int i = 0; i < 7; ++i)
        press("autoDaysDialog", QStringLiteral("autoDay-%1").arg(i).toUtf8().constData());
    press("autoDaysDialog", "autoPopupConfirm");
    EXPECT_EQ(model().wakeTimers[0]->wakeDays, (AutomationDays{}));
    EXPECT_TRUE(stored().contains(q(R"("wakeDays":[false,false,false,false,false,false,false])")));

    // 7 minutes is not offered: the wheel opens on 30, OK gives 30.
    model().wakeTimers[0]->wakeDuration = 7;
    click(q("wakeDurationRow"));
    // Opening the picker does not change the stored 7; the 30 shown replaces it at the confirm.
    EXPECT_EQ(dialog("autoDurationDialog")->findChild<QLabel *>(q("autoDurationShown"))->text(), q("30 min"));
    key("autoDurationDialog", Qt::Key_Return);
    EXPECT_EQ(model().wakeTimers[0]->wakeDuration, 30);
    // 5, one item down: 10.
    model().wakeTimers[0]->wakeDuration = 5;
    click(q("wakeDurationRow"));
    // One item down moves from 5 to the next offered length, 10, not to 6.
    key("autoDurationDialog", Qt::Key_Down);
    press("autoDurationDialog", "autoPopupConfirm");
    EXPECT_EQ(model().wakeTimers[0]->wakeDuration, 10);
    EXPECT_TRUE(stored().contains(q(R"("wakeDuration":10)")));
    // 60 opens on the last item; Escape writes nothing.
    model().wakeTimers[0]->wakeDuration = 60;
    click(q("wakeDurationRow"));
    // The wheel's value is the position of the item, 15, and not the 60 minutes it stands for.
    EXPECT_EQ(dialog("autoDurationDialog")->findChild<AutomationNumberWheel *>()->value(), 15);
    key("autoDurationDialog", Qt::Key_Escape);
    EXPECT_EQ(model().wakeTimers[0]->wakeDuration, 60);

    // In speed mode the row offers the blink lengths.
    click(q("wake-mode-1"));
    click(q("wakeDurationRow"));
    press("autoSpeedPopup", "autoSpeed-60");
    // The blink length has a field of its own, and choosing it writes at once, without a confirm.
    EXPECT_EQ(model().wakeTimers[0]->wakeBlinkSeconds, 60);
    EXPECT_EQ(rowText(q("wakeDurationRow")), q("Durée : 60 s"));
    // This 60 is the number of minutes set earlier; the choice of 60 seconds did not touch it.
    EXPECT_EQ(model().wakeTimers[0]->wakeDuration, 60);
}

// Needs real lights and groups for the lists, so it waits for the bridge's two lights and one
// group before the first pop-up. Each later step starts from the targets the previous one stored.
TEST_F(AutoPageTest, TargetsPopupAgainstTheBridge)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    startBridge();
    open({1280, 720});
    ASSERT_TRUE(waitUntil([&] { return main->state().lights.size() == 2 && main->state().groups.size() == 1; }, 30000));

    // All set with stored names: "Tout" ticked, the names as chips; APPLIQUER
    // without a change gives the same three values.
    model().autoOnTimers[0]->autoOnLightTargets = {q("Lampe disparue")};
    click(q("autoOnTargetsRow"));
    QDialog *popup = dialog("autoTargetsPopup");
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->findChild<AutoCheckRow *>(q("autoTargetsAll"))->ticked());
    EXPECT_EQ(popup->findChild<QWidget *>(q("autoTargetsLightChips"))->accessibleName(), q("Lampe disparue"));
    press("autoTargetsPopup", "autoPopupConfirm");
    // The three values are the "all" flag, the light names and the group names. Confirming without
    // a change must not drop a name that the bridge no longer has.
    EXPECT_EQ(automationTargets(*model().autoOnTimers[0], AutomationKind::on),
              (AutomationTargets{true, {q("Lampe disparue")}, {}}));

    // Adding a light unticks "Tout"; the missing light is no row of the
    // list but OK keeps it.
    click(q("autoOnTargetsRow"));
    // The list opens as a second dialog above the first, and both need their own confirm before
    // the slot changes.
    press("autoTargetsPopup", "autoTargetsLights");
    QDialog *list = dialog("autoSelectListPopup");
    ASSERT_TRUE(list);
    QStringList rows;
    for (int i = 0; i < 2; ++i)
        rows << list->findChild<AutoCheckRow *>(QStringLiteral("autoSelectRow-%1").arg(i))->accessibleName();
    // Two rows for the two lights of the bridge: the vanished name does not get one.
    EXPECT_EQ(list->findChildren<AutoCheckRow *>().size(), 2);
    const QStringList lights{main->state().lights[0]->name, main->state().lights[1]->name};
    EXPECT_EQ(rows, lights);
    // The order of the rows follows the loaded lights, so the row of "Chambre" is looked up
    // instead of assumed.
    press("autoSelectListPopup", rows.indexOf(q("Chambre")) == 0 ? "autoSelectRow-0" : "autoSelectRow-1");
    save(list, q("auto_popup_list"));
    press("autoSelectListPopup", "autoPopupConfirm");
    EXPECT_FALSE(dialog("autoTargetsPopup")->findChild<AutoCheckRow *>(q("autoTargetsAll"))->ticked());
    save(dialog("autoTargetsPopup"), q("auto_popup_targets"));
    press("autoTargetsPopup", "autoPopupConfirm");
    // The missing light keeps its place and the new one is added behind it.
    EXPECT_EQ(automationTargets(*model().autoOnTimers[0], AutomationKind::on),
              (AutomationTargets{false, {q("Lampe disparue"), q("Chambre")}, {}}));
    EXPECT_EQ(rowText(q("autoOnTargetsRow")), q("Lampes / Groupes : 2 sélectionné(s)"));

    // "Mêmes lampes que ÉTEINDRE" loads what the ÉTEINDRE block shows (its
    // selected slot), twice: unticked, the set kept.
    model().selectedAutoOffTimerIndex = 3;
    // The selected ÉTEINDRE slot is number 3, so reading slot 0 by mistake would not give "Étage".
    automationSetTargets(*model().autoOffTimers[3], AutomationKind::off, {false, {}, {q("Étage")}});
    // A decoy: these are the ÉTEINDRE fields of an ALLUMER slot. If the pop-up read them there,
    // "ailleurs" would appear in the result.
    automationSetTargets(*model().autoOnTimers[0], AutomationKind::off, {true, {q("ailleurs")}, {}});
    click(q("wakeTargetsRow"));
    press("autoTargetsPopup", "autoTargetsSame-off");
    EXPECT_TRUE(dialog("autoTargetsPopup")->findChild<AutoCheckRow *>(q("autoTargetsSame-off"))->ticked());
    press("autoTargetsPopup", "autoTargetsSame-off");
    // The second press takes the tick away but does not restore the earlier targets, as the result
    // below shows.
    EXPECT_FALSE(dialog("autoTargetsPopup")->findChild<AutoCheckRow *>(q("autoTargetsSame-off"))->ticked());
    press("autoTargetsPopup", "autoPopupConfirm");
    EXPECT_EQ(automationTargets(*model().wakeTimers[0], AutomationKind::wake), (AutomationTargets{false, {}, {q("Étage")}}));

    // Unticking "Tout" with no names: no target; a dismissed pop-up: nothing.
    click(q("autoOffTab0"));
    click(q("autoOffTargetsRow"));
    press("autoTargetsPopup", "autoTargetsAll");
    press("autoTargetsPopup", "autoPopupConfirm");
    // "Aucun" needs both conditions: the "all" flag off and no name left in either list.
    EXPECT_EQ(rowText(q("autoOffTargetsRow")), q("Lampes / Groupes : Aucun"));
    const QString before = stored();
    click(q("autoOffTargetsRow"));
    press("autoTargetsPopup", "autoTargetsAll");
    press("autoTargetsPopup", "autoPopupClose");
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(rowText(q("autoOffTargetsRow")), q("Lampes / Groupes : Aucun"));
}

// The ambiances are put straight into the state, so no bridge is needed. The slot keeps just a
// name, which explains both the double tick and the stored name that is no longer offered.
TEST_F(AutoPageTest, AmbianceAndEffectPopups)
{
    open({1280, 720});
    const auto item = [](const char *name, bool custom) {
        auto ambiance = std::make_shared<AmbianceItem>(q(name), 0, std::vector<ArgbColor>{});
        ambiance->custom = custom;
        return ambiance;
    };
    // "soir " differs from "Soir" by a capital and a space, and the two personal ones share one
    // row. The last "Soir" is not personal, so it appears again in the Hue section.
    main->state().lightsModel.ambiances = {item("Soir", true), item("soir ", true), item("Lecture", false),
                                           item("Soir", false)};
    click(q("autoOnAmbianceRow"));
    QDialog *popup = dialog("autoAmbiancePopup");
    ASSERT_TRUE(popup);
    // Personal: "Soir" once; Zelvane: the three effects; Hue: both rows.
    EXPECT_TRUE(popup->findChild<QWidget *>(q("autoAmbianceRow-0-0")));
    // Row names hold the section and then the position, both from 0: a second row in the personal
    // section would be 0-1.
    EXPECT_FALSE(popup->findChild<QWidget *>(q("autoAmbianceRow-0-1")));
    EXPECT_TRUE(popup->findChild<QWidget *>(q("autoAmbianceRow-1-2")));
    EXPECT_TRUE(popup->findChild<QWidget *>(q("autoAmbianceRow-2-1")));
    press("autoAmbiancePopup", "autoAmbianceRow-0-0");
    // The same exact name in two sections: both ticked.
    EXPECT_TRUE(popup->findChild<AutoCheckRow *>(q("autoAmbianceRow-2-1"))->ticked());
    save(popup, q("auto_popup_ambiance"));
    press("autoAmbiancePopup", "autoPopupConfirm");
    EXPECT_EQ(model().autoOnTimers[0]->autoOnAmbianceTarget, q("Soir"));
    EXPECT_EQ(rowText(q("autoOnAmbianceRow")), q("Ambiance : Soir"));

    // Unticking the ticked row clears the ambiance.
    click(q("autoOnAmbianceRow"));
    // The choice was made on the personal row and is undone on the Hue row, since both stand for
    // the same name.
    press("autoAmbiancePopup", "autoAmbianceRow-2-1");
    press("autoAmbiancePopup", "autoPopupConfirm");
    // Cleared means no value at all, not an empty name.
    EXPECT_EQ(model().autoOnTimers[0]->autoOnAmbianceTarget, std::nullopt);
    EXPECT_EQ(rowText(q("autoOnAmbianceRow")), q("Ambiance : Aucune"));

    // A stored name no longer offered: nothing ticked, APPLIQUER keeps it.
    model().wakeTimers[0]->wakeAmbianceTarget = q("Disparue");
    click(q("wakeAmbianceRow"));
    for (AutoCheckRow *row : dialog("autoAmbiancePopup")->findChildren<AutoCheckRow *>())
        EXPECT_FALSE(row->ticked()) << row->objectName().toStdString();
    // Return confirms like the button, so this is a real confirm with nothing ticked.
    key("autoAmbiancePopup", Qt::Key_Return);
    EXPECT_EQ(model().wakeTimers[0]->wakeAmbianceTarget, q("Disparue"));

    // The effect: a stored value outside the three shows no check mark.
    model().autoOnTimers[0]->autoOnEffectMode = q("strange");
    click(q("autoOnEffectRow"));
    QDialog *effects = dialog("autoEffectPopup");
    ASSERT_TRUE(effects);
    // isHidden() tells whether the mark itself was hidden, whatever the state of its parents.
    for (QLabel *check : effects->findChildren<QLabel *>(q("autoChoiceCheck")))
        EXPECT_TRUE(check->isHidden());
    save(effects, q("auto_popup_effect"));
    press("autoEffectPopup", "autoEffect-disco");
    // Choosing an effect is enough; this pop-up has no separate confirm step.
    EXPECT_EQ(model().autoOnTimers[0]->autoOnEffectMode, q("disco"));
    EXPECT_EQ(rowText(q("autoOnEffectRow")), q("Magic Zone / DISCO : Zelvane DISCO"));
    EXPECT_TRUE(stored().contains(q(R"("autoOnEffectMode":"disco")")));
    // Dismissed: nothing.
    const QString before = stored();
    click(q("autoOnEffectRow"));
    key("autoEffectPopup", Qt::Key_Escape);
    EXPECT_EQ(stored(), before);

    // A title holding "??" is shown without it.
    QWidget holder;
    // The header belongs to `holder`, which deletes it at the end of the test.
    QWidget *header = autoPopupHeader(q("?? CHOISIR ??"), {}, &holder);
    EXPECT_EQ(header->findChild<ZelvaneText *>(q("autoPopupTitle"))->sourceText(), q("CHOISIR"));
}

// The order matters: the picker opens on the old settings, the new document arrives, and the
// confirm comes last. The result has to hold both changes.
TEST_F(AutoPageTest, AnEditConfirmedDuringAReloadIsKept)
{
    open({1280, 720});
    click(q("autoOnTimeRow"));
    ASSERT_TRUE(dialog("autoTimeDialog"));
    // The account brings a document renaming the first ON slot meanwhile.
    hueSetString(kAutoSettingsKey, q(R"({"autoOnTimers":[{"name":"Matin"}]})"));
    // Tells the page that the stored document has changed; the text must be written before,
    // because the reload reads it.
    zelvaneAutomationRevision().increment();
    settle();
    // Proves that the reload took place while the picker was open; otherwise the rest would test
    // nothing.
    ASSERT_EQ(model().autoOnTimers[0]->name, q("Matin"));
    key("autoTimeDialog", Qt::Key_Down);
    press("autoTimeDialog", "autoPopupConfirm");
    // The default 07:30 moved by one hour. The confirm writes the time into the reloaded slot and
    // leaves its new name alone.
    EXPECT_EQ(model().autoOnTimers[0]->autoOnTime, (AutomationTime{8, 30}));
    EXPECT_TRUE(stored().contains(q(R"("name":"Matin")")));
    EXPECT_TRUE(stored().contains(q(R"("autoOnTime":{"hour":8,"minute":30})"))) << stored().toStdString();
}

TEST_F(AutoPageTest, PresenceTabAndTheWakeFramesRepaint)
{
    // Stored before the window opens, so the page starts on the presence tab.
    hueSetString(kAutoSettingsKey, q(R"({"autoPresenceTabIndex":1})"));
    open({1280, 720});
    EXPECT_TRUE(find(q("autoPresenceNotice"))->isVisible());
    EXPECT_TRUE(find<ZelvaneText>(q("autoPresenceText"))->sourceText().startsWith(q("PRÉSENCE — APPLICATION MOBILE")));
    // The timer blocks are not built while their tab has never been shown.
    EXPECT_FALSE(find(q("autoOnBlock")));
    EXPECT_FALSE(main->state().repaintRunning());
    save(app.get(), q("auto_presence_1280x720"));

    click(q("autoPageTab0"));
    EXPECT_EQ(model().autoPresenceTabIndex, 0);
    EXPECT_TRUE(stored().contains(q(R"("autoPresenceTabIndex":0)")));
    ASSERT_TRUE(find(q("wakeBlock")));
    // After the first visit the notice is hidden rather than removed.
    EXPECT_FALSE(find(q("autoPresenceNotice"))->isVisible());
    // The RÉVEIL frame pulses on the state's repaint while it can be seen:
    // below the fold the repaint does not run.
    EXPECT_FALSE(main->state().repaintRunning());
    // Scrolling the block into view is what starts the repaint.
    find<QScrollArea>(q("autoScroll"))->ensureWidgetVisible(find(q("wakeBlock")));
    settle();
    EXPECT_TRUE(main->state().repaintRunning());
    auto *frame = app->findChild<AutoPage *>()->block(AutomationKind::wake)->frame();
    // A copy of the colours, compared after the clock has moved by 1300 ms of the pulse.
    const QList<QColor> first = frame->borderColors();
    clock->advance(1300);
    processPendingEvents();
    EXPECT_NE(frame->borderColors(), first);
    main->state().setPage(main_pages::lightsAndGroups);
    settle();
    // Leaving the page stops the repaint, so a page out of sight costs no drawing.
    EXPECT_FALSE(main->state().repaintRunning());
}

// A repaint inside the border band (a child's frame) takes a shortcut: it
// must draw the very pixels the whole panel's paint draws there.
TEST(AutomationDecoratedPanelTest, APartInsideTheBorderPaintsAsTheWholePanelDoes)
{
    AutomationDecoratedPanel panel(automationAccentBorder(QColor::fromRgba(0xFF00D4FF)));
    panel.resize(320, 180);
    // Paints the given region on a magenta image, so a pixel that was not drawn can be recognised.
    // The empty render flags leave out the window background and the children: what remains is the
    // panel's own painting.
    const auto picture = [&panel](const QRegion &region) {
        QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        // (The region's top-left lands on the offset given.)
        panel.render(&image, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
        return image;
    };
    const QImage whole = picture(QRegion(panel.rect()));
    const int room = AutomationDecoratedPanel::kBorderRoom;
    // The band's inner corners, and a stretch in the middle.
    const QRect inner = panel.rect().adjusted(room, room, -room, -room);
    // The corners of a QRect are inclusive: a part 30 wide that starts 29 left of the last column
    // ends exactly on it. The same holds for 20 rows and 19.
    const QRegion part = QRegion(QRect(inner.topLeft(), QSize(30, 20))) + QRect(140, 80, 50, 30) +
                         QRect(inner.bottomRight() - QPoint(29, 19), QSize(30, 20));
    const QImage partial = picture(part);
    // Stops at the first pixel that differs and names its position.
    for (const QRect &rect : part)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                ASSERT_EQ(partial.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
    // Nothing outside the part was drawn.
    EXPECT_EQ(partial.pixel(2, 2), QColor(Qt::magenta).rgba());
    // This point is inside the border but between the three parts, so a shortcut that paints too
    // much would be caught here.
    EXPECT_EQ(partial.pixel(100, 40), QColor(Qt::magenta).rgba());
}

// Uses a bare window with the clock of the fixture. The mouse path opens the help and the keyboard
// path closes it, so both ways to toggle are covered.
TEST_F(AutoPageTest, HelpDisclosureOpensAndCloses)
{
    QWidget window;
    window.resize(400, 300);
    auto *help = new PresenceHelpDisclosure(q("Une aide assez longue pour tenir sur deux lignes au moins."),
                                            q("local-sync-help"), &window);
    help->resize(400, 200);
    window.show();
    processPendingEvents();
    EXPECT_FALSE(help->expanded());
    EXPECT_FALSE(help->helpText()->isVisible());
    // The button's name is the name given to the widget with "-button" added.
    auto *button = window.findChild<QAbstractButton *>(q("local-sync-help-button"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->accessibleName(), q("Afficher les explications"));
    button->click();
    // Brings the opening movement to its end, so that openness is exactly 1 and not a value on the
    // way.
    clock->advance(200);
    processPendingEvents();
    EXPECT_TRUE(help->expanded());
    EXPECT_DOUBLE_EQ(help->openness(), 1);
    EXPECT_TRUE(help->helpText()->isVisible());
    EXPECT_EQ(button->accessibleName(), q("Masquer les explications"));
    QTest::keyClick(button, Qt::Key_Return);
    clock->advance(200);
    processPendingEvents();
    EXPECT_FALSE(help->expanded());
    EXPECT_FALSE(help->helpText()->isVisible());
}

// Visits the page, each picker and the presence tab in both sizes. Each dialog is closed with
// Escape, which writes nothing, before the next one is opened.
TEST_F(AutoPageTest, Pictures)
{
    // The scale becomes part of the file names, so a scaled run does not overwrite the normal
    // pictures: with 1.5 they end in _x1.5.
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? q("_x") + qEnvironmentVariable("QT_SCALE_FACTOR")
                                                                       : QString();
    for (const QSize size : {QSize(1280, 720), QSize(420, 860)}) {
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()) + scale;
        // Removes the edits of the previous size, which were stored, so that both sizes show the
        // same settings.
        hueSetString(kAutoSettingsKey, q("{}"));
        open(size);
        // Goes through update() so that the page refreshes. The long name is there to show how a
        // tab deals with a text wider than itself.
        model().update([&] {
            model().autoOnTimers[0]->name = q("Un nom de timer beaucoup trop long pour son onglet");
            model().autoOnTimers[0]->autoOnDays = {true, true, true, true, true, false, false};
            model().wakeTimers[0]->wakeEnabled = true;
        });
        settle();
        expectPicture(app.get(), {q("autoPageTab0"), q("autoOnTab0"), q("autoOnTimeRow")});
        save(app.get(), q("auto_page") + suffix);
        auto *scroll = find<QScrollArea>(q("autoScroll"));
        scroll->ensureWidgetVisible(find(q("wakeBlock")));
        settle();
        save(app.get(), q("auto_page_wake") + suffix);
        click(q("wakeTimeRow"));
        save(dialog("autoTimeDialog"), q("auto_picker_time") + suffix);
        key("autoTimeDialog", Qt::Key_Escape);
        click(q("wakeDaysRow"));
        save(dialog("autoDaysDialog"), q("auto_picker_days") + suffix);
        key("autoDaysDialog", Qt::Key_Escape);
        click(q("wakeDurationRow"));
        save(dialog("autoDurationDialog"), q("auto_picker_duration") + suffix);
        key("autoDurationDialog", Qt::Key_Escape);
        click(q("autoOnRename"));
        save(dialog("autoRenameDialog"), q("auto_rename") + suffix);
        key("autoRenameDialog", Qt::Key_Escape);
        // Comes last among the wake pictures because speed mode makes the duration row open
        // another pop-up.
        click(q("wake-mode-1"));
        click(q("wakeDurationRow"));
        save(dialog("autoSpeedPopup"), q("auto_popup_speed") + suffix);
        key("autoSpeedPopup", Qt::Key_Escape);
        click(q("autoPageTab1"));
        expectPicture(app.get(), {q("autoPresenceNotice")});
        save(app.get(), q("auto_presence") + suffix);
        click(q("autoPageTab0"));
        // Destroys this window before open() builds the next one.
        app.reset();
    }
}

} // namespace
