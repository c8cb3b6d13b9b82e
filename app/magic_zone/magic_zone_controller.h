#pragma once
// The effect engine: animates the lamps of one group frame by frame, one
// CLIP v1 state command per lamp and frame through the request pipeline,
// and writes what each lamp confirmed back into the shared light records.
//
// Three modes: "MAGIC ZONE" (colours travelling around the circle with a
// brightness wave), "VOVIR ARU VID" (one colour breathing a few degrees to
// each side) and "ZADAZ AZIVA DIV" (disjoint zones, each with its colour,
// period and brightness, polled every 250 ms).
//
// There is one shared instance (`zelvaneMagicZone()`), which every user
// command through the pipeline stops; hybrid ambiances make private
// instances of their own, which nothing but their owner stops.
//
// Frames of one instance are strictly sequential: a tick that meets a frame
// in flight is dropped, and a change that needs a new frame during one asks
// for exactly one more right after it. The timer and every wait run on the
// program's Clock.
#include "base/shared_result.h"
#include "link/argb_color.h"
#include "link/group_item.h"
#include "link/light_item.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ClockTimer;

enum class ZelvaneMagicZoneMode { randomColors, hueOne, multiHueOne };

// "MAGIC ZONE", "VOVIR ARU VID", "ZADAZ AZIVA DIV".
QString zelvaneMagicZoneModeLabel(ZelvaneMagicZoneMode mode);
// "ZelvaneMagicZoneMode.randomColors", ...
QString zelvaneMagicZoneModeText(ZelvaneMagicZoneMode mode);

// One zone of "ZADAZ AZIVA DIV". The engine keeps only zones that went
// through `zelvaneDisjointMagicZones`, which also brings each value into
// its range.
struct ZelvaneMultiMagicOneZone {
    QString id;                 // group name, or "<preset id>:<zone id>" for a hybrid ambiance
    QStringList lightNames;
    double colorSlider = 0.0;   // 0..1: hue = value x 360
    double speedSeconds = 4.0;  // 1..8: period of the zone's steps and its transition time
    double brightness = 100.0;  // 1..100 percent

    bool operator==(const ZelvaneMultiMagicOneZone &) const = default;
};

// The zones in their given order, each keeping only the lamp names no
// earlier zone claimed (a name repeated in a zone counts once); a zone left
// without a name is dropped. Values are clamped: colour 0..1, speed 1..8 s,
// brightness 1..100 (a value that is not a number takes the low end).
std::vector<ZelvaneMultiMagicOneZone> zelvaneDisjointMagicZones(const std::vector<ZelvaneMultiMagicOneZone> &zones);

// Seconds of a speed slider: clamp(round(8 - 7 x slider), 1, 8).
int zelvaneMagicSecondsFromSlider(double slider);

// Options of a MAGIC ZONE start. A period is clamped to 1..8 s; a value that
// is not a finite number counts as absent. Without a period the effect runs
// at the period of the MAGIC ZONE slider (the given one, else the stored one).
struct ZelvaneMagicZoneStartOptions {
    std::optional<double> speedSeconds;
    std::optional<double> speedSlider;
};

// The lights an effect runs on. Either a list of shared records as given, or
// a list that another object owns and refills in place (the main screen's
// model does after every light read): that one is read again at every frame
// while its owner lives, and its last content is kept once the owner is gone.
class ZelvaneEffectLights {
public:
    ZelvaneEffectLights() = default;
    ZelvaneEffectLights(LightList lights) : m_snapshot(std::move(lights)) {}
    ZelvaneEffectLights(const QObject *owner, const LightList *live)
        : m_owner(owner), m_live(live), m_following(owner && live)
    {
        if (m_following)
            m_snapshot = *live;
    }
    const LightList &current() const
    {
        if (m_following && m_owner)
            m_snapshot = *m_live;
        return m_snapshot;
    }

private:
    QPointer<const QObject> m_owner;
    const LightList *m_live = nullptr;
    bool m_following = false;
    mutable LightList m_snapshot;
};

