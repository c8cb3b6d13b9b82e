// The stored documents of the ambiances: the personal ambiances per bridge
// (with the old plain-list form), the ZADAZ AZIVA DIV selection per bridge,
// and what happens to a document that cannot be read.
#include "ambiances/ambiance_catalogue.h"
#include "ambiances/ambiance_operations.h"
#include "ambiances/multi_magic_one_store.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"
#include "sync/sync_schedule.h"

namespace {

// Checks how ambiance data survives storage: most tests put raw text in the preferences, load it
// through the ambiance operations, look at the model or the list, then save and compare the stored
// text exactly. Both documents are divided into scopes, one per bridge, and the scope is worked
// out from the stored bridge id at each load or save. A test must therefore switch bridge before
// the call it should affect. Loaded values stay in memory across such a switch, until the next
// load.
QString q(const char *text) { return QString::fromUtf8(text); }
const QString kCustomKey = QStringLiteral("zelvane_custom_ambiances_v1");
const QString kMultiKey = QStringLiteral("zelvane_multi_magic_one_v1");

class AmbianceStorageTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // The id is stored in small letters while the documents below use id_001788FFFE4A1B2C: the
        // scope is "id_" plus the id in capitals.
        useBridge(q("001788fffe4a1b2c"));
        state = std::make_unique<MainScreenState>();
    }
    void TearDown() override
    {
        // The screen state goes first, while what the base fixture set up still exists.
        state.reset();
        ZelvaneTest::TearDown();
    }
    void useBridge(const QString &id) { zelvanePrefs().setString(q("zelvane_bridge_id"), id); }
    MainScreenAmbianceOperations &ops() { return zelvaneAmbianceOperations(*state); }
    QStringList names() const
    {
        QStringList result;
        for (const AmbianceItemPtr &ambiance : state->lightsModel.ambiances)
            result << ambiance->name;
        return result;
    }
    // A missing key reads as an empty string, so an expected non-empty text fails on it as well.
    QString stored(const QString &key) const { return zelvanePrefs().getString(key).value_or(QString()); }

    std::unique_ptr<MainScreenState> state;
};

TEST_F(AmbianceStorageTest, StoredZoneValuesAreReadAsFiniteSlidersWithinRange)
{
    // `color` is raw JSON, quotes included, so one table covers numbers, strings, null and
    // booleans.
    struct Case {
        const char *color;
        double expected;
    };
    // Finite values are clamped to 0..1, so 1.7 gives 1.0 and -2 gives 0.0. Text such as "inf" is
    // not clamped to 1.0 but falls back to the default, like "rouge" or null.
    const Case cases[] = {
        {"0.9", 0.9},       {"\" 0.9 \"", 0.9}, {"\"0.9\"", 0.9},  {"\"rouge\"", 0.56}, {"1.7", 1.0},
        {"-2", 0.0},        {"\"nan\"", 0.56},  {"\"inf\"", 0.56}, {"null", 0.56},      {"true", 0.56},
        {"\"1e-1\"", 0.1},
    };
    for (const Case &c : cases) {
        // The same token goes into both sliders; for 0.9 the zone reads
        // {"group":"Salon","color":0.9,"speed":0.9}.
        const QString document = q(R"({"by_bridge":{"id_001788FFFE4A1B2C":{"zones":[{"group":"Salon","color":)")
            + q(c.color) + q(R"(,"speed":)") + q(c.color) + q("}]}}}");
        const MultiMagicOneRead read = zelvaneReadMultiMagicOne(document, q("id_001788FFFE4A1B2C"));
        // A bad slider value costs that value alone; the document around it still counts as
        // readable.
        ASSERT_FALSE(read.unreadable) << c.color;
        EXPECT_DOUBLE_EQ(read.selection.colorOf(q("Salon")), c.expected) << c.color;
        // 0.56 doubles as the mark for "default expected", because the two defaults differ: 0.56
        // for the colour, 4/7 for the speed. A case with a genuine 0.56 would break this.
        const double speed = c.expected == 0.56 ? 4.0 / 7.0 : c.expected;
        EXPECT_DOUBLE_EQ(read.selection.speedOf(q("Salon")), speed) << c.color;
    }
}

