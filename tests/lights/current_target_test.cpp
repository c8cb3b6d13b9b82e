/*
 * Checks how a chosen target, kept as a kind and sets of names, turns into a label, lists of
 * lights and groups, and an on or off answer. A table applies selections to the current state of a
 * freshly filled model, then reads the results through the main screen state. The older target
 * fields are compared after an explicit sync, because the table changes the current state
 * directly. Two further tests cover the name sets without any model, and the group selection that
 * updates everything in one notification.
 */
#include "main_state/main_screen_state.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// lights: 0 "Lampe 1" on, 1 "Lampe 2" off, 2 "Lampe 3" off, 3 "Jumelle" on, 4 "Jumelle" off
// groups: 0 "Salon" (any on) {Lampe 3, Lampe 1, Fantôme}, 1 "Chambre" (off) {Lampe 2},
//         2 "Jumeaux" (any on) {Jumelle}
void fillModel(MainScreenState &state)
{
    // The order matters: the cases name lights by their index here. The two "Jumelle" differ only
    // in being on or off, so that a lookup by name has to find both.
    const std::pair<const char *, bool> lights[] = {
        {"Lampe 1", true}, {"Lampe 2", false}, {"Lampe 3", false}, {"Jumelle", true}, {"Jumelle", false}};
    for (const auto &[name, on] : lights) {
        auto light = std::make_shared<LightItem>();
        light->name = QString::fromUtf8(name);
        light->on = on;
        state.lights.push_back(light);
    }
    // A group's on flag is given, not worked out from its lights. "Fantôme" matches no light and
    // must be skipped when "Salon" is resolved. "Salon" also lists Lampe 3 before Lampe 1, which
    // shows that the result follows the model's order, not the group's.
    state.groups = {
        std::make_shared<GroupItem>(QStringLiteral("Salon"), true,
                                    QStringList{QStringLiteral("Lampe 3"), QStringLiteral("Lampe 1"),
                                                QStringLiteral("Fantôme")},
                                    QStringLiteral("1")),
        std::make_shared<GroupItem>(QStringLiteral("Chambre"), false, QStringList{QStringLiteral("Lampe 2")},
                                    QStringLiteral("2")),
        std::make_shared<GroupItem>(QStringLiteral("Jumeaux"), true, QStringList{QStringLiteral("Jumelle")}),
    };
}

// Keeps order and repeats as given; dropping duplicates is left to the code under test.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *name : list)
        out.append(QString::fromUtf8(name));
    return out;
}

