/*
 * Animates Hue lamps by computing a colour and brightness for each target lamp and sending them as
 * one awaited HTTP command after another. A start call ends the previous run, stores group, lights
 * and mode, arms a repeating timer and spawns the first frame; sendFrame() then picks the
 * single-group or the multi-zone path. Both paths write accepted values into the shared light
 * records and report to countFrame(), which ends the run after repeated failures. The m_group
 * pointer doubles as the run's identity: a suspended frame compares it with the record it started
 * on and leaves once they differ.
 */
#include "magic_zone/magic_zone_controller.h"

#include "base/async.h"
#include "base/capped_wait.h"
#include "base/clock.h"
#include "base/problem_log.h"
#include "base/program.h"
#include "diagnostics/notifications.h"
#include "link/color_conversions.h"
#include "link/hue_http.h"
#include "link/hue_json.h"
#include "net/hue_http_client.h"
#include "store/preferences.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

const QString kStopNewMagicZone = QStringLiteral("nouvelle Magic Zone");
const QString kStopNewHueOne = QStringLiteral("nouvelle Magic Hue One");
const QString kStopNewMulti = QStringLiteral("nouvelle Multi Magic One");
const QString kStopNoZone = QStringLiteral("aucune zone multi active");
const QString kStopNoBridge = QStringLiteral("Bridge Hue non connecté");
const QString kStopNoLamp = QStringLiteral("aucune lampe contrôlable");
const QString kStopApiError = QStringLiteral("erreur API Hue");
const QString kStopUnreachable = QStringLiteral("Bridge Hue inaccessible après 3 essais");
const QString kMultiGroupName = QStringLiteral("ZADAZ AZIVA DIV");

// Due at once: before any reading of the monotonic clock.
constexpr int64_t kDueAtOnce = std::numeric_limits<int64_t>::min();

// Clamps a value that may be NaN (it takes the low end).
double clampReal(double value, double low, double high)
{
    // Comparisons with NaN are false, so std::clamp would pass it through, and rounding it to an
    // integer later would have no defined result.
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}

std::optional<double> finiteOrNone(std::optional<double> value)
{
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

int briFromPercent(double percent)
{
    return std::clamp(int(std::lround(percent / 100.0 * 254.0)), 1, 254);
}

// HSV (hue in degrees, saturation and value 0..1) to an opaque colour, each
// channel rounded to the nearest step.
ArgbColor colorFromHsv(double hue, double saturation, double value)
{
    // The inner fmod keeps the sign of its argument, so 360 is added and the remainder taken
    // again: -30 becomes 330, and 400 becomes 40.
    const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
    const double chroma = saturation * value;
    // Rises and falls between 0 and chroma inside each pair of 60 degree sectors. Hue 90 with
    // saturation 0.85 and value 1 gives chroma 0.85, secondary 0.425 and match 0.15, hence the
    // channels 147, 255, 38.
    const double secondary = chroma * (1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0));
    const double match = value - chroma;
    double r = 0, g = 0, b = 0;
    if (h < 60) {
        r = chroma, g = secondary;
    } else if (h < 120) {
        r = secondary, g = chroma;
    } else if (h < 180) {
        g = chroma, b = secondary;
    } else if (h < 240) {
        g = secondary, b = chroma;
    } else if (h < 300) {
        r = secondary, b = chroma;
    } else {
        r = chroma, b = secondary;
    }
    auto channel = [match](double c) { return std::clamp(int(std::lround((c + match) * 255.0)), 0, 255); };
    return ArgbColor::fromRgb(channel(r), channel(g), channel(b));
}

QString normalisedGroupName(const QString &name)
{
    // Upper-casing comes first, so the four capital letters below also cover their lower-case
    // forms: "toutes lumières" ends as "TOUTES LUMIERES".
    QString upper = name.trimmed().toUpper();
    for (const QChar accented : {QChar(0x00C9), QChar(0x00C8), QChar(0x00CA), QChar(0x00CB)})
        upper.replace(accented, QLatin1Char('E'));
    return upper;
}

// A lamp that supports both colour and colour temperature is driven by xy, and so is one that
// reports neither.
bool isCtOnly(const LightItem &light) { return light.supportsCt && !light.supportsColor; }

