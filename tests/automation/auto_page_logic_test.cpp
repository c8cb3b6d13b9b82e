// What the automation page shows and writes, without its widgets: the row
// texts, the tab widths, the wake modes, the pickers' arithmetic, the
// pending targets of the targets pop-up, the ambiance list without its
// duplicates, and a write that a reload during a pop-up does not lose.
#include "auto/auto_page_logic.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

TEST(AutomationPageTexts, RowTexts)
{
    EXPECT_EQ(targetsSummary(true, {q("a")}, {q("g")}), q("Lampes / Groupes : Tout"));
    EXPECT_EQ(targetsSummary(false, {}, {}), q("Lampes / Groupes : Aucun"));
    EXPECT_EQ(targetsSummary(false, {q("a"), q("b")}, {q("ghost")}), q("Lampes / Groupes : 3 sélectionné(s)"));
    for (const auto &[mode, label] : {std::pair{"magic", "Magic Zone"}, std::pair{"disco", "Zelvane DISCO"},
                                      std::pair{"normal", "Aucun"}, std::pair{"MAGIC", "Aucun"},
                                      std::pair{"", "Aucun"}})
        EXPECT_EQ(automationEffectLabel(q(mode)), q(label)) << mode;
    AutomationTimerConfig slot;
    EXPECT_EQ(automationDurationText(slot), q("Durée : 30 min"));
    slot.wakeMode = q("speed");
    slot.wakeEnabled = false; // also while the wake is OFF
    EXPECT_EQ(automationDurationText(slot), q("Durée : 30 s"));
    EXPECT_EQ(automationAmbianceText(std::nullopt), q("Ambiance : Aucune"));
    EXPECT_EQ(automationAmbianceText(q("Soir")), q("Ambiance : Soir"));
}

TEST(AutomationPageTexts, TabWidths)
{
    struct Case {
        double available;
        double other;
        double selected;
    };
    // Narrow: 24 and at least 36; middle: (W - 246) / 4; wide: 30 and the rest.
    for (const Case &c : {Case{120, 24, 36}, Case{300, 24, 188}, Case{350, 26, 230}, Case{600, 30, 464}}) {
        const AutomationTabWidths widths = automationTabWidths(c.available);
        EXPECT_DOUBLE_EQ(widths.other, c.other) << c.available;
        EXPECT_DOUBLE_EQ(widths.selected, c.selected) << c.available;
    }
}

TEST(AutomationPageTexts, RenameAndTitles)
{
    EXPECT_EQ(automationRenameResult(q("  Chambre  ")), q("Chambre"));
    EXPECT_EQ(automationRenameResult(q("   ")), std::nullopt);
    EXPECT_EQ(automationRenameResult(q("")), std::nullopt);
    EXPECT_EQ(autoPopupTitle(q("?? CHOISIR ??LES JOURS ")), q("CHOISIR LES JOURS"));
    EXPECT_EQ(autoPopupTitle(q("Quoi ?")), q("Quoi ?"));
}

TEST(AutomationPageTexts, WakeModeTable)
{
    struct Case {
        bool enabled;
        const char *mode;
        int shown;
    };
    for (const Case &c : {Case{true, "progressive", 0}, Case{true, "other", 0}, Case{true, "speed", 1},
                          Case{false, "speed", 2}, Case{false, "progressive", 2}}) {
        AutomationTimerConfig slot;
        slot.wakeEnabled = c.enabled;
        slot.wakeMode = q(c.mode);
        EXPECT_EQ(automationWakeModeIndex(slot), c.shown) << c.mode;
    }
    struct Tap {
        int button;
        bool enabled;
        const char *mode;
    };
    for (const Tap &t : {Tap{0, true, "progressive"}, Tap{1, true, "speed"}, Tap{2, false, "speed"}}) {
        AutomationTimerConfig slot;
        slot.wakeEnabled = true;
        slot.wakeMode = q("speed");
        automationApplyWakeMode(slot, t.button);
        EXPECT_EQ(slot.wakeEnabled, t.enabled) << t.button;
        EXPECT_EQ(slot.wakeMode, q(t.mode)) << t.button; // OFF keeps the mode
    }
}

TEST(AutomationPickers, WrapAndDurations)
{
    for (const auto &[value, count, wrapped] :
         {std::tuple{-1, 24, 23}, std::tuple{24, 24, 0}, std::tuple{-1, 60, 59}, std::tuple{60, 60, 0},
          std::tuple{-25, 24, 23}, std::tuple{7, 24, 7}})
        EXPECT_EQ(automationWrap(value, count), wrapped) << value << " mod " << count;
    EXPECT_EQ(automationDurationValues().size(), 16);
    EXPECT_EQ(automationDurationValues().value(automationDurationPosition(7)), 30);
    EXPECT_EQ(automationDurationPosition(60), 15);
    EXPECT_EQ(automationDurationValues().value(automationDurationPosition(5) + 1), 10);
}

