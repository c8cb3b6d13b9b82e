// The disco favourites and TAP on the main screen's model, without a bridge:
// the stored list read field by field (bad numbers take their defaults), its
// text written byte for byte, the list read at start and after a bridge
// change, an unreadable list kept aside and never lost, recording and
// applying a favourite, and the tempo that TAP presses set on the manual
// clock.
#include "base/problem_log.h"
#include "bridge/bridge_selection.h"
#include "disco/disco_operations.h"
#include "main_state/board_figures.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"
#include "sync/sync_schedule.h"
#include "support/disco_fixture.h"
#include "support/manual_clock.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"

#include <QSignalSpy>

namespace {

// The literals hold accented French text such as "Soirée" and "Arrêté", so they are decoded as
// UTF-8 before they are compared with stored or displayed text.
QString q(const char *text) { return QString::fromUtf8(text); }

// The tests write and read the preferences directly under these two keys, so a key renamed in the
// store fails here instead of silently losing a saved list.
const QString kKey = q("zelvane_disco_favorites_v1");
const QString kAside = q("zelvane_disco_favorites_unreadable_v1");

// A favourite in its stored form, to compare and print.
QString storedForm(const DiscoFavorite &favorite) { return hueJsonText(discoFavoriteToMap(favorite)); }

// The show's settings a non-object element takes.
DiscoFavorite showSettings()
{
    // The fields set here differ from a default favourite's (120 BPM, speed 1, 1 flash, "party",
    // "together"), so an element that wrongly took the defaults would show. The name must be
    // replaced by the one made from the element's position.
    DiscoFavorite current;
    current.name = q("ignored");
    current.bpm = 133;
    current.speed = 2;
    current.flashes = 2;
    current.mode = q("storm");
    current.movement = q("random");
    return current;
}

TEST(DiscoFavoriteReading, FieldsTakeTheirValueOrTheirDefault)
{
    // A case lists only what differs from a default favourite; a field it leaves alone must come
    // out with its default.
    struct Case {
        const char *element;
        int index;
        std::function<void(DiscoFavorite &)> expected; // applied to the defaults named "A"
    };
    // A flash count is rounded: 2.6 gives 3 and "2.4" gives 2, while 0 ends at 1. The floor is
    // held to 0..0.3, so 0.5 becomes 0.3 and -1 becomes 0. An unknown attack mode or movement
    // falls back to "mix" or "together", unlike the mode, whose text is kept as it stands.
    const Case cases[] = {
        {R"({"name":"A","bpm":"128"})", 0, [](DiscoFavorite &f) { f.bpm = 128; }},
        {R"({"name":"A","flashes":2.6,"floor":0.5,"attackMode":"treble"})", 0,
         [](DiscoFavorite &f) { f.flashes = 3, f.floor = 0.3; }},
        {R"({"name":"A","flashes":"2.4","floor":-1,"attackMode":"bass","movement":"random"})", 0,
         [](DiscoFavorite &f) { f.flashes = 2, f.attackMode = q("bass"), f.movement = q("random"); }},
        {R"({"name":"A","flashes":0,"movement":"spin","attackMode":3})", 0, [](DiscoFavorite &) {}},
        // Any mode text is kept; numbers keep their value without limits.
        {R"({"name":"A","mode":"laser","bpm":9999,"speed":-3,"brightness":"  250 ","lampBatch":0})", 0,
         [](DiscoFavorite &f) { f.mode = q("laser"), f.bpm = 9999, f.speed = -3, f.brightness = 250, f.lampBatch = 0; }},
        // Text that is no finite number takes the field's default.
        {R"({"name":"A","bpm":"nan","brightness":"inf","flashOnMs":"-inf","floor":"nan","flashes":"inf"})", 0,
         [](DiscoFavorite &) {}},
        {R"({"name":"A","sensitivity":"NaN","speed":"Infinity","smooth":"1e999","colorPower":"0x10"})", 0,
         [](DiscoFavorite &) {}},
        {R"({"name":"A","bpm":true,"speed":null,"smooth":[1],"colorPower":{"v":2},"mode":null})", 0,
         [](DiscoFavorite &) {}},
        // The name: missing gives the position's, another value its text.
        {R"({"bpm":90})", 2, [](DiscoFavorite &f) { f.name = q("MY FAVORITE MODE 3"), f.bpm = 90; }},
        {R"({"name":5,"mode":7})", 0, [](DiscoFavorite &f) { f.name = q("5"), f.mode = q("7"); }},
    };
    for (const Case &c : cases) {
        const std::optional<HueJson> element = hueDecodeJson(QByteArray(c.element));
        // The element is dereferenced below, so text that does not decode must stop the test here.
        ASSERT_TRUE(element) << c.element;
        DiscoFavorite expected;
        expected.name = q("A");
        c.expected(expected);
        // The show's settings are passed for objects too, and must not leak in: {"bpm":90} keeps
        // the default speed 1, not the show's 2.
        const DiscoFavorite read = discoFavoriteFromMap(*element, c.index, showSettings());
        // The stored form is compared first because a failure then prints readable JSON; the next
        // check compares the favourites themselves.
        EXPECT_EQ(storedForm(read), storedForm(expected)) << c.element;
        EXPECT_EQ(read, expected) << c.element;
    }

    // An element that is not an object holds the show's settings, named
    // after its position.
    for (const char *element : {"7", R"("A")", "[1,2]", "null"}) {
        // Positions count from zero and names from one, so index 1 gives "MY FAVORITE MODE 2".
        DiscoFavorite expected = showSettings();
        expected.name = q("MY FAVORITE MODE 2");
        EXPECT_EQ(discoFavoriteFromMap(*hueDecodeJson(QByteArray(element)), 1, showSettings()), expected) << element;
    }
}

TEST(DiscoFavoriteReading, DoubleValuesAreFiniteNumbers)
{
    // The fallback passed below is -1, which no input holds as its value, so reading -1 means that
    // the input was refused. Number text may have spaces around it (" 0.6 " gives 0.6) but must be
    // a number throughout: "12 bpm" is refused, not read as 12. Quoted 1e999 overflows a double
    // and is refused, while 1e308 still fits.
    const struct {
        const char *value; // nullptr: missing
        double read;
    } cases[] = {
        {nullptr, -1},  {"120", 120},      {"0.6", 0.6},    {R"("120")", 120}, {R"(" 0.6 ")", 0.6},
        {R"("nan")", -1}, {R"("inf")", -1}, {R"("-inf")", -1}, {R"("1e999")", -1}, {R"("")", -1},
        {R"("12 bpm")", -1}, {"true", -1},  {"null", -1},    {"[3]", -1},       {"1e308", 1e308},
    };
    for (const auto &c : cases) {
        const std::optional<HueJson> value = c.value ? hueDecodeJson(QByteArray(c.value)) : std::nullopt;
        // A missing field is passed as a null pointer. The pointer to a present one stays valid
        // because the decoded value lives until the end of the pass.
        EXPECT_EQ(discoDoubleValue(value ? &*value : nullptr, -1), c.read) << (c.value ? c.value : "missing");
    }
}

TEST(DiscoFavoriteWriting, TheTextKeepsItsKeyOrderAndNumberKinds)
{
    // Only the name and mode are set, so the rest of this favourite's text pins the defaults as
    // they are stored.
    DiscoFavorite first;
    first.name = q("A");
    first.mode = q("classic");
    DiscoFavorite second;
    second.name = q("Soirée « 2 »");
    second.bpm = 128.5;
    second.flashes = 3;
    second.floor = 0.25;
    second.movement = q("alternate");
    second.attackMode = q("percussion");
    // The list holds copies behind shared pointers, so the two local favourites remain independent
    // references for the comparisons after reading back.
    const DiscoFavoriteList list{std::make_shared<DiscoFavorite>(first), std::make_shared<DiscoFavorite>(second)};
    const QString text = discoFavoritesToText(list);
    // The whole text is compared, key order included. The flash count is written as an integer
    // (1), the other numbers always with a decimal part (120.0), even when they are whole.
    EXPECT_EQ(text,
              q(R"([{"name":"A","bpm":120.0,"sensitivity":0.6,"speed":1.0,"brightness":100.0,"colorPower":1.0,)"
                R"("smooth":0.0,"flashOnMs":200.0,"flashes":1,"lampBatch":1.0,"mode":"classic","attackMode":"mix",)"
                R"("movement":"together","floor":0.0},)"
                R"({"name":"Soirée « 2 »","bpm":128.5,"sensitivity":0.6,"speed":1.0,"brightness":100.0,)"
                R"("colorPower":1.0,"smooth":0.0,"flashOnMs":200.0,"flashes":3,"lampBatch":1.0,"mode":"party",)"
                R"("attackMode":"percussion","movement":"alternate","floor":0.25}])"));
    const std::optional<DiscoFavoriteList> back = discoFavoritesFromText(text, showSettings());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2);
    EXPECT_EQ(*back->at(0), first);
    EXPECT_EQ(*back->at(1), second);
    // Writing what was just read gives the same text, so loading and saving an untouched list does
    // not alter what is stored.
    EXPECT_EQ(discoFavoritesToText(*back), text);
}

