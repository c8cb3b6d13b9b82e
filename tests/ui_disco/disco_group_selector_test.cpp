// The disco's light choice through the program's window against the fake
// bridge and the manual clock: chip taps target the disco, the main screen's
// current target, its mirror and its label in one update (the home page names
// the same target), a running show's next flashes go to the new target, the
// keyboard reaches and runs every tab and chip, the chips are kept and
// relabelled when the lights change, a long name is elided without widening
// the panel, pictures, and the panel's glow drawn in nine pieces.
#include "disco/disco_group_selector_widget.h"
#include "disco/disco_page.h"
#include "disco/disco_page_values.h"
#include "support/disco_window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Two names of 32 characters: one of usual letters, one of the widest.
const char *const kLongName = "SUSPENSION SALLE À MANGER NORD 2";
const char *const kWideName = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";

class DiscoGroupSelectorTest : public DiscoWindowTest {
protected:
    void SetUp() override
    {
        DiscoWindowTest::SetUp();
        // The base set-up can leave no bridge, and then there is nothing to add groups to.
        if (!bridge)
            return;
        // Three groups over two lamps: the total in the header, 3 or 2, therefore tells which list
        // is being counted. Étage holds both lamps and so overlaps the other two groups.
        bridge->addGroup(q("1"), q("Salon"), {q("1")});
        bridge->addGroup(q("2"), q("Cuisine"), {q("2")});
        bridge->addGroup(q("3"), q("Étage"), {q("1"), q("2")});
    }
    // Null until the light choice has been unfolded once, so tests call unfold() before they use
    // it.
    DiscoGroupSelector *selector() { return find<DiscoGroupSelector>(q("discoGroupSelector")); }
    // Unfolds the light choice (the selector is built then).
    void unfold()
    {
        // The button toggles, so a click while the choice is open would fold it again.
        if (!disco().discoLightChoiceOpen)
            click("discoLightChoiceButton");
        ASSERT_TRUE(selector());
        ASSERT_TRUE(selector()->isVisible());
    }
    void showTab(bool lights)
    {
        // The cast gives both branches of the conditional a common type, the button base class,
        // whatever the tabs' own classes are.
        QAbstractButton *tab = lights ? static_cast<QAbstractButton *>(selector()->lightsTab()) : selector()->groupsTab();
        tab->click();
        settle();
    }
    DiscoTargetChip *chip(const QString &name)
    {
        // ALL LIGHTS is kept apart from chips(), which holds the names of the tab now shown. A
        // light is therefore found only after showTab(true) and a group only after showTab(false);
        // otherwise the result is null. The match is on the whole name, not on the text as elided.
        if (name == q("ALL LIGHTS"))
            return selector()->allLightsChip();
        for (DiscoTargetChip *chip : selector()->chips())
            if (chip->name() == name)
                return chip;
        return nullptr;
    }
    void tap(const char *name)
    {
        DiscoTargetChip *found = chip(q(name));
        ASSERT_TRUE(found) << name;
        found->click();
        settle();
    }
    QString count() { return find<QLabel>(q("discoGroupSelectorCount"))->text(); }
    QString homeLabel()
    {
        // The status line is read with the home page up, and the disco page is put back before
        // returning so that the next tap finds its chips on screen. A missing or hidden line gives
        // an empty text, which no expected label matches.
        model().setPage(main_pages::home);
        settle();
        auto *status = find<QLabel>(q("homeDashboardStatus"));
        const QString text = status && status->isVisible() ? status->text() : QString();
        model().setPage(main_pages::disco);
        settle();
        return text;
    }
    // The older mirror's groups, sorted.
    QStringList mirrorNames()
    {
        // selectedGroups holds items rather than names. The names are sorted because this mirror's
        // order is not part of what the tests check, unlike the tap order of the disco's own sets.
        QStringList names;
        for (const GroupItemPtr &group : model().selectedGroups)
            names << group->name;
        names.sort();
        return names;
    }
    // The flashes ("on": true) each lamp got from `origin` on.
    int flashes(const char *id, qint64 origin) { return int(onTimes(id, origin).size()); }
};

// One step of a sequence: `act` runs on the state the row before it left behind, and the other
// fields are the full state expected afterwards. Rows can't be moved or removed without working
// out the later ones again. `groups` and `lights` are in tap order, `mirror` is sorted.
struct TapRow {
    const char *what;
    std::function<void()> act;
    bool allLights;
    QStringList groups;
    QStringList lights;
    HueLightTargetKind kind;
    const char *label;
    QStringList mirror;
    const char *count;
    const char *type;
};

