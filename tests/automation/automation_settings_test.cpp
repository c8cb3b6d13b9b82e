// Reading and writing the automation settings: the value readers on bad
// input, the three stored forms, slots kept across a reload for the same
// bridge, the written document's key order, and text that is no document
// kept aside rather than lost.
#include "ambiances/ambiance_catalogue.h"
#include "auto/auto_timers.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }
// The text must be valid JSON, since the decoded optional is dereferenced without a check. Use
// store() and load() for broken documents.
HueJson parse(const char *text) { return *hueDecodeJson(QByteArray(text)); }

// Each test gets its own MainScreenState, built once the base fixture is ready and the timers are
// installed. The preferences written by a test are what its next load() reads.
class AutomationSettingsTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        zelvaneInstallAutoTimers();
        state = std::make_unique<MainScreenState>();
    }
    void TearDown() override
    {
        // The state goes before the base tear-down, so its destructor still runs in the
        // environment that ZelvaneTest set up.
        state.reset();
        ZelvaneTest::TearDown();
    }
    MainScreenAutoTimers &ops() { return zelvaneAutoTimers(*state); }
    AutomationModel &model() { return ops().model; }
    // Writes the raw text under the settings key without going through the save path, which lets a
    // test plant older, partial or broken documents.
    void store(const char *document) { hueSetString(kAutoSettingsKey, q(document)); }
    void load() { ops().loadAutomationSettingsFromStorage(); }

    std::unique_ptr<MainScreenState> state;
};

TEST(AutomationReaders, BadValuesFallBack)
{
    struct IntCase {
        const char *json;
        int64_t expected;
    };
    // A JSON integer and a decimal string count, with blanks around the digits ignored: "\" 7 \""
    // gives 7. A real number is refused even when whole, so 12.0 gives the fallback, as do a
    // boolean, hexadecimal text, null and a list.
    for (const IntCase &c : {IntCase{"12", 12}, IntCase{"\"45\"", 45}, IntCase{"\" 7 \"", 7}, IntCase{"12.0", -1},
                             IntCase{"true", -1}, IntCase{"\"0x10\"", -1}, IntCase{"null", -1}, IntCase{"[1]", -1},
                             IntCase{"18446744073709551615", -1}}) {
        const HueJson value = parse(c.json);
        EXPECT_EQ(automationIntValue(&value, -1), c.expected) << c.json;
    }
    // A null pointer gives the caller's fallback. It is 9 here, not the -1 of the loop, which
    // shows that the argument itself comes back.
    EXPECT_EQ(automationIntValue(nullptr, 9), 9);

    struct RealCase {
        const char *json;
        std::optional<double> expected;
    };
    // The spellings of NaN and infinity must give no value, whatever their case. A NaN let through
    // would not even compare equal to itself, and a coordinate could hold it.
    for (const RealCase &c : {RealCase{"48.5", 48.5}, RealCase{"\"2.25\"", 2.25}, RealCase{"\"nan\"", std::nullopt},
                              RealCase{"\"NaN\"", std::nullopt}, RealCase{"\"inf\"", std::nullopt},
                              RealCase{"\"-Infinity\"", std::nullopt}, RealCase{"\"abc\"", std::nullopt},
                              RealCase{"true", std::nullopt}, RealCase{"null", std::nullopt}}) {
        const HueJson value = parse(c.json);
        EXPECT_EQ(automationNullableDoubleValue(&value), c.expected) << c.json;
    }

    // Six entries do not make a week, so the fallback is returned as a whole and the stored
    // entries are not merged into it.
    const HueJson six = parse("[true,true,true,true,true,false]");
    EXPECT_EQ(automationBoolListValue(&six, kAutomationEveryDay), kAutomationEveryDay);
    // With seven entries the list is accepted and judged day by day: an entry that is no boolean
    // becomes false instead of taking the fallback. Here 1 and "true" switch off the second and
    // third days.
    const HueJson mixed = parse("[true, 1, \"true\", false, true, true, true]");
    EXPECT_EQ(automationBoolListValue(&mixed, kAutomationEveryDay),
              (AutomationDays{true, false, false, false, true, true, true}));
    // Entries that are not strings are turned into their text and none is dropped, so null becomes
    // the string "null".
    const HueJson names = parse("[\"a\", 1, null, true]");
    EXPECT_EQ(automationStringListValue(&names), (QStringList{q("a"), q("1"), q("null"), q("true")}));
    // Each part is brought back into its own range: hour 25 becomes 23 and minute -3 becomes 0.
    // The fallback 7:30 is not used, because both parts are present as numbers.
    const HueJson time = parse("{\"hour\": 25, \"minute\": -3}");
    EXPECT_EQ(automationTimeFromMap(&time, {7, 30}), (AutomationTime{23, 0}));
    EXPECT_EQ(formatTime({7, 5}), q("07:05"));
}

