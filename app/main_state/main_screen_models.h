#pragma once
// The parts of the main screen's model, each with its own change signal, so
// that a widget redraws when what it shows changed and not at every change of
// the model: a live sync that changes one light tells the lights and the
// target, not the page frame or the status line.
#include "link/ambiance_item.h"
#include "link/dimmer_item.h"
#include "link/group_item.h"
#include "link/hue_current_state.h"
#include "link/light_item.h"
#include "main_state/pimp_preset.h"

#include <QColor>
#include <QMap>
#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// Shared by the parts: `update(change)` runs the change and tells the part's
// observers once.
class MainScreenPart : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void update(const std::function<void()> &change)
    {
        if (change)
            change();
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();
};

// The records of the active bridge: lights, groups, remotes and ambiances.
// The lists stay the same objects for the model's life (reads replace their
// contents), so a holder of a list sees the new content.
class MainLightsModel : public MainScreenPart {
    Q_OBJECT
public:
    using MainScreenPart::MainScreenPart;
    LightList lights;
    GroupList groups;
    // Empty until the bridge's remotes are read (`dimmersRead`); the remotes
    // page shows its own prompt until then.
    DimmerList dimmers;
    bool dimmersRead = false;
    AmbianceList ambiances;
    // The storage scope of the bridge `lights` and `groups` were read from
    // (none while they are empty after a bridge change); a live sync of
    // another scope never merges into them.
    std::optional<QString> recordsScope;
};

// The current light target and what the home page derives from it.
class MainTargetModel : public MainScreenPart {
    Q_OBJECT
public:
    using MainScreenPart::MainScreenPart;
    HueCurrentState currentState;
    std::optional<QString> currentTargetLabel;
    // Older mirror of the target that some screens still read.
    bool allLightsSelected = true;
    GroupList selectedGroups; // in target order, each record once
    bool anyLightOn = true;
    // The whole-house brightness percent of the home slider.
    double storedWholeHouseBrightness = 80.0;
};

// The main screen's single status line.
class MainStatusModel : public MainScreenPart {
    Q_OBJECT
public:
    using MainScreenPart::MainScreenPart;
    QString statusText;
};

// The link to the bridge: the reconnect's busy flag and the live sync's
// bookkeeping (times on the monotonic clock, in milliseconds).
class MainConnectionModel : public MainScreenPart {
    Q_OBJECT
public:
    using MainScreenPart::MainScreenPart;
    // A reconnect (or the light search) is running: blocks a second
    // reconnect and the live sync.
    bool bridgeBusy = false;
    bool liveSyncRunning = false;
    // Live syncs that failed in a row (a successful read or a confirmed
    // command resets it); at 3 the bridge is said unreachable until it
    // answers again. Never stored.
    int failedLiveSyncs = 0;
    bool bridgeUnreachable = false;
    std::optional<int64_t> lastLiveSyncAt;
    QString lastLiveSyncScope;
    std::optional<int64_t> lastFullBridgeRefreshAt;
    std::optional<QString> lastFullBridgeRefreshScope;
    // storage scope + ":" + page -> time of the last relay-only refresh.
    QMap<QString, int64_t> remotePageRefreshTimes;
};

// The frame: which page shows, the window's state and the small values of
// the navigation and the home header.
class MainShellModel : public MainScreenPart {
    Q_OBJECT
public:
    using MainScreenPart::MainScreenPart;
    // 0 home, 1 lights and groups, 2 ambiances, 3 automation, 4 remotes,
    // 5 disco, 6 board, 7 bridge menu, 8 LAN sharing, 9 account sync.
    int page = 0;
    std::optional<int> lastBuiltPage;
    bool inBackground = false;
    bool pimpPanelOpen = false;
    bool desktopAmbianceDetailsOpen = false;
    // The effect shortcut picked on the wide home (its controls show in the
    // details); none: the details follow what runs.
    std::optional<QString> desktopSelectedEffect;
    QString desktopHomeName = QStringLiteral("MA MAISON");
    std::optional<QString> hoveredNavigationLabel;
    QMap<QString, QColor> navigationHoverColors;
    // Flipped every 900 ms while page 5 shows.
    bool blinkOn = false;

    // Whether a view listens to `repaint`; told through
    // `repaintListenersChanged` when one comes (at once) or goes (on the next
    // event-loop turn, or at once through zelvaneRepaintWhileSeen). The state's timer
    // runs only while one listens: a view that shows time-driven colours
    // listens while it can be seen (zelvaneRepaintWhileSeen).
    bool repaintListened() const { return isSignalConnected(QMetaMethod::fromSignal(&MainShellModel::repaint)); }
    std::function<void()> repaintListenersChanged;
Q_SIGNALS:
    // A redraw of the animated cards and live values of pages 0, 2 and 3,
    // about six times a second while one of them shows and a view listens.
    void repaint();

protected:
    void connectNotify(const QMetaMethod &signal) override
    {
        if (signal == QMetaMethod::fromSignal(&MainShellModel::repaint) && repaintListenersChanged)
            repaintListenersChanged();
    }
    void disconnectNotify(const QMetaMethod &signal) override
    {
        // Also called with an invalid method when every connection goes.
        // Qt still holds the connection lists here: the listeners are
        // counted again on the next event-loop turn.
        if (signal.isValid() && signal != QMetaMethod::fromSignal(&MainShellModel::repaint))
            return;
        QMetaObject::invokeMethod(this, [this] {
            if (repaintListenersChanged)
                repaintListenersChanged();
        }, Qt::QueuedConnection);
    }
};

// What runs on the lights besides plain commands, as far as the bridge link
// and the home page read it. The effect, disco and automation features fill
// it in when they land.
class MainEffectsModel : public MainScreenPart {
    Q_OBJECT
public:
    using MainScreenPart::MainScreenPart;
    // The ambiance or effect shown as running (none when nothing runs).
    AmbianceItemPtr activeAmbiance;
    bool hasActiveHybridPreset = false;
    bool discoRunning = false;
    bool discoPreview = false;
    // The disco's manual rhythm is beating.
    bool discoBeatTimerActive = false;
    QString discoMode = QStringLiteral("classic");
    // "MAGIC ZONE" brightness percent (read at set-up).
    double magicZoneBrightness = 80.0;
    // Grows at close and at the general OFF so that running automation work
    // stops at its next check.
    int64_t automationGeneration = 0;
};

// The colour theme's editing state: what the wheel edits, the presets and the
// colour animation. The program-wide colours themselves live in
// app/pimp/pimp_colors.h; the operations are the colour-theme group's.
class MainThemeModel : public MainScreenPart {
    Q_OBJECT
public:
    using MainScreenPart::MainScreenPart;
    // With target "zelvane": the wheel edits the ON colour (false: OFF).
    bool pimpEditOn = true;
    QString pimpTarget = pimp_targets::zelvane;
    // In the order shown and stored.
    PimpPresetList pimpPresets;
    // The preset last applied, created or recorded (one object of the list).
    PimpPresetPtr selectedPimpPreset;
    // "<name> enregistré" for 3 s after a record.
    std::optional<QString> pimpSavedMessage;
    bool pimpAnimating = false;
    // Taken when the animation starts, put back when it stops.
    std::optional<PimpThemeColors> pimpColorsBeforeAnimation;
    // Seconds between two animation frames, and the speed slider (0..1).
    double pimpAnimPeriod = 3.0;
    double pimpAnimSpeed = 5.0 / 7.0;
};