TEST(CurrentTarget, SelectionsLabelsAndResolvers)
{
    struct Case {
        const char *what;
        // Works on the current state alone, so a case can combine several steps or set fields that
        // no single selection would give.
        std::function<void(HueCurrentState &)> select;
        HueLightTargetKind kind;
        QString label;
        // Indexes into the model's lights and groups, in the order the resolvers must return them.
        std::vector<int> lights;
        std::vector<int> groups;
        bool on;
    };
    using K = HueLightTargetKind;
    // For lights, on means that all of them are: Lampe 1 alone is on, Lampe 1 with Lampe 2 is not.
    // Groups follow the same rule with their own flags, so "Salon" counts as on although Lampe 3
    // is off, while "Salon" with "Chambre" does not. An empty target is off.
    const Case cases[] = {
        {"fresh state", [](HueCurrentState &) {}, K::allLights, "All lights", {0, 1, 2, 3, 4}, {}, false},
        {"one light, named twice", [](HueCurrentState &s) { s.selectIndividualLights(names({"Lampe 1", "Lampe 1"})); },
         K::individualLights, "Lampe 1", {0}, {}, true},
        {"two lights, resolved in list order",
         [](HueCurrentState &s) { s.selectIndividualLights(names({"Lampe 2", "Lampe 1"})); }, K::individualLights,
         "Lumières individuelles", {0, 1}, {}, false},
        {"no light", [](HueCurrentState &s) { s.selectIndividualLights({}); }, K::individualLights,
         "Lumières individuelles", {}, {}, false},
        {"lights then one group: the group's any-on decides",
         [](HueCurrentState &s) {
             // The group replaces the two lights. Lampe 2 would otherwise remain in the result,
             // but only the members of "Salon", 0 and 2, are expected.
             s.selectIndividualLights(names({"Lampe 1", "Lampe 2"}));
             s.selectOnlyGroup(QStringLiteral("Salon"));
         },
         K::groups, "Salon", {0, 2}, {0}, true},
        {"a group that is off", [](HueCurrentState &s) { s.selectOnlyGroup(QStringLiteral("Chambre")); }, K::groups,
         "Chambre", {1}, {1}, false},
        {"a shared name selects both lights", [](HueCurrentState &s) { s.selectOnlyGroup(QStringLiteral("Jumeaux")); },
         K::groups, "Jumeaux", {3, 4}, {2}, true},
        {"targeted group deleted",
         [](HueCurrentState &s) {
             s.selectOnlyGroup(QStringLiteral("Salon"));
             // The kind stays on groups with no name left, which has its own label and does not
             // fall back to all lights.
             s.groupNames.remove(QStringLiteral("Salon"));
         },
         K::groups, "Aucune cible", {}, {}, false},
        {"two groups",
         [](HueCurrentState &s) {
             // Set by hand because selectOnlyGroup() leaves a single name.
             s.kind = HueLightTargetKind::groups;
             s.groupNames = HueNameSet{QStringLiteral("Chambre"), QStringLiteral("Salon")};
         },
         K::groups, "Plusieurs groupes", {0, 1, 2}, {0, 1}, false},
        {"a group that no longer exists still names the target",
         [](HueCurrentState &s) { s.selectOnlyGroup(QStringLiteral("Disparu")); }, K::groups, "Disparu", {}, {},
         false},
        {"a missing group beside a present one",
         [](HueCurrentState &s) {
             // The label counts names, not groups found: two names give "Plusieurs groupes"
             // although only "Jumeaux" resolves. The missing one does not weigh on the on answer
             // either.
             s.kind = HueLightTargetKind::groups;
             s.groupNames = HueNameSet{QStringLiteral("Disparu"), QStringLiteral("Jumeaux")};
         },
         K::groups, "Plusieurs groupes", {3, 4}, {2}, true},
        {"groups resolve whatever the kind",
         [](HueCurrentState &s) {
             s.selectIndividualLights(names({"Lampe 2"}));
             // The kind decides the label, the lights and the on answer, while the groups come
             // from the names alone: "Salon" resolves even though the target is still Lampe 2.
             s.groupNames.insert(QStringLiteral("Salon"));
         },
         K::individualLights, "Lampe 2", {1}, {0}, false},
        {"back to all lights",
         [](HueCurrentState &s) {
             s.selectOnlyGroup(QStringLiteral("Salon"));
             s.selectAllLights();
         },
         K::allLights, "All lights", {0, 1, 2, 3, 4}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new model for each case, so no selection carries over to the next.
        MainScreenState state;
        fillModel(state);
        c.select(state.currentState);
        EXPECT_EQ(state.currentState.kind, c.kind);
        EXPECT_EQ(state.currentState.lightLabel(), c.label);
        EXPECT_EQ(state.homeTargetLabelForPower(), c.label);
        // No case touches the mode, so its default text must survive every selection.
        EXPECT_EQ(state.currentState.modeLabel, QStringLiteral("Normal"));
        // Lists of shared pointers compare by identity: the expected items must be the model's own
        // objects, and light 3 is not mistaken for its namesake 4.
        LightList lights;
        for (int i : c.lights)
            lights.push_back(state.lights[i]);
        GroupList groups;
        for (int i : c.groups)
            groups.push_back(state.groups[i]);
        EXPECT_EQ(state.currentTargetLights(), lights);
        EXPECT_EQ(state.currentTargetGroups(), groups);
        EXPECT_EQ(state.isHomeCurrentTargetOn(), c.on);
        // Copies the selection into the older fields, which the two checks below read.
        state.syncLegacyHomeTargetFromCurrentState();
        EXPECT_EQ(state.allLightsSelected, c.kind == HueLightTargetKind::allLights);
        EXPECT_EQ(state.selectedGroups, groups);
    }
}

TEST(CurrentTarget, SelectionsEmptyTheOtherKindsNames)
{
    // No model behind it: selections store names without checking that they exist.
    HueCurrentState state;
    // Different from the default "Normal", so that a selection resetting the mode would be
    // noticed.
    state.modeLabel = QStringLiteral("MAGIC ZONE");
    state.groupNames.insert(QStringLiteral("Salon"));
    state.selectIndividualLights(names({"B", "A", "B"}));
    EXPECT_TRUE(state.groupNames.isEmpty());
    // The repeated B is dropped and the first position of each name is kept, without sorting.
    EXPECT_EQ(state.lightNames.values(), names({"B", "A"}));
    state.selectOnlyGroup(QStringLiteral("Salon"));
    EXPECT_TRUE(state.lightNames.isEmpty());
    state.selectAllLights();
    EXPECT_TRUE(state.groupNames.isEmpty());
    EXPECT_EQ(state.modeLabel, QStringLiteral("MAGIC ZONE")); // selections never touch the mode
    // The text carries the type's name before the value, and these checks fix that exact form.
    EXPECT_EQ(hueLightTargetKindText(HueLightTargetKind::individualLights),
              QStringLiteral("HueLightTargetKind.individualLights"));
    EXPECT_EQ(zelvaneLampActionResultText(ZelvaneLampActionResult::deleted),
              QStringLiteral("ZelvaneLampActionResult.deleted"));

    // A renamed name moves to the end; an absent one changes nothing.
    HueNameSet set{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    EXPECT_TRUE(set.rename(QStringLiteral("A"), QStringLiteral("Z")));
    EXPECT_FALSE(set.rename(QStringLiteral("Q"), QStringLiteral("Y")));
    EXPECT_EQ(set.values(), names({"B", "C", "Z"}));
}

TEST(CurrentTarget, ResolvedListsAreNewAndGroupTargetIsOneUpdate)
{
    MainScreenState state;
    fillModel(state);
    LightList all = state.currentTargetLights();
    // Added to the caller's list only: the model must still count its five lights.
    all.push_back(std::make_shared<LightItem>());
    EXPECT_EQ(state.lights.size(), 5u);

    // Connected before the selection so that it counts each signal sent: the label, the flag and
    // the group list change together, yet listeners hear of it once.
    QSignalSpy spy(&state.target, &MainScreenPart::changed);
    // Unlike the selections in the table, this one also brings the older fields up to date, with
    // no separate sync.
    state.selectGroupTarget(state.groups[1]);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(state.currentTargetLabel, QStringLiteral("Chambre"));
    EXPECT_FALSE(state.allLightsSelected);
    EXPECT_EQ(state.selectedGroups, GroupList{state.groups[1]});
    EXPECT_EQ(state.currentState.groupNames.values(), names({"Chambre"}));
}

} // namespace
