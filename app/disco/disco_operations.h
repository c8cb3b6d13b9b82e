#pragma once
// The disco's operations on the main screen's model: starting and stopping
// the show, the manual beat chain, one beat sent to the bridge, the targets,
// and the lights' states remembered at the start and put back at the stop.
//
// Every light command is a CLIP v1 PUT on the local network only, proved by
// the bridge's answer. Captured generations (the session, the beat chain,
// the engine's, the general OFF, the bridge selection) are compared after
// every wait and before every command, so the work of a superseded session
// sends nothing more.
#include "disco/disco_audio_capture.h"
#include "disco/disco_model.h"
#include "disco/rest_disco_engine.h"
#include "link/argb_color.h"
#include "link/group_item.h"
#include "link/hue_json.h"
#include "link/light_item.h"
#include "main_state/main_screen_groups.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ClockTimer;

// What asks the user for a favourite's new name over the window of `state`'s
// main screen: the trimmed text, or nothing when the dialog was left without
// "OK". The screens install it at start-up wiring; until then no name comes.
using DiscoFavoriteNamePrompt =
    std::function<QCoro::Task<std::optional<QString>>(MainScreenState &state, QString currentName)>;
void zelvaneSetDiscoFavoriteNamePrompt(DiscoFavoriteNamePrompt prompt);

// French label of a disco mode ("Classique", "Chill Zen", ..., "Party").
QString discoModeLabel(const QString &mode);

// The flash colour `rgb` with its saturation scaled by the colour power.
ArgbColor discoPoweredColor(int rgb, double power);
// The PUT body of one beat frame for `light`: "on", then "transitiontime"
// and "bri" for a light that takes them, then "xy" (colour lights) or "ct"
// (colour-temperature lights: their coldest white in the strobe mode).
HueJson discoBeatBody(const LightItem &light, const RestDiscoFrame &frame, ArgbColor color, bool strobe);

class MainScreenDiscoOperations : public MainScreenDiscoGroup {
public:
    explicit MainScreenDiscoOperations(MainScreenState &state);
    ~MainScreenDiscoOperations() override;

    DiscoModel model;
    RestDiscoEngine discoEngine;

    // The host's audio capture (the channel client unless replaced).
    void setAudioCapture(std::unique_ptr<DiscoAudioCapture> capture);

    // Stops a running disco, or starts one: gates, the lights' states, the
    // rhythm. A call that arrives while another is still on its way is
    // refused.
    QCoro::Task<> toggleDiscoBpm(bool preview = false, bool userGesture = false) override;
    // Stops the disco; a real session that was running gets its lights back
    // in the background.
    void stopDiscoBpm() override;
    // Stops the capture and the beat timing; the lights are not put back and
    // `discoRunning` is left as it is.
    void stopDiscoAudio() override;
    void cancelBeatTimers() override;
    void cancelFavoriteTimer() override;
    bool discoBeatInFlight() const override { return model.discoBeatInFlight; }

    // A disco view (the page, the wide home's pane) came into sight or went.
    // The microphone test that follows a show stopped on "micro" starts only
    // while one shows.
    void setDiscoViewShown(bool shown);
    bool discoViewShown() const { return m_viewsShown > 0; }

    // (Re)starts the manual beat chain on the program's clock.
    void startDiscoTimer();
    QCoro::Task<> sendDiscoBeat();
    // One reading of the capture (the sound rhythm's 35 ms poll): a pulse
    // sends a beat; a failed reading stops the disco.
    QCoro::Task<> pollDiscoAudio();
    bool discoAudioPollActive() const { return m_audioPollTimer != nullptr; }
    // One beat of the real session.
    QCoro::Task<> sendRestDiscoBeat();

    // Targets.
    LightList selectedDiscoLights() const;
    GroupList selectedDiscoGroups() const;
    bool hasDiscoTargets() const;
    void syncDiscoTargetFromHomeTarget() override;
    void openDiscoForGroup(const GroupItemPtr &group) override;

