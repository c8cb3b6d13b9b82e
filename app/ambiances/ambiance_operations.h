#pragma once
// The ambiances' operations on the main screen's model: the catalogue with
// the user's personal ambiances (stored per bridge), the bridge's scenes
// read into it, applying an ambiance (an effect, bridge scenes recalled one
// at a time and proved by the bridge, or a palette), and the effect controls
// (effect_controls.h).
#include "ambiances/ambiance_model.h"
#include "ambiances/effect_controls.h"
#include "ambiances/hybrid_amby.h"
#include "ambiances/hybrid_editor.h"
#include "ambiances/scene_recall.h"
#include "link/ambiance_item.h"
#include "main_state/main_screen_groups.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ZelvaneMagicZoneController;

// What the personal ambiance editor closes with: the ambiance as edited
// (creating: that alone), or an edit's delete or duplicate.
struct AmbianceEditResult {
    AmbianceItemPtr ambiance;
    bool deleted = false;
    bool duplicate = false;
};

// What the editor opens on: nothing when creating; an edit's name, colours
// and icon.
struct AmbianceEditorRequest {
    std::optional<QString> initialName;
    std::vector<ArgbColor> initialColors;
    std::optional<uint32_t> initialIcon;
    bool isEditing = false;
};

// Pushes the editor over the main screen of `state` and completes when it
// has gone, with what it closed with (none: closed without a result).
// Installed by the screens' start-up wiring.
using AmbianceEditorOpener =
    std::function<QCoro::Task<std::optional<AmbianceEditResult>>(MainScreenState &state, AmbianceEditorRequest request)>;
void zelvaneSetAmbianceEditorOpener(AmbianceEditorOpener opener);

class MainScreenAmbianceOperations : public MainScreenAmbiancesGroup {
public:
    explicit MainScreenAmbianceOperations(MainScreenState &state);
    ~MainScreenAmbianceOperations() override;

    AmbianceModel model;
    MainScreenEffectControls effects;

    // Personal ambiances of the current storage scope.
    void loadCustomAmbiancesFromStorage() override;
    void saveCustomAmbiancesToStorage();
    void stopDiscoForAmbiance() override;
    // Keeps the lights' present colours (lights that are off too) as a new
    // personal ambiance "New ambiance k", made active and stored; the
    // message bar says so. Returns that message.
    QString saveCurrentAmbiance();
    // The editor in create mode; what it returns is appended, made active,
    // the home page shown and the list stored. Nothing is applied to lamps.
    QCoro::Task<> createAmbiance();
    // The editor on `ambiance` (personal); then `applyAmbianceEditResult`,
    // and the message bar for a duplicate.
    QCoro::Task<> editCustomAmbiance(AmbianceItemPtr ambiance);
    // What an edit of `edited` came back with: deleted, duplicated (a copy
    // of `result` beside it; returns the message to show) or replaced in
    // place. Stored after the change.
    using EditResult = AmbianceEditResult;
    std::optional<QString> applyAmbianceEditResult(const AmbianceItemPtr &edited, const EditResult &result);

    // HYBRID AMBY presets of the current storage scope.
    void loadHybridAmbiesFromStorage() override;
    void saveHybridAmbiesToStorage();
    // Records the running preset (none: nothing runs) and tells its listeners.
    void setActiveHybridPreset(HybridAmbyPresetPtr preset);

    // HYBRID AMBY runs (hybrid_launch.cpp). The private engine instances of
    // the running preset, one per MAGIC ZONE or VOVIR ARU VID zone and one
    // for all ZADAZ AZIVA DIV zones.
    std::vector<std::shared_ptr<ZelvaneMagicZoneController>> hybridZoneControllers;
    // Each zone's target key with its lamps among the model's lights and groups.
    HybridAmbyTargets resolvedHybridTargets(const HybridAmbyPreset &preset) const;
    LightList hybridZoneLights(const HybridAmbyZone &zone) const;
    // Checks the preset, stops what runs (general OFF), sends every lamp its
    // first colour (refused colours tried again), starts the zones' engines
    // and records the preset as running. A stop, a general OFF or another
    // bridge ends a launch under way silently at its next step.
    QCoro::Task<> applyHybridAmby(HybridAmbyPresetPtr preset);
    // Reconnects first when a bridge is configured.
    QCoro::Task<> launchHybridAmby(HybridAmbyPresetPtr preset);
    QCoro::Task<> stopHybridAmby(QString reason = QStringLiteral("stop HYBRID AMBY"), bool updateUi = true) override;
    // The editor: a new preset (saved: appended, stored and launched) or a
    // preset of the list (saved in place and launched, duplicated beside it
    // under a copy name, or deleted). Previews launch the preset being
    // built; leaving the editor after one puts back what ran before.
    QCoro::Task<> createHybridAmby();
    QCoro::Task<> editHybridAmby(HybridAmbyPresetPtr preset);
    bool hybridZoneEnginesRunning(bool lit = false) const override;
    // A preset runs, a zone engine exists or a launch is under way.
    bool hybridAmbyBusy() const;
    // The running preset's entry in the HYBRID AMBY menu: its id matches.
    bool isHybridPresetRunning(const HybridAmbyPreset &preset) const;
    void close() override;
    // The wide home's paused ambiance is forgotten (desktop_ambiance.h).
    void clearDesktopPausedAmbiance() override;