TEST(AutomationReaders, OneSlotIsReadWithItsLimits)
{
    const HueJson stored = parse(R"({"name": " Chambre ", "wakeBlinkSeconds": 5, "wakeDuration": "45",
        "wakeMode": "SPEED", "autoOnEnabled": "true", "wakeEnabled": true, "autoOnAllTargets": 0,
        "autoOnAmbianceTarget": 5, "wakeEffectMode": null, "autoOffEffectMode": "strange"})");
    // The second argument is the zero-based slot index. It serves for the default name, which this
    // document does not need since its own name is not blank.
    const AutomationTimerPtr slot = automationTimerFromMap(&stored, 2);
    EXPECT_EQ(slot->name, q(" Chambre "));
    // 5 is below the lower limit and is raised to 15, while the duration on the next line is
    // accepted from the string "45".
    EXPECT_EQ(slot->wakeBlinkSeconds, 15);
    EXPECT_EQ(slot->wakeDuration, 45);
    EXPECT_EQ(slot->wakeMode, q("progressive"));
    // A switch must be a real JSON boolean. Another type gives that field's default, and the
    // defaults differ: the text "true" leaves autoOnEnabled off, while 0 leaves autoOnAllTargets
    // on.
    EXPECT_FALSE(slot->autoOnEnabled);
    EXPECT_TRUE(slot->wakeEnabled);
    EXPECT_TRUE(slot->autoOnAllTargets);
    EXPECT_EQ(slot->autoOnAmbianceTarget, q("5"));
    // A null mode becomes "normal", but an unknown text such as "strange" is kept as stored. The
    // reader does not check effect modes against a list, unlike wakeMode, where "SPEED" became
    // "progressive".
    EXPECT_EQ(slot->wakeEffectMode, q("normal"));
    EXPECT_EQ(slot->autoOffEffectMode, q("strange"));

    struct LimitCase {
        const char *json;
        int blink;
        int duration;
        const char *name;
    };
    // Index 3 gives "Timer 4" for a blank name as well as for a missing one. Blink seconds stop at
    // 60 and the duration stays within 1 to 60, so 90, 0 and 120 become 60, 1 and 60. The real
    // 15.5 is not rounded: it counts as unreadable and gives the default 30.
    for (const LimitCase &c : {LimitCase{R"({"wakeBlinkSeconds": 90, "wakeDuration": 0, "name": "   "})", 60, 1, "Timer 4"},
                               LimitCase{R"({"wakeBlinkSeconds": 15.5, "wakeDuration": 120})", 30, 60, "Timer 4"}}) {
        const HueJson value = parse(c.json);
        const AutomationTimerPtr read = automationTimerFromMap(&value, 3);
        EXPECT_EQ(read->wakeBlinkSeconds, c.blink) << c.json;
        EXPECT_EQ(read->wakeDuration, c.duration) << c.json;
        EXPECT_EQ(read->name, q(c.name)) << c.json;
    }

    const HueJson rule = parse(R"({"distanceMeters": 2, "effectMode": "ambiance"})");
    // The distance is kept between 5 and 100 metres: 2 becomes 5 and, further down, 500 becomes
    // 100. The mode "ambiance" comes back as "normal" in this rule, which names no ambiance.
    EXPECT_EQ(presenceRuleFromMap(&rule).distanceMeters, 5);
    EXPECT_EQ(presenceRuleFromMap(&rule).effectMode, q("normal"));
    const HueJson far = parse(R"({"distanceMeters": 500})");
    EXPECT_EQ(presenceRuleFromMap(&far).distanceMeters, 100);
}