class DiscoFavoritesTest : public ZelvaneTest {
protected:
    // The screen is not opened here: a test first stores the list it needs, since the list is read
    // at opening. The problems are taken once so that those left from before the test are not
    // counted in it.
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        clock = &installManualClock();
        installDiscoQuietLink();
        zelvaneTakeUnsunkProblems();
    }
    void TearDown() override
    {
        state.reset();
        ZelvaneTest::TearDown();
    }
    // The spy is attached after setUp, so it leaves out the signals sent while the screen starts.
    void openMainScreen()
    {
        state = std::make_unique<MainScreenState>();
        state->setUp(main_pages::disco);
        changes = std::make_unique<QSignalSpy>(&ops().model, &MainScreenPart::changed);
    }
    // This dereferences the screen, so openMainScreen must have run first; model() depends on it
    // too.
    MainScreenDiscoOperations &ops() { return zelvaneDiscoOperations(*state); }
    DiscoModel &model() { return ops().model; }
    QStringList names()
    {
        QStringList result;
        for (const DiscoFavoritePtr &favorite : model().discoFavorites)
            result << favorite->name;
        return result;
    }
    // The optional tells a key that was never written from one that holds empty text.
    std::optional<QString> stored(const QString &key) { return zelvanePrefs().getString(key); }
    // Taking the problems also empties the list, so each call returns those recorded since the
    // previous one. Call it once per check.
    QStringList problems()
    {
        QStringList texts;
        for (const RecordedProblem &problem : zelvaneTakeUnsunkProblems())
            texts << problem.message;
        return texts;
    }
    // Pending events are run after the clock moves, so that whatever fell due has reached the
    // model before the next check.
    void advance(int64_t ms)
    {
        clock->advance(ms);
        processPendingEvents();
    }

    // The fixture does not own the clock; it only keeps the address of the one installed in SetUp.
    ManualClock *clock = nullptr;
    std::unique_ptr<MainScreenState> state;
    std::unique_ptr<QSignalSpy> changes;
};

