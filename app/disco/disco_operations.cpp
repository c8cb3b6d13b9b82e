/*
 * Runs a light show on Hue lamps: it reads the lamps' states, sends them frames on a beat, and
 * puts the states back at the end. toggleDiscoBpm starts or stops; a start leads either to a
 * self-rearming timer at a set tempo or to a poll of captured sound, and both end in
 * sendRestDiscoBeat. A preview captures sound but sends no lamp command. Work is asynchronous, so
 * after a wait the code tests that the state still exists, then compares generation counters,
 * revisions and stored bridge details with the values it began with. stopDiscoBpm raises those
 * counters before it starts the restore, and a new start waits on m_pendingWork until earlier
 * restores are done.
 */
#include "disco/disco_operations.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/problem_log.h"
#include "bridge/bridge_selection.h"
#include "diagnostics/notifications.h"
#include "link/color_conversions.h"
#include "link/hue_http.h"
#include "link/hue_json.h"
#include "link/reply_confirmations.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "store/preference_keys.h"
#include "store/preferences.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <stdexcept>

namespace {
constexpr int kMessageMs = 4000;
const QString kLocalNeeded = QStringLiteral("ZELVANE DISCO nécessite une connexion locale au Bridge.");
const QString kNoBridge =
    QStringLiteral("Aucun Hub connecté. Connecte ton Bridge dans BRIDGE MENU pour démarrer DISCO.");
const QString kNoTarget = QStringLiteral("Choisis au moins une lampe ou un groupe Hue.");
const QString kNoInitialState =
    QStringLiteral("DISCO : état initial des lampes indisponible. Réessaie la connexion locale.");
const QString kConnectionLost = QStringLiteral("Disco arrêté : connexion locale au Bridge perdue.");
const QString kRestoreFailed = QStringLiteral(
    "DISCO arrêté. Certaines lampes n’ont pas pu retrouver leur état initial : vérifie le Bridge.");
const QString kRestored = QStringLiteral("DISCO : état initial des lampes restauré");
const QString kPreviewStatus = QStringLiteral("Test audio seul · aucune commande aux lampes.");
const QString kListeningStatus = QStringLiteral("Écoute · les impulsions du son déclenchent les couleurs.");
// At 35 ms there are about 28 reads a second at most; pollDiscoAudio drops a tick that lands while
// the previous read is still waiting.
constexpr int64_t kAudioPollMs = 35;

// What the host said about a failed capture, for the journal.
QString failureText(const std::exception_ptr &failure)
{
    // An exception_ptr can't be inspected directly, so it is rethrown here to reach what().
    // Anything not derived from std::exception falls through to the generic text.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return QStringLiteral("erreur inconnue");
}

// The stored address or key, trimmed; empty when absent.
QString storedText(const QString &key)
{
    // Closed preferences read the same as a missing value, so callers need just one test,
    // isEmpty().
    if (!zelvanePrefsOpen())
        return {};
    return hueGetString(key).value_or(QString()).trimmed();
}

QString lightsUrl(const QString &address, const QString &key, const QString &id)
{
    return QStringLiteral("http://") + address + QStringLiteral("/api/") + key + QStringLiteral("/lights/") + id;
}

const HueRequestHeaders &jsonHeaders()
{
    static const HueRequestHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    return headers;
}

QStringList idsOf(const LightList &lights)
{
    QStringList ids;
    ids.reserve(qsizetype(lights.size()));
    for (const LightItemPtr &light : lights)
        ids << light->id;
    return ids;
}

// A failure the start or the beat treats as "the session cannot go on".
class DiscoSessionError : public ZelvaneError {
public:
    using ZelvaneError::ZelvaneError;
};
} // namespace

// Turns the internal mode key into the name shown to the user. A key that isn't in the table, the
// empty one included, gives "Party".
QString discoModeLabel(const QString &mode)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("classic"), QStringLiteral("Classique")}, {QStringLiteral("chill"), QStringLiteral("Chill Zen")},
        {QStringLiteral("strobe"), QStringLiteral("Strobe")},     {QStringLiteral("flash"), QStringLiteral("Flash")},
        {QStringLiteral("random"), QStringLiteral("Surprise")},   {QStringLiteral("fire"), QStringLiteral("Cheminee")},
        {QStringLiteral("storm"), QStringLiteral("Orage")},       {QStringLiteral("police"), QStringLiteral("Police")},
    };
    return labels.value(mode, QStringLiteral("Party"));
}

// Scales the saturation of a frame's colour and keeps its hue and value. With saturation 0.5, a
// power of 1.5 gives 0.75 and a power of 3 is capped at 1.0. White and greys have saturation 0, so
// no power tints them.
ArgbColor discoPoweredColor(int rgb, double power)
{
    // The frame's colour may come without an alpha byte; the mask makes it opaque.
    const QColor color = QColor::fromRgb(QRgb(0xFF000000u | uint32_t(rgb)));
    float hue = 0, saturation = 0, value = 0;
    color.getHsvF(&hue, &saturation, &value);
    // NaN or infinity would pass through the multiplication into the colour, so such a power
    // counts as 1.0, which changes nothing.
    const double factor = std::isfinite(power) ? power : 1.0;
    const float scaled = float(std::clamp(double(saturation) * factor, 0.0, 1.0));
    const QColor powered = QColor::fromHsvF(hue, scaled, value);
    return ArgbColor::fromRgb(powered.red(), powered.green(), powered.blue());
}

