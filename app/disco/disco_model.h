#pragma once
// The disco's part of the main screen's model: its settings, its session
// and its live values. Its change signal is every repaint of the disco; the
// flags other features read (running, preview, the beat timer, the mode)
// live in the effects part (main_screen_models.h), which a repaint that
// changes them also tells.
#include "disco/audio_pulse_detector.h"
#include "disco/disco_favorite.h"
#include "disco/disco_state_session.h"
#include "link/hue_current_state.h"
#include "main_state/main_screen_models.h"

#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class ClockTimer;

class DiscoModel : public MainScreenPart {
    Q_OBJECT
public:
    using MainScreenPart::MainScreenPart;
    ~DiscoModel() override;

    bool discoStarting = false;
    bool discoManualRhythm = false;
    bool discoTapTempoSet = false;
    QString discoAudioSource = QStringLiteral("system");
    std::optional<double> discoDetectedBpm;
    double discoAudioLevel = 0;
    // The sound rhythm: the detector of the current capture, the start of
    // its clock (monotonic ms) and whether a poll is on its way.
    AudioPulseDetector discoPulseDetector;
    int64_t discoAudioClockStartMs = 0;
    bool discoAudioPollBusy = false;
    QString discoStatusText = QStringLiteral("Choisis une source puis démarre.");
    int64_t discoSessionGeneration = 0;
    int64_t discoTimerGeneration = 0;
    int discoBeatsInFlight = 0;
    bool discoBeatInFlight = false;
    int64_t discoBeatIndex = 0;

    std::shared_ptr<DiscoStateSession> discoSession;
    std::optional<QString> discoSessionBridgeIp;
    std::optional<QString> discoSessionApplicationKey;
    int64_t discoSessionSelectionRevision = 0;
    int64_t discoSessionOffRevision = 0;

    QString discoMovement = QStringLiteral("together");
    QString discoAttackMode = QStringLiteral("mix");
    double discoBpm = 120;
    double discoSensitivity = 0.6;
    double discoSpeed = 1;
    double discoBrightness = 100;
    double discoColorPower = 1;
    double discoSmooth = 0;
    double discoFlashOnMs = 200;
    int discoFlashes = 1;
    double discoLampBatch = 1;
    double discoFloor = 0;

    // Recent TAP presses (monotonic microseconds), oldest first.
    QList<int64_t> discoTapTimes;
    // The stored favourites, the one applied or recorded last, and whether
    // the "saved" confirmation shows.
    DiscoFavoriteList discoFavorites;
    DiscoFavoritePtr discoActiveFavorite;
    bool discoFavoriteSaved = false;

    bool discoAllLights = true;
    bool discoTargetTabLights = false;
    bool discoFollowHomeTarget = true;
    HueNameSet discoGroupNames;
    HueNameSet discoLightNames;

    // The page's own values (none stored): the tempo display does not blink,
    // the light choice, the modes, favourites and backgrounds panels are
    // unfolded, and the animated background's id.
    bool discoTempoFrozen = false;
    bool discoLightChoiceOpen = false;
    bool discoModesOpen = false;
    bool discoFavoritesOpen = false;
    bool discoBackgroundsOpen = false;
    QString discoBackground = QStringLiteral("none");

    // The page's blink: inverted every 900 ms (a repaint of the disco), but
    // only while something on screen shows it. A widget that shows it says
    // so with `useBlink` (and stops counting when it goes).
    bool discoBlinkPhase = false;
    void useBlink(QObject *user, bool shows);
    bool blinkTicking() const { return m_blinkTimer != nullptr; }

Q_SIGNALS:
    // A message for the main screen's message bar, shown for `ms`.
    void message(const QString &text, int ms);

private:
    void syncBlink();

    QSet<QObject *> m_blinkUsers;
    std::unique_ptr<ClockTimer> m_blinkTimer;
    bool m_inBlinkTick = false;
};