// The first favourite's 128 BPM and "strobe" differ from the model's starting 120 and "classic",
// so applying it at start by mistake would be seen.
const char *const kTwoFavorites = R"([{"name":"Rapide","bpm":128,"mode":"strobe"},{"name":"Lent","bpm":70}])";

TEST_F(DiscoFavoritesTest, TheListIsReadAtStartAndAfterABridgeChange)
{
    zelvanePrefs().setString(kKey, q(kTwoFavorites));
    openMainScreen();
    EXPECT_EQ(names(), (QStringList{q("Rapide"), q("Lent")}));
    ASSERT_TRUE(model().discoActiveFavorite);
    // The pointers are compared: the active favourite is the list's own element, not an equal
    // copy.
    EXPECT_EQ(model().discoActiveFavorite, model().discoFavorites.first());
    EXPECT_EQ(model().discoBpm, 120) << "the first favourite is marked, its settings are not applied";
    EXPECT_EQ(state->effects.discoMode, q("classic"));
    EXPECT_EQ(boardFigures(*state).discoSubtitle, q("Arrêté · 2 favori(s) créé(s)"));

    zelvanePrefs().setString(kKey, q(R"([{"name":"Autre Bridge"}])"));
    // The test stands in for a bridge change by replacing the stored text and then sending the
    // notification, which makes the screen read the list again.
    zelvaneNotifyBridgeSelectionChanged();
    EXPECT_EQ(names(), QStringList{q("Autre Bridge")});
    EXPECT_EQ(model().discoActiveFavorite->name, q("Autre Bridge"));

    // A missing or empty value changes nothing.
    zelvanePrefs().setString(kKey, QString());
    zelvaneNotifyBridgeSelectionChanged();
    EXPECT_EQ(names(), QStringList{q("Autre Bridge")});
    EXPECT_FALSE(stored(kAside));
}