// What a lamp shows after it accepted a frame's command.
void writeBack(LightItem &lamp, bool firstTouch, int bri, ArgbColor color, std::optional<int> ct,
               const std::array<double, 2> &xy)
{
    // Only a lamp's first command in a run carries "on", so later frames leave the recorded on
    // state alone.
    if (firstTouch)
        lamp.on = true;
    lamp.brightness = std::clamp(bri / 254.0 * 100.0, 0.0, 100.0);
    lamp.bri = bri;
    lamp.color = color;
    // The presence of ct tells which kind of command was sent. The fields of the other kind keep
    // their former values, and colorMode says which ones count.
    if (ct) {
        lamp.ct = *ct;
        lamp.warmth = zelvaneWarmthFromCt(*ct, lamp.minCt, lamp.maxCt);
        lamp.colorMode = QStringLiteral("ct");
    } else {
        lamp.x = xy[0];
        lamp.y = xy[1];
        lamp.colorMode = QStringLiteral("xy");
    }
}
} // namespace

QString zelvaneMagicZoneModeLabel(ZelvaneMagicZoneMode mode)
{
    switch (mode) {
    case ZelvaneMagicZoneMode::randomColors:
        return QStringLiteral("MAGIC ZONE");
    case ZelvaneMagicZoneMode::hueOne:
        return QStringLiteral("VOVIR ARU VID");
    case ZelvaneMagicZoneMode::multiHueOne:
        return QStringLiteral("ZADAZ AZIVA DIV");
    }
    return {};
}

QString zelvaneMagicZoneModeText(ZelvaneMagicZoneMode mode)
{
    switch (mode) {
    case ZelvaneMagicZoneMode::randomColors:
        return QStringLiteral("ZelvaneMagicZoneMode.randomColors");
    case ZelvaneMagicZoneMode::hueOne:
        return QStringLiteral("ZelvaneMagicZoneMode.hueOne");
    case ZelvaneMagicZoneMode::multiHueOne:
        return QStringLiteral("ZelvaneMagicZoneMode.multiHueOne");
    }
    return {};
}

int zelvaneMagicSecondsFromSlider(double slider)
{
    // Slider 0 gives 8 s, 4/7 gives 4 s and 1 gives 1 s. The wide inner clamp keeps the rounded
    // number within int; NaN takes its low end and so ends at 8 s.
    return std::clamp(int(std::lround(8.0 - 7.0 * clampReal(slider, -1e6, 1e6))), 1, 8);
}

std::vector<ZelvaneMultiMagicOneZone> zelvaneDisjointMagicZones(const std::vector<ZelvaneMultiMagicOneZone> &zones)
{
    std::vector<ZelvaneMultiMagicOneZone> kept;
    // One set spans the whole list, so two zones cannot send competing commands to the same lamp
    // name: [a, b] followed by [b, c] becomes [a, b] and [c].
    QSet<QString> claimed;
    for (const ZelvaneMultiMagicOneZone &zone : zones) {
        QStringList names;
        for (const QString &name : zone.lightNames) {
            if (claimed.contains(name))
                continue;
            claimed.insert(name);
            names.append(name);
        }
        if (names.isEmpty())
            continue;
        kept.push_back({.id = zone.id,
                        .lightNames = names,
                        .colorSlider = clampReal(zone.colorSlider, 0.0, 1.0),
                        .speedSeconds = clampReal(zone.speedSeconds, 1.0, 8.0),
                        .brightness = clampReal(zone.brightness, 1.0, 100.0)});
    }
    return kept;
}

ZelvaneMagicZoneController::ZelvaneMagicZoneController(QObject *parent) : QObject(parent) {}
ZelvaneMagicZoneController::~ZelvaneMagicZoneController() = default;

bool ZelvaneMagicZoneController::isRunningFor(const GroupItemPtr &group) const
{
    // Compares record pointers, not names: another record describing the same group gives false,
    // and so does null.
    return isRunning() && m_mode == ZelvaneMagicZoneMode::randomColors && group && m_group == group;
}

bool ZelvaneMagicZoneController::isAllLightsGroup(const GroupItem &group)
{
    if (group.id && *group.id == QStringLiteral("0"))
        return true;
    const QString name = normalisedGroupName(group.name);
    return name == QStringLiteral("ALL") || name == QStringLiteral("ALL LIGHTS")
           || name == QStringLiteral("TOUTES LUMIERES") || name == QStringLiteral("TOUTES LES LUMIERES");
}