TEST(AutomationReaders, DistanceUnits)
{
    // The country code is trimmed and compared without regard to case. No country at all gives
    // metres.
    EXPECT_EQ(hueDefaultDistanceUnit(q(" gb ")), HueDistanceUnit::yards);
    EXPECT_EQ(hueDefaultDistanceUnit(q("FR")), HueDistanceUnit::metres);
    EXPECT_EQ(hueDefaultDistanceUnit(std::nullopt), HueDistanceUnit::metres);
    EXPECT_EQ(hueDefaultDistanceUnit(hueCurrentCountryCode(q("BU"))), HueDistanceUnit::yards);
}

TEST_F(AutomationSettingsTest, AnEmptyStoreKeepsTheDefaultsAndCountsAsAnotherBridge)
{
    // The generation is compared with its value before the load, not with a fixed number. The
    // first load raises it by one because no bridge was known yet; the second finds the same
    // bridge and leaves it alone.
    const int64_t before = state->effects.automationGeneration;
    load();
    EXPECT_EQ(state->effects.automationGeneration, before + 1);
    for (const AutomationTimerList *list : {&model().autoOnTimers, &model().autoOffTimers, &model().wakeTimers}) {
        ASSERT_EQ(list->size(), 5);
        EXPECT_EQ(list->at(4)->name, q("Timer 5"));
    }
    EXPECT_EQ(model().selectedWakeTimerIndex, 0);
    EXPECT_EQ(model().autoPresenceTabIndex, 0);
    load();
    EXPECT_EQ(state->effects.automationGeneration, before + 1) << "same bridge";
}

TEST_F(AutomationSettingsTest, TheThreeStoredForms)
{
    // The current form: seven entries read as five, two as two plus defaults.
    store(R"({"autoOnTimers": [{"name":"a"},{"name":"b"},{"name":"c"},{"name":"d"},{"name":"e"},{"name":"f"},{"name":"g"}],
              "wakeTimers": [{"name":"w1"},{"name":"w2"}], "selectedWakeTimerIndex": 9, "autoPresenceTabIndex": "1"})");
    load();
    EXPECT_EQ(model().autoOnTimers.size(), 5);
    // The first five entries are kept, so the last slot is "e", and "f" and "g" are dropped. Slots
    // that the list does not reach get their default name, as does a whole list that is absent
    // from the document.
    EXPECT_EQ(model().autoOnTimers[4]->name, q("e"));
    EXPECT_EQ(model().wakeTimers[1]->name, q("w2"));
    EXPECT_EQ(model().wakeTimers[2]->name, q("Timer 3"));
    EXPECT_EQ(model().autoOffTimers[0]->name, q("Timer 1"));
    // An index past the end is brought back to the last slot, 9 to 4, so it can be used on the
    // five-slot list without another check.
    EXPECT_EQ(model().selectedWakeTimerIndex, 4);
    EXPECT_EQ(model().autoPresenceTabIndex, 1);

    // The legacy list: one list for the three kinds, its index the fallback.
    store(R"({"timers": [{"name":"x"}], "selectedTimerIndex": 3, "selectedAutoOffTimerIndex": 1})");
    load();
    for (const AutomationTimerList *list : {&model().autoOnTimers, &model().autoOffTimers, &model().wakeTimers})
        EXPECT_EQ(list->at(0)->name, q("x"));
    // selectedTimerIndex 3 fills in for the kinds that have no index of their own. The auto-off
    // kind has one in the document, so it takes 1.
    EXPECT_EQ(model().selectedAutoOnTimerIndex, 3);
    EXPECT_EQ(model().selectedAutoOffTimerIndex, 1);
    EXPECT_EQ(model().selectedWakeTimerIndex, 3);

    // A flat timer replaces the first slot only; the indexes stay.
    const AutomationTimerPtr second = model().wakeTimers[1];
    store(R"({"name": "plat", "wakeEnabled": true})");
    load();
    EXPECT_EQ(model().wakeTimers[0]->name, q("plat"));
    EXPECT_EQ(model().autoOnTimers[0]->name, q("plat"));
    // This compares pointers, not contents: the second slot must be the very same object, not an
    // equal copy.
    EXPECT_EQ(model().wakeTimers[1], second);
    EXPECT_EQ(model().selectedAutoOnTimerIndex, 3);
}