class ZelvaneMagicZoneController : public QObject {
    Q_OBJECT
public:
    explicit ZelvaneMagicZoneController(QObject *parent = nullptr);
    ~ZelvaneMagicZoneController() override;

    static constexpr int kMultiTickMs = 250;
    static constexpr int kStopWaitMs = 5000;
    static constexpr int kFailedFramesLimit = 3;

    // Running: the frame timer is active and a group is set.
    bool isRunning() const { return m_running && m_group != nullptr; }
    bool isHueOneRunning() const { return isRunning() && m_mode == ZelvaneMagicZoneMode::hueOne; }
    bool isMultiHueOneRunning() const { return isRunning() && m_mode == ZelvaneMagicZoneMode::multiHueOne; }
    // MAGIC ZONE runs on that very group record.
    bool isRunningFor(const GroupItemPtr &group) const;

    // The lamps a frame sends to, in the order of the light list.
    LightList targets() const;
    // Every light for an all-lights group, else the lights whose name is a
    // member of the group; in the order of `lights`.
    static LightList targetsFor(const GroupItemPtr &group, const LightList &lights);
    // Id "0", or the name (trimmed, upper case, É/È/Ê/Ë read as E) "ALL",
    // "ALL LIGHTS", "TOUTES LUMIERES" or "TOUTES LES LUMIERES".
    static bool isAllLightsGroup(const GroupItem &group);
    bool canStart(const GroupItemPtr &group, const LightList &lights) const
    {
        return !targetsFor(group, lights).empty();
    }

    // MAGIC ZONE on the group's lamps among `lights` (the records are shared
    // and written to; see ZelvaneEffectLights). Posts the start notification with `reason`.
    void start(GroupItemPtr group, ZelvaneEffectLights lights, const QString &reason,
               ZelvaneMagicZoneStartOptions options = {});
    // VOVIR ARU VID; its period replaces the MAGIC ZONE period until the
    // next MAGIC ZONE start or slider change.
    void startHueOne(GroupItemPtr group, ZelvaneEffectLights lights);
    // ZADAZ AZIVA DIV on the disjoint form of the zones; with no zone left
    // the engine stays stopped.
    void startMultiHueOne(ZelvaneEffectLights lights, const std::vector<ZelvaneMultiMagicOneZone> &zones);
    // Replaces the zones (kept zones keep their step counters; every zone is
    // due at once). A running multi run with no zone left stops.
    void updateMultiHueOneZones(const std::vector<ZelvaneMultiMagicOneZone> &zones);

    // Ends the run and tells the listeners; the reason only goes to the
    // developer log. A frame in flight ends at its next check without
    // writing further records. Nothing happens while idle.
    virtual void stop(const QString &reason);
    // Stops, then waits for the frame in flight, at most 5 s on the clock.
    QCoro::Task<> stopAndWait(QString reason);

    // MAGIC ZONE speed slider: the period follows the slider rule; a running
    // MAGIC ZONE restarts its timer. A value that is not a number is ignored.
    void setSpeedFromSlider(double slider);
    // VOVIR ARU VID speed slider (clamped to 0..1).
    void setHueOneSpeedFromSlider(double slider);
    // VOVIR ARU VID colour (clamped to 0..1); restarts its breathing.
    void setHueOneColorFromSlider(double slider);
    // VOVIR ARU VID settings without restarting or notifying; a missing value
    // is left as it is.
    void configureHueOne(std::optional<double> color, std::optional<double> speed);
    // Fixes the brightness (percent, clamped to 1..100) of every lamp of the
    // running effect from the next lamp on; ignored while idle.
    void setBrightnessOverride(double percent);

    // Computes and sends one frame; the timer and the operations above call
    // it. Returns at once while a frame is in flight.
    QCoro::Task<> sendFrame();