TEST_F(DiscoGroupSelectorTest, ChipTapsTargetTheDiscoAndTheHomePageInOneUpdate)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({420, 860});
    EXPECT_FALSE(selector()) << "built when first unfolded";
    unfold();
    EXPECT_EQ(count(), q("ALL"));
    EXPECT_TRUE(selector()->allLightsChip()->isSelected());
    EXPECT_TRUE(selector()->groupsTab()->isShown()) << "the groups tab first";

    using K = HueLightTargetKind;
    // Builds an action that runs later, in the loop. The names are copied into a list first,
    // because the array behind an initializer_list is gone by the time the action runs.
    const auto tapping = [this](std::initializer_list<const char *> names) {
        const QStringList chips = [&] {
            QStringList list;
            for (const char *name : names)
                list << QString::fromUtf8(name);
            return list;
        }();
        return [this, chips] {
            // qPrintable gives the local 8-bit encoding while tap() reads UTF-8, so names given to
            // `tapping` are best kept to plain ASCII. Étage is passed straight to tap() further
            // down.
            for (const QString &name : chips)
                tap(qPrintable(name));
        };
    };
    const QStringList none;
    const std::vector<TapRow> rows = {
        {"a group", tapping({"Salon"}), false, {q("Salon")}, none, K::groups, "Salon", {q("Salon")}, "1/3", "GROUPES"},
        {"a second group keeps the first, in tap order", tapping({"Cuisine"}), false, {q("Salon"), q("Cuisine")}, none,
         K::groups, "Plusieurs groupes", {q("Cuisine"), q("Salon")}, "2/3", "GROUPES"},
        {"a light while groups are targeted clears them",
         [this] {
             // The tab is switched first, since chip() finds only names of the tab shown. The tap
             // then replaces Salon and Cuisine: groups and lights are never targeted together.
             showTab(true);
             tap("Lampe 2");
         },
         false, none, {q("Lampe 2")}, K::individualLights, "Lampe 2", none, "1/2", "LAMPES"},
        {"ALL LIGHTS", [this] { tap("ALL LIGHTS"); }, true, none, none, K::allLights,
         "All lights", none, "ALL", "GROUPES"},
        {"ALL LIGHTS again changes only the follow flag",
         [this] {
             // Following is switched on by hand so that the tap has something to change. All
             // lights are targeted already, and the loop expects the flag to be off after this row
             // as after the others.
             ops().syncDiscoTargetFromHomeTarget();
             ASSERT_TRUE(disco().discoFollowHomeTarget);
             tap("ALL LIGHTS");
         },
         true, none, none, K::allLights, "All lights", none, "ALL", "GROUPES"},
        {"two lights", tapping({"Lampe 1", "Lampe 2"}), false, {}, {q("Lampe 1"), q("Lampe 2")}, K::individualLights,
         "Lumières individuelles", none, "2/2", "LAMPES"},
        {"removing one of two lights keeps the other", tapping({"Lampe 1"}), false, none, {q("Lampe 2")},
         K::individualLights, "Lampe 2", none, "1/2", "LAMPES"},
        {"removing the only group returns to all lights",
         [this] {
             // The first tap on Étage replaces the light left by the previous row; the second
             // removes the only name in the set. An empty choice doesn't stay empty: it becomes
             // all lights.
             showTab(false);
             tap("Étage");
             tap("Étage");
         },
         true, none, none, K::allLights, "All lights", none, "ALL", "GROUPES"},
        {"the count counts a name no longer listed",
         [this] {
             // "Ancien" is a group the bridge doesn't have. It enters through the home target,
             // which the sync copies to the disco, and tapping Cuisine then adds a third name. The
             // count becomes 3/3 although only two listed chips are selected, and the mirror,
             // built from listed groups, has just Cuisine and Salon.
             model().update([&] {
                 model().currentState.kind = HueLightTargetKind::groups;
                 model().currentState.lightNames.clear();
                 model().currentState.groupNames = HueNameSet{QStringLiteral("Ancien"), QStringLiteral("Salon")};
             });
             ops().syncDiscoTargetFromHomeTarget();
             settle();
             tap("Cuisine");
         },
         false, {q("Ancien"), q("Salon"), q("Cuisine")}, none, K::groups, "Plusieurs groupes",
         {q("Cuisine"), q("Salon")}, "3/3", "GROUPES"},
    };

    for (const TapRow &row : rows) {
        SCOPED_TRACE(row.what);
        // What the observers of the target see: the disco's sets already se
        int updates = 0;
        QStringList groupsSeen;
        // Connected around the action only, so the page changes made by homeLabel() below are not
        // seen. `groupsSeen` keeps what the last signal showed: the disco's sets must be written
        // before the target announces its change, or an observer would read the old groups.
        const auto seen = QObject::connect(&model().target, &MainScreenPart::changed, [&] {
            ++updates;
            groupsSeen = disco().discoGroupNames.values();
        });
        row.act();
        QObject::disconnect(seen);
        EXPECT_EQ(groupsSeen, QStringList(row.groups)) << "the target's observers see the disco's final sets";

        EXPECT_EQ(disco().discoAllLights, row.allLights);
        EXPECT_EQ(disco().discoGroupNames.values(), row.groups);
        EXPECT_EQ(disco().discoLightNames.values(), row.lights);
        EXPECT_FALSE(disco().discoFollowHomeTarget);
        const HueCurrentState &current = model().currentState;
        EXPECT_EQ(current.kind, row.kind);
        // Only the set that matches the kind is filled. After "two lights" the home target has
        // both light names and no group; with all lights both sets are empty.
        EXPECT_EQ(current.groupNames.values(), row.kind == K::groups ? row.groups : QStringList());
        EXPECT_EQ(current.lightNames.values(), row.kind == K::individualLights ? row.lights : QStringList());
        // A single name is its own label, while two or more give a general one: Salon alone reads
        // "Salon", and with Cuisine it reads "Plusieurs groupes".
        EXPECT_EQ(model().currentTargetLabel, std::optional<QString>(q(row.label)));
        EXPECT_EQ(model().allLightsSelected, row.kind == K::allLights);
        EXPECT_EQ(mirrorNames(), row.mirror);
        EXPECT_EQ(count(), q(row.count));
        // The type is worked out from the flag and the light names alone, so all lights and groups
        // both read GROUPES, and only targeted lights give LAMPES.
        EXPECT_EQ(discoTargetTypeLabel(disco().discoAllLights, disco().discoLightNames), q(row.type));
        // The chips shown selected are the targeted names.
        for (DiscoTargetChip *shown : selector()->chips()) {
            // The set to compare with depends on the chip's own kind, so the check holds whichever
            // tab the row left open.
            const HueNameSet &set = shown->kind() == DiscoTargetChip::Kind::light ? disco().discoLightNames
                                                                                  : disco().discoGroupNames;
            EXPECT_EQ(shown->isSelected(), set.contains(shown->name())) << shown->name().toStdString();
            EXPECT_EQ(shown->isChecked(), shown->isSelected()) << "what assistive tools read";
        }
        EXPECT_EQ(selector()->allLightsChip()->isSelected(), row.allLights);
        // Checked last because homeLabel() leaves the disco page and comes back. The space after
        // the label makes sure the whole label was matched and not just the start of a longer
        // name.
        EXPECT_TRUE(homeLabel().startsWith(q(row.label) + q(" ")))
            << "the home page names the same target: " << find<QLabel>(q("homeDashboardStatus"))->text().toStdString();
    }
    EXPECT_FALSE(showRuns()) << "a tap starts nothing";
}