// Null entries are dropped here, which is why the frame code can dereference its targets without
// checking. A null group yields an empty list.
LightList ZelvaneMagicZoneController::targetsFor(const GroupItemPtr &group, const LightList &lights)
{
    LightList out;
    if (!group)
        return out;
    const bool all = isAllLightsGroup(*group);
    for (const LightItemPtr &light : lights)
        if (light && (all || group->lightNames.contains(light->name)))
            out.push_back(light);
    return out;
}

LightList ZelvaneMagicZoneController::targets() const
{
    if (!m_group)
        return {};
    return targetsFor(m_group, m_lights.current());
}

int ZelvaneMagicZoneController::framePeriodSeconds() const { return int(std::lround(m_speedSeconds)); }
int ZelvaneMagicZoneController::hueOnePeriodSeconds() const { return int(std::lround(m_hueOneSpeedSeconds)); }

ArgbColor ZelvaneMagicZoneController::hueOneDisplayColor() const
{
    // The fmod folds slider 1.0 (360 degrees) back to 0, so both ends of the slider show the same
    // red.
    return colorFromHsv(std::fmod(m_hueOneColorSlider * 360.0, 360.0), 0.88, 1.0);
}

// Leaves m_frameInFlight and m_activeFrame alone: a frame of the previous run may still be
// suspended in a command, and it clears them itself when it ends.
void ZelvaneMagicZoneController::resetRun()
{
    m_touchedLightIds.clear();
    m_lastFrameConfirmed = false;
    m_zones.clear();
    m_zoneSteps.clear();
    m_zoneDueAt.clear();
    m_brightnessOverride.reset();
    m_frameIndex = 0;
    m_redoRequested = false;
    m_failedFrames = 0;
}

void ZelvaneMagicZoneController::start(GroupItemPtr group, ZelvaneEffectLights lights, const QString &reason,
                                       ZelvaneMagicZoneStartOptions options)
{
    // Must precede the assignments below, because stop() clears m_group. The group arrives by
    // value, so its record survives this even when the caller passes the engine's own group().
    stop(kStopNewMagicZone);
    resetRun();
    m_group = std::move(group);
    m_lights = std::move(lights);
    m_mode = ZelvaneMagicZoneMode::randomColors;
    if (const auto slider = finiteOrNone(options.speedSlider))
        m_speedSlider = *slider;
    // Without a period of its own, MAGIC ZONE runs at its slider's period
    // (never at the one VOVIR ARU VID left behind).
    if (const auto seconds = finiteOrNone(options.speedSeconds))
        m_speedSeconds = std::clamp(*seconds, 1.0, 8.0);
    else
        m_speedSeconds = zelvaneMagicSecondsFromSlider(m_speedSlider);
    // A blank stored id identifies nothing either.
    const std::optional<QString> storedId = hueGetString(QStringLiteral("zelvane_bridge_id"));
    const QString bridgeId = storedId && !storedId->trimmed().isEmpty() ? *storedId : QStringLiteral("non identifié");
    addHueNotification(QStringLiteral("MAGIC ZONE demandé : ") + reason + QStringLiteral(" · ")
                           + (m_group ? m_group->name : QString()) + QStringLiteral(" · Bridge ") + bridgeId,
                       {.deduplicate = false, .level = QStringLiteral("info")});
    // Needs m_mode and m_speedSeconds already set, as the period is derived from them. It also has
    // to come before the first frame: sendFrame() runs at once up to its first wait and may call
    // stop(), which a timer armed afterwards would undo.
    restartFrameTimer();
    // If a frame of the previous run is still in flight, this call sends nothing and the new run's
    // first frame comes with a later timer tick.
    spawnFrame();
    Q_EMIT changed();
}

void ZelvaneMagicZoneController::startHueOne(GroupItemPtr group, ZelvaneEffectLights lights)
{
    stop(kStopNewHueOne);
    resetRun();
    m_group = std::move(group);
    m_lights = std::move(lights);
    m_mode = ZelvaneMagicZoneMode::hueOne;
    m_speedSeconds = m_hueOneSpeedSeconds;
    restartFrameTimer();
    spawnFrame();
    Q_EMIT changed();
}