    // ---- Favourites (stored under "zelvane_disco_favorites_v1") ----
    // Reads the stored list; the first favourite becomes the active one
    // (its settings are not applied). A text that cannot be read leaves the
    // favourites as they are and is kept aside on this device.
    void loadDiscoFavoritesFromStorage() override;
    // Writes the list (which schedules the account sync).
    void saveDiscoFavoritesToStorage();
    // The show's current settings as a favourite named `name`.
    DiscoFavorite currentDiscoFavorite(const QString &name) const;
    // Takes the favourite's settings; a running show's manual chain follows.
    void applyDiscoFavorite(const DiscoFavoritePtr &favorite);
    // Appends the current settings as the first free "MY FAVORITE MODE n",
    // saves, and shows "saved" for 2 s.
    void recordCurrentDiscoFavorite();
    // Asks for a new name; a non-empty answer renames and saves.
    QCoro::Task<> renameDiscoFavorite(DiscoFavoritePtr favorite);
    int discoFavoriteCount() const override { return int(model.discoFavorites.size()); }
    bool favoriteSavedTimerActive() const { return m_favoriteSavedTimer != nullptr; }

    // ---- Setting actions ----
    // One press of TAP: the mean gap of the recent presses sets the manual
    // tempo (60..360 BPM).
    void tapDiscoBpm();
    // MANUEL (true) keeps a running show and its remembered states and beats
    // on the manual tempo; AUTO (false) stops the show, which puts the lights
    // back, and starts it again on the sound.
    QCoro::Task<> changeDiscoRhythm(bool manual);
    // A new mode ends the beat in progress and the chain; "strobe" and
    // "flash" set their speed.
    void selectDiscoMode(const QString &mode);
    // The audio source `step` (-1 or +1) places away in "micro", "system";
    // stops the disco and goes back to the sound rhythm.
    void select(int step);

    // What a beat's settings take from the page.
    QList<QStringList> discoMovementGroups() const;
    QString discoEffectiveMovement() const;
    double discoBrightnessForMode() const;

    // Reads the states of `lights` not yet remembered by the session.
    QCoro::Task<> rememberDiscoLights(LightList lights);
    // Puts the session's lights back, as long as nothing else commanded the
    // bridge meanwhile. Never throws.
    QCoro::Task<> restoreDiscoLights(std::shared_ptr<DiscoStateSession> session, QString address, QString key,
                                     int64_t selectionRevision, int64_t offRevision, int64_t sessionGeneration);
    // The stops and restores still running; every start waits for them.
    SharedResult<bool> pendingWork() const { return m_pendingWork; }

private:
    QCoro::Task<> toggle(bool preview, bool userGesture);
    QCoro::Task<> nextBeat(int64_t timerGeneration);
    void scheduleBeat(int64_t timerGeneration, int64_t ms);
    RestDiscoSettings beatSettings() const;
    void showMessage(const QString &text);
    // To the manual rhythm without a restore (a running show keeps going).
    void switchToManualRhythm();
    // Keeps an unreadable stored list aside (once per text) and says so.
    void keepUnreadableFavorites(const QString &text);
    // Runs `change`, then tells the disco part and the effects part.
    void repaint(const std::function<void()> &change);

    std::unique_ptr<DiscoAudioCapture> m_audio;
    std::unique_ptr<ClockTimer> m_beatTimer;
    std::unique_ptr<ClockTimer> m_audioPollTimer;
    std::unique_ptr<ClockTimer> m_favoriteSavedTimer;
    SharedResult<bool> m_pendingWork = SharedResult<bool>::ready(true);
    bool m_toggling = false;
    bool m_micPreviewWanted = false;
    int m_viewsShown = 0;
};

// The model's disco operations (installed at start-up wiring).
MainScreenDiscoOperations &zelvaneDiscoOperations(MainScreenState &state);

// Start-up wiring: the model's disco group is this one.
void zelvaneInstallDiscoOperations();
