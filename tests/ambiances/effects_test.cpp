// Applying palettes and effect ambiances, the effect controls and the
// ZADAZ AZIVA DIV selection, and the target following the shared engine,
// against the fake bridge.
#include "ambiances/ambiance_catalogue.h"
#include "ambiances/ambiance_support.h"
#include "main_state/builtin_ambiances.h"

namespace {

// Runs palettes and effects on a screen tied to a fake bridge and judges them by the requests the
// bridge logged, the notifications posted and the screen state. Palettes go through finish(),
// which moves the manual clock whenever the flow sleeps; effects run on the shared engine, which
// has to be stopped before the next one is tried. The network check opens each test because the
// fixture's set-up returns early without the test network, leaving the bridge and the screen state
// null.
class EffectsTest : public AmbianceBridgeTest {
protected:
    // Searches the built-in list, not the one on screen, and returns null for an unknown name.
    AmbianceItemPtr palette(const char *name) const
    {
        for (AmbianceItemPtr &a : zelvaneBuiltInAmbiances())
            if (a->name == q(name))
                return a;
        return nullptr;
    }
    QStringList lightPuts() const
    {
        QStringList sent;
        // The path /api/<key>/lights/2/state starts with a slash, so section 0 is empty and
        // section 4 is the lamp id, here "2". Refused commands are listed too, since the log holds
        // what arrived.
        for (const FakeRequest &request : bridge->requests("PUT", q("/api/*")))
            if (request.path.contains(q("/lights/")))
                sent << request.path.section(QLatin1Char('/'), 4, 4);
        return sent;
    }
    MainScreenEffectControls &controls() { return ops().effects; }
};

TEST_F(EffectsTest, APaletteIsSaidAppliedOnlyForTheLampsThatTookIt)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const AmbianceItemPtr tropical = palette("Tropical");
    finish(ops().applyAmbiance(tropical));
    EXPECT_EQ(lightPuts(), (QStringList{q("1"), q("2"), q("3")})) << "every light, in list order";
    EXPECT_TRUE(posted().contains(q("success: Ambiance Tropical appliquée : 3/3 lampe(s) confirmée(s)")));
    EXPECT_EQ(state->effects.activeAmbiance, tropical);
    EXPECT_EQ(state->currentState.kind, HueLightTargetKind::allLights);
    EXPECT_EQ(state->currentState.modeLabel, q("Tropical"));
    EXPECT_EQ(state->currentTargetLabel, q("All lights"));
    // Lampe 1 and Lampe 3 started switched off, so Salon and Bureau can be on here only because
    // the palette was confirmed.
    EXPECT_TRUE(std::all_of(state->groups.begin(), state->groups.end(), [](const GroupItemPtr &g) { return g->anyOn; }));

    // One lamp refuses: a warning with the count, nothing said to run.
    bridge->clearLog();
    // The refusal is in the body of the answer, as a Hue error entry, so a reply alone does not
    // count as a confirmation.
    bridge->script("PUT", path("/lights/2/state"),
                   {.body = R"([{"error":{"type":201,"address":"/lights/2/state/xy","description":"off"}}])"});
    // Tropical left this group on. It is put back to off so that the check after the next palette
    // can tell whether the refused lamp wrongly turned it on.
    state->update([&] { group("Cuisine")->anyOn = false; });
    const AmbianceItemPtr noel = palette("Noël");
    finish(ops().applyAmbiance(noel));
    EXPECT_EQ(lightPuts().size(), 3) << "the next lamps still get theirs";
    EXPECT_TRUE(posted().contains(q("warning: Ambiance Noël appliquée : 2/3 lampe(s) confirmée(s)")));
    EXPECT_FALSE(posted().contains(q("success: Ambiance Noël appliquée : 2/3 lampe(s) confirmée(s)")));
    // Tropical was active before; a partly applied palette clears it and does not take its place.
    EXPECT_FALSE(state->effects.activeAmbiance);
    EXPECT_EQ(state->currentState.modeLabel, q("Normal"));
    EXPECT_FALSE(group("Cuisine")->anyOn) << "its lamp did not take the colour";

