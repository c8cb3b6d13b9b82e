/*
 * Moves the automation's timers, presence settings and call alerts between the stored preferences
 * and the model, and installs this group on the main screen. Loading accepts three layouts of the
 * timer document, while saving writes one. Signatures built from the stored bridge id and address
 * decide what runtime state outlives a reload. A new bridge raises the automation generation,
 * which ends the wake ramps still running for the old one. Call alerts also live under a key of
 * their own, which is rewritten on both load and save.
 */
#include "auto/auto_timers.h"

#include "ambiances/ambiance_catalogue.h"
#include "base/clock.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"

#include <QLocale>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace {

// The clamp runs on 64 bits before the narrowing to int, so a huge stored number cannot wrap into
// a valid index. With `high` 4, a stored 9 gives 4 and a stored -3 gives 0.
int limitedIndex(const HueJson &object, const char *key, int64_t fallback, int high)
{
    return int(std::clamp<int64_t>(automationIntValue(hueMember(object, key), fallback), 0, high));
}

// An absent preference becomes JSON null, so a signature tells it apart from an empty text.
HueJson nullableStored(const std::optional<QString> &text)
{
    return text ? HueJson(text->toStdString()) : HueJson(nullptr);
}

// The stored text as a JSON object; text that is no object is kept aside
// under its own unsynced key (reported once) and reads as nothing.
std::optional<HueJson> storedObject(const QString &key)
{
    const std::optional<QString> text = hueGetString(key);
    // Nothing stored counts as an empty object, not as unreadable: the load then goes on with
    // default values instead of stopping.
    if (!text || text->isEmpty())
        return HueJson::object();
    std::optional<HueJson> decoded = hueDecodeJson(*text);
    if (decoded && decoded->is_object())
        return decoded;
    zelvaneKeepUnreadableDocument(key, *text);
    return std::nullopt;
}

// The only members taken from this device's own record; anything else found in it is ignored when
// the alerts are merged.
const char *const kCallAlertKeys[] = {"callAlertPhoneEnabled", "callAlertWhatsappEnabled", "callAlertAllTargets",
                                      "callAlertLightTargets", "callAlertGroupTargets",    "callAlertColorValue",
                                      "callAlertSpeedMs"};

} // namespace

MainScreenAutoTimers::MainScreenAutoTimers(MainScreenState &state) : MainScreenAutomationGroup(state)
{
    // A locale without a territory gives no country, which leaves the choice to the default unit.
    localeCountry = []() -> std::optional<QString> {
        const QLocale::Territory territory = QLocale::system().territory();
        if (territory == QLocale::AnyTerritory)
            return std::nullopt;
        return QLocale::territoryToCode(territory);
    };
}

MainScreenAutoTimers::~MainScreenAutoTimers() = default;

void MainScreenAutoTimers::initializePresenceDistanceUnit()
{
    // A unit stored earlier wins over the locale. The one derived from the country is put in the
    // model only, not stored, so it is worked out again at the next start until a choice is saved.
    std::optional<HueDistanceUnit> unit = hueDistanceUnitFromText(zelvanePrefs().getString(kDistanceUnitKey));
    if (!unit) {
        std::optional<QString> country = localeCountry ? localeCountry() : std::nullopt;
        if (country)
            country = hueCurrentCountryCode(*country);
        unit = hueDefaultDistanceUnit(country);
    }
    model.distanceUnit = *unit;
}