TEST_F(DiscoFavoritesTest, AnUnreadableListIsKeptAsideAndTheFavouritesStay)
{
    zelvanePrefs().setString(kKey, q(kTwoFavorites));
    openMainScreen();
    // The elements are pointers, so the comparison below demands the very same favourites, not
    // equal ones built again.
    const DiscoFavoriteList before = model().discoFavorites;
    // The text may fail as JSON, be an object where a list is needed, or hold a number out of
    // range. A bare 1e999 refuses the whole list, whereas the same number in quotes only gives its
    // own field the default.
    const char *const unreadable[] = {
        "pas du json",
        R"({"name":"Rapide"})",
        "[1e999]", // a number the JSON reader refuses
        R"([{"name":"A","bpm":1e999}])",
    };
    for (const char *text : unreadable) {
        zelvanePrefs().setString(kKey, q(text));
        zelvaneNotifyBridgeSelectionChanged();
        EXPECT_EQ(model().discoFavorites, before) << text;
        // Only the latest unreadable text is kept aside: each pass replaces the one before, and
        // being a new text it is reported again.
        EXPECT_EQ(stored(kAside), q(text)) << text;
        EXPECT_EQ(problems(),
                  QStringList{q("DISCO : favoris enregistrés illisibles, gardés sous zelvane_disco_favorites_unreadable_v1")})
            << text;
        // Read again (the next bridge change): said once.
        zelvaneNotifyBridgeSelectionChanged();
        EXPECT_TRUE(problems().isEmpty()) << text;
    }

    // The next save writes the favourites in memory; the text stays aside.
    const int syncs = zelvaneSyncSchedule().requests;
    ops().recordCurrentDiscoFavorite();
    EXPECT_EQ(names(), (QStringList{q("Rapide"), q("Lent"), q("MY FAVORITE MODE 3")}));
    EXPECT_EQ(stored(kKey), discoFavoritesToText(model().discoFavorites));
    EXPECT_EQ(stored(kAside), q(unreadable[3]));
    EXPECT_EQ(zelvaneSyncSchedule().requests, syncs + 1) << "the list is synced, the text aside is not";
}

TEST_F(DiscoFavoritesTest, RecordingTakesTheFirstFreeNameAndSaysSavedForTwoSeconds)
{
    // The number tried first is the list's size plus one, not the lowest free one. With two
    // favourites that is 3, which is taken, so the new one is 4 although 1 and 2 are free.
    zelvanePrefs().setString(kKey, q(R"([{"name":"MY FAVORITE MODE 3"},{"name":"X"}])"));
    openMainScreen();
    model().discoBpm = 140;
    model().discoFlashes = 2;
    state->effects.discoMode = q("fire");
    const int syncs = zelvaneSyncSchedule().requests;
    const qsizetype changesBefore = changes->size();
    ops().recordCurrentDiscoFavorite();
    EXPECT_EQ(names(), (QStringList{q("MY FAVORITE MODE 3"), q("X"), q("MY FAVORITE MODE 4")}));
    const DiscoFavoritePtr recorded = model().discoFavorites.last();
    EXPECT_EQ(model().discoActiveFavorite, recorded);
    // No setting has changed since the recording, so a favourite built now under the same name
    // must equal the recorded one.
    EXPECT_EQ(*recorded, ops().currentDiscoFavorite(q("MY FAVORITE MODE 4")));
    EXPECT_EQ(recorded->bpm, 140);
    EXPECT_EQ(recorded->mode, q("fire"));
    EXPECT_EQ(stored(kKey), discoFavoritesToText(model().discoFavorites));
    EXPECT_EQ(zelvaneSyncSchedule().requests, syncs + 1);
    EXPECT_TRUE(model().discoFavoriteSaved);
    EXPECT_GT(changes->size(), changesBefore);

    advance(1900);
    EXPECT_TRUE(model().discoFavoriteSaved);
    advance(100);
    EXPECT_FALSE(model().discoFavoriteSaved) << "hidden after 2 s";

    // A second record within the 2 s starts the time again.
    ops().recordCurrentDiscoFavorite();
    EXPECT_EQ(names().last(), q("MY FAVORITE MODE 5"));
    advance(1500);
    ops().recordCurrentDiscoFavorite();
    EXPECT_EQ(names().last(), q("MY FAVORITE MODE 6"));
    // With a timer left running from the first record, the message would have gone 500 ms into
    // this wait.
    advance(1900);
    EXPECT_TRUE(model().discoFavoriteSaved) << "3.4 s after the first record, 1.9 s after the second";
    advance(100);
    EXPECT_FALSE(model().discoFavoriteSaved);

    // The main screen's close cancels the timer.
    ops().recordCurrentDiscoFavorite();
    state->close();
    EXPECT_FALSE(ops().favoriteSavedTimerActive());
}

