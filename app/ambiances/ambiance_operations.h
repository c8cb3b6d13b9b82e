#pragma once
// The ambiances' operations on the main screen's model: the catalogue with
// the user's personal ambiances (stored per bridge), the bridge's scenes
// read into it, applying an ambiance (an effect, bridge scenes recalled one
// at a time and proved by the bridge, or a palette), and the effect controls
// (effect_controls.h).
#include "ambiances/ambiance_model.h"
#include "ambiances/effect_controls.h"
#include "ambiances/scene_recall.h"
#include "link/ambiance_item.h"
#include "main_state/main_screen_groups.h"

#include <QCoro/QCoroTask>
#include <QString>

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

    // HYBRID AMBY presets of the current storage scope.
    void loadHybridAmbiesFromStorage() override;
    void saveHybridAmbiesToStorage();
    // Records the running preset (none: nothing runs) and tells its listeners.
    void setActiveHybridPreset(HybridAmbyPresetPtr preset);

    // Bridge scenes.
    QCoro::Task<> loadHueScenesFromBridge(QString address, QString applicationKey, bool silent) override;
    QCoro::Task<> refreshHueScenes();

    // Applying.
    QCoro::Task<> applyAmbiance(AmbianceItemPtr ambiance) override;
    QCoro::Task<> applyHueScene(AmbianceItemPtr ambiance);
    QCoro::Task<> prepareHueGroupScene(GroupItemPtr group) override;

    // The effect controls' entries of the group.
    void loadMultiMagicOneFromStorage() override { effects.loadMultiMagicOneFromStorage(); }
    void openMultiMagicOneForGroup(const GroupItemPtr &group) override { effects.openMultiMagicOneForGroup(group); }
    void syncCurrentStateFromMagicZone() override { effects.syncCurrentStateFromMagicZone(); }

private:
    // Runs `change` in one state update that also tells the ambiances part.
    void repaint(const std::function<void()> &change);
    QCoro::Task<> applyPalette(AmbianceItemPtr ambiance, int64_t offRevision);
    // The final state of a recall: the target follows the confirmed scenes,
    // the labels what runs, and the status line the outcome.
    void applyRecallOutcome(const AmbianceItemPtr &ambiance, const std::vector<HueSceneRecall> &recalls,
                            const std::vector<HueSceneRecall> &confirmed, double elapsedSeconds);
};

// The model's ambiance operations (installed at start-up wiring).
MainScreenAmbianceOperations &zelvaneAmbianceOperations(MainScreenState &state);

// Start-up wiring: the model's ambiances group is this one.
void zelvaneInstallAmbianceOperations();
