#pragma once
// The effect engine. This is its shell: the effect modes come with the
// ambiances and effects; what exists now is what the request pipeline needs,
// the shared instance and `stop`, which does nothing while no effect runs.
#include <QObject>
#include <QString>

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

Q_SIGNALS:
    void changed();

protected:
    bool m_running = false;
};

// The one shared engine of the program (hybrid zones make private ones).
ZelvaneMagicZoneController &zelvaneMagicZone();

// Plugs the engine into the request pipeline (start-up wiring): a user's
// command (not GET, not an effect frame) that goes to the bridge on the local
// network ends the running effect.
void zelvaneAddMagicZoneCommandObserver();