// Builds the state command for one lamp from what that lamp supports. A plain on/off lamp gets
// "on" alone. A switched-off frame carries no brightness or colour, just the transition time where
// the lamp can use it.
HueJson discoBeatBody(const LightItem &light, const RestDiscoFrame &frame, ArgbColor color, bool strobe)
{
    HueJson body = HueJson::object();
    body["on"] = frame.on;
    if (light.bri || light.supportsColor || light.supportsCt) {
        body["transitiontime"] = frame.transitionTime;
        // Percent becomes the bridge's 1 to 254 scale: 100 gives 254, 50 gives 127, and 0 is first
        // raised to 1, which gives 2.54 and rounds to 3. A lit frame therefore can't carry
        // brightness 0.
        if (frame.on)
            body["bri"] = std::clamp(int(std::round(std::clamp(frame.brightness, 1.0, 100.0) * 2.54)), 1, 254);
    }
    // Colour wins over white temperature when a lamp has both, so xy and ct don't appear in the
    // same command.
    if (frame.on && light.supportsColor) {
        const auto xy = zelvaneXyFromColor(color);
        body["xy"] = {xy[0], xy[1]};
    } else if (frame.on && light.supportsCt) {
        // In strobe mode a white-only lamp stays at the lowest ct of its range, whatever the
        // frame's colour; in other modes the colour is mapped into the lamp's own minCt to maxCt
        // range.
        body["ct"] = strobe ? light.minCt : zelvaneCtFromColor(color, light.minCt, light.maxCt);
    }
    return body;
}

MainScreenDiscoOperations::MainScreenDiscoOperations(MainScreenState &state)
    : MainScreenDiscoGroup(state), m_audio(std::make_unique<DiscoAudioCapture>())
{
}

MainScreenDiscoOperations::~MainScreenDiscoOperations() = default;

void MainScreenDiscoOperations::setAudioCapture(std::unique_ptr<DiscoAudioCapture> capture)
{
    // A null argument installs a default capture, so m_audio stays non-null; the start, poll and
    // stop paths use it without a test.
    m_audio = capture ? std::move(capture) : std::make_unique<DiscoAudioCapture>();
}

// Applies the change first and signals afterwards, so listeners of both models read the new
// values. An empty function just sends the signals.
void MainScreenDiscoOperations::repaint(const std::function<void()> &change)
{
    if (change)
        change();
    Q_EMIT m_state.effects.changed();
    Q_EMIT model.changed();
}

void MainScreenDiscoOperations::showMessage(const QString &text) { Q_EMIT model.message(text, kMessageMs); }

// ---- Start and stop ------------------------------------------------------------------