TEST_F(DiscoGroupSelectorTest, EmptyListsShowTheirLineAndNoChip)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    unfold();
    showTab(true);
    ASSERT_EQ(selector()->chips().size(), 2);
    // Kept to prove later that the same widget comes back after the list has been empty.
    DiscoTargetChip *first = selector()->chips().first();
    tap("Lampe 1");
    EXPECT_EQ(count(), q("1/2"));

    // The lights go (a bridge with none): no chip, not even ALL LIGHTS, and
    // the line; the header still counts the targeted name.
    model().lightsModel.update([&] { model().lights.clear(); });
    settle();
    EXPECT_TRUE(selector()->chips().isEmpty());
    EXPECT_FALSE(selector()->allLightsChip()->isVisible());
    auto *line = find<ZelvaneText>(q("discoGroupSelectorEmpty"));
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->sourceText(), q("Aucune lampe disponible pour la DISCO."));
    // The left number is the count of targeted names and the right one the length of the list.
    // Lampe 1 is still targeted while no light is listed, hence 1/0.
    EXPECT_EQ(count(), q("1/0"));
    model().lightsModel.update([&] { model().groups.clear(); });
    showTab(false);
    EXPECT_EQ(line->sourceText(), q("Aucun groupe disponible pour la DISCO."));
    // The header counts for the tab shown: Lampe 1 is still the target, but no group is, so the
    // groups tab reads 0/0.
    EXPECT_EQ(count(), q("0/0"));
    // The home target is set first and then copied, which is how the disco gets back to all lights
    // without a chip to tap.
    model().update([&] { model().currentState.selectAllLights(); });
    ops().syncDiscoTargetFromHomeTarget();
    settle();
    EXPECT_EQ(count(), q("ALL")) << "ALL while all lights are targeted, also with nothing listed";

    // The lights come back: the same chips, relabelled in place.
    ASSERT_TRUE(runTask(model().bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
    showTab(true);
    EXPECT_FALSE(line->isVisible());
    ASSERT_EQ(selector()->chips().size(), 2);
    EXPECT_EQ(selector()->chips().first(), first) << "kept, not rebuilt";
    // The groups tab was shown first and needed three chips. The two lights reuse two of those, so
    // emptying and refilling the lists builds nothing more.
    EXPECT_EQ(selector()->chipsBuilt(), 3) << "one chip per name of the longest list (3 groups)";

    // Lamps added by a sync while a chip has the keyboard: the new chips
    // come in together and the focus stays where it was.
    app->activateWindow();
    // activateWindow only asks the window system. Making the window active for Qt directly lets
    // QApplication::focusWidget() report the chip even where no window manager answers.
    QApplication::setActiveWindow(app.get());
    first->setFocus(Qt::TabFocusReason);
    // The three lamps go in within one update, taking the list from two to five. That is more than
    // the three chips built so far, so new ones have to be created while the first chip holds the
    // focus.
    model().lightsModel.update([&] {
        for (const char *name : {"Lampe 3", "Lampe 4", "Lampe 5"}) {
            auto light = std::make_shared<LightItem>();
            light->name = q(name);
            model().lights.push_back(light);
        }
    });
    settle();
    ASSERT_EQ(selector()->chips().size(), 5);
    EXPECT_TRUE(selector()->chips().last()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), first);
}