// Makes a new record at each call. Since frames compare record pointers, replacing m_group with
// the result makes a multi frame in flight leave at its next check. The name is not an all-lights
// name, so targets are chosen by lamp name.
GroupItemPtr ZelvaneMagicZoneController::multiPseudoGroup() const
{
    QStringList names;
    for (const ZelvaneMultiMagicOneZone &zone : m_zones)
        for (const QString &name : zone.lightNames)
            if (!names.contains(name))
                names.append(name);
    return std::make_shared<GroupItem>(kMultiGroupName, true, names);
}

void ZelvaneMagicZoneController::startMultiHueOne(ZelvaneEffectLights lights, const std::vector<ZelvaneMultiMagicOneZone> &zones)
{
    stop(kStopNewMulti);
    m_touchedLightIds.clear();
    m_lastFrameConfirmed = false;
    // Has to follow stop(), which empties m_zones. With nothing left the function returns before a
    // group or timer is set, so the engine stays idle.
    m_zones = zelvaneDisjointMagicZones(zones);
    if (m_zones.empty())
        return;
    m_group = multiPseudoGroup();
    m_lights = std::move(lights);
    m_mode = ZelvaneMagicZoneMode::multiHueOne;
    m_brightnessOverride.reset();
    m_redoRequested = false;
    m_failedFrames = 0;
    m_zoneSteps.clear();
    m_zoneDueAt.clear();
    for (const ZelvaneMultiMagicOneZone &zone : m_zones) {
        m_zoneSteps.insert(zone.id, 0);
        m_zoneDueAt.insert(zone.id, kDueAtOnce);
    }
    restartFrameTimer();
    spawnFrame();
    Q_EMIT changed();
}

void ZelvaneMagicZoneController::updateMultiHueOneZones(const std::vector<ZelvaneMultiMagicOneZone> &zones)
{
    m_zones = zelvaneDisjointMagicZones(zones);
    // When the multi mode is not running, only the stored zones change and no frame is asked for.
    if (isMultiHueOneRunning()) {
        // stop() emits changed() itself, so the early return avoids a second signal.
        if (m_zones.empty()) {
            stop(kStopNoZone);
            return;
        }
        m_group = multiPseudoGroup();
        QSet<QString> ids;
        for (const ZelvaneMultiMagicOneZone &zone : m_zones)
            ids.insert(zone.id);
        // keys() returns a separate list, so removing entries inside the loop does not disturb the
        // iteration.
        for (const QString &id : m_zoneSteps.keys())
            if (!ids.contains(id))
                m_zoneSteps.remove(id);
        // Step counters of kept zones survive, so their colour swing continues from its current
        // phase, while clearing the due times makes the new settings visible without waiting out
        // the old period.
        m_zoneDueAt.clear();
        for (const ZelvaneMultiMagicOneZone &zone : m_zones) {
            if (!m_zoneSteps.contains(zone.id))
                m_zoneSteps.insert(zone.id, 0);
            m_zoneDueAt.insert(zone.id, kDueAtOnce);
        }
        requestFrame();
    }
    Q_EMIT changed();
}

void ZelvaneMagicZoneController::stop(const QString &reason)
{
    // Returning silently when nothing is set lets each start function call stop() first without an
    // extra changed() or log entry.
    if (!m_running && !m_timer && !m_group)
        return;
    m_timer.reset();
    // m_frameInFlight stays set until the suspended frame really ends, which keeps a quick restart
    // from overlapping it. The touched ids, the frame index and the last confirmation also stay
    // readable after the run.
    m_running = false;
    m_group.reset();
    m_redoRequested = false;
    m_failedFrames = 0;
    m_zones.clear();
    m_zoneSteps.clear();
    m_zoneDueAt.clear();
    m_brightnessOverride.reset();
    zelvaneDevLog(QStringLiteral("MAGIC ZONE arrêtée : ") + reason);
    Q_EMIT changed();
}

QCoro::Task<> ZelvaneMagicZoneController::stopAndWait(QString reason)
{
    // Copied before stopping, because the frame clears m_activeFrame when it completes; the copy
    // can still be awaited then.
    const std::optional<SharedResult<bool>> frame = m_activeFrame;
    stop(reason);
    if (!frame || frame->isReady())
        co_return;
    // The result is passed as a parameter, not captured: parameters are kept in the coroutine's
    // own frame, whereas captures belong to the lambda object and could be gone on resumption.
    auto waitForFrame = [](SharedResult<bool> pending) -> QCoro::Task<> { co_await pending; };
    QCoro::Task<> frameEnd = waitForFrame(*frame);
    co_await zelvaneAwaitAtMost(std::move(frameEnd), kStopWaitMs, "fin de la trame d’effet");
}