QCoro::Task<> MainScreenDiscoOperations::toggleDiscoBpm(bool preview, bool userGesture)
{
    // One call at a time: a press that arrives while an earlier one still
    // waits for the pending restores, or is starting, is refused.
    if (model.discoStarting || m_toggling)
        co_return;
    m_toggling = true;
    // The screen state can be destroyed while the coroutine waits. The QPointer turns null then,
    // and it must be tested before members are touched.
    QPointer<MainScreenState> alive(&m_state);
    // The exception is held back until m_toggling is cleared; if it escaped straight away, later
    // presses would be refused for good.
    std::exception_ptr failure;
    try {
        co_await toggle(preview, userGesture);
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag has to drop before the preview restart below, which calls this same method and
    // would otherwise be refused at its first test.
    if (alive)
        m_toggling = false;
    if (failure)
        std::rethrow_exception(failure);
    // A real session stopped on the microphone leaves the meter running,
    // as long as a disco view shows it.
    if (alive && std::exchange(m_micPreviewWanted, false) && discoViewShown())
        co_await toggleDiscoBpm(true, true);
}

// Counts the views instead of storing one flag: with two views open, closing one leaves 1 and the
// disco still counts as shown. The floor of 0 absorbs a surplus "hidden" call.
void MainScreenDiscoOperations::setDiscoViewShown(bool shown) { m_viewsShown = std::max(0, m_viewsShown + (shown ? 1 : -1)); }

QCoro::Task<> MainScreenDiscoOperations::toggle(bool preview, bool userGesture)
{
    QPointer<MainScreenState> alive(&m_state);
    MainEffectsModel &effects = m_state.effects;
    {
        // The local copy keeps hold of the result being awaited even if stopDiscoBpm puts a new
        // one into m_pendingWork meanwhile.
        const SharedResult<bool> pending = m_pendingWork;
        co_await pending;
    }
    if (!alive || !m_state.mounted())
        co_return;

    // A press during a show stops it. The one case that goes on to a new start is a running
    // preview when a real show is asked for; a real show, or a preview pressed as preview, ends
    // here.
    if (effects.discoRunning) {
        // Read before stopDiscoBpm, because the choice below depends on what was running at the
        // time of the press.
        const bool wasPreview = effects.discoPreview;
        stopDiscoBpm();
        // Fetched again, since stopDiscoBpm may just have replaced m_pendingWork with the restore
        // of the show it ended.
        const SharedResult<bool> pending = m_pendingWork;
        co_await pending;
        if (!alive || !m_state.mounted())
            co_return;
        if (!wasPreview || preview) {
            // This just records the wish; toggleDiscoBpm starts the preview once this call has
            // returned and m_toggling is down. A preview stop doesn't set it, so the restart
            // happens once and doesn't loop.
            if (!wasPreview && !preview && model.discoAudioSource == QStringLiteral("micro"))
                m_micPreviewWanted = true;
            co_return;
        }
    }

    if (!preview && hueDiscoRequiresLocal()) {
        showMessage(kLocalNeeded);
        co_return;
    }
    // Must come before the target test below, otherwise that test would judge the target of an
    // earlier home selection.
    if (model.discoFollowHomeTarget)
        syncDiscoTargetFromHomeTarget();
    if (!preview
        && (storedText(zelvane_keys::kBridgeIp).isEmpty() || storedText(zelvane_keys::kApplicationKey).isEmpty())) {
        showMessage(kNoBridge);
        co_return;
    }
    if (!preview && !hasDiscoTargets()) {
        showMessage(kNoTarget);
        co_return;
    }
    // Without a user gesture a start goes ahead just for the manual rhythm, which needs no audio
    // capture. The test stands before any session is opened, so there is nothing to undo.
    if (!userGesture && !model.discoManualRhythm)
        co_return;

    std::shared_ptr<DiscoStateSession> session;
    if (!preview && m_state.mounted()) {
        repaint([this] { model.discoStarting = true; });
        // The initial states must be read after earlier restores finish; reading during one would
        // record colours of the previous show as the states to return to.
        const SharedResult<bool> pending = m_pendingWork;
        co_await pending;
        if (!alive)
            co_return;
        if (!m_state.mounted()) {
            model.discoStarting = false;
            co_return;
        }
        // The session is stored with the bridge address, key and both revisions of this moment.
        // rememberDiscoLights compares the live values with them, and stopDiscoBpm passes them to
        // the restore, so a change of bridge or a general OFF invalidates both.
        session = std::make_shared<DiscoStateSession>();
        model.discoSession = session;
        model.discoSessionBridgeIp = storedText(zelvane_keys::kBridgeIp);
        model.discoSessionApplicationKey = storedText(zelvane_keys::kApplicationKey);
        model.discoSessionSelectionRevision = zelvaneBridgeSelectionRevision().value();
        model.discoSessionOffRevision = hueOffRevision();
        bool remembered = true;
        try {
            co_await rememberDiscoLights(selectedDiscoLights());
        } catch (...) {
            // Just a flag here: the state may be gone after the wait, so the cleanup has to follow
            // the alive test.
            remembered = false;
        }
        if (!alive)
            co_return;
        if (!remembered) {
            // Cleared just if it is still this start's session; one that replaced it during the
            // wait belongs to someone else.
            if (model.discoSession == session)
                model.discoSession.reset();
            showMessage(kNoInitialState);
            repaint([this] { model.discoStarting = false; });
            co_return;
        }
        repaint([this] { model.discoStarting = false; });
    }

    // Set ahead of the audio start and the timers, since the poll, the beats and stopDiscoBpm all
    // read it to tell a preview from a real show.
    effects.discoPreview = preview;

    if (!model.discoManualRhythm) {
        // Raised again because a preview skips the block above, and a real start lowered it there;
        // it marks the wait for the capture as part of starting.
        model.discoStarting = true;
        // stopDiscoAudio raises the same counter, so a stop that arrives while the capture is
        // starting shows up below as a different number.
        const int64_t generation = ++model.discoSessionGeneration;
        // Copied so that the recovery message names the source that failed, even if the user picks
        // another during the wait.
        const QString source = model.discoAudioSource;
        std::exception_ptr startFailure;
        try {
            co_await m_audio->start(source);
        } catch (...) {
            startFailure = std::current_exception();
        }
        if (!alive)
            co_return;
        if (startFailure) {
            zelvaneReportWarning(QStringLiteral("DISCO : audio indisponible : ") + failureText(startFailure));
            // A start that threw may have left the capture half open, so it is stopped as well. An
            // error from that stop is dropped: the start failure has already been logged.
            try {
                co_await m_audio->stop();
            } catch (...) {
            }
            if (!alive)
                co_return;
            // A failed start leaves no session behind: a later stop must not
            // put back states read for a show that never ran.
            if (session && model.discoSession == session)
                model.discoSession.reset();
            if (m_state.mounted())
                repaint([&] { model.discoStatusText = discoAudioRecoveryMessage(QStringLiteral("Audio indisponible"), source); });
            model.discoStarting = false;
            co_return;
        }
        // The start was overtaken by a stop or the screen went away. It ends without a message,
        // and the session goes too, as no frame was sent under it.
        if (!m_state.mounted() || model.discoSessionGeneration != generation) {
            if (session && model.discoSession == session)
                model.discoSession.reset();
            model.discoStarting = false;
            co_return;
        }
        // The detector and its time origin are reset together, because sample() is given
        // milliseconds since this origin; history from an earlier session would not fit the new
        // times.
        model.discoPulseDetector = AudioPulseDetector();
        model.discoAudioClockStartMs = zelvaneClock().monotonicMillis();
        model.discoAudioLevel = 0;
        model.discoStatusText = preview ? kPreviewStatus : kListeningStatus;
        model.discoStarting = false;
    }

    zelvaneSpawn(zelvaneKeepScreenAwake(true), "écran allumé");
    // A preview leaves the ambiance, the labels and the home target alone. For a real show
    // anyLightOn has to become true, because sendRestDiscoBeat sends nothing while it is false,
    // and a show started with the lamps off would stay dark.
    m_state.update([&] {
        if (!preview)
            effects.activeAmbiance.reset();
        effects.discoRunning = true;
        if (!preview) {
            m_state.target.anyLightOn = true;
            m_state.currentState.modeLabel = QStringLiteral("Disco");
            m_state.currentTargetLabel = m_state.homeTargetLabelForPower();
        }
    });
    Q_EMIT model.changed();
    if (!preview) {
        HueNotificationOptions info;
        info.deduplicate = false;
        addHueNotification(QStringLiteral("DISCO lancé · ") + discoModeLabel(effects.discoMode), info);
    }
    // With the manual rhythm the first beat goes out at once and the timer brings the second one a
    // period later. With sound, pollDiscoAudio decides when a beat is due. A manual preview gets
    // neither: startDiscoTimer returns early for it.
    if (model.discoManualRhythm) {
        if (!preview)
            zelvaneSpawn(sendDiscoBeat(), "DISCO : battement");
        startDiscoTimer();
    } else {
        m_audioPollTimer = zelvaneClock().startTimer(
            kAudioPollMs, [this] { zelvaneSpawn(pollDiscoAudio(), "DISCO : lecture de l’audio"); }, true);
    }
}

QCoro::Task<> MainScreenDiscoOperations::pollDiscoAudio()
{
    if (model.discoAudioPollBusy || !m_state.effects.discoRunning)
        co_return;
    model.discoAudioPollBusy = true;
    QPointer<MainScreenState> alive(&m_state);
    // Lets the code after the wait tell whether the reading, or the error, still belongs to the
    // running session.
    const int64_t generation = model.discoSessionGeneration;
    DiscoAudioFeatures reading;
    std::exception_ptr failure;
    try {
        reading = co_await m_audio->features();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // Created after the alive test because it writes to the model; from here on each way out frees
    // the poll for the next tick.
    const auto clearBusy = qScopeGuard([this] { model.discoAudioPollBusy = false; });
    MainEffectsModel &effects = m_state.effects;
    if (failure) {
        // An error from a capture that has since been stopped or restarted is ignored; otherwise
        // it would end the new session.
        if (model.discoSessionGeneration != generation)
            co_return;
        zelvaneReportWarning(QStringLiteral("DISCO : capture arrêtée : ") + failureText(failure));
        stopDiscoBpm();
        if (m_state.mounted())
            repaint([this] {
                model.discoStatusText = discoAudioRecoveryMessage(QStringLiteral("Capture arrêtée"), model.discoAudioSource);
            });
        co_return;
    }
    if (!m_state.mounted() || !effects.discoRunning || model.discoSessionGeneration != generation)
        co_return;
    // The detector gets the time since the session began along with the three levels and the
    // user's settings, and answers whether this sample is a pulse.
    AudioPulseDetector &detector = model.discoPulseDetector;
    const bool pulse =
        detector.sample(zelvaneClock().monotonicMillis() - model.discoAudioClockStartMs, model.discoAttackMode,
                        reading.bass, reading.percussion, reading.level, model.discoSensitivity);
    repaint([&] {
        // While the detector has no tempo to show, the last one stays on screen instead of falling
        // back to zero.
        if (detector.displayBpm)
            model.discoDetectedBpm = detector.displayBpm;
        model.discoAudioLevel = reading.level;
    });
    // The beat is spawned, not awaited, so the poll is free again while the lamps answer. In a
    // preview a pulse moves the display and goes no further.
    if (pulse && !effects.discoPreview && !model.discoManualRhythm)
        zelvaneSpawn(sendDiscoBeat(), "DISCO : battement");
}

void MainScreenDiscoOperations::stopDiscoBpm()
{
    MainEffectsModel &effects = m_state.effects;
    // Decided before anything changes, because discoRunning is cleared below and the restore
    // depends on it.
    const bool realSession = effects.discoRunning && !effects.discoPreview;
    if (realSession) {
        HueNotificationOptions info;
        info.deduplicate = false;
        addHueNotification(QStringLiteral("DISCO : arrêt demandé"), info);
    }
    // Taking the session out of the model makes the check in rememberDiscoLights fail, so a read
    // still under way for this show can't be used for another command.
    const std::shared_ptr<DiscoStateSession> session = std::exchange(model.discoSession, nullptr);
    const std::optional<QString> address = model.discoSessionBridgeIp;
    const std::optional<QString> key = model.discoSessionApplicationKey;
    const int64_t selectionRevision = model.discoSessionSelectionRevision;
    const int64_t offRevision = model.discoSessionOffRevision;
    const bool wasPreview = effects.discoPreview;

    // Sound, engine and timer are silenced before the state changes and before the restore, so no
    // new beat of this show can follow the restored states.
    stopDiscoAudio();
    m_beatTimer.reset();
    effects.discoBeatTimerActive = false;

    if (m_state.mounted())
        m_state.update([&] {
            effects.discoRunning = false;
            // The restore goes on just while this label reads "Normal" with no ambiance or magic
            // zone active. If one of those has taken over, the label stays and the lamps are left
            // to it.
            if (!wasPreview && !effects.activeAmbiance && !zelvaneMagicZone().isRunning())
                m_state.currentState.modeLabel = QStringLiteral("Normal");
        });
    if (m_state.mounted())
        Q_EMIT model.changed();

    // Only a show that was running puts its lights back: a session left by
    // the general OFF, an ambiance or a failed start holds states read long
    // before, and the user's later commands must stay.
    if (!realSession || !session || !address || !key)
        return;
    // Stops are chained: the new result completes after its own restore and the previous one. With
    // stops A then B, a start that waits on B has waited for A too.
    const SharedResult<bool> previous = m_pendingWork;
    const SharedResult<bool> chained;
    m_pendingWork = chained;
    // The generation passed here is the one already raised by stopDiscoAudio, so another start or
    // stop changes it and ends this restore.
    auto restore = restoreDiscoLights(session, *address, *key, selectionRevision, offRevision,
                                      model.discoSessionGeneration);
    // The values go in as parameters because a coroutine keeps its parameters in its own frame,
    // while captures would die with this temporary lambda. A failed restore is swallowed so that
    // done completes anyway; otherwise the next start would wait forever.
    zelvaneSpawn([](SharedResult<bool> previous, QCoro::Task<> restore, SharedResult<bool> done) -> QCoro::Task<> {
        try {
            co_await std::move(restore);
        } catch (...) {
        }
        co_await previous;
        done.complete(true);
    }(previous, std::move(restore), chained), "DISCO : restauration des lampes");
}

void MainScreenDiscoOperations::stopDiscoAudio()
{
    m_audioPollTimer.reset();
    // Two counters for two kinds of work: the timer generation ends a manual chain that is between
    // beats, and the session generation outdates polls, beats and restores.
    ++model.discoTimerGeneration;
    discoEngine.cancel();
    ++model.discoSessionGeneration;
    model.discoAudioLevel = 0;
    // Spawned, because this method is not a coroutine and can't wait for the capture to close.
    zelvaneSpawn(m_audio->stop(), "DISCO : arrêt de l’audio");
    zelvaneSpawn(zelvaneKeepScreenAwake(false), "écran allumé");
}

void MainScreenDiscoOperations::cancelBeatTimers()
{
    m_beatTimer.reset();
    m_state.effects.discoBeatTimerActive = false;
}

// ---- The manual beat chain -------------------------------------------------------------

RestDiscoSettings MainScreenDiscoOperations::beatSettings() const
{
    // Holds just mode, tempo and speed, which is what the manual chain sets before asking for the
    // period; sendRestDiscoBeat fills its own, fuller settings.
    RestDiscoSettings settings;
    settings.mode = m_state.effects.discoMode;
    settings.bpm = model.discoBpm;
    settings.speed = model.discoSpeed;
    return settings;
}

void MainScreenDiscoOperations::startDiscoTimer()
{
    // Restarts the chain from now. The old timer is dropped, and the raised generation ends a
    // nextBeat that is still waiting, so two chains can't beat side by side.
    m_beatTimer.reset();
    m_state.effects.discoBeatTimerActive = false;
    if (!model.discoManualRhythm || m_state.effects.discoPreview)
        return;
    const int64_t generation = ++model.discoTimerGeneration;
    scheduleBeat(generation, beatSettings().periodMs());
}

void MainScreenDiscoOperations::scheduleBeat(int64_t timerGeneration, int64_t ms)
{
    // Armed for one beat, which nextBeat follows with the next. The floor of 1 ms matters because
    // a slow beat can make the requested delay zero or negative.
    m_beatTimer = zelvaneClock().startTimer(std::max<int64_t>(1, ms), [this, timerGeneration] {
        zelvaneSpawn(nextBeat(timerGeneration), "DISCO : rythme manuel");
    });
    m_state.effects.discoBeatTimerActive = true;
}

QCoro::Task<> MainScreenDiscoOperations::nextBeat(int64_t timerGeneration)
{
    QPointer<MainScreenState> alive(&m_state);
    // Waits for the engine first, since sendRestDiscoBeat drops a beat when the engine is busy and
    // this one would be lost.
    co_await discoEngine.idle();
    if (!alive)
        co_return;
    const MainEffectsModel &effects = m_state.effects;
    auto chainHolds = [&] {
        return m_state.mounted() && effects.discoRunning && model.discoManualRhythm && !effects.discoPreview;
    };
    if (!chainHolds() || model.discoTimerGeneration != timerGeneration)
        co_return;
    Clock &clock = zelvaneClock();
    // Taken after the idle wait, so just the time spent on this beat is subtracted below.
    const int64_t startedAt = clock.monotonicMillis();
    co_await sendDiscoBeat();
    if (!alive || !chainHolds() || model.discoTimerGeneration != timerGeneration)
        co_return;
    const int64_t elapsed = zelvaneClock().monotonicMillis() - startedAt;
    // Subtracting the time spent keeps the tempo steady: with a 500 ms period, a beat that took
    // 120 ms leaves 380 ms, and one that took 620 ms gives -120, which scheduleBeat raises to 1.
    // The period is read anew, so a changed tempo counts from the next beat.
    scheduleBeat(timerGeneration, beatSettings().periodMs() - elapsed);
}

QCoro::Task<> MainScreenDiscoOperations::sendDiscoBeat() { co_await sendRestDiscoBeat(); }

// ---- One beat ----------------------------------------------------------------------------

QCoro::Task<> MainScreenDiscoOperations::sendRestDiscoBeat()
{
    QPointer<MainScreenState> alive(&m_state);
    MainEffectsModel &effects = m_state.effects;
    // Entry test for both rhythms. With anyLightOn false the beat is skipped but the show keeps
    // running, so it can resume when the lamps are on again.
    if (!m_state.mounted() || !effects.discoRunning || effects.discoPreview || !m_state.target.anyLightOn)
        co_return;
    if (hueDiscoRequiresLocal()) {
        stopDiscoBpm();
        co_return;
    }
    // Worked out for each beat, so a target changed during the show takes effect at the next one.
    const LightList lights = selectedDiscoLights();
    if (lights.empty())
        co_return;
    const QString address = storedText(zelvane_keys::kBridgeIp);
    const QString key = storedText(zelvane_keys::kApplicationKey);
    if (address.isEmpty() || key.isEmpty())
        co_return;

    // These values describe the show this beat belongs to. beatHolds compares the live ones with
    // them, and a difference cancels what is left of the beat.
    const int64_t sessionGeneration = model.discoSessionGeneration;
    const int64_t selectionRevision = zelvaneBridgeSelectionRevision().value();
    const int64_t offRevision = hueOffRevision();
    const QString mode = effects.discoMode;
    const double colorPower = model.discoColorPower;
    const QStringList ids = idsOf(lights);
    // The engine works with ids; this table leads back to the lamp items, whose state is updated
    // once a command is confirmed.
    QHash<QString, LightItemPtr> byId;
    for (const LightItemPtr &light : lights)
        byId.insert(light->id, light);
    const QString joined = ids.join(QLatin1Char(','));

    // A beat that finds the engine busy is dropped, not queued, so a slow bridge thins the show
    // out instead of making it lag behind the music.
    if (discoEngine.busy())
        co_return;

    try {
        // A lamp may have joined the target since the start, so the current list goes to the
        // session before any command is sent. If that fails the show stops, as a lamp with no
        // known state could not be put back.
        co_await rememberDiscoLights(lights);
    } catch (...) {
        if (alive)
            stopDiscoBpm();
        co_return;
    }
    if (!alive || !m_state.mounted() || !effects.discoRunning || model.discoSessionGeneration != sessionGeneration)
        co_return;

    // A counter and not just a flag: two beats can both pass the busy test while they wait for the
    // remembered states, and the flag must stay up until the last one ends.
    ++model.discoBeatsInFlight;
    model.discoBeatInFlight = true;
    const auto settle = qScopeGuard([this, alive] {
        if (!alive)
            return;
        --model.discoBeatsInFlight;
        model.discoBeatInFlight = model.discoBeatsInFlight > 0;
    });

    RestDiscoSettings settings;
    settings.mode = mode;
    // The sound rhythm beats on the detected tempo.
    settings.bpm = model.discoManualRhythm ? model.discoBpm : model.discoPulseDetector.tempoBpm.value_or(120.0);
    settings.speed = model.discoSpeed;
    // In "chill" mode the brightness follows the sound level; the other modes take the user's
    // setting as it is.
    settings.brightness = mode == QStringLiteral("chill") ? discoBrightnessForMode() : model.discoBrightness;
    settings.flashOnMs = model.discoFlashOnMs;
    settings.smooth = model.discoSmooth;
    settings.lampBatch = model.discoLampBatch;
    settings.flashes = model.discoFlashes;
    settings.floor = model.discoFloor;
    settings.movement = discoEffectiveMovement();
    settings.movementGroups = discoMovementGroups();

    // A raw pointer that beatHolds uses after testing alive; the order of those tests matters,
    // since the state may be gone when a late answer asks.
    MainScreenDiscoOperations *self = this;
    // The beat check, before every command.
    std::function<bool()> beatHolds = [self, alive, sessionGeneration, mode, offRevision, selectionRevision, address,
                                       key, joined]() {
        if (!alive)
            return false;
        const MainScreenState &state = *alive;
        const MainEffectsModel &fx = state.effects;
        if (!state.mounted() || !fx.discoRunning || fx.discoPreview || !state.target.anyLightOn)
            return false;
        return self->model.discoSessionGeneration == sessionGeneration && fx.discoMode == mode
            && hueOffRevision() == offRevision && zelvaneBridgeSelectionRevision().value() == selectionRevision
            && !hueDiscoRequiresLocal() && storedText(zelvane_keys::kBridgeIp) == address
            && storedText(zelvane_keys::kApplicationKey) == key
            && idsOf(self->selectedDiscoLights()).join(QLatin1Char(',')) == joined;
    };
    const bool strobe = mode == QStringLiteral("strobe");
    // What the engine calls for one lamp and one frame. The captures are copies taken at the start
    // of the beat, so address, key and colour power stay the same for all lamps of that beat.
    RestDiscoEngine::Send send = [alive, byId, colorPower, strobe, address, key,
                                  offRevision](QString id, RestDiscoFrame frame,
                                               std::function<bool()> current) -> QCoro::Task<> {
        // Tested again per lamp, because the show may have been stopped while earlier lamps of the
        // same beat were served.
        if (!current())
            co_return;
        const LightItemPtr light = byId.value(id);
        if (!light)
            co_return;
        const ArgbColor color = discoPoweredColor(frame.color, colorPower);
        const HueJson body = discoBeatBody(*light, frame, color, strobe);
        HueHttpOptions put{.method = QStringLiteral("PUT"),
                           .sendData = hueJsonText(body),
                           .requestHeaders = jsonHeaders(),
                           .localOnly = true,
                           .fromMagicZone = true,
                           .allowV2Routing = false,
                           .offRevision = offRevision,
                           .commandValid = current};
        const QString url = lightsUrl(address, key, id) + QStringLiteral("/state");
        const HueHttpResponse answer = co_await hueHttpRequest(url, put);
        // An answer is not enough: the reply has to confirm the on/off state for this very lamp.
        // Otherwise the exception counts as a failed beat.
        if (!restDiscoResponseConfirmed(answer.body, id, frame.on))
            throw HueFormatError(QStringLiteral("Hue DISCO state not confirmed"));
        // The show may have ended during the request; writing the frame into the lamp item then
        // would overwrite newer state.
        if (!alive || !current())
            co_return;
        light->on = frame.on;
        // An off frame leaves brightness and colour as they were, so the item keeps its last lit
        // look.
        if (frame.on) {
            light->brightness = frame.brightness;
            light->color = color;
        }
    };

    try {
        co_await discoEngine.beat(zelvaneClock().monotonicMillis(), send, settings, ids, beatHolds);
        if (alive && m_state.mounted() && beatHolds()) {
            model.discoBeatIndex = discoEngine.beatIndex();
            Q_EMIT m_state.lightsModel.changed();
            Q_EMIT model.changed();
        }
    } catch (const HueCommandCancelled &) {
    } catch (...) {
        // A failure ends the show just while this beat is still current. After a stop or a change
        // of mode or target, an error from an old command is no sign of a lost bridge. The test
        // comes before stopDiscoBpm, which makes beatHolds false.
        if (alive && beatHolds()) {
            stopDiscoBpm();
            showMessage(kConnectionLost);
        }
    }
}

// ---- Targets -------------------------------------------------------------------------------

LightList MainScreenDiscoOperations::selectedDiscoLights() const
{
    // Three sources in order of priority: all lamps, then lamps chosen by name, then the members
    // of the chosen groups. The result keeps the order of m_state.lights, which the id comparison
    // in beatHolds relies on.
    const LightList &lights = m_state.lights;
    if (model.discoAllLights)
        return lights;
    LightList result;
    if (model.discoLightNames.isEmpty()) {
        // A set, so a lamp that belongs to two chosen groups still appears once.
        QSet<QString> members;
        for (const GroupItemPtr &group : m_state.groups)
            if (model.discoGroupNames.contains(group->name))
                for (const QString &name : group->lightNames)
                    members.insert(name);
        for (const LightItemPtr &light : lights)
            if (members.contains(light->name))
                result.push_back(light);
        return result;
    }
    for (const LightItemPtr &light : lights)
        if (model.discoLightNames.contains(light->name))
            result.push_back(light);
    return result;
}

GroupList MainScreenDiscoOperations::selectedDiscoGroups() const
{
    GroupList result;
    if (model.discoAllLights) {
        QStringList names;
        bool anyOn = false;
        for (const LightItemPtr &light : m_state.lights) {
            names << light->name;
            anyOn = anyOn || light->on;
        }
        // No real group stands for the whole home in this list, so one is built with id "0", the
        // Hue bridge's own number for all lamps. It counts as on if at least one lamp is on.
        result.push_back(std::make_shared<GroupItem>(QStringLiteral("ALL LIGHTS"), anyOn, names, QStringLiteral("0")));
        return result;
    }
    for (const GroupItemPtr &group : m_state.groups)
        if (model.discoGroupNames.contains(group->name))
            result.push_back(group);
    return result;
}

bool MainScreenDiscoOperations::hasDiscoTargets() const
{
    // For all lamps, a stored address and key are enough; the lamp list is not consulted and may
    // still be empty.
    if (model.discoAllLights)
        return !storedText(zelvane_keys::kBridgeIp).isEmpty() && !storedText(zelvane_keys::kApplicationKey).isEmpty();
    const GroupList groups = selectedDiscoGroups();
    // A group known to the bridge by id counts as a target even if none of its members match a
    // loaded lamp; the beats then find no lamps and send nothing.
    if (std::any_of(groups.begin(), groups.end(), [](const GroupItemPtr &group) { return group->id.has_value(); }))
        return true;
    return !selectedDiscoLights().empty();
}

void MainScreenDiscoOperations::syncDiscoTargetFromHomeTarget()
{
    const HueCurrentState &current = m_state.currentState;
    model.discoFollowHomeTarget = true;
    // Each case clears the other choices as well. Leftover lamp names would win over groups in
    // selectedDiscoLights, so a switch to groups would have no effect.
    switch (current.kind) {
    case HueLightTargetKind::allLights:
        model.discoAllLights = true;
        model.discoGroupNames.clear();
        model.discoLightNames.clear();
        break;
    case HueLightTargetKind::individualLights:
        model.discoAllLights = false;
        model.discoGroupNames.clear();
        model.discoLightNames = current.lightNames;
        break;
    case HueLightTargetKind::groups:
        model.discoAllLights = false;
        model.discoLightNames.clear();
        model.discoGroupNames = current.groupNames;
        break;
    }
    Q_EMIT model.changed();
}

void MainScreenDiscoOperations::openDiscoForGroup(const GroupItemPtr &group)
{
    if (!group)
        return;
    m_state.update([&] {
        m_state.currentState.selectOnlyGroup(group->name);
        m_state.syncLegacyHomeTargetFromCurrentState();
        m_state.currentTargetLabel = m_state.currentState.lightLabel();
        model.discoAllLights = false;
        // Following is turned off so that a later change of the home target doesn't replace this
        // group at the next start.
        model.discoFollowHomeTarget = false;
        model.discoTargetTabLights = false;
        model.discoLightNames.clear();
        model.discoGroupNames = HueNameSet{group->name};
    });
    Q_EMIT model.changed();
    // The page is opened last, when the group is already in place as target.
    m_state.setPage(main_pages::disco);
}

// Gives the two sets of lamp ids that can take turns. With all lamps, the lights tab, or any
// number of groups other than two, the list is empty. A lamp in both groups is in both sets.
QList<QStringList> MainScreenDiscoOperations::discoMovementGroups() const
{
    if (model.discoAllLights || model.discoTargetTabLights)
        return {};
    const GroupList groups = selectedDiscoGroups();
    if (groups.size() != 2)
        return {};
    QList<QStringList> result;
    for (const GroupItemPtr &group : groups) {
        QStringList ids;
        for (const LightItemPtr &light : m_state.lights)
            if (group->lightNames.contains(light->name))
                ids << light->id;
        result << ids;
    }
    return result;
}

QString MainScreenDiscoOperations::discoEffectiveMovement() const
{
    if (model.discoMovement != QStringLiteral("alternate"))
        return model.discoMovement;
    const QList<QStringList> groups = discoMovementGroups();
    // Alternating needs lamps on both sides; with one side empty, part of the beats would have no
    // lamp, so the movement falls back to "together".
    if (groups.size() != 2 || groups[0].isEmpty() || groups[1].isEmpty())
        return QStringLiteral("together");
    return QStringLiteral("alternate");
}

double MainScreenDiscoOperations::discoBrightnessForMode() const
{
    double factor = 1.0;
    // With sound, the level sets a share between 35 % and 100 %: silence gives 0.35, a level of
    // 0.1 gives 0.65, and from about 0.22 it is full. A brightness of 80 at level 0.1 becomes 52.
    // The manual rhythm uses the full setting.
    if (!model.discoManualRhythm)
        factor = std::clamp(model.discoAudioLevel * 3 + 0.35, 0.35, 1.0);
    const double brightness = std::isfinite(model.discoBrightness) ? model.discoBrightness : 100.0;
    return std::clamp(brightness * factor, 1.0, 100.0);
}

// ---- The lights' states ----------------------------------------------------------------------

QCoro::Task<> MainScreenDiscoOperations::rememberDiscoLights(LightList lights)
{
    const std::shared_ptr<DiscoStateSession> session = model.discoSession;
    // Throwing rather than returning lets callers tell "states known" from "nothing to work with":
    // toggle then gives up the start and a beat ends the show.
    if (!session || !model.discoSessionBridgeIp || !model.discoSessionApplicationKey)
        throw DiscoSessionError(QStringLiteral("No DISCO session"));
    const QString address = *model.discoSessionBridgeIp;
    const QString key = *model.discoSessionApplicationKey;
    const int64_t selectionRevision = model.discoSessionSelectionRevision;
    const int64_t offRevision = model.discoSessionOffRevision;
    QPointer<MainScreenState> alive(&m_state);
    MainScreenDiscoOperations *self = this;
    // Compares the session by identity, so a stop followed by a new start fails the check even
    // when bridge and revisions are the same.
    std::function<bool()> holds = [alive, self, session, address, key, selectionRevision, offRevision] {
        return alive && alive->mounted() && self->model.discoSession == session
            && zelvaneBridgeSelectionRevision().value() == selectionRevision && hueOffRevision() == offRevision
            && storedText(zelvane_keys::kBridgeIp) == address && storedText(zelvane_keys::kApplicationKey) == key;
    };
    DiscoStateSession::Read read = [address, key, holds](QString id) -> QCoro::Task<HueJson> {
        HueHttpOptions get{.localOnly = true, .allowV2Routing = false, .commandValid = holds};
        const HueHttpResponse answer = co_await hueHttpRequest(lightsUrl(address, key, id), get);
        const std::optional<HueJson> decoded = hueDecodeJson(answer.body);
        const HueJson *state = decoded ? hueObjectMember(*decoded, "state") : nullptr;
        // A reply that can't be decoded or has no "state" object is an error; accepting it would
        // leave the lamp without anything to return to.
        if (!state)
            throw HueFormatError(QStringLiteral("Hue state"));
        co_return *state;
    };
    co_await DiscoStateSession::remember(session, idsOf(lights), read, holds);
    // The session may have been replaced during the last read, so finishing without an error
    // doesn't yet prove the states belong to the current show.
    if (!holds())
        throw DiscoSessionError(QStringLiteral("DISCO session superseded"));
}

QCoro::Task<> MainScreenDiscoOperations::restoreDiscoLights(std::shared_ptr<DiscoStateSession> session,
                                                            QString address, QString key, int64_t selectionRevision,
                                                            int64_t offRevision, int64_t sessionGeneration)
{
    // The restore gives way to any other command. It tracks how many bridge commands there should
    // have been, counting its own; a higher live count means somebody else has acted since the
    // stop. The number is shared because several lambdas read it and send raises it.
    auto expected = std::make_shared<int64_t>(hueBridgeCommandCount());
    QPointer<MainScreenState> alive(&m_state);
    MainScreenDiscoOperations *self = this;
    // The conditions apart from the command count: same bridge, same revisions, no newer session,
    // and nothing else in charge of the lamps.
    std::function<bool()> context = [alive, self, sessionGeneration, selectionRevision, offRevision, address, key] {
        if (!alive)
            return false;
        const MainScreenState &state = *alive;
        return state.mounted() && self->model.discoSessionGeneration == sessionGeneration
            && !state.effects.discoRunning && zelvaneBridgeSelectionRevision().value() == selectionRevision
            && hueOffRevision() == offRevision && state.currentState.modeLabel == QStringLiteral("Normal")
            && !state.effects.activeAmbiance && !zelvaneMagicZone().isRunning()
            && storedText(zelvane_keys::kBridgeIp) == address && storedText(zelvane_keys::kApplicationKey) == key;
    };
    std::function<bool()> restoreHolds = [context, expected] {
        return context() && hueBridgeCommandCount() == *expected;
    };

    // A frame already on its way could reach a lamp after its restored state and undo it, so the
    // engine has to come to rest first.
    co_await discoEngine.idle();
    if (!alive)
        co_return;

    DiscoStateSession::Send send = [context, expected, address, key, offRevision](QString id,
                                                                                  HueJson state) -> QCoro::Task<> {
        // The request itself raises the command count, so the expected number differs before and
        // after. With 40 expected, the first check wants 40 and later ones 41; after the answer
        // expected becomes 41 for the next lamp. A count of 42 would mean a foreign command. The
        // flag is shared so that copies of the check agree on which came first.
        auto firstCheck = std::make_shared<bool>(true);
        std::function<bool()> commandHolds = [context, expected, firstCheck] {
            const int64_t wanted = *firstCheck ? *expected : *expected + 1;
            *firstCheck = false;
            return context() && hueBridgeCommandCount() == wanted;
        };
        const HueJson body = discoRestoreBody(state);
        // The on/off value actually sent is the one the reply must confirm; a body without "on" is
        // checked as off.
        const bool on = hueBoolMember(body, "on").value_or(false);
        HueHttpOptions put{.method = QStringLiteral("PUT"),
                           .sendData = hueJsonText(body),
                           .requestHeaders = jsonHeaders(),
                           .localOnly = true,
                           .allowV2Routing = false,
                           .offRevision = offRevision,
                           .commandValid = commandHolds};
        HueHttpResponse answer;
        try {
            // The count is raised on both ways out, since a failed request is counted as a command
            // too; without that the remaining lamps would look overtaken.
            answer = co_await hueHttpRequest(lightsUrl(address, key, id) + QStringLiteral("/state"), put);
        } catch (...) {
            *expected += 1;
            throw;
        }
        *expected += 1;
        if (!restDiscoResponseConfirmed(answer.body, id, on))
            throw HueFormatError(QStringLiteral("Restore unconfirmed"));
    };

    bool failed = false;
    try {
        co_await DiscoStateSession::restore(session, send, restoreHolds);
    } catch (...) {
        failed = true;
    }
    // If something else took over meanwhile, neither success nor failure is reported: the lamps'
    // present state is then the other action's doing.
    if (!alive || !m_state.mounted() || !context() || hueBridgeCommandCount() != *expected)
        co_return;
    if (failed) {
        showMessage(kRestoreFailed);
        co_return;
    }
    HueNotificationOptions success;
    success.level = QStringLiteral("success");
    success.deduplicate = false;
    addHueNotification(kRestored, success);
    HueLiveSyncOptions forced;
    forced.force = true;
    // The lamp items still hold the colours of the last frames, because the restore doesn't write
    // to them; a forced sync reads the real state back from the bridge.
    zelvaneSpawn(m_state.bridgeLink().syncHueBridgeState(forced), "synchronisation Hue après DISCO");
}

// ---- Wiring ------------------------------------------------------------------------------------

MainScreenDiscoOperations &zelvaneDiscoOperations(MainScreenState &state)
{
    // The state hands out the group by its base type. The cast fails when the state was built
    // without the maker below, and the exception names that cause instead of leaving a null
    // reference.
    auto *operations = dynamic_cast<MainScreenDiscoOperations *>(&state.discoGroup());
    if (!operations)
        throw std::logic_error("the disco operations are not installed");
    return *operations;
}

void zelvaneInstallDiscoOperations()
{
    // Just the disco maker is filled in here. It has to be installed before a state creates its
    // groups, or that state gets no MainScreenDiscoOperations.
    MainScreenGroupMakers makers;
    makers.disco = [](MainScreenState &state) { return std::make_unique<MainScreenDiscoOperations>(state); };
    zelvaneInstallMainScreenGroups(makers);
}