TEST_F(DiscoGroupSelectorTest, ARunningShowFlashesTheNewTargetAtItsNextBeat)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    startManualShow();
    advance(1500);
    settle();
    // Both lamps must be flashing before any tap, so that a lamp's later silence can be put down
    // to the change of target.
    ASSERT_GE(flashes("1", 0), 2);
    ASSERT_GE(flashes("2", 0), 2);
    unfold();

    // `lamp1` and `lamp2` are the least number of flashes expected in the 2.5 seconds after the
    // tap; 0 means the lamp must not flash at all. The calls below build on each other, each
    // changing the target the previous one left.
    const auto following = [&](const char *what, const std::function<void()> &tapIt, int lamp1, int lamp2) {
        SCOPED_TRACE(what);
        const qint64 before = clock->monotonicMillis();
        const int64_t generation = disco().discoSessionGeneration;
        tapIt();
        // The beat in progress stops at the tap (its check compares the
        // targets before every command); a lamp command already sent may
        // still arrive.
        ASSERT_TRUE(pumpUntil([] { return hueLightCommandsInFlight() == 0; }));
        // The origin is taken once no command is in flight, so a late flash of the old target
        // isn't counted against the new one.
        const qint64 tapped = std::max<qint64>(before, clock->monotonicMillis());
        advance(2500);
        settle();
        EXPECT_TRUE(showRuns()) << "a tap does not stop the show";
        EXPECT_EQ(disco().discoSessionGeneration, generation) << "nor restart it";
        // Comparing the two conditions checks both ways: a targeted lamp has to flash, and an
        // untargeted one must have no flash whatever.
        EXPECT_EQ(flashes("1", tapped) > 0, lamp1 > 0) << flashes("1", tapped);
        EXPECT_EQ(flashes("2", tapped) > 0, lamp2 > 0) << flashes("2", tapped);
        if (lamp1 > 0)
            EXPECT_GE(flashes("1", tapped), lamp1);
        if (lamp2 > 0) {
            ASSERT_GE(flashes("2", tapped), lamp2);
            // The times count from `tapped`, so the lamp's first flash must come within 600 ms of
            // the tap.
            EXPECT_LE(onTimes("2", tapped).first(), 600) << "the next beat";
        }
    };
    following("the group Cuisine (Lampe 2)", [&] { tap("Cuisine"); }, 0, 4);
    following("the light Lampe 1", [&] {
        showTab(true);
        tap("Lampe 1");
    }, 3, 0);
    following("ALL LIGHTS", [&] { tap("ALL LIGHTS"); }, 2, 2);

    click("discoPanelStartStopButton");
    // The stop is carried through before the test ends, so the show isn't still at work when the
    // fixture is torn down.
    settleStop();
}