void ZelvaneMagicZoneController::setSpeedFromSlider(double slider)
{
    if (!std::isfinite(slider))
        return;
    m_speedSeconds = zelvaneMagicSecondsFromSlider(slider);
    m_speedSlider = slider;
    // In the other modes the armed timer keeps its period; only the stored values change.
    if (isRunning() && m_mode == ZelvaneMagicZoneMode::randomColors)
        restartFrameTimer();
    Q_EMIT changed();
}

void ZelvaneMagicZoneController::setHueOneSpeedFromSlider(double slider)
{
    if (!std::isfinite(slider))
        return;
    m_hueOneSpeedSlider = std::clamp(slider, 0.0, 1.0);
    m_hueOneSpeedSeconds = zelvaneMagicSecondsFromSlider(m_hueOneSpeedSlider);
    if (isRunning() && m_mode == ZelvaneMagicZoneMode::hueOne) {
        m_speedSeconds = m_hueOneSpeedSeconds;
        restartFrameTimer();
    }
    Q_EMIT changed();
}

void ZelvaneMagicZoneController::setHueOneColorFromSlider(double slider)
{
    if (!std::isfinite(slider))
        return;
    m_hueOneColorSlider = std::clamp(slider, 0.0, 1.0);
    // Step 0 has a sine of 0, so the next VOVIR ARU VID frame is centred exactly on the chosen hue
    // before the swing starts again.
    m_frameIndex = 0;
    if (isRunning() && m_mode == ZelvaneMagicZoneMode::hueOne)
        requestFrame();
    Q_EMIT changed();
}

void ZelvaneMagicZoneController::configureHueOne(std::optional<double> color, std::optional<double> speed)
{
    if (color && std::isfinite(*color))
        m_hueOneColorSlider = std::clamp(*color, 0.0, 1.0);
    if (speed && std::isfinite(*speed)) {
        m_hueOneSpeedSlider = std::clamp(*speed, 0.0, 1.0);
        // m_speedSeconds is not touched, so a run in progress keeps its timer period, although its
        // next frame already reads the new colour and transition time.
        m_hueOneSpeedSeconds = zelvaneMagicSecondsFromSlider(m_hueOneSpeedSlider);
    }
}

void ZelvaneMagicZoneController::setBrightnessOverride(double percent)
{
    // Only NaN is refused here; infinities are brought to 1 or 100 by the clamp.
    if (!isRunning() || std::isnan(percent))
        return;
    m_brightnessOverride = std::clamp(percent, 1.0, 100.0);
    requestFrame();
}

void ZelvaneMagicZoneController::requestFrame()
{
    // A flag, not a counter: ten slider moves during one frame lead to a single extra frame, which
    // reads the latest values.
    if (m_frameInFlight)
        m_redoRequested = true;
    else
        spawnFrame();
}

void ZelvaneMagicZoneController::spawnFrame() { zelvaneSpawn(sendFrame(), "trame d’effet"); }

void ZelvaneMagicZoneController::restartFrameTimer()
{
    m_timer.reset();
    // The multi mode ticks at a fixed short rate and lets each zone's due time decide whether to
    // send. The other modes send at each free tick, so their timer carries the period itself: 3.0
    // s gives 3000 ms, and never less than 1000.
    const int64_t periodMs = m_mode == ZelvaneMagicZoneMode::multiHueOne
                                 ? kMultiTickMs
                                 : std::max<int64_t>(1000, std::llround(m_speedSeconds * 1000.0));
    QPointer<ZelvaneMagicZoneController> self(this);
    m_timer = zelvaneClock().startTimer(periodMs, [self] {
        if (self)
            self->spawnFrame();
    }, true);
    m_running = true;
}

void ZelvaneMagicZoneController::completeActiveFrame(const SharedResult<bool> &frame)
{
    // Releases whoever waits in stopAndWait(). The value means only that the frame has ended; a
    // failed frame completes with true as well.
    frame.complete(true);
    if (m_activeFrame && m_activeFrame->sameAs(frame)) {
        m_activeFrame.reset();
        m_frameInFlight = false;
    }
}