TEST_F(AmbianceStorageTest, TheSelectionIsKeptPerBridgeWithOtherMembersAndUnknownGroups)
{
    zelvanePrefs().setString(
        kMultiKey,
        q(R"({"future":{"x":1},"by_bridge":{"id_AAAA":{"zones":[{"group":"Ailleurs","color":0.1,"speed":0.2}]},)"
          R"("id_001788FFFE4A1B2C":{"zones":[{"group":" Cuisine ","color":0.3},{"group":""},{"group":"Disparu","speed":"0.5"},)"
          R"({"group":"Cuisine","color":0.9}]}},"after":true})"));
    state->update([&] { ops().loadMultiMagicOneFromStorage(); });
    const MultiMagicOneSelection &selection = ops().model.multiMagicOne;
    EXPECT_EQ(selection.groups.values(), (QStringList{q("Cuisine"), q("Disparu")}))
        << "trimmed, blank skipped, a repeated name keeps its place, unknown groups stay";
    // Cuisine appears twice, with 0.3 and then 0.9: the later value wins although the first entry
    // fixes the position.
    EXPECT_DOUBLE_EQ(selection.colorOf(q("Cuisine")), 0.9);
    EXPECT_DOUBLE_EQ(selection.speedOf(q("Disparu")), 0.5);

    runTask(ops().effects.saveMultiMagicOneToStorage());
    // Values absent from the input are written out with their defaults: Cuisine gets speed 4/7 and
    // Disparu gets colour 0.56. The text "0.5" comes back as a number, and the blank group is
    // gone.
    EXPECT_EQ(stored(kMultiKey),
              q(R"({"future":{"x":1},"by_bridge":{"id_AAAA":{"zones":[{"group":"Ailleurs","color":0.1,"speed":0.2}]},)"
                R"("id_001788FFFE4A1B2C":{"zones":[{"group":"Cuisine","color":0.9,"speed":0.5714285714285714},)"
                R"({"group":"Disparu","color":0.56,"speed":0.5}]}},"after":true})"))
        << "other scopes and members keep their places; the keys of a zone in order";

    // Another bridge reads its own selection; saving there keeps the first.
    useBridge(q("AAAA"));
    state->update([&] { ops().loadMultiMagicOneFromStorage(); });
    EXPECT_EQ(ops().model.multiMagicOne.groups.values(), QStringList{q("Ailleurs")});
    // This bridge has no entry, so the load must empty the selection instead of leaving Ailleurs
    // from the previous one.
    useBridge(q("BBBB"));
    state->update([&] { ops().loadMultiMagicOneFromStorage(); });
    EXPECT_TRUE(ops().model.multiMagicOne.groups.isEmpty());
    const int syncsBefore = zelvaneSyncSchedule().requests;
    runTask(ops().effects.saveMultiMagicOneToStorage());
    EXPECT_EQ(zelvaneSyncSchedule().requests, syncsBefore + 1) << "the account hears of the write";
    EXPECT_TRUE(stored(kMultiKey).contains(q(R"("id_AAAA":{"zones":[{"group":"Ailleurs")")));
    // An empty selection is still written, as a new scope behind the existing ones and before the
    // outer "after" member.
    EXPECT_TRUE(stored(kMultiKey).endsWith(q(R"("id_BBBB":{"zones":[]}},"after":true})")));
}