void MainScreenAutoTimers::loadAutomationSettingsFromStorage()
{
    AutomationModel &m = model;
    HueJson bridge = HueJson::array();
    bridge.push_back(nullableStored(hueGetString(QStringLiteral("zelvane_bridge_id"))));
    bridge.push_back(nullableStored(hueGetString(QStringLiteral("zelvane_bridge_ip"))));
    const QString signature = hueJsonText(bridge);
    // On the first load the model has no signature yet, which differs from any text, so that load
    // counts as a new bridge.
    const bool sameBridge = m.automationBridgeSignature == signature;
    // `wakeValidity` compares this number with the one it captured, so ramps begun before the
    // change stop at their next check.
    if (!sameBridge)
        ++m_state.effects.automationGeneration;
    m.automationBridgeSignature = signature;

    try {
        // Unreadable text returns before anything is assigned or written, so neither the slots nor
        // the stored call alerts are replaced by defaults.
        const std::optional<HueJson> document = storedObject(kAutoSettingsKey);
        if (!document)
            return;
        // This device's call alerts override the document's, read on their own.
        HueJson alerts = *document;
        if (const std::optional<HueJson> device = storedObject(kCallAlertsKey)) {
            for (const char *key : kCallAlertKeys)
                if (const HueJson *value = hueMember(*device, key))
                    alerts[key] = *value;
        }
        m.callAlerts = callAlertsFromMap(alerts);
        // Writes the merged alerts back, so values that came from the document become this
        // device's own and win at the next load. An unreadable device record has already been kept
        // aside by `storedObject` before this overwrites its key.
        saveLocalCallAlerts();

        const HueJson &d = *document;
        // One of the three arrays is enough to choose the current layout; the two older ones are
        // tried only when all are absent.
        if (hueArrayMember(d, "autoOnTimers") || hueArrayMember(d, "autoOffTimers") || hueArrayMember(d, "wakeTimers")) {
            // The current slots are handed over only for the same bridge. Another bridge starts
            // from an empty list, so nothing of the old slots carries over. A running ramp also
            // needs its slot object to remain in `wakeTimers`.
            m.autoOnTimers = automationTimerListFromMap(hueMember(d, "autoOnTimers"),
                                                        sameBridge ? m.autoOnTimers : AutomationTimerList());
            m.autoOffTimers = automationTimerListFromMap(hueMember(d, "autoOffTimers"),
                                                         sameBridge ? m.autoOffTimers : AutomationTimerList());
            m.wakeTimers = automationTimerListFromMap(hueMember(d, "wakeTimers"),
                                                      sameBridge ? m.wakeTimers : AutomationTimerList());
            m.selectedAutoOnTimerIndex = limitedIndex(d, "selectedAutoOnTimerIndex", 0, 4);
            m.selectedAutoOffTimerIndex = limitedIndex(d, "selectedAutoOffTimerIndex", 0, 4);
            m.selectedWakeTimerIndex = limitedIndex(d, "selectedWakeTimerIndex", 0, 4);
        } else if (const HueJson *timers = hueArrayMember(d, "timers")) {
            m.autoOnTimers = automationTimerListFromMap(timers);
            m.autoOffTimers = automationTimerListFromMap(timers);
            m.wakeTimers = automationTimerListFromMap(timers);
            // The single index is the fallback for all three. With `selectedTimerIndex` 2 and no
            // `selectedWakeTimerIndex`, the wake selection becomes 2.
            const int legacy = limitedIndex(d, "selectedTimerIndex", 0, 4);
            m.selectedAutoOnTimerIndex = limitedIndex(d, "selectedAutoOnTimerIndex", legacy, 4);
            m.selectedAutoOffTimerIndex = limitedIndex(d, "selectedAutoOffTimerIndex", legacy, 4);
            m.selectedWakeTimerIndex = limitedIndex(d, "selectedWakeTimerIndex", legacy, 4);
        } else {
            // One record per list: a rename in one block is not a rename in
            // the others.
            m.autoOnTimers[0] = automationTimerFromMap(&d, 0);
            m.autoOffTimers[0] = automationTimerFromMap(&d, 0);
            m.wakeTimers[0] = automationTimerFromMap(&d, 0);
        }
        m.autoPresenceTabIndex = limitedIndex(d, "autoPresenceTabIndex", 0, 1);
        loadPresenceSettings(hueMember(d, "presenceSettings"));
    } catch (const std::exception &) {
        // What was read so far stays.
    }
    // Emitted after a caught exception too, since part of the model may have been replaced by
    // then.
    Q_EMIT m.changed();
}

