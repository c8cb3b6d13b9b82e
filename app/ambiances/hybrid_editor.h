#pragma once
// The working state of the HYBRID AMBY editor: the name, the zones being
// built and their targets among the bridge's groups and lamps (a lamp in one
// zone only), and the previews on the lamps — tried once by the user, then
// following every change after a 280 ms pause, one preview at a time.
#include "ambiances/hybrid_amby.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ClockTimer;

// One choice of target for a zone.
struct HybridTargetOption {
    HybridAmbyTargetType type = HybridAmbyTargetType::allLights;
    QString name;
    int lampCount = 0; // 0 for a target that is gone from the bridge
    // Same form as HybridAmbyZone::targetKey.
    QString key() const;
};

// What the editor closed with: a preset saved, a preset to copy
// (`duplicate`), or the preset deleted (no preset).
struct HybridAmbyEditResult {
    HybridAmbyPresetPtr preset;
    bool deleted = false;
    bool duplicate = false;
};

// Completes once the main screen has launched the preset it is given.
using HybridPreviewAction = std::function<QCoro::Task<>(HybridAmbyPresetPtr)>;

// The speed slider's position for a step of `seconds` (1..8: 8 s is 1, 1 s
// is 8), and the step for a position (the rule is its own inverse).
int zelvaneHybridSpeedControlFromSeconds(double seconds);

inline constexpr int kHybridLivePreviewDelayMs = 280;

class HybridAmbyEditor : public QObject {
    Q_OBJECT
public:
    // `lights` and `groups` are the main screen's own lists, read again at
    // every use; they outlive the editor.
    HybridAmbyEditor(const LightList &lights, const GroupList &groups, HybridAmbyPresetPtr edited,
                     HybridPreviewAction previewAction, bool livePreview, QObject *parent = nullptr);
    ~HybridAmbyEditor() override;

    bool editing() const { return m_edited != nullptr; }
    const HybridAmbyPresetPtr &edited() const { return m_edited; }
    const QString &presetId() const { return m_presetId; }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    const std::vector<HybridAmbyZone> &zones() const { return m_zones; }
    bool livePreviewActive() const { return m_livePreviewActive; }
    bool busy() const { return m_busy; }

    // Groups with lamps (group order), then each lamp, then all lamps.
    std::vector<HybridTargetOption> targetOptions() const;
    // The options for a zone's lists: a target gone from the bridge is put
    // first with no lamp so that it still shows as chosen.
    std::vector<HybridTargetOption> targetOptionsFor(const HybridAmbyZone &zone) const;
    HueNameSet resolveZone(const HybridAmbyZone &zone) const;
    // The two smallest disjoint targets that are not the whole house, when
    // there are such; lamps next; all lamps last.
    void seedFirstTwoZones();
    // Once the opener has read the bridge again: zones for a page without any.
    void refreshBridgeTargets();

    // Zone changes. A refused change says why (`error`) and changes nothing.
    void addZone();
    void changeTarget(int index, const QString &key);
    void updateZone(int index, const HybridAmbyZone &zone);
    void removeZone(int index);

    // The preset as it stands (trimmed name, the page's id).
    HybridAmbyPresetPtr currentPreset() const;
    std::optional<QString> validate() const;

    // Live preview after a 280 ms pause (only once the user tried).
    void scheduleLivePreview();
    QCoro::Task<> requestLivePreview(bool showValidationError = false);
    // The try button: from now on every change is previewed.
    QCoro::Task<> preview();
    // Save and duplicate: the result to close with, or none (the reason was said).
    std::optional<HybridAmbyEditResult> save();
    std::optional<HybridAmbyEditResult> duplicate();

Q_SIGNALS:
    void changed();
    // A refusal for the red message bar.
    void error(const QString &text);

private:
    HybridAmbyZone zoneForOption(const HybridTargetOption &option) const;
    HybridAmbyTargets resolvedTargets(const HybridAmbyPreset &preset) const;
    void setBusy(bool busy);

    const LightList &m_lights;
    const GroupList &m_groups;
    HybridAmbyPresetPtr m_edited;
    HybridPreviewAction m_previewAction;
    QString m_presetId;
    QString m_name;
    std::vector<HybridAmbyZone> m_zones;
    bool m_livePreviewActive = false;
    bool m_busy = false;
    bool m_previewInProgress = false;
    bool m_previewAgain = false;
    std::unique_ptr<ClockTimer> m_previewTimer;
};