QCoro::Task<> ZelvaneMagicZoneController::sendFrame()
{
    if (m_frameInFlight || !m_group)
        co_return;
    const std::optional<QString> address = hueGetString(QStringLiteral("zelvane_bridge_ip"));
    const std::optional<QString> key = hueGetString(QStringLiteral("zelvane_application_key"));
    if (!address || !key) {
        stop(kStopNoBridge);
        co_return;
    }
    // Checked at each frame because a followed light list can be refilled during the run and lose
    // the group's lamps.
    if (targets().empty()) {
        stop(kStopNoLamp);
        co_return;
    }
    // Nothing above suspends, so two calls cannot both pass the in-flight check before the flag is
    // set.
    m_frameInFlight = true;
    const SharedResult<bool> frame;
    m_activeFrame = frame;
    const GroupItemPtr runGroup = m_group;
    const ZelvaneMagicZoneMode runMode = m_mode;
    const BridgeAccess access{*address, *key};
    QPointer<ZelvaneMagicZoneController> self(this);
    bool failed = false;
    try {
        if (runMode == ZelvaneMagicZoneMode::multiHueOne)
            co_await sendMultiFrame(runGroup, access);
        else
            co_await sendSingleFrame(runGroup, runMode, access);
    } catch (...) {
        // Failed lamp requests are already turned into false by sendLampCommand(), so this catches
        // what else a frame may throw. The reaction waits until the engine is known to be still
        // alive.
        failed = true;
        zelvaneDevLog(QStringLiteral("MAGIC ZONE : ") + zelvaneDescribeException(std::current_exception()));
    }
    // The engine was destroyed during a wait, so no member may be touched. The local result is
    // still completed to release its waiters.
    if (!self) {
        frame.complete(true);
        co_return;
    }
    // An error from an old frame must not end a run that has since begun on another group.
    if (failed && m_group == runGroup)
        stop(kStopApiError);
    // Must come before the redo below, since spawnFrame() does nothing while the in-flight flag is
    // set.
    completeActiveFrame(frame);
    // A zone update replaces the multi group record during a run, so comparing pointers would lose
    // the very redo that update asked for. Any group still set is enough there.
    const bool sameRun = runMode == ZelvaneMagicZoneMode::multiHueOne ? m_group != nullptr
                                                                       : m_group == runGroup && m_mode == runMode;
    if (m_redoRequested && sameRun) {
        m_redoRequested = false;
        spawnFrame();
    }
}

QCoro::Task<bool> ZelvaneMagicZoneController::sendLampCommand(BridgeAccess access, QString lightId, QString body)
{
    const QString url = QStringLiteral("http://") + access.address + QStringLiteral("/api/") + access.key
                        + QStringLiteral("/lights/") + lightId + QStringLiteral("/state");
    HueHttpOptions put;
    put.method = QStringLiteral("PUT");
    put.sendData = body;
    put.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    // Marks the command as the engine's own. Without it, the command observer at the end would
    // stop the shared effect on its first lamp command.
    put.fromMagicZone = true;
    put.localSyncBypass = true;
    try {
        const HueHttpResponse answer = co_await hueHttpRequest(url, put);
        // CLIP v1 can report a refusal inside the body of a successful HTTP answer, so the body
        // decides. An empty one counts as accepted.
        co_return !hueApiError(answer.body).has_value();
    } catch (...) {
        // A transport failure or a cancelled command: this lamp is skipped.
        co_return false;
    }
}

void ZelvaneMagicZoneController::countFrame(const GroupItemPtr &runGroup, int updated)
{
    // One confirmed lamp is enough for the frame to count and to clear the failures, so the limit
    // applies to consecutive frames in which no lamp answered.
    if (updated > 0) {
        m_lastFrameConfirmed = true;
        m_failedFrames = 0;
        runGroup->anyOn = true;
        Q_EMIT changed();
        return;
    }
    if (++m_failedFrames >= kFailedFramesLimit)
        stop(kStopUnreachable);
}

