#pragma once
// Power, brightness, colour and blink commands for one light, the lights of a
// group and the whole house. Every power change counts only when the
// bridge's answer proves it; the status line and the notifications say what
// the bridge confirmed.
//
// Walks over several lights capture the general OFF revision once, send every
// request of the walk under it, and stop (an ON walk, a brightness walk) when
// it moves; an OFF walk is never stopped (its commands switch lights off).
#include "lights/brightness_coalescer.h"
#include "lights/remotes.h"
#include "link/argb_color.h"
#include "link/group_item.h"
#include "link/light_item.h"
#include "main_state/main_screen_groups.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class MainScreenState;

// "bri" of a percent: round(clamp(p, 1, 100) / 100 x 254), within 1..254.
int hueBriFromPercent(double percent);
// The brightness bars' order of the product: round(clamp(p, 1, 100) x 254 / 100).
int hueBriFromPercentScaled(double percent);

// Each light's power as the screen showed it before a command showed the
// requested value; a walk puts back what the bridge did not confirm.
struct HueLightPowerBefore {
    std::vector<std::pair<LightItemPtr, bool>> lights;
    static HueLightPowerBefore of(const LightList &lights);
    // The value taken for `light` (its current one when it was not taken).
    bool of(const LightItemPtr &light) const;
};

class MainScreenLightsOperations : public MainScreenLightsGroup {
public:
    explicit MainScreenLightsOperations(MainScreenState &state);

    // True when the bridge confirmed the new power state.
    QCoro::Task<bool> setHueLightState(LightItemPtr light, bool on, bool updateCurrentState = true);
    // Every member in turn; completes when every member was sent. `before`:
    // the members' power before the caller showed the requested value (none:
    // as they are now); a member the bridge did not confirm shows it again.
    QCoro::Task<> setHueGroupState(GroupItemPtr group, bool on, std::optional<HueLightPowerBefore> before = std::nullopt);
    // Shows the group's new state at once and sends it without waiting.
    void toggleGroup(const GroupItemPtr &group);
    // `before`: the lights' power before the caller showed the requested
    // value (none: as they are now). A light the bridge did not confirm, or
    // that a general OFF kept from being sent, shows its value from before.
    // Without a bridge nothing is sent and the shown values stay.
    QCoro::Task<> setAllHueLights(bool on, std::optional<HueLightPowerBefore> before = std::nullopt);
    QCoro::Task<> toggleAllLightsFromGroupsHeader();
    // Lights that did not confirm keep the brightness they had before the
    // gesture's preview; when none confirmed, the slider goes back too.
    QCoro::Task<> setAllHueBrightness(double percent);
    // While the home slider is dragged: local only. The first preview of a
    // gesture remembers what the bridge last confirmed.
    void previewWholeHouseBrightness(double percent);

    // The brightness bars' coalescers by key (group_brightness.h); they go
    // at close.
    std::map<QString, std::unique_ptr<HueBrightnessCoalescer>> brightnessBars;
    void close() override { brightnessBars.clear(); }

    // The remotes page's state and operations (lights/remotes.h).
    HueRemotes remotes{m_state};
    QCoro::Task<> loadHueDimmersFromBridge(QString address, QString applicationKey, bool silent) override
    {
        return remotes.loadHueDimmersFromBridge(std::move(address), std::move(applicationKey), silent);
    }

private:
    struct BrightnessBefore {
        double wholeHouse = 0;
        std::vector<std::pair<LightItemPtr, double>> lights;
    };
    BrightnessBefore brightnessNow() const;
    std::optional<BrightnessBefore> m_brightnessBefore;
};

// The model's light operations (installed at start-up wiring).
MainScreenLightsOperations &zelvaneLightOperations(MainScreenState &state);

// The brightness of `lights` (those of `group`, or all lights for none),
// through the running effect when it drives that group. A failed request
// ends the walk and reaches the caller.
QCoro::Task<> hueSendTargetBrightness(LightList lights, GroupItemPtr group, double percent);

using HueErrorCallback = std::function<void(const QString &message)>;
struct HueLightColorOptions {
    std::optional<double> brightnessPercent;
    std::optional<int> ct;
    HueErrorCallback onError;
};
// The one colour send of the program: "xy" (or "ct" for a light that takes
// only colour temperatures) with "on" and "bri"; updates the record when the
// bridge accepted it.
QCoro::Task<bool> zelvaneSendLightColor(LightItemPtr light, ArgbColor color, HueLightColorOptions options = {});
// One "select" blink.
QCoro::Task<bool> zelvaneBlinkLight(LightItemPtr light, HueErrorCallback onError = {});

// Start-up wiring: the model's lights group is this one.
void zelvaneInstallLightOperations();