TEST_F(AutomationSettingsTest, SaveWritesKeysInOrderAndAReloadKeepsTheSlotObjects)
{
    load();
    // The run key is set on the slot object but is not part of the written document. The two
    // halves of the reload test below rest on that difference.
    model().autoOnTimers[1]->autoOnEnabled = true;
    model().autoOnTimers[1]->lastAutoOnRunKey = q("Timer 2-on-2026-3-7-7-30");
    model().presenceSettings.homeLatitude = 48.5;
    ops().saveAutomationSettingsToStorage();
    // The document is compared as text, not as parsed JSON, because parsing could hide a change in
    // key order. Adding, renaming or moving a stored key breaks these expectations.
    const QString text = *hueGetString(kAutoSettingsKey);
    EXPECT_TRUE(text.startsWith(q(R"({"selectedAutoOnTimerIndex":0,"selectedAutoOffTimerIndex":0,"selectedWakeTimerIndex":0,"autoPresenceTabIndex":0,"autoOnTimers":[{"name":"Timer 1","autoOnEnabled":false,"autoOffEnabled":false,"wakeEnabled":false,"autoOnTime":{"hour":7,"minute":30},"autoOffTime":{"hour":23,"minute":0},"wakeTime":{"hour":7,"minute":0},"wakeDuration":30,"wakeMode":"progressive","wakeBlinkSeconds":30,"autoOnDays":[true,true,true,true,true,true,true],)")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(q(R"("autoOnAmbianceTarget":null,"autoOffAmbianceTarget":null,"wakeAmbianceTarget":null,"autoOnEffectMode":"normal","autoOffEffectMode":"normal","wakeEffectMode":"normal"})")));
    EXPECT_TRUE(text.endsWith(q(R"("presenceSettings":{"arriveOn":{"enabled":false,"distanceMeters":50,"allTargets":true,"lightTargets":[],"groupTargets":[],"effectMode":"normal","ambianceName":null},"arriveOff":{"enabled":false,"distanceMeters":50,"allTargets":true,"lightTargets":[],"groupTargets":[],"effectMode":"normal","ambianceName":null},"homeLatitude":48.5,"homeLongitude":null,"homeAddress":null,"homeWifiSsid":null,"wifiLeaveEnabled":false,"bridgeArriveEnabled":false,"bridgeLeaveEnabled":false}})")))
        << text.toStdString();
    // The same save also writes a second document under its own key. The colour 4294907027 is too
    // large for a signed 32-bit integer, so it has to be written from an unsigned or wider type.
    EXPECT_EQ(hueGetString(kCallAlertsKey)->toStdString(),
              q(R"({"callAlertPhoneEnabled":false,"callAlertWhatsappEnabled":false,"callAlertAllTargets":true,"callAlertLightTargets":[],"callAlertGroupTargets":[],"callAlertColorValue":4294907027,"callAlertSpeedMs":450})").toStdString());

    const AutomationTimerPtr kept = model().autoOnTimers[1];
    load();
    EXPECT_EQ(model().autoOnTimers[1], kept) << "same bridge: the slot and its run key survive";
    EXPECT_EQ(model().autoOnTimers[1]->lastAutoOnRunKey, q("Timer 2-on-2026-3-7-7-30"));

    const int64_t generation = state->effects.automationGeneration;
    // Changing the stored bridge id is enough to make the next load build new slots, though the
    // document is the same. What was saved, autoOnEnabled, comes back from the text; the run key
    // is lost with the old object.
    zelvanePrefs().setString(q("zelvane_bridge_id"), q("autre"));
    load();
    EXPECT_NE(model().autoOnTimers[1], kept) << "another bridge: new slots";
    EXPECT_TRUE(model().autoOnTimers[1]->autoOnEnabled);
    EXPECT_FALSE(model().autoOnTimers[1]->lastAutoOnRunKey);
    EXPECT_EQ(state->effects.automationGeneration, generation + 1);
}

TEST_F(AutomationSettingsTest, UnreadableTextIsKeptAsideAndABadDeviceKeyDoesNotStopTheTimers)
{
    store(R"({"autoOnTimers": [{"name": "Salon", "autoOnEnabled": true}], "presenceSettings": {"homeLatitude": "nan"}})");
    // The two documents are read separately: this one cannot be decoded, the timers' one can. The
    // rejected text must be found unchanged under the key derived from its own.
    hueSetString(kCallAlertsKey, q("{pas du json"));
    load();
    EXPECT_EQ(model().autoOnTimers[0]->name, q("Salon")) << "the timers are read whatever the device key holds";
    EXPECT_TRUE(model().autoOnTimers[0]->autoOnEnabled);
    EXPECT_FALSE(model().presenceSettings.homeLatitude) << "\"nan\" is no position";
    EXPECT_EQ(zelvanePrefs().getString(zelvaneUnreadableDocumentKey(kCallAlertsKey)), q("{pas du json"));

    // The text stops inside the list, so nothing in it is usable, not even the complete name
    // "Cuisine". The model keeps "Salon" from the load before.
    const QString broken = q(R"({"autoOnTimers": [{"name": "Cuisine")");
    store(broken.toUtf8().constData());
    load();
    EXPECT_EQ(model().autoOnTimers[0]->name, q("Salon")) << "nothing read, nothing changed";
    const QString aside = zelvaneUnreadableDocumentKey(kAutoSettingsKey);
    EXPECT_EQ(zelvanePrefs().getString(aside), broken);
    EXPECT_FALSE(zelvaneSyncedPreferenceKeys().contains(aside)) << "the text kept aside is this device's";

    // The next edit saves as usual; the unreadable text stays aside.
    model().autoOnTimers[0]->autoOnTime = {6, 15};
    ops().saveAutomationSettingsToStorage();
    // The save replaces the broken text under the main key with a document that decodes, and does
    // not touch the copy kept aside.
    EXPECT_TRUE(hueDecodeJson(*hueGetString(kAutoSettingsKey)).has_value());
    EXPECT_EQ(zelvanePrefs().getString(aside), broken);
}

TEST_F(AutomationSettingsTest, TheDistanceUnitComesFromTheStoreOrTheCountry)
{
    struct Case {
        std::optional<QString> stored;
        std::optional<QString> country;
        HueDistanceUnit expected;
    };
    // A stored "yd" or "m" wins over the country. "km" is not accepted as a unit, so that row
    // falls through to the country, US, and gives yards. With neither a unit nor a country the
    // result is metres.
    for (const Case &c : {Case{q("yd"), q("FR"), HueDistanceUnit::yards}, Case{q("m"), q("US"), HueDistanceUnit::metres},
                          Case{q("km"), q("US"), HueDistanceUnit::yards}, Case{std::nullopt, q("BU"), HueDistanceUnit::yards},
                          Case{std::nullopt, std::nullopt, HueDistanceUnit::metres}}) {
        if (c.stored)
            zelvanePrefs().setString(kDistanceUnitKey, *c.stored);
        else
            zelvanePrefs().remove(kDistanceUnitKey);
        // The row is captured by value because the function stays in ops() after this turn of the
        // loop, when a reference to c would no longer point to it.
        ops().localeCountry = [c] { return c.country; };
        ops().initializePresenceDistanceUnit();
        EXPECT_EQ(model().distanceUnit, c.expected) << c.stored.value_or(q("-")).toStdString();
    }
}

} // namespace