TEST_F(AmbianceStorageTest, UnreadableDocumentsAreKeptAsideAndNeverOverwrittenUnseen)
{
    // Cut in the middle of a group name, so no scope can be recovered from it.
    const QString broken = q(R"({"by_bridge":{"id_AAAA":{"zones":[{"group":"Ail)");
    zelvanePrefs().setString(kMultiKey, broken);
    state->update([&] { ops().loadMultiMagicOneFromStorage(); });
    EXPECT_TRUE(ops().model.multiMagicOne.groups.isEmpty());
    EXPECT_EQ(stored(zelvaneUnreadableDocumentKey(kMultiKey)), broken) << "the text read is kept aside";
    EXPECT_EQ(stored(kMultiKey), broken) << "reading changes nothing";
    // The save has nothing to merge with and starts a new document holding just the current scope;
    // the copy set aside is then the one place where the old text remains.
    runTask(ops().effects.saveMultiMagicOneToStorage());
    EXPECT_EQ(stored(zelvaneUnreadableDocumentKey(kMultiKey)), broken);
    EXPECT_EQ(stored(kMultiKey), q(R"({"by_bridge":{"id_001788FFFE4A1B2C":{"zones":[]}}})"));

    const QString brokenList = q("[{\"name\":\"Soir\",");
    zelvanePrefs().setString(kCustomKey, brokenList);
    state->update([&] { ops().loadCustomAmbiancesFromStorage(); });
    // A failed load adds no personal ambiance and leaves the seven built-in entries in the list.
    EXPECT_EQ(names().size(), 7) << "the palettes stay";
    EXPECT_EQ(stored(zelvaneUnreadableDocumentKey(kCustomKey)), brokenList);
    ops().saveCustomAmbiancesToStorage();
    EXPECT_EQ(stored(zelvaneUnreadableDocumentKey(kCustomKey)), brokenList);
    EXPECT_EQ(stored(kCustomKey), q(R"({"version":2,"by_bridge":{"id_001788FFFE4A1B2C":[]}})"));

    // Text that is JSON but no document of ours is kept aside too.
    zelvanePrefs().setString(kCustomKey, q(R"({"version":3,"scopes":{}})"));
    // No load comes before this save, so the save itself has to notice the foreign document and
    // set it aside before writing. The new copy takes the place of the broken list kept under the
    // same key.
    ops().saveCustomAmbiancesToStorage();
    EXPECT_EQ(stored(zelvaneUnreadableDocumentKey(kCustomKey)), q(R"({"version":3,"scopes":{}})"));
}