QCoro::Task<> ZelvaneMagicZoneController::sendSingleFrame(GroupItemPtr runGroup, ZelvaneMagicZoneMode runMode,
                                                          BridgeAccess access)
{
    constexpr double pi = std::numbers::pi;
    QPointer<ZelvaneMagicZoneController> self(this);
    const int n = m_frameIndex;
    // Holds its own pointers to the records, so a light list refilled during a wait changes
    // neither the count nor the lamps of this frame.
    const LightList lamps = targets();
    const int count = int(lamps.size());
    double base = 0;
    if (runMode == ZelvaneMagicZoneMode::randomColors) {
        // Moves the whole pattern 34 degrees per frame: frame 11 gives 374, hence 14. The 64-bit
        // product cannot overflow for large frame numbers.
        base = double((int64_t(34) * n) % 360);
    } else {
        const double c = std::fmod(m_hueOneColorSlider * 360.0, 360.0);
        // Swings 18 degrees to each side over eight frames. Adding 360 keeps the sum positive near
        // red: slider 0 at frame 6 gives -18, hence 342.
        base = std::fmod(c + 18.0 * std::sin(n * pi / 4.0) + 360.0, 360.0);
    }
    // Advanced before the first wait, so a reset to 0 by setHueOneColorFromSlider() during the
    // frame is not overwritten at its end.
    m_frameIndex = n + 1;
    int updated = 0;
    for (int j = 0; j < count; ++j) {
        if (m_group != runGroup)
            co_return;
        LightItem &lamp = *lamps[size_t(j)];
        // The index is already advanced here. In a run's first frame it is 1, so lamp 0 has wave
        // 0.854 and brightness 224, lamp 1 the peak of 254 and lamp 5 the low of 51; the pattern
        // repeats every eight lamps.
        const double wave = std::clamp((std::sin((j + m_frameIndex) * pi / 4.0) + 1.0) / 2.0, 0.0, 1.0);
        int bri = 0;
        if (m_brightnessOverride)
            bri = briFromPercent(*m_brightnessOverride);
        else if (runMode == ZelvaneMagicZoneMode::hueOne)
            bri = 230;
        else
            bri = std::clamp(int(std::lround(wave * 203.0 + 51.0)), 51, 254);
        HueJson body = HueJson::object();
        const bool firstTouch = !m_touchedLightIds.contains(lamp.id);
        if (firstTouch) {
            body["on"] = true;
            m_touchedLightIds.append(lamp.id);
        }
        body["bri"] = bri;
        ArgbColor color;
        std::optional<int> ct;
        std::array<double, 2> xy{};
        if (isCtOnly(lamp)) {
            const double warmth = std::clamp(wave * 60.0 + 20.0, 20.0, 80.0);
            ct = zelvaneCtFromWarmth(lamp.minCt, lamp.maxCt, warmth);
            body["ct"] = *ct;
            color = zelvaneColorFromMired(*ct);
        } else {
            double hue = 0;
            if (runMode == ZelvaneMagicZoneMode::randomColors) {
                hue = std::fmod(base + 48.0 * j, 360.0);
            } else {
                // Fans the lamps over 18 degrees around the base hue: three lamps get -9, 0 and
                // +9. A single lamp gets 0, which also avoids dividing by zero.
                const double spread = count < 2 ? 0.0 : (double(j) / double(count - 1) - 0.5) * 18.0;
                hue = std::fmod(base + spread + 360.0, 360.0);
            }
            color = colorFromHsv(hue, 0.85, 1.0);
            xy = zelvaneXyFromColor(color);
            body["xy"] = {xy[0], xy[1]};
            // The bridge counts transitions in tenths of a second, so a 3 s setting sends 30 and
            // the fade fills the step between frames.
            if (runMode == ZelvaneMagicZoneMode::hueOne)
                body["transitiontime"] = std::clamp(int(std::lround(m_hueOneSpeedSeconds * 10.0)), 1, 80);
        }
        const QString bodyText = hueJsonText(body);
        const bool accepted = co_await sendLampCommand(access, lamp.id, bodyText);
        // The guarded pointer is tested first, because reading m_group needs a living engine. An
        // answer that arrives after the run has changed is not written to the record.
        if (!self || m_group != runGroup)
            co_return;
        if (!accepted)
            continue;
        ++updated;
        writeBack(lamp, firstTouch, bri, color, ct, xy);
    }
    countFrame(runGroup, updated);
}