    // Reads.
    ZelvaneMagicZoneMode mode() const { return m_mode; }
    const GroupItemPtr &group() const { return m_group; }
    const LightList &lights() const { return m_lights.current(); }
    std::vector<ZelvaneMultiMagicOneZone> multiZones() const { return m_zones; }
    double speedSeconds() const { return m_speedSeconds; }
    double speedSlider() const { return m_speedSlider; }
    int framePeriodSeconds() const;
    // The VOVIR ARU VID colour slider (0..1) and its display colour.
    double hueOneColor() const { return m_hueOneColorSlider; }
    ArgbColor hueOneDisplayColor() const;
    double hueOneSpeed() const { return m_hueOneSpeedSlider; }
    double hueOneSpeedSeconds() const { return m_hueOneSpeedSeconds; }
    int hueOnePeriodSeconds() const;
    std::optional<double> brightnessOverride() const { return m_brightnessOverride; }
    bool lastFrameConfirmed() const { return m_lastFrameConfirmed; }
    int frameIndex() const { return m_frameIndex; }
    bool frameInFlight() const { return m_frameInFlight; }
    int failedFrames() const { return m_failedFrames; }
    const QStringList &touchedLightIds() const { return m_touchedLightIds; }
    QMap<QString, int> zoneSteps() const { return m_zoneSteps; }

    // The first error of a CLIP v1 answer: the "description" of the first
    // element whose "error" is an object ("Commande refusée" without one);
    // none for an empty body, a body that is not a JSON list, or no error.
    static std::optional<QString> hueApiError(const QString &body);

Q_SIGNALS:
    // After every change of what the engine shows (start, stop, a frame that
    // lit a lamp, a setting).
    void changed();

protected:
    // The frame timer runs (test doubles set it to pose as a running engine).
    bool m_running = false;

private:
    struct BridgeAccess {
        QString address;
        QString key;
    };
    void resetRun();
    void restartFrameTimer();
    void requestFrame();
    void spawnFrame();
    void completeActiveFrame(const SharedResult<bool> &frame);
    QCoro::Task<> sendSingleFrame(GroupItemPtr runGroup, ZelvaneMagicZoneMode runMode, BridgeAccess access);
    QCoro::Task<> sendMultiFrame(GroupItemPtr runGroup, BridgeAccess access);
    QCoro::Task<bool> sendLampCommand(BridgeAccess access, QString lightId, QString body);
    void countFrame(const GroupItemPtr &runGroup, int updated);
    GroupItemPtr multiPseudoGroup() const;

    GroupItemPtr m_group;
    ZelvaneEffectLights m_lights;
    ZelvaneMagicZoneMode m_mode = ZelvaneMagicZoneMode::randomColors;
    double m_speedSeconds = 4.0;
    double m_speedSlider = 4.0 / 7.0;
    double m_hueOneColorSlider = 0.56;
    double m_hueOneSpeedSlider = 5.0 / 7.0;
    double m_hueOneSpeedSeconds = 3.0;
    std::optional<double> m_brightnessOverride;
    bool m_lastFrameConfirmed = false;
    int m_frameIndex = 0;
    QStringList m_touchedLightIds;
    bool m_frameInFlight = false;
    std::optional<SharedResult<bool>> m_activeFrame;
    bool m_redoRequested = false;
    int m_failedFrames = 0;
    std::vector<ZelvaneMultiMagicOneZone> m_zones;
    QMap<QString, int> m_zoneSteps;
    QMap<QString, int64_t> m_zoneDueAt; // monotonic milliseconds
    std::unique_ptr<ClockTimer> m_timer;
};

// The one shared engine of the program, created at first use.
ZelvaneMagicZoneController &zelvaneMagicZone();

// Plugs the engine into the request pipeline (start-up wiring): a user's
// command (not GET, not an effect frame) that goes to the bridge on the local
// network ends the shared effect; private instances run on.
void zelvaneAddMagicZoneCommandObserver();
