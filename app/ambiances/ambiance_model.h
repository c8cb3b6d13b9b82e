#pragma once
// The ambiances' part of the main screen's model: the ZADAZ AZIVA DIV
// selection, the fold flags of the three effect cards and the bridge-scene
// section's state. The catalogue itself (`ambiances`) lives in the lights
// part and the running ambiance (`activeAmbiance`) in the effects part
// (main_state/main_screen_models.h), which a repaint that changes them also
// tells.
#include "ambiances/hybrid_amby.h"
#include "ambiances/multi_magic_one_store.h"
#include "main_state/main_screen_models.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <optional>

class AmbianceModel : public MainScreenPart {
    Q_OBJECT
public:
    using MainScreenPart::MainScreenPart;

    // ZADAZ AZIVA DIV: groups selected (in order), with a colour and a speed
    // slider kept for every group ever selected.
    MultiMagicOneSelection multiMagicOne;

    // The control card unfolded under its effect (at most one).
    bool magicZoneControlsOpen = false;
    bool magicLuxOneControlsOpen = false;
    bool multiMagicLuxControlsOpen = false;
    // The active-ambiance card asks before stopping what runs.
    bool confirmStopActiveAmbiance = false;

    // HYBRID AMBY presets of the current storage scope, in stored order, and
    // the one that runs (none when none runs). The effects part's
    // `hasActiveHybridPreset` follows `activeHybridPreset`.
    HybridAmbyPresetList hybridPresets;
    HybridAmbyPresetPtr activeHybridPreset;
    // The HYBRID AMBY card is unfolded (kept while the page is rebuilt).
    bool hybridMenuOpen = false;

    // The wide home's stop / relaunch button: what its last stop stopped
    // (the same button relaunches it), and a stop or relaunch under way.
    // What was paused belongs to its bridge: a bridge change forgets it.
    AmbianceItemPtr pausedDesktopAmbiance;
    HybridAmbyPresetPtr pausedDesktopHybridPreset;
    std::optional<QString> pausedDesktopAmbianceName;
    bool desktopPlaybackBusy = false;

    // Scroll offsets of the ambiance lists by their key, so that a list
    // built anew opens where the last one was.
    QHash<QString, int> storedScrollOffsets;

    // The bridge scenes.
    bool hueScenesLoading = false;
    QString hueScenesStatus;
    bool hueSceneApplying = false;
    std::optional<QString> hueSceneApplyingName;

Q_SIGNALS:
    // A message for the main screen's message bar, shown for `ms`.
    void message(const QString &text, int ms);
    // A message on a coloured bar (red: refused, orange: partly done).
    void coloredMessage(const QString &text, const QColor &background, int ms);
    // The ZADAZ AZIVA DIV card should be scrolled into view (after a group
    // was handed to it).
    void revealMultiMagicOneCard();
    // `activeHybridPreset` changed.
    void activeHybridPresetChanged();
};