void MainScreenAutoTimers::loadPresenceSettings(const HueJson *value)
{
    if (!value || !value->is_object())
        return;
    const HueJson &v = *value;
    // These are the inputs that decide an arrival or a departure. The home address is left out, so
    // editing its text alone does not restart the trackers.
    HueJson inputs = HueJson::array();
    inputs.push_back(nullableStored(hueGetString(QStringLiteral("zelvane_bridge_id"))));
    inputs.push_back(nullableStored(hueGetString(QStringLiteral("zelvane_bridge_ip"))));
    for (const char *key : {"homeLatitude", "homeLongitude", "homeWifiSsid", "arriveOn", "arriveOff", "wifiLeaveEnabled"}) {
        const HueJson *member = hueMember(v, key);
        inputs.push_back(member ? *member : HueJson(nullptr));
    }
    const QString signature = hueJsonText(inputs);
    const bool same = model.presenceSignature == signature;
    model.presenceSignature = signature;
    // Tracker state gathered for another bridge, place, network or rule would be compared with the
    // new settings, so both start afresh.
    if (!same) {
        model.bridgeArrivalTracker.reset();
        model.geographicArrivalTracker.reset();
    }
    // A reference into the model: its fields must be read before the assignment at the end
    // replaces them.
    const PresenceSettingsConfig &previous = model.presenceSettings;
    PresenceSettingsConfig settings;
    settings.arriveOn = presenceRuleFromMap(hueMember(v, "arriveOn"));
    settings.arriveOff = presenceRuleFromMap(hueMember(v, "arriveOff"));
    settings.homeLatitude = automationNullableDoubleValue(hueMember(v, "homeLatitude"));
    settings.homeLongitude = automationNullableDoubleValue(hueMember(v, "homeLongitude"));
    const auto text = [&v](const char *key) -> std::optional<QString> {
        const HueJson *member = hueMember(v, key);
        // Null and absent both mean no text, while a value of another type is kept as its JSON
        // text, so 42 reads as "42".
        if (!member || member->is_null())
            return std::nullopt;
        return member->is_string() ? QString::fromStdString(member->get<std::string>()) : hueJsonText(*member);
    };
    settings.homeAddress = text("homeAddress");
    settings.homeWifiSsid = text("homeWifiSsid");
    // Observed state, not settings: it is carried over only while the inputs are the same,
    // otherwise the defaults of a new config apply.
    if (same) {
        settings.wasInsideLeave = previous.wasInsideLeave;
        settings.wasHomeWifiConnected = previous.wasHomeWifiConnected;
        settings.status = previous.status;
    }
    settings.wifiLeaveEnabled = hueBoolMember(v, "wifiLeaveEnabled").value_or(false);
    model.presenceSettings = settings;
}

void MainScreenAutoTimers::saveAutomationSettingsToStorage()
{
    const AutomationModel &m = model;
    const auto list = [](const AutomationTimerList &slots) {
        HueJson array = HueJson::array();
        // Each slot is dereferenced, so the lists must not hold null pointers.
        for (const AutomationTimerPtr &slot : slots)
            array.push_back(automationTimerToMap(*slot));
        return array;
    };
    HueJson record = HueJson::object();
    record["selectedAutoOnTimerIndex"] = m.selectedAutoOnTimerIndex;
    record["selectedAutoOffTimerIndex"] = m.selectedAutoOffTimerIndex;
    record["selectedWakeTimerIndex"] = m.selectedWakeTimerIndex;
    record["autoPresenceTabIndex"] = m.autoPresenceTabIndex;
    record["autoOnTimers"] = list(m.autoOnTimers);
    record["autoOffTimers"] = list(m.autoOffTimers);
    record["wakeTimers"] = list(m.wakeTimers);
    record["presenceSettings"] = presenceSettingsToMap(m.presenceSettings);
    hueSetString(kAutoSettingsKey, hueJsonText(record));
    // The record above has no call alert members of its own, so they have to be written here under
    // the device key.
    saveLocalCallAlerts();
}

// Writes what the model holds, so `model.callAlerts` must be up to date before the call.
void MainScreenAutoTimers::saveLocalCallAlerts() { hueSetString(kCallAlertsKey, hueJsonText(callAlertsToMap(model.callAlerts))); }

MainScreenAutoTimers &zelvaneAutoTimers(MainScreenState &state)
{
    // The cast fails when another automation group is installed, and the exception then reports
    // the wiring error at the first use.
    auto *operations = dynamic_cast<MainScreenAutoTimers *>(&state.automationGroup());
    if (!operations)
        throw std::logic_error("the automation operations are not installed");
    return *operations;
}

void zelvaneInstallAutoTimers()
{
    MainScreenGroupMakers makers;
    // Only the automation maker is filled in; the group it builds keeps a reference to the state
    // it receives.
    makers.automation = [](MainScreenState &state) { return std::make_unique<MainScreenAutoTimers>(state); };
    zelvaneInstallMainScreenGroups(makers);
}