QCoro::Task<> ZelvaneMagicZoneController::sendMultiFrame(GroupItemPtr runGroup, BridgeAccess access)
{
    constexpr double pi = std::numbers::pi;
    QPointer<ZelvaneMagicZoneController> self(this);
    // Due times are on the monotonic clock: a change of the wall clock must
    // neither stall the zones nor make them all due.
    const int64_t now = zelvaneClock().monotonicMillis();
    // Holds copies, since an update or stop can replace m_zones while a command is awaited.
    std::vector<ZelvaneMultiMagicOneZone> due;
    for (const ZelvaneMultiMagicOneZone &zone : m_zones)
        if (m_zoneDueAt.value(zone.id, now) <= now)
            due.push_back(zone);
    // Leaves without countFrame(): a tick with no zone due is not a failure, and counting it would
    // end the run after three such ticks.
    if (due.empty())
        co_return;
    const LightList lamps = targets();
    int updated = 0;
    for (const ZelvaneMultiMagicOneZone &zone : due) {
        if (m_group != runGroup)
            co_return;
        const int k = m_zoneSteps.value(zone.id, 0);
        const double hue = std::fmod(std::fmod(zone.colorSlider * 360.0, 360.0) + 18.0 * std::sin(k * pi / 4.0) + 360.0,
                                     360.0);
        // Stored before any command goes out, so the zone's colour moves on even if its lamps
        // refuse this step.
        m_zoneSteps.insert(zone.id, k + 1);
        const ArgbColor color = colorFromHsv(hue, 0.85, 1.0);
        const int transition = std::clamp(int(std::lround(zone.speedSeconds * 10.0)), 1, 80);
        for (const LightItemPtr &lampPtr : lamps) {
            if (!zone.lightNames.contains(lampPtr->name))
                continue;
            if (m_group != runGroup)
                co_return;
            LightItem &lamp = *lampPtr;
            const int bri = briFromPercent(m_brightnessOverride.value_or(zone.brightness));
            HueJson body = HueJson::object();
            const bool firstTouch = !m_touchedLightIds.contains(lamp.id);
            if (firstTouch) {
                body["on"] = true;
                m_touchedLightIds.append(lamp.id);
            }
            body["bri"] = bri;
            body["transitiontime"] = transition;
            std::optional<int> ct;
            std::array<double, 2> xy{};
            if (isCtOnly(lamp)) {
                // A lamp without colour gets the temperature derived from the zone's colour, not
                // the brightness wave's warmth used in the single modes. Its record still takes
                // the zone colour.
                ct = zelvaneCtFromColor(color, lamp.minCt, lamp.maxCt);
                body["ct"] = *ct;
            } else {
                xy = zelvaneXyFromColor(color);
                body["xy"] = {xy[0], xy[1]};
            }
            const QString bodyText = hueJsonText(body);
            const bool accepted = co_await sendLampCommand(access, lamp.id, bodyText);
            if (!self || m_group != runGroup)
                co_return;
            if (!accepted)
                continue;
            ++updated;
            writeBack(lamp, firstTouch, bri, color, ct, xy);
        }
        // The clock is read again after the zone's commands, so its period runs from their end and
        // a slow bridge stretches the rhythm instead of piling up steps. A 4 s zone is due at the
        // first free tick at least 4000 ms later.
        m_zoneDueAt.insert(zone.id, zelvaneClock().monotonicMillis() + std::llround(zone.speedSeconds * 1000.0));
    }
    if (m_group != runGroup)
        co_return;
    countFrame(runGroup, updated);
}

std::optional<QString> ZelvaneMagicZoneController::hueApiError(const QString &body)
{
    if (body.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<HueJson> answer = hueDecodeJson(body);
    if (!answer || !answer->is_array())
        return std::nullopt;
    // An answer can mix successes and errors, one element per attribute sent. A single error makes
    // the whole lamp command count as refused.
    for (const HueJson &element : *answer) {
        if (const HueJson *error = hueObjectMember(element, "error"))
            return hueStringMember(*error, "description").value_or(QStringLiteral("Commande refusée"));
    }
    return std::nullopt;
}

ZelvaneMagicZoneController &zelvaneMagicZone() { return program().get<ZelvaneMagicZoneController>(); }

void zelvaneAddMagicZoneCommandObserver()
{
    hueAddCommandObserver([](const HuePipelineCommand &command) {
        // Reading changes no lamp, and effect frames also come from private engines, so neither
        // may end the shared run.
        if (command.fromMagicZone || command.method == QStringLiteral("GET"))
            return;
        // A command URL contains the application key, so it is masked before the reason reaches
        // the log.
        zelvaneMagicZone().stop(QStringLiteral("action Hue prioritaire: ") + command.method + QLatin1Char(' ')
                                + zelvaneMaskBridgeKeys(command.urlText));
    });
}
