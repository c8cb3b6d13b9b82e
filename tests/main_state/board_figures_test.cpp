// The board's figures: one table of situations and the texts and colours
// that the page and the pane show for them; the automation labels, the sync
// date, the bubble highlight, and the board's stop.
#include "link/hue_http.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/board_figures.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

#include <QDateTime>
#include <functional>

namespace {

// Decodes the literal as UTF-8, so that the accents and middle dots in the inputs and in the
// expected texts become the same characters the board builds.
QString q(const char *text) { return QString::fromUtf8(text); }

// Fills the name and the on state and leaves the other fields at their defaults: the rows below
// count lights, count the lit ones and match them to groups by name.
LightItemPtr light(const char *name, bool on)
{
    auto item = std::make_shared<LightItem>();
    item->name = q(name);
    item->on = on;
    return item;
}

// A light count of -1 marks a profile without a stored count, so the rows that pass it expect the
// number of loaded lights instead. The key is the one activeBridgeStored uses.
HuePrivateBridgeProfile profile(const char *id, const char *ip, const char *model, const char *customName,
                                int lightCount, bool enabled)
{
    HuePrivateBridgeProfile p;
    p.id = q(id);
    p.ip = q(ip);
    p.applicationKey = q("key");
    p.model = q(model);
    p.customName = q(customName);
    p.lightCount = lightCount;
    p.enabled = enabled;
    return p;
}

// The active bridge stored with an address, a key and an id.
BoardStoredValues activeBridgeStored(const char *id = "001788fffe000001")
{
    // The model, the profiles and the synced list stay unset. A row that needs them adds them
    // after this call; without a model or profile the hub is expected to read "Hub Hue".
    BoardStoredValues stored;
    stored.bridgeIp = q("192.168.77.10");
    stored.applicationKey = q("key");
    stored.bridgeId = q(id);
    return stored;
}

// An empty field is not checked, so a row names just the figures it is about. The rows use
// designated initializers, which C++ accepts in declaration order only: moving a field here means
// reordering the rows that set it.
struct Expected {
    std::optional<const char *> hubValue;
    // Compared with QColor::rgba(), so the alpha takes part in the comparison as well as the three
    // colours.
    std::optional<QRgb> hubColor;
    std::optional<const char *> bridgesValue;
    std::optional<QRgb> bridgesColor;
    std::optional<const char *> lightsValue;
    std::optional<const char *> paneHubValue;
    std::optional<QRgb> paneHubColor;
    std::optional<const char *> paneGroupsLights;
    std::optional<const char *> paneStateLine;
    std::optional<const char *> automationValue;
    std::optional<const char *> ambiancesValue;
    std::optional<const char *> discoSubtitle;
    std::optional<const char *> paneDiscoValue;
    // Three states matter here: absent means unchecked, while a stored false is still compared, as
    // the disco preview row needs.
    std::optional<bool> somethingAnimates;
    std::optional<const char *> lightsOnLine;
    std::optional<const char *> stateLabels; // light label + " | " + mode label
};

// One situation. setUp receives default-constructed values and changes what the situation needs,
// so rows do not depend on each other or on their order.
struct FigureCase {
    const char *name;
    std::function<void(BoardModelValues &, BoardStoredValues &)> setUp;
    Expected expected;
};

// Feeds each row through boardFigures() once and compares the texts and colours the row names. To
// cover a new rule, add a row; a new figure also needs a field in Expected and a check in the
// loop.
TEST(BoardFigures, Rules)
{
    using namespace board_colors;
    const FigureCase cases[] = {
        {"nothing stored, nothing loaded",
         [](BoardModelValues &, BoardStoredValues &) {},
         {.hubValue = "Aucun Hub sélectionné",
          .hubColor = orangeAccent,
          .bridgesValue = "Aucun Bridge enregistré",
          .bridgesColor = orangeAccent,
          .lightsValue = "0 lumière(s) reconnue(s) par le Bridge",
          .paneHubValue = "Aucun Hub sélectionné",
          .paneHubColor = orangeAccent,
          .paneGroupsLights = "0 groupe(s) · 0 lumière(s)",
          .paneStateLine = "Aucun Hub connecté · détectez votre Hub",
          .automationValue = "AUTO : 0  -  PRÉSENCE : 0",
          .lightsOnLine = "0 lumière(s) active(s)",
          .stateLabels = "All lights | Normal"}},
        {"a Pro hub with a custom name and 12 stored lights",
         [](BoardModelValues &, BoardStoredValues &s) {
             // The stored id is upper case and the profile's is lower case. They must count as one
             // bridge, hence "1 Bridge enregistré" and not two.
             s = activeBridgeStored("001788FFFE000001");
             // The spaces around the custom name are trimmed in the texts. The stored 12 is shown
             // although no lamp is loaded, while the pane's state line still asks for a refresh of
             // the lamps.
             s.privateProfiles = {profile("001788fffe000001", "192.168.77.10", "BSB003", " Salon ", 12, true)};
             s.activeProfile = s.privateProfiles.first();
         },
         {.hubValue = "Salon · Hub Pro · 12 lumières\n1 Hub actif",
          .hubColor = amberAccent,
          .bridgesValue = "1 Bridge enregistré\n1 actif · Piloté : Salon · Hub Pro · 192.168.77.10",
          .bridgesColor = greenAccent,
          .paneHubValue = "Salon · Hub Pro · 12 lumière(s)",
          .paneHubColor = amberAccent,
          .paneStateLine = "Aucune lampe chargée · actualisez les lampes"}},
        {"a profile without a stored light count, three lights loaded",
         [](BoardModelValues &m, BoardStoredValues &s) {
             s = activeBridgeStored();
             s.bridgeModel = q("BSB002");
             // With -1 as the stored count, the three loaded lights supply the number: "3
             // lumières" on the page and "3 lumière(s)" in the pane.
             s.privateProfiles = {profile("001788fffe000001", "192.168.77.10", "BSB002", "", -1, true)};
             s.activeProfile = s.privateProfiles.first();
             // A and C are on and B is off, which gives "2 / 3" in the pane and 2 active lights.
             m.lights = {light("A", true), light("B", false), light("C", true)};
         },
         {.hubValue = "Hub V2 · 3 lumières\n1 Hub actif",
          .hubColor = piloted,
          .lightsValue = "3 lumière(s) reconnue(s) par le Bridge",
          .paneHubValue = "Hub V2 · 3 lumière(s)",
          .paneHubColor = cyanAccent,
          .paneStateLine = "2 / 3 lumière(s) allumée(s)",
          .lightsOnLine = "2 lumière(s) active(s)"}},
        {"the live sync says the bridge does not answer",
         [](BoardModelValues &m, BoardStoredValues &s) {
             s = activeBridgeStored();
             s.bridgeModel = q("BSB002");
             // The lamps are still loaded, yet neither their count nor "2 / 3" may appear: once
             // the bridge is silent, the last known states say nothing about the present.
             m.lights = {light("A", true), light("B", false), light("C", true)};
             m.bridgeUnreachable = true;
         },
         {.hubValue = "Hub V2 · injoignable\n1 Hub actif",
          .hubColor = orangeAccent,
          .paneHubValue = "Hub V2 · injoignable",
          .paneHubColor = orangeAccent,
          .paneStateLine = "Hub injoignable · état des lampes inconnu"}},
        {"a profile without a stored light count, nothing loaded",
         [](BoardModelValues &, BoardStoredValues &s) {
             s = activeBridgeStored();
             // The -1 must not reach the screen. With nothing loaded either, both texts read 0,
             // and the page uses the singular "lumière".
             s.privateProfiles = {profile("001788fffe000001", "192.168.77.10", "BSB002", "", -1, true)};
             s.activeProfile = s.privateProfiles.first();
         },
         {.hubValue = "Hub V2 · 0 lumière\n1 Hub actif", .paneHubValue = "Hub V2 · 0 lumière(s)"}},
        {"no profile but a stored address and key",
         [](BoardModelValues &, BoardStoredValues &s) { s = activeBridgeStored(); },
         {.hubValue = "Hub Hue · 0 lumière\n1 Hub actif",
          .bridgesValue = "1 Bridge enregistré\n1 actif · Piloté : Hub Hue · 192.168.77.10"}},
        {"an address without a key is piloted but not saved",
         [](BoardModelValues &, BoardStoredValues &s) {
             // The address alone is enough for the hub to be named, but without the key it counts
             // neither as saved nor as active, and the pane reports no connected hub.
             s = activeBridgeStored();
             s.applicationKey.clear();
         },
         {.hubValue = "Hub Hue · 0 lumière\n0 Hub actif",
          .bridgesValue = "Aucun Bridge enregistré",
          .paneStateLine = "Aucun Hub connecté · détectez votre Hub"}},
        {"active bridges: enabled, same id, same address; not another disabled one",
         [](BoardModelValues &, BoardStoredValues &s) {
             // This id has colons and capitals, the profile's has neither. Ids are compared
             // without regard to either, otherwise the second profile below would not count as
             // active.
             s = activeBridgeStored("00:17:88:FF:FE:00:00:01");
             // Each profile tests one reason. The first is enabled, the second is disabled but has
             // the active id, the third is disabled but has the active address, and the fourth has
             // none of these. That makes 3 active out of 4.
             s.privateProfiles = {profile("aaaaaaaaaaaaaaaa", "192.168.77.20", "BSB002", "", 1, true),
                                  profile("001788fffe000001", "192.168.77.99", "BSB002", "", 1, false),
                                  profile("bbbbbbbbbbbbbbbb", "192.168.77.10", "BSB002", "", 1, false),
                                  profile("cccccccccccccccc", "192.168.77.30", "BSB002", "", 1, false)};
         },
         {.bridgesValue = "4 Bridges enregistrés\n3 actifs · Piloté : Hub Hue · 192.168.77.10"}},
        {"the synced entry of the active bridge while the reconnect runs",
         [](BoardModelValues &m, BoardStoredValues &s) {
             s = activeBridgeStored("001788FFFE000001");
             // The entry to find comes last, after another bridge with 40 lights and a bare number
             // that must be skipped. Its id differs from the stored one by colons and case, and
             // its counts are strings.
             s.syncedBridgeList = q(R"([{"id":"other","lights":"40"},7,)"
                                    R"({"id":"00:17:88:ff:fe:00:00:01","lights":"18","groups":"4"}])");
             // While the reconnect runs and no lamp is loaded, the state line gives the synced 18
             // as recorded lights instead of asking for a refresh.
             m.bridgeBusy = true;
         },
         {.paneHubValue = "Hub Hue · 18 lumière(s)",
          .paneGroupsLights = "4 groupe(s) · 18 lumière(s)",
          .paneStateLine = "18 lumière(s) enregistrée(s) · synchronisation en cours"}},
        {"loaded lights and groups win over the synced counts",
         [](BoardModelValues &m, BoardStoredValues &s) {
             s = activeBridgeStored("001788FFFE000001");
             // These counts are JSON numbers where the row above has strings; both forms are
             // accepted. The loaded single light and single group replace 18 and 4.
             s.syncedBridgeList = q(R"([{"id":"001788FFFE000001","lights":18,"groups":4}])");
             m.lights = {light("A", false)};
             m.groups = {std::make_shared<GroupItem>(q("Salon"), false, QStringList{q("A")})};
         },
         {.paneGroupsLights = "1 groupe(s) · 1 lumière(s)", .paneStateLine = "0 / 1 lumière(s) allumée(s)"}},
        {"no lights loaded: the larger of loaded and synced groups",
         [](BoardModelValues &m, BoardStoredValues &s) {
             s = activeBridgeStored("001788FFFE000001");
             // The light count is the synced 2 because none is loaded. For the groups the larger
             // number wins: max(3 loaded, 1 synced) = 3.
             s.syncedBridgeList = q(R"([{"id":"001788FFFE000001","lights":"2","groups":"1"}])");
             m.groups = {std::make_shared<GroupItem>(), std::make_shared<GroupItem>(), std::make_shared<GroupItem>()};
         },
         {.paneGroupsLights = "3 groupe(s) · 2 lumière(s)"}},
        {"the synced count only raises the profile's count",
         [](BoardModelValues &, BoardStoredValues &s) {
             s = activeBridgeStored("001788FFFE000001");
             s.privateProfiles = {profile("001788fffe000001", "192.168.77.10", "BSB002", "", 12, true)};
             s.activeProfile = s.privateProfiles.first();
             // The synced 5 is below the profile's 12, so 12 stays: max(12, 5). The negative group
             // count is shown as 0.
             s.syncedBridgeList = q(R"([{"id":"001788FFFE000001","lights":"5","groups":"-2"}])");
         },
         {.paneGroupsLights = "0 groupe(s) · 12 lumière(s)"}},
        {"an empty stored id takes the entry marked primary",
         [](BoardModelValues &, BoardStoredValues &s) {
             s = activeBridgeStored("");
             // The marked entry is the second one. Taking the first by position would show 9
             // groups and 3 lights instead of 2 and 7.
             s.syncedBridgeList = q(R"([{"id":"AAAA","lights":"3","groups":"9"},)"
                                    R"({"id":"BBBB","primary":true,"lights":"7","groups":"2"}])");
         },
         {.paneGroupsLights = "2 groupe(s) · 7 lumière(s)"}},
        {"counts that do not parse read 0",
         [](BoardModelValues &, BoardStoredValues &s) {
             s = activeBridgeStored("001788FFFE000001");
             // A word is no count, and 2.5 is no whole number: it reads 0 and is not cut down to
             // 2.
             s.syncedBridgeList = q(R"([{"id":"001788FFFE000001","lights":"beaucoup","groups":2.5}])");
         },
         {.paneGroupsLights = "0 groupe(s) · 0 lumière(s)"}},
        {"a synced list that is not JSON contributes nothing",
         [](BoardModelValues &, BoardStoredValues &s) {
             s = activeBridgeStored("001788FFFE000001");
             s.privateProfiles = {profile("001788fffe000001", "192.168.77.10", "BSB002", "", 6, true)};
             s.activeProfile = s.privateProfiles.first();
             // The text stops in the middle of an object, so parsing fails. The profile's 6 lights
             // must survive that failure.
             s.syncedBridgeList = q("[{\"id\":");
         },
         {.paneGroupsLights = "0 groupe(s) · 6 lumière(s)"}},
        {"two ON slots, one OFF slot disabled",
         [](BoardModelValues &m, BoardStoredValues &) {
             // A slot holds its name, whether it is enabled, the hour and the minute. Two ON slots
             // are enabled, and neither the third nor the OFF slot is, so the sum is 2.
             m.autoOnTimers = {{q("Timer 1"), true, 7, 5}, {q("Timer 2"), true, 22, 30}, {q("Timer 3"), false, 1, 1}};
             m.autoOffTimers = {{q("Timer 1"), false, 23, 0}};
         },
         {.automationValue = "AUTO : 2  -  PRÉSENCE : 0"}},
        {"personal ambiances are the custom ones",
         [](BoardModelValues &m, BoardStoredValues &) {
             AmbianceOptions custom;
             custom.custom = true;
             // B takes the default options and is not custom, which leaves A and C.
             m.ambiances = {std::make_shared<AmbianceItem>(q("A"), 0u, std::vector<ArgbColor>{}, custom),
                            std::make_shared<AmbianceItem>(q("B"), 0u, std::vector<ArgbColor>{}),
                            std::make_shared<AmbianceItem>(q("C"), 0u, std::vector<ArgbColor>{}, custom)};
         },
         {.ambiancesValue = "2 ambiance(s) personnelle(s)"}},
        {"a disco preview counts as stopped",
         [](BoardModelValues &m, BoardStoredValues &) {
             m.discoRunning = true;
             // The preview flag overrides the running flag in the subtitle, the pane, the
             // animation flag and the mode label alike, even with a lamp lit.
             m.discoPreview = true;
             m.lights = {light("A", true)};
         },
         {.discoSubtitle = "Arrêté · 0 favori(s) créé(s)",
          .paneDiscoValue = "Arrêté · 0 favori(s)",
          .somethingAnimates = false,
          .stateLabels = "All lights | Normal"}},
        {"a running disco with favourites",
         [](BoardModelValues &m, BoardStoredValues &) {
             // Without the preview flag the same running flag now gives "en cours", the Disco
             // label and an animating board.
             m.discoRunning = true;
             m.discoFavoriteCount = 3;
         },
         {.discoSubtitle = "Musique détectée · en cours · 3 favori(s) créé(s)",
          .paneDiscoValue = "En cours · 3 favori(s)",
          .somethingAnimates = true,
          .stateLabels = "All lights | Disco"}},
        {"the effect engine or a hybrid preset animates",
         [](BoardModelValues &m, BoardStoredValues &) {
             m.magicZoneRunning = true;
             // Both flags are set at the same time; the mode label then reads MAGIC ZONE.
             m.hybridPresetActive = true;
         },
         {.somethingAnimates = true, .stateLabels = "All lights | MAGIC ZONE"}},
        {"a group target without a group: the one group that has a light on",
         [](BoardModelValues &m, BoardStoredValues &) {
             m.currentState.kind = HueLightTargetKind::groups;
             m.lights = {light("A", true), light("B", false)};
             // A is the lit lamp and belongs to Salon, while Cuisine has just B, which is off. The
             // label can therefore name Salon although the target itself names no group.
             m.groups = {std::make_shared<GroupItem>(q("Salon"), true, QStringList{q("A")}),
                         std::make_shared<GroupItem>(q("Cuisine"), false, QStringList{q("B")})};
         },
         {.stateLabels = "Salon | Normal"}},
        {"a group target without a group, no light on",
         [](BoardModelValues &m, BoardStoredValues &) {
             m.currentState.kind = HueLightTargetKind::groups;
             // No lamp is lit and no group is loaded, so there is nothing to name and the label
             // says so.
             m.lights = {light("A", false)};
         },
         {.stateLabels = "Aucune lumière | Normal"}},
    };
    for (const FigureCase &c : cases) {
        // Adds the row's name to each failure inside the loop; the line numbers alone would be the
        // same for all rows.
        SCOPED_TRACE(c.name);
        // Created anew for each row. Values kept from the row before would leak into the next,
        // whose setUp changes a few fields only.
        BoardModelValues model;
        BoardStoredValues stored;
        c.setUp(model, stored);
        const BoardFigures f = boardFigures(model, stored);
        const Expected &e = c.expected;
        // Dereferences without a check, so it may be called only behind the test that the field
        // has a value.
        const auto text = [](const std::optional<const char *> &value) { return q(*value); };
        // The checks are EXPECT and not ASSERT, so one wrong figure does not hide the others of
        // the same row.
        if (e.hubValue)
            EXPECT_EQ(f.hubValue, text(e.hubValue));
        if (e.hubColor)
            EXPECT_EQ(f.hubColor.rgba(), *e.hubColor);
        if (e.bridgesValue)
            EXPECT_EQ(f.bridgesValue, text(e.bridgesValue));
        if (e.bridgesColor)
            EXPECT_EQ(f.bridgesColor.rgba(), *e.bridgesColor);
        if (e.lightsValue)
            EXPECT_EQ(f.lightsValue, text(e.lightsValue));
        if (e.paneHubValue)
            EXPECT_EQ(f.paneHubValue, text(e.paneHubValue));
        if (e.paneHubColor)
            EXPECT_EQ(f.paneHubColor.rgba(), *e.paneHubColor);
        if (e.paneGroupsLights)
            EXPECT_EQ(f.paneGroupsLightsValue, text(e.paneGroupsLights));
        if (e.paneStateLine)
            EXPECT_EQ(f.paneStateLine, text(e.paneStateLine));
        if (e.automationValue)
            EXPECT_EQ(f.automationValue, text(e.automationValue));
        if (e.ambiancesValue)
            EXPECT_EQ(f.ambiancesValue, text(e.ambiancesValue));
        if (e.discoSubtitle)
            EXPECT_EQ(f.discoSubtitle, text(e.discoSubtitle));
        if (e.paneDiscoValue)
            EXPECT_EQ(f.paneDiscoValue, text(e.paneDiscoValue));
        if (e.somethingAnimates)
            EXPECT_EQ(f.somethingAnimates, *e.somethingAnimates);
        if (e.lightsOnLine)
            EXPECT_EQ(f.lightsOnLine, text(e.lightsOnLine));
        // The two labels are joined with " | ", so one field of Expected covers both.
        if (e.stateLabels)
            EXPECT_EQ(f.lightStateLabel + q(" | ") + f.modeStateLabel, text(e.stateLabels));
    }
}

// The expected list pins the order (ON, then OFF, then wake-up, each in slot order) and the
// omission of disabled slots.
TEST(BoardFigures, AutomationLabelsInSlotOrderWithTwoDigitTimes)
{
    // "Nuit" is disabled and must be missing from the result. 7 and 5 must print as 07:05, padded
    // to two digits each.
    const QList<BoardTimerSlot> on = {{q("Matin"), true, 7, 5}, {q("Soir"), true, 22, 30}, {q("Nuit"), false, 0, 0}};
    // Midnight is a valid time: an enabled slot at 0:00 is listed as 00:00 and not taken for an
    // unset one.
    const QList<BoardTimerSlot> off = {{q("Timer 1"), true, 0, 0}};
    const QList<BoardTimerSlot> wake = {{q("Lever"), true, 6, 45}};
    EXPECT_EQ(activeAutomationLabels(on, off, wake),
              (QStringList{q("AUTO ON · Matin · 07:05"), q("AUTO ON · Soir · 22:30"), q("AUTO OFF · Timer 1 · 00:00"),
                           q("RÉVEIL · Lever · 06:45")}));
    EXPECT_TRUE(activeAutomationLabels({}, {}, {}).isEmpty());
}

// Covers what may be stored: nothing, an empty text, a text that is no date, and ISO dates with or
// without a zone.
TEST(BoardFigures, ReadableSyncDate)
{
    // The expected text is computed through the machine's own time zone, because a UTC date is
    // shown in local time. A fixed text would fail in other zones.
    const QDateTime utc(QDate(2026, 3, 5), QTime(9, 7), Qt::UTC);
    const QDateTime local = utc.toLocalTime();
    const QString expectedLocal = local.toString(QStringLiteral("dd.MM.yyyy")) + q(" à ")
        + local.toString(QStringLiteral("HH:mm"));
    // A text that does not parse is shown unchanged. Three and six decimals of a second give the
    // same result. The last date has no zone and counts as local time, so 23:59 on the 31st must
    // not move to another day.
    const struct {
        std::optional<QString> stored;
        QString shown;
    } cases[] = {
        {std::nullopt, q("Jamais synchronisé")},
        {q(""), q("Jamais synchronisé")},
        {q("hier soir"), q("hier soir")},
        {q("2026-03-05T09:07:00.000Z"), expectedLocal},
        {q("2026-03-05T09:07:00.123456Z"), expectedLocal},
        {q("2026-12-31T23:59:00"), q("31.12.2026 à 23:59")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.value_or(q("<absent>")).toStdString());
        EXPECT_EQ(boardReadableSyncDate(c.stored), c.shown);
    }
}

// The rows fit one rule: with step = ms / 400, rounded down, bubble i is lit when (i + step) % 3
// is 0. At 400 ms the step is 1 and only bubble 2 is lit; at 800 ms bubbles 1 and 4; at 1200 ms
// the pattern starts again.
TEST(BoardFigures, BubbleHighlightMovesEvery400Ms)
{
    const struct {
        int64_t ms;
        std::vector<bool> highlighted; // bubbles 0..4
    } cases[] = {
        {0, {true, false, false, true, false}},
        {399, {true, false, false, true, false}},
        {400, {false, false, true, false, false}},
        {800, {false, true, false, false, true}},
        {1200, {true, false, false, true, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ms);
        // The five answers are collected first, so a failure shows the whole pattern next to the
        // expected one.
        std::vector<bool> shown;
        for (int i = 0; i < 5; ++i)
            shown.push_back(boardBubbleHighlighted(i, c.ms));
        EXPECT_EQ(shown, c.highlighted);
    }
}

// The flag chooses the separator: two spaces on each side of the dot on one line, or a line break.
TEST(BoardFigures, CurrentStateOnOneOrTwoLines)
{
    EXPECT_EQ(boardCurrentStateText(q("Salon"), q("Normal"), true), q("Salon  ·  Normal"));
    EXPECT_EQ(boardCurrentStateText(q("Salon"), q("Normal"), false), q("Salon\nNormal"));
}

class BoardStopTest : public ZelvaneTest {};

// The board's stop clears the running ambiance and the mode, without the
// general OFF.
TEST_F(BoardStopTest, StopsTheAnimationWithoutTheGeneralOff)
{
    MainScreenState state;
    state.effects.activeAmbiance = std::make_shared<AmbianceItem>(q("Océan"), 0u, std::vector<ArgbColor>{});
    state.currentState.modeLabel = q("MAGIC ZONE");
    // Both counters are read before the stop and compared after it. A change in either would mean
    // that more than the board's own stop took place.
    const int64_t offRevision = hueOffRevision();
    const int64_t generation = state.effects.automationGeneration;
    int effectsChanges = 0;
    // Counts the notifications. Exactly one is expected, so the effects part must not announce its
    // change in several steps.
    QObject::connect(&state.effects, &MainScreenPart::changed, [&] { ++effectsChanges; });
    stopBoardLightAnimation(state);
    EXPECT_EQ(state.effects.activeAmbiance, nullptr);
    EXPECT_EQ(state.currentState.modeLabel, q("Normal"));
    EXPECT_EQ(hueOffRevision(), offRevision);
    EXPECT_EQ(state.effects.automationGeneration, generation);
    EXPECT_EQ(effectsChanges, 1);
}

} // namespace