    // Without a bridge to send to, nothing is shown as applied.
    zelvanePrefs().remove(q("zelvane_application_key"));
    // The key goes under both preference names, so that neither can supply one for the next
    // attempt.
    zelvanePrefs().remove(q("hue_key"));
    bridge->clearLog();
    // Taken before the attempt, to show that the screen does not take on the new colour ahead of a
    // confirmation.
    const ArgbColor before = light("Lampe 3")->color;
    finish(ops().applyAmbiance(palette("Party")));
    EXPECT_TRUE(lightPuts().isEmpty());
    EXPECT_EQ(state->status.statusText, q("Bridge non connecté"));
    EXPECT_EQ(light("Lampe 3")->color, before);
    EXPECT_FALSE(state->effects.activeAmbiance);
}

TEST_F(EffectsTest, EffectAmbiancesStartTheirEffect)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    for (const char *name : {"MAGIC ZONE", "VOVIR ARU VID"}) {
        SCOPED_TRACE(name);
        // The effect keeps running after this flow ends, so what is awaited is the start, not the
        // effect.
        runTask(ops().applyAmbiance(zelvaneEffectAmbiance(q(name))), 30000);
        ASSERT_TRUE(zelvaneMagicZone().isRunning());
        EXPECT_EQ(zelvaneMagicZoneModeLabel(zelvaneMagicZone().mode()), q(name));
        EXPECT_EQ(state->currentState.modeLabel, q(name));
        ASSERT_TRUE(state->effects.activeAmbiance);
        EXPECT_EQ(state->effects.activeAmbiance->name, q(name));
        EXPECT_EQ(zelvaneMagicZone().group()->name, q("ALL LIGHTS"));
        // The second effect must start from an idle engine, or its running check could pass on the
        // first one's account.
        zelvaneMagicZone().stop(q("test"));
    }
    EXPECT_TRUE(posted().contains(q("info: MAGIC ZONE activé sur ALL LIGHTS")));
    EXPECT_TRUE(posted().contains(q("info: VOVIR ARU VID activé sur ALL LIGHTS")));

    // ZADAZ AZIVA DIV needs two groups.
    QString shown;
    // Keeps the latest message text; the number that comes with it is ignored.
    QObject::connect(&ops().model, &AmbianceModel::message, [&](const QString &text, int) { shown = text; });
    // With no group selected the flow ends normally and the refusal shows as a message, with the
    // engine left idle.
    runTask(ops().applyAmbiance(zelvaneEffectAmbiance(q("ZADAZ AZIVA DIV"))), 30000);
    EXPECT_FALSE(zelvaneMagicZone().isRunning());
    EXPECT_EQ(shown, q("Sélectionne au moins deux groupes différents pour ZADAZ AZIVA DIV."));
    controls().toggleMultiMagicOneGroup(group("Salon"), true);
    controls().toggleMultiMagicOneGroup(group("Bureau"), true);
    runTask(ops().applyAmbiance(zelvaneEffectAmbiance(q("ZADAZ AZIVA DIV"))), 30000);
    ASSERT_TRUE(zelvaneMagicZone().isMultiHueOneRunning());
    // Salon was chosen first, yet Bureau is named first: the target does not follow the order of
    // selection.
    EXPECT_EQ(state->currentState.groupNames.values(), (QStringList{q("Bureau"), q("Salon")})) << "in the order of groups";
    EXPECT_TRUE(posted().contains(q("info: ZADAZ AZIVA DIV activé sur Bureau, Salon")));
}