TEST_F(DiscoFavoritesTest, ApplyingTakesEverySettingAndForgetsTheTaps)
{
    openMainScreen();
    // Every field differs from its default, so one that is not applied shows in the comparison
    // below.
    auto favorite = std::make_shared<DiscoFavorite>();
    *favorite = DiscoFavorite{.name = q("Tout"), .bpm = 95, .sensitivity = 0.3, .speed = 2, .brightness = 70,
                              .colorPower = 0.5, .smooth = 8, .flashOnMs = 120, .flashes = 7, .lampBatch = 0.4,
                              .mode = q("police"), .attackMode = q("bass"), .movement = q("random"), .floor = 0.1};
    // Two old presses stand for an unfinished series; if they stayed, the next TAP could work out
    // a tempo from them and replace the favourite's.
    model().discoTapTimes = {1, 2};
    model().discoTapTempoSet = true;
    const qsizetype changesBefore = changes->size();
    ops().applyDiscoFavorite(favorite);
    // All the settings go in before a single signal, so the screen never draws half a favourite.
    EXPECT_EQ(changes->size(), changesBefore + 1) << "one repaint";
    EXPECT_EQ(model().discoActiveFavorite, favorite);
    DiscoFavorite expected = *favorite;
    // The flash count is limited when applied, so 7 becomes 3; the other values come through
    // unchanged.
    expected.flashes = 3;
    EXPECT_EQ(ops().currentDiscoFavorite(q("Tout")), expected);
    EXPECT_TRUE(model().discoTapTimes.isEmpty());
    EXPECT_FALSE(model().discoTapTempoSet);
}