TEST_F(DiscoGroupSelectorTest, TheKeyboardReachesAndRunsEveryTabAndChip)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    app->activateWindow();
    QApplication::setActiveWindow(app.get());
    auto *choice = find(q("discoLightChoiceButton"));
    choice->setFocus(Qt::TabFocusReason);
    QTest::keyClick(choice, Qt::Key_Return);
    // The comma first lets pending events run and then gives the flag as the condition; without
    // the events the key press might never take effect during the wait.
    ASSERT_TRUE(waitUntil([&] { return processPendingEvents(), disco().discoLightChoiceOpen; }, 2000));
    settle();
    ASSERT_TRUE(selector());
    showTab(true);

    // Tab from the light choice: the two tabs, ALL LIGHTS, each chip in list
    // order, then out of the selector.
    QList<QWidget *> expected{selector()->lightsTab(), selector()->groupsTab(), selector()->allLightsChip()};
    for (DiscoTargetChip *shown : selector()->chips())
        expected << shown;
    // The focus goes back to the button because opening the choice and switching the tab may have
    // moved it, and the Tab sequence has to start just before the selector.
    choice->setFocus(Qt::TabFocusReason);
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        // Fatal on purpose: each Tab is sent to whatever has the focus, so after one wrong stop
        // all the later ones would be wrong too.
        ASSERT_EQ(QApplication::focusWidget(), next)
            << "reached " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(selector()->isAncestorOf(QApplication::focusWidget())) << "then on to the rest of the page";

    // Enter on a tab, Space on a chip, Return on ALL LIGHTS.
    const auto press = [&](QWidget *target, Qt::Key key, const std::function<bool()> &done) {
        // The focus is set directly, so these presses test what the keys do independently of the
        // Tab order checked above.
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, key);
        ASSERT_TRUE(waitUntil([&] { return processPendingEvents(), done(); }, 2000)) << key;
        settle();
    };
    press(selector()->groupsTab(), Qt::Key_Enter, [&] { return !disco().discoTargetTabLights; });
    // The chip is looked up when this call is made, after the press before it has settled. It
    // exists only because the groups tab has just been opened, so the order of these calls
    // matters.
    press(chip(q("Cuisine")), Qt::Key_Space, [&] { return disco().discoGroupNames == HueNameSet{q("Cuisine")}; });
    press(chip(q("Salon")), Qt::Key_Return,
          [&] { return disco().discoGroupNames == HueNameSet({q("Cuisine"), q("Salon")}); });
    // From two targeted groups straight to all lights; the presses that follow then start from a
    // target that names nothing.
    press(selector()->allLightsChip(), Qt::Key_Return, [&] { return disco().discoAllLights; });
    press(selector()->lightsTab(), Qt::Key_Space, [&] { return disco().discoTargetTabLights; });
    press(chip(q("Lampe 2")), Qt::Key_Enter, [&] { return disco().discoLightNames == HueNameSet{q("Lampe 2")}; });
}