TEST_F(EffectsTest, TheSelectionChipsGiveColoursRefuseOverlapsAndStopBelowTwoGroups)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    state->update([&] {
        // Étage shares Lampe 1 with Salon and Lampe 2 with Cuisine, which makes it overlap both
        // groups selected below.
        state->groups.push_back(std::make_shared<GroupItem>(q("Étage"), false, QStringList{q("Lampe 1"), q("Lampe 2")}, q("9")));
    });
    QString shown;
    QObject::connect(&ops().model, &AmbianceModel::message, [&](const QString &text, int) { shown = text; });
    const MultiMagicOneSelection &selection = ops().model.multiMagicOne;
    controls().toggleMultiMagicOneGroup(group("Salon"), true);
    controls().toggleMultiMagicOneGroup(group("Cuisine"), true);
    // The first two groups receive different starting colours, 0.56 and 0.93, without any slider
    // being moved.
    EXPECT_DOUBLE_EQ(selection.colorOf(q("Salon")), 0.56);
    EXPECT_DOUBLE_EQ(selection.colorOf(q("Cuisine")), 0.93);
    controls().toggleMultiMagicOneGroup(group("Salon"), false);
    controls().toggleMultiMagicOneGroup(group("Salon"), true);
    EXPECT_DOUBLE_EQ(selection.colorOf(q("Salon")), 0.56) << "a group comes back with its colour";
    // Removing and re-adding Salon restores its colour but not its place: it now comes after
    // Cuisine.
    EXPECT_EQ(selection.groups.values(), (QStringList{q("Cuisine"), q("Salon")}));

    controls().toggleMultiMagicOneGroup(group("Étage"), true);
    // Étage overlaps both selected groups, but the message names one, Cuisine, the first in the
    // selection.
    EXPECT_EQ(shown, q("Étage et Cuisine partagent au moins une lampe. Une lampe ne peut appartenir qu’à une seule zone "
                       "active."));
    EXPECT_FALSE(selection.groups.contains(q("Étage")));

    // Running, then one group too few: stopped and said.
    controls().toggleMultiMagicOne();
    ASSERT_TRUE(zelvaneMagicZone().isMultiHueOneRunning());
    // Two groups become one, below the minimum, so this call has to stop the engine as well as
    // change the selection.
    controls().toggleMultiMagicOneGroup(group("Salon"), false);
    EXPECT_FALSE(zelvaneMagicZone().isRunning());
    EXPECT_FALSE(state->effects.activeAmbiance);
    EXPECT_EQ(state->currentState.modeLabel, q("Normal"));
    EXPECT_TRUE(posted().contains(q("info: ZADAZ AZIVA DIV arrêté : deux groupes minimum sont nécessaires.")));
    // The toggle does not wait for its write to storage, so the test waits for the text to appear
    // before checking its form.
    waitUntil([] { return zelvanePrefs().getString(q("zelvane_multi_magic_one_v1")).value_or(QString()).contains(q("Cuisine")); });
    EXPECT_TRUE(zelvanePrefs().getString(q("zelvane_multi_magic_one_v1")).value_or(QString()).contains(q("\"group\":\"Cuisine\"")));

    // Handing a group over from its screen adds it even when it overlaps,
    // opens the AMBIANCES page on the card and then asks to show it.
    int reveals = 0;
    QObject::connect(&ops().model, &AmbianceModel::revealMultiMagicOneCard, [&] { ++reveals; });
    // Starts from another page, so that ending on AMBIANCES proves the hand-over changed it.
    state->setPage(main_pages::home);
    state->ambiancesGroup().openMultiMagicOneForGroup(group("Étage"));
    // Cuisine is still selected and shares Lampe 2 with Étage; the chip would refuse this group,
    // the hand-over does not.
    EXPECT_TRUE(selection.groups.contains(q("Étage")));
    EXPECT_EQ(state->currentState.groupNames.values(), QStringList{q("Étage")});
    EXPECT_EQ(state->shell.page, main_pages::ambiances);
    EXPECT_TRUE(ops().model.multiMagicLuxControlsOpen);
    EXPECT_FALSE(ops().model.magicZoneControlsOpen);
    // The card is revealed after 280 ms of manual clock time: nothing at 279, exactly one signal
    // at 280.
    clock->advance(279);
    EXPECT_EQ(reveals, 0);
    clock->advance(1);
    EXPECT_EQ(reveals, 1);
}

