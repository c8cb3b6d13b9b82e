#pragma once
// The effect engine. This is its shell: the effect modes come with the
// ambiances and effects; what exists now is what the request pipeline needs,
// the shared instance and `stop`, which does nothing while no effect runs.
#include <QObject>
#include <QString>
#include <optional>

#include "link/group_item.h"

class ZelvaneMagicZoneController : public QObject {
    Q_OBJECT
public:
    ZelvaneMagicZoneController();
    ~ZelvaneMagicZoneController() override;

    bool isRunning() const { return m_running; }
    bool isHueOneRunning() const { return false; }
    bool isMultiHueOneRunning() const { return false; }

    // Ends a running effect and tells the listeners; the reason only goes to
    // the developer log. Nothing happens while the engine is idle. Never fails.
    virtual void stop(const QString &reason);

    // The frame period follows the speed slider (0..1): clamp(round(8 - 7 x
    // slider), 1, 8) seconds.
    void setSpeedFromSlider(double slider);
    int framePeriodSeconds() const { return m_framePeriodSeconds; }
    // "VOVIR ARU VID": a given colour (0..1, clamped) becomes its colour; a
    // given speed (clamped) is kept and sets its period as above. A missing
    // value is left as it is; a running effect is not restarted.
    void configureHueOne(std::optional<double> color, std::optional<double> speed);
    double hueOneColor() const { return m_hueOneColor; }
    double hueOneSpeed() const { return m_hueOneSpeed; }
    int hueOnePeriodSeconds() const { return m_hueOnePeriodSeconds; }
    // The group the running effect drives (none: all lights or no effect).
    const GroupItemPtr &group() const { return m_group; }
    // A brightness the running effect uses in its frames from now on.
    void setBrightnessOverride(double percent) { m_brightnessOverride = percent; }
    std::optional<double> brightnessOverride() const { return m_brightnessOverride; }

Q_SIGNALS:
    void changed();

protected:
    bool m_running = false;
    int m_framePeriodSeconds = 4;
    double m_hueOneColor = 0.0;
    double m_hueOneSpeed = 0.5;
    int m_hueOnePeriodSeconds = 4;
    GroupItemPtr m_group;
    std::optional<double> m_brightnessOverride;
};

// The one shared engine of the program (hybrid zones make private ones).
ZelvaneMagicZoneController &zelvaneMagicZone();

// Plugs the engine into the request pipeline (start-up wiring): a user's
// command (not GET, not an effect frame) that goes to the bridge on the local
// network ends the running effect.
void zelvaneAddMagicZoneCommandObserver();