TEST_F(DiscoFavoritesTest, TapSetsTheTempoFromTheRecentPresses)
{
    openMainScreen();
    struct Case {
        const char *name;
        QList<int> gapsMs; // between presses, the first press at once
        double bpm;
    };
    // The tempo is 60000 divided by the mean gap in ms, held to 60..360. Gaps of 100 ms would give
    // 600 and stop at 360; gaps of 1500 ms would give 40 and rise to 60. Gaps of 300 and 700
    // average 500, hence 120. The last case has ten presses, of which eight are kept: their seven
    // gaps are all 400 ms, hence 150.
    const Case cases[] = {
        {"500 ms", {500, 500, 500}, 120},
        {"100 ms", {100, 100, 100}, 360},
        {"1.5 s", {1500, 1500}, 60},
        {"uneven", {300, 700}, 120},
        {"the last eight", {100, 100, 400, 400, 400, 400, 400, 400, 400}, 150},
    };
    for (const Case &c : cases) {
        advance(5000); // a new series
        model().discoManualRhythm = false;
        // None of the cases ends at 100, so the tempo checked after the series can only come from
        // the presses.
        model().discoBpm = 100;
        ops().tapDiscoBpm();
        EXPECT_TRUE(model().discoManualRhythm) << "the first press leaves the sound rhythm";
        EXPECT_EQ(model().discoBpm, 100) << "one press sets no tempo";
        for (int gap : c.gapsMs) {
            advance(gap);
            ops().tapDiscoBpm();
        }
        EXPECT_DOUBLE_EQ(model().discoBpm, c.bpm) << c.name;
        EXPECT_TRUE(model().discoTapTempoSet) << c.name;
        EXPECT_LE(model().discoTapTimes.size(), 8) << c.name;
    }

    // A press 4 s after the previous one starts a new series.
    advance(4000);
    ops().tapDiscoBpm();
    EXPECT_EQ(model().discoTapTimes.size(), 1);
    // A lone press leaves the tempo of the last case above, 150, in place.
    EXPECT_DOUBLE_EQ(model().discoBpm, 150);
    advance(1000);
    ops().tapDiscoBpm();
    EXPECT_DOUBLE_EQ(model().discoBpm, 60);

    // Setting the computer's clock back between presses changes nothing.
    advance(5000);
    ops().tapDiscoBpm();
    advance(1000);
    ops().tapDiscoBpm();
    // The wall clock goes back one hour between two presses. Gaps taken from it would turn
    // negative; the expected mean is still 2000 / 3 ms, which gives 90 BPM.
    clock->setWallMicros(clock->nowMicros() - 3600LL * 1000 * 1000);
    advance(500);
    ops().tapDiscoBpm();
    advance(500);
    ops().tapDiscoBpm();
    EXPECT_DOUBLE_EQ(model().discoBpm, 90) << "gaps of 1000, 500 and 500 ms";
    EXPECT_EQ(model().discoTapTimes.size(), 4);
}

TEST_F(DiscoFavoritesTest, AModeSetsItsSpeedAndASourceStepGoesBackToTheSound)
{
    openMainScreen();
    model().discoSpeed = 2;
    // An active favourite is set so that the first mode chosen has one to clear.
    model().discoActiveFavorite = std::make_shared<DiscoFavorite>();
    // The order matters, as the speed carries over from row to row. "strobe" sets 5 and "flash"
    // sets 3; the other modes, the unknown one included, leave the speed as they find it, so
    // "classic" shows 2 and later 5.
    const struct {
        const char *mode;
        double speed;
    } modes[] = {{"classic", 2}, {"strobe", 5}, {"classic", 5}, {"flash", 3}, {"chill", 3}, {"inconnu", 3}};
    for (const auto &m : modes) {
        const qsizetype changesBefore = changes->size();
        ops().selectDiscoMode(q(m.mode));
        EXPECT_EQ(state->effects.discoMode, q(m.mode));
        EXPECT_EQ(model().discoSpeed, m.speed) << m.mode;
        EXPECT_FALSE(model().discoActiveFavorite);
        EXPECT_EQ(model().discoBeatIndex, 0);
        EXPECT_EQ(changes->size(), changesBefore + 1);
    }

    // The two sources form a ring, with "system" at 0 and "micro" at 1. From "micro", a step of 3
    // gives 4, which is 0 modulo 2, hence "system"; a step of -2 gives -1, which wraps to 1, hence
    // "micro". An unknown source goes to "system" whichever way the step points.
    const struct {
        const char *from;
        int step;
        const char *to;
    } steps[] = {{"system", 1, "micro"}, {"system", -1, "micro"}, {"micro", -1, "system"},
                 {"micro", 1, "system"}, {"ailleurs", 1, "system"}, {"ailleurs", -1, "system"},
                 {"micro", 3, "system"}, {"micro", -2, "micro"}};
    for (const auto &s : steps) {
        model().discoAudioSource = q(s.from);
        // The manual rhythm and the taps are set again on each pass, so every step must clear
        // them, even the one that ends on the source it left.
        model().discoManualRhythm = true;
        model().discoTapTimes = {1, 2};
        model().discoTapTempoSet = true;
        ops().select(s.step);
        EXPECT_EQ(model().discoAudioSource, q(s.to)) << s.from << " " << s.step;
        EXPECT_FALSE(model().discoManualRhythm);
        EXPECT_TRUE(model().discoTapTimes.isEmpty());
        EXPECT_FALSE(model().discoTapTempoSet);
    }
}

} // namespace