TEST_F(AmbianceStorageTest, AnOldPlainListMovesIntoTheCurrentScopeWhenFirstRead)
{
    // Two entries are usable, Soir and Brume, each with a flaw or an odd form. The other three
    // have a blank name, no valid colour, or are not an object at all.
    zelvanePrefs().setString(
        kCustomKey, q(R"([{"name":"Soir","iconCodePoint":58414,"colors":[4294901760,"4278190335"]},)"
                      R"({"name":"Brume","iconCodePoint":"x","colors":["bleu",4278255360]},)"
                      R"({"name":"   ","colors":[4294967295]},{"name":"Vide","colors":["a"]},7])"));
    const int syncsBefore = zelvaneSyncSchedule().requests;
    state->update([&] { ops().loadCustomAmbiancesFromStorage(); });
    // The move keeps even the entries that will not be shown, and leaves "4278190335" as a string:
    // converting the form must not lose data.
    EXPECT_EQ(stored(kCustomKey),
              q(R"({"version":2,"by_bridge":{"id_001788FFFE4A1B2C":[{"name":"Soir","iconCodePoint":58414,)"
                R"("colors":[4294901760,"4278190335"]},{"name":"Brume","iconCodePoint":"x","colors":["bleu",4278255360]},)"
                R"({"name":"   ","colors":[4294967295]},{"name":"Vide","colors":["a"]},7]}})"))
        << "rewritten as it was, under the current scope";
    EXPECT_GT(zelvaneSyncSchedule().requests, syncsBefore);

    const AmbianceList &list = state->lightsModel.ambiances;
    // Seven palettes plus Soir and Brume. The test stops here on a wrong count because the lines
    // below index entries 7 and 8.
    ASSERT_EQ(names().size(), 9);
    EXPECT_EQ(names().mid(7), (QStringList{q("Soir"), q("Brume")}));
    EXPECT_EQ(list[7]->icon, iconFromCodePoint(58414));
    // Colours are stored as decimal ARGB: 4294901760 is 0xFFFF0000, and the quoted 4278190335 is
    // 0xFF0000FF.
    EXPECT_EQ(list[7]->colors, (std::vector<ArgbColor>{ArgbColor(0xFFFF0000u), ArgbColor(0xFF0000FFu)}));
    EXPECT_EQ(list[8]->icon, iconFromCodePoint(58475)) << "not an integer: the palette";
    // The unreadable "bleu" is dropped, not replaced, which leaves the single colour 4278255360,
    // or 0xFF00FF00.
    EXPECT_EQ(list[8]->colors, std::vector<ArgbColor>{ArgbColor(0xFF00FF00u)});
    EXPECT_TRUE(list[8]->custom);

    // The save writes the personal ones, in list order, keys in order.
    useBridge(q("AAAA"));
    // Nothing is loaded after the switch, so the list still in memory is what gets written under
    // id_AAAA.
    ops().saveCustomAmbiancesToStorage();
    // The first scope keeps its raw text, while the new one shows the cleaned form: a numeric
    // colour, icon 58475 for Brume, and none of the three rejected entries.
    EXPECT_EQ(stored(kCustomKey),
              q(R"({"version":2,"by_bridge":{"id_001788FFFE4A1B2C":[{"name":"Soir","iconCodePoint":58414,)"
                R"("colors":[4294901760,"4278190335"]},{"name":"Brume","iconCodePoint":"x","colors":["bleu",4278255360]},)"
                R"({"name":"   ","colors":[4294967295]},{"name":"Vide","colors":["a"]},7],)"
                R"("id_AAAA":[{"name":"Soir","iconCodePoint":58414,"colors":[4294901760,4278190335]},)"
                R"({"name":"Brume","iconCodePoint":58475,"colors":[4278255360]}]}})"));
}

TEST_F(AmbianceStorageTest, TheIconTableKeepsItsStoredIdentifiers)
{
    const auto &icons = zelvaneAmbianceIcons();
    EXPECT_EQ(icons.front().storedCodePoint, 58475);
    EXPECT_EQ(icons[18].storedCodePoint, 984482) << "water_drop";
    EXPECT_EQ(icons.back().storedCodePoint, 57879) << "eco";
    // Going from code point to icon and back must give the same number, otherwise a load followed
    // by a save would change a stored ambiance's icon.
    for (const ZelvaneAmbianceIcon &icon : icons)
        EXPECT_EQ(zelvaneStoredIconCodePoint(iconFromCodePoint(icon.storedCodePoint)), icon.storedCodePoint) << icon.name;
    // An unknown code point falls back to the first icon of the table.
    EXPECT_EQ(iconFromCodePoint(1), iconFromCodePoint(58475));
}

TEST_F(AmbianceStorageTest, EffectSettingsFromTheAccountAreFiniteOrLeftAtTheirDefault)
{
    zelvanePrefs().setString(q("zelvane_magic_zone_brightness_v1"), q("nan"));
    zelvanePrefs().setString(q("zelvane_magic_hue_one_color_v1"), q("inf"));
    // Both texts can be parsed as floating-point numbers, so the reader has to reject non-finite
    // results explicitly.
    EXPECT_FALSE(hueGetDouble(q("zelvane_magic_zone_brightness_v1")).has_value());
    EXPECT_FALSE(hueGetDouble(q("zelvane_magic_hue_one_color_v1")).has_value());
    ops().effects.saveMagicZoneBrightness(0.0);
    EXPECT_EQ(hueGetDouble(q("zelvane_magic_zone_brightness_v1")), 1.0) << "the left end stores 1 %, not 0";
    ops().effects.saveMagicHueOneColor(std::nan(""));
    EXPECT_FALSE(hueGetDouble(q("zelvane_magic_hue_one_color_v1")).has_value()) << "nothing stored";
}

} // namespace