TEST(AutomationPopups, PendingTargets)
{
    // Adding a light while "Tout" is ticked unticks it.
    AutomationPendingTargets pending{{true, {}, {}}, std::nullopt};
    pending.setLights({q("Lampe 1")});
    EXPECT_FALSE(pending.targets.allTargets);
    // Removing every name leaves the all flag as it was.
    pending.targets.allTargets = true;
    pending.setLights({});
    EXPECT_TRUE(pending.targets.allTargets);
    // Unticking "Tout" with no names: no target at all.
    pending.setAll(false);
    EXPECT_EQ(pending.targets, (AutomationTargets{false, {}, {}}));
    // The same-lamps row twice: unticked, the loaded set kept.
    const AutomationTargets off{false, {q("Salon")}, {q("Étage")}};
    pending.sameAs(AutomationKind::off, off);
    EXPECT_EQ(pending.marker, AutomationKind::off);
    pending.sameAs(AutomationKind::off, off);
    EXPECT_EQ(pending.marker, std::nullopt);
    EXPECT_EQ(pending.targets, off);
    // A change of "Tout" or of the names clears the marker.
    pending.sameAs(AutomationKind::wake, off);
    pending.setGroups({q("Étage"), q("Cuisine")});
    EXPECT_EQ(pending.marker, std::nullopt);
    // The list pop-up's selection: ticked names go last, stored names kept.
    EXPECT_EQ(automationToggleName({q("ghost"), q("a")}, q("b"), true), (QStringList{q("ghost"), q("a"), q("b")}));
    EXPECT_EQ(automationToggleName({q("ghost"), q("a")}, q("a"), true), (QStringList{q("ghost"), q("a")}));
    EXPECT_EQ(automationToggleName({q("ghost"), q("a")}, q("a"), false), (QStringList{q("ghost")}));
}

TEST(AutomationPopups, AmbiancesWithoutDuplicates)
{
    const auto item = [](const char *name) { return std::make_shared<AmbianceItem>(q(name), 0, std::vector<ArgbColor>{}); };
    const AmbianceList list{item("Soir"), item("soir "), item("  "), item("Matin"), item(" SOIR"), item("matin")};
    QStringList kept;
    for (const AmbianceItemPtr &ambiance : dedupeAmbiances(list))
        kept << ambiance->name;
    EXPECT_EQ(kept, (QStringList{q("Soir"), q("Matin")}));
}

class AutomationWriteTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        zelvaneInstallAutoTimers();
        state = std::make_unique<MainScreenState>();
    }
    void TearDown() override
    {
        state.reset();
        ZelvaneTest::TearDown();
    }
    AutomationModel &model() { return zelvaneAutoTimers(*state).model; }
    std::unique_ptr<MainScreenState> state;
};

TEST_F(AutomationWriteTest, AWriteAfterAReloadGoesToTheSlotNowAtItsPlace)
{
    state->setUp();
    int changes = 0;
    QObject::connect(&model(), &MainScreenPart::changed, [&changes] { ++changes; });
    const AutomationTimerPtr captured = model().autoOffTimers[1];
    // The account brings a document that renames slot 2 of the OFF list:
    // the list holds a new record there.
    hueSetString(kAutoSettingsKey, q(R"({"autoOffTimers":[{"name":"Timer 1"},{"name":"Nuit"}]})"));
    zelvaneAutoTimers(*state).loadAutomationSettingsFromStorage();
    ASSERT_NE(model().autoOffTimers[1], captured);
    changes = 0;
    ASSERT_TRUE(automationWriteSlot(*state, AutomationKind::off, captured, 1,
                                    [](AutomationTimerConfig &s) { s.autoOffTime = {22, 15}; }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model().autoOffTimers[1]->autoOffTime, (AutomationTime{22, 15}));
    EXPECT_EQ(model().autoOffTimers[1]->name, q("Nuit"));
    const QString stored = hueGetString(kAutoSettingsKey).value_or(QString());
    EXPECT_TRUE(stored.contains(q(R"("name":"Nuit")"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(q(R"("autoOffTime":{"hour":22,"minute":15})"))) << stored.toStdString();

    // Closed: nothing is written or saved.
    state->close();
    hueSetString(kAutoSettingsKey, q("{}"));
    EXPECT_FALSE(automationWriteSlot(*state, AutomationKind::off, model().autoOffTimers[1], 1,
                                     [](AutomationTimerConfig &s) { s.autoOffTime = {1, 1}; }));
    EXPECT_FALSE(automationWritePage(*state, [](AutomationModel &m) { m.autoPresenceTabIndex = 1; }));
    EXPECT_EQ(hueGetString(kAutoSettingsKey), q("{}"));
    EXPECT_EQ(model().autoOffTimers[1]->autoOffTime, (AutomationTime{22, 15}));
}

} // namespace