TEST_F(EffectsTest, TheTargetFollowsTheEngineOnlyToARealGroup)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        // `group` is a function so that the lookup happens inside the loop, against the groups the
        // screen holds at that moment. `hueOne` picks the effect to start; the last three members
        // are the expected target.
        const char *name;
        std::function<GroupItemPtr()> group;
        bool hueOne;
        HueLightTargetKind kind;
        QStringList groups;
        const char *label;
    };
    // The starting target differs from Bureau, so "followed the engine" and "left alone" give
    // different results.
    const QString before = q("Cuisine");
    // The copy has the name, lamp and id of Bureau and still leaves the target on Cuisine:
    // matching goes by the group object itself, not by its contents. A single lamp wrapped as a
    // group is not followed either.
    const Case cases[] = {
        {"real group", [&] { return group("Bureau"); }, true, HueLightTargetKind::groups, {q("Bureau")}, "Bureau"},
        {"a copy of a real group",
         [&] { return std::make_shared<GroupItem>(q("Bureau"), true, QStringList{q("Lampe 3")}, q("3")); }, false,
         HueLightTargetKind::groups, {q("Cuisine")}, "Cuisine"},
        {"all lights", [] { return std::make_shared<GroupItem>(q("ALL LIGHTS"), true, QStringList{}); }, false,
         HueLightTargetKind::allLights, {}, "All lights"},
        {"one light", [] { return std::make_shared<GroupItem>(q("Lampe 1"), true, QStringList{q("Lampe 1")}); }, true,
         HueLightTargetKind::groups, {q("Cuisine")}, "Cuisine"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts target, mode and active ambiance back, so that a case cannot pass on what the
        // previous one left.
        state->update([&] {
            state->currentState.selectOnlyGroup(before);
            state->currentState.modeLabel = q("Normal");
            state->effects.activeAmbiance.reset();
        });
        const GroupItemPtr g = c.group();
        if (c.hueOne)
            zelvaneMagicZone().startHueOne(g, ZelvaneEffectLights(state.get(), &state->lights));
        else
            zelvaneMagicZone().start(g, ZelvaneEffectLights(state.get(), &state->lights), q("test"));
        ASSERT_TRUE(zelvaneMagicZone().isRunning());
        state->update([&] { state->ambiancesGroup().syncCurrentStateFromMagicZone(); });
        const QString label = c.hueOne ? q("VOVIR ARU VID") : q("MAGIC ZONE");
        EXPECT_EQ(state->currentState.kind, c.kind);
        if (c.kind == HueLightTargetKind::groups)
            EXPECT_EQ(state->currentState.groupNames.values(), c.groups);
        EXPECT_EQ(state->currentTargetLabel, q(c.label));
        // The mode label and the active ambiance follow the engine in all four cases, even where
        // the target stays on Cuisine.
        EXPECT_EQ(state->currentState.modeLabel, label);
        ASSERT_TRUE(state->effects.activeAmbiance);
        EXPECT_EQ(state->effects.activeAmbiance->name, label);
        // Only the first case moves the target to Bureau; there the selection must hold the
        // screen's own group object.
        if (c.kind == HueLightTargetKind::groups && c.groups == QStringList{q("Bureau")})
            EXPECT_EQ(state->selectedGroups, GroupList{group("Bureau")});
        zelvaneMagicZone().stop(q("test"));
    }
    // Idle: nothing changes, not even the labels.
    state->update([&] { state->currentTargetLabel = q("inchangé"); });
    // The placeholder label would be overwritten by any recomputation, so its survival shows that
    // an idle engine leaves the target alone.
    state->update([&] { state->ambiancesGroup().syncCurrentStateFromMagicZone(); });
    EXPECT_EQ(state->currentTargetLabel, q("inchangé"));
    // The last case ran VOVIR ARU VID, and neither stopping the engine directly nor this idle sync
    // resets the label to Normal.
    EXPECT_EQ(state->currentState.modeLabel, q("VOVIR ARU VID"));
}

} // namespace