TEST_F(DiscoGroupSelectorTest, ALongNameIsElidedAndNeverWidensThePanel)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({420, 860});
    unfold();
    showTab(true);
    auto *panel = find(q("discoBpmMicroPanel"));
    auto *scroll = find<QScrollArea>(q("discoScroll"));
    // Measured with the short names, as the reference for the two width checks below.
    const int panelWidth = panel->width();
    DiscoTargetChip *renamed = chip(q("Lampe 2"));
    ASSERT_TRUE(renamed);

    // The bridge renames the lamp: its chip is relabelled in place.
    ASSERT_EQ(QString::fromUtf8(kWideName).size(), 32);
    // lights[1] is Lampe 2, the lamp whose chip is held in `renamed`.
    model().lightsModel.update([&] { model().lights[1]->name = q(kWideName); });
    settle();
    // Looking up the new name must give the old pointer, which shows the chip was relabelled and
    // not replaced.
    ASSERT_EQ(chip(q(kWideName)), renamed);
    EXPECT_EQ(selector()->chipsBuilt(), 3);
    EXPECT_TRUE(renamed->shownText().endsWith(QChar(0x2026))) << renamed->shownText().toStdString();
    // The size hint still asks for the whole name, so a hint wider than the chip shows that the
    // row's limit, and not the text, decided the width.
    EXPECT_GT(renamed->sizeHint().width(), renamed->width()) << "the name does not fit the row";
    EXPECT_LE(renamed->geometry().right(), renamed->parentWidget()->width());
    EXPECT_EQ(panel->width(), panelWidth) << "the panel keeps its width";
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_EQ(renamed->accessibleName(), q(kWideName)) << "the whole name for assistive tools";

    // Selected, it still fits; a tap targets the whole name.
    renamed->click();
    settle();
    // The target gets the full 32 characters and not the elided text on the chip; a shortened name
    // would match no lamp.
    EXPECT_EQ(disco().discoLightNames, HueNameSet{q(kWideName)});
    EXPECT_EQ(model().currentTargetLabel, std::optional<QString>(q(kWideName)));
    EXPECT_EQ(panel->width(), panelWidth);
}

TEST_F(DiscoGroupSelectorTest, Pictures)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The names are changed on the bridge before any window is opened, so the program reads them
    // as it would read real ones. With lamps 3 to 8 added, the lights tab lists eight.
    bridge->light(q("2"))["name"] = kLongName;
    bridge->addLight(q("3"), {{"name", kWideName}});
    for (int i = 4; i <= 8; ++i)
        bridge->addLight(QString::number(i), {{"name", QStringLiteral("Lampe %1").arg(i).toStdString()}});
    for (const QSize size : {QSize(1280, 720), QSize(1459, 820), QSize(420, 860)}) {
        SCOPED_TRACE(size.width());
        open(size);
        unfold();
        const QString wide = QString::number(size.width());
        // Two groups are targeted, so the picture shows selected chips beside an unselected one.
        tap("Salon");
        tap("Étage");
        scrollTo(selector());
        savePicture(qPrintable(q("disco_light_choice_") + wide + q("_groups.png")),
                    {q("discoGroupSelector"), q("discoTargetTabGroups"), q("discoAllLightsChip")});
        showTab(true);
        tap(kLongName);
        tap("Lampe 4");
        scrollTo(selector());
        // Whole where the row has room for them.
        if (size.width() >= 1280)
            for (const char *name : {kLongName, kWideName})
                EXPECT_EQ(chip(q(name))->shownText(), q(name));
        savePicture(qPrintable(q("disco_light_choice_") + wide + q("_lights.png")),
                    {q("discoGroupSelector"), q("discoTargetTabLights"), q("discoLightChip")});
        // Each size gets a window of its own; the old one is closed before the next open().
        app.reset();
    }
}

// The panel's glow drawn in nine pieces matches the glow drawn whole (the
// tall panel of an unfolded light choice, and a small one drawn whole).
TEST(DiscoGlowTest, NinePiecesMatchTheWholeGlow)
{
    const QColor color(0, 245, 245, 115);
    for (const QSize size : {QSize(300, 900), QSize(722, 2410), QSize(60, 60)}) {
        SCOPED_TRACE(size.height());
        QImage whole(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so both images are cleared before drawing;
        // otherwise leftover memory would show up as differences.
        whole.fill(Qt::transparent);
        QPainter painter(&whole);
        painter.drawPixmap(0, 0, discoGlowPixmap(size, 22, color, 8));
        // The painter is released from the first image here, because the same object is started
        // again on the second.
        painter.end();
        QImage pieces(size, QImage::Format_ARGB32_Premultiplied);
        pieces.fill(Qt::transparent);
        painter.begin(&pieces);
        // Takes the same size, radius, colour and last argument as discoGlowPixmap above; the
        // comparison means something only while the two calls agree.
        discoDrawGlow(painter, size, 22, color, 8);
        painter.end();
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = whole.pixel(x, y);
                const QRgb b = pieces.pixel(x, y);
                // Keeps the largest difference of any channel at any pixel, so one bad seam fails
                // the test even if the rest is identical.
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        // Two steps out of 255 leave room for rounding where pieces are drawn at another place or
        // size.
        EXPECT_LE(worst, 2);
    }
}

} // namespace