    // Bridge scenes.
    QCoro::Task<> loadHueScenesFromBridge(QString address, QString applicationKey, bool silent) override;
    QCoro::Task<> refreshHueScenes();

    // Applying.
    QCoro::Task<> applyAmbiance(AmbianceItemPtr ambiance) override;
    QCoro::Task<> applyHueScene(AmbianceItemPtr ambiance);
    QCoro::Task<> prepareHueGroupScene(GroupItemPtr group) override;
    // "Random Hue": every light gets a fresh colour unlike its present one
    // (a random white for a light that takes whites only), sent one light at
    // a time with a brightness from 72 to 100 %; then the lights are read
    // again. A newer run, a general OFF or another bridge ends a run before
    // its next light and without its final state.
    QCoro::Task<> randomHueAmbiance() override;

    // The effect controls' entries of the group.
    void loadMultiMagicOneFromStorage() override { effects.loadMultiMagicOneFromStorage(); }
    void openMultiMagicOneForGroup(const GroupItemPtr &group) override { effects.openMultiMagicOneForGroup(group); }
    void syncCurrentStateFromMagicZone() override { effects.syncCurrentStateFromMagicZone(); }

private:
    // The installed editor, awaited; none without one or when the main
    // screen or the bridge changed meanwhile.
    QCoro::Task<std::optional<AmbianceEditResult>> openEditor(AmbianceEditorRequest request);
    // Nothing can reach the lamps: said on the status line and in a notice.
    void sayBridgeNotConnected();
    // Runs `change` in one state update that also tells the ambiances part.
    void repaint(const std::function<void()> &change);
    QCoro::Task<> applyPalette(AmbianceItemPtr ambiance, int64_t offRevision);
    // The final state of a recall: the target follows the confirmed scenes,
    // the labels what runs, and the status line the outcome.
    void applyRecallOutcome(const AmbianceItemPtr &ambiance, const std::vector<HueSceneRecall> &recalls,
                            const std::vector<HueSceneRecall> &confirmed, double elapsedSeconds);

    // Grows at every "Random Hue" run: an older run stops at its next step.
    uint64_t m_randomRun = 0;
    // Grows at every hybrid stop: a launch under way ends at its next step.
    uint64_t m_hybridLaunch = 0;
    // Grows each time a launch records its preset as running.
    uint64_t m_hybridRunsRecorded = 0;
    int m_hybridLaunchesUnderWay = 0;
};

// How the HYBRID AMBY editor opens (the screens install it at start-up):
// pushed over the main screen with the model's lights and groups, it hands
// its working state to `onShown` after its first frame and completes with
// what it closed with (none: left without saving). Without an opener the
// flows end at once.
struct HybridAmbyEditorRequest {
    HybridAmbyPresetPtr preset;
    bool livePreview = false;
    HybridPreviewAction previewAction;
    std::function<void(HybridAmbyEditor *editor)> onShown;
};
using HybridAmbyEditorOpener =
    std::function<QCoro::Task<std::optional<HybridAmbyEditResult>>(MainScreenState &state, HybridAmbyEditorRequest)>;
void zelvaneInstallHybridAmbyEditor(HybridAmbyEditorOpener opener);

// The model's ambiance operations (installed at start-up wiring).
MainScreenAmbianceOperations &zelvaneAmbianceOperations(MainScreenState &state);

// Start-up wiring: the model's ambiances group is this one.
void zelvaneInstallAmbianceOperations();
