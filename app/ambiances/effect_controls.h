#pragma once
// The user's side of the shared effect engine: starting, stopping and
// tuning "MAGIC ZONE", "VOVIR ARU VID" and "ZADAZ AZIVA DIV" from their
// cards, the lamps they run on, the ZADAZ AZIVA DIV selection and its
// storage per bridge, the four stored effect settings, and the target
// following what the engine runs.
#include "ambiances/ambiance_model.h"
#include "link/group_item.h"
#include "magic_zone/magic_zone_controller.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <vector>

class ClockTimer;
class MainScreenState;

// Stops what a new ambiance replaces (a hybrid preset, the disco's audio and
// timers); the lights keep their state.
void zelvaneStopDiscoForAmbiance(MainScreenState &state);

class MainScreenEffectControls {
public:
    MainScreenEffectControls(MainScreenState &state, AmbianceModel &model);
    ~MainScreenEffectControls();

    // The lamps of MAGIC ZONE and VOVIR ARU VID: a new group "ALL LIGHTS"
    // for the whole house, else one named after the target; none without a
    // lamp.
    GroupItemPtr preferredMagicHueOneGroup() const;
    bool isRandomMagicZoneRunning() const;

    void toggleMagicZone();
    void toggleMagicHueOne();
    void toggleMultiMagicOne();
    bool startMagicZone();
    bool startMagicHueOne();
    void startMultiMagicOne();

    void setMagicZoneSpeed(double slider);
    void saveMagicZoneSpeed(double slider);
    void setMagicZoneBrightness(double slider);
    void saveMagicZoneBrightness(double slider);
    void setMagicHueOneSpeed(double slider);
    void saveMagicHueOneSpeed(double slider);
    void setMagicHueOneColor(double slider);
    void saveMagicHueOneColor(double slider);

    // The selected groups that have lamps, in the order of `groups`.
    std::vector<ZelvaneMultiMagicOneZone> currentMultiMagicOneZones() const;
    void toggleMultiMagicOneGroup(const GroupItemPtr &group, bool selected);
    static bool multiMagicGroupsOverlap(const GroupItem &group, const GroupItem &other);
    void setMultiMagicOneColor(const QString &name, double slider);
    void setMultiMagicOneSpeed(const QString &name, double slider);
    void updateRunningMultiMagicOne();
    void loadMultiMagicOneFromStorage();
    QCoro::Task<> saveMultiMagicOneToStorage();

    void openMultiMagicOneForGroup(const GroupItemPtr &group);
    void syncCurrentStateFromMagicZone();

    // The groups the ZADAZ AZIVA DIV card offers: those with a loaded lamp.
    GroupList availableMultiMagicOneGroups() const;
    // Its lamps known to the main screen.
    int loadedLampCount(const GroupItem &group) const;

private:
    // Runs `change` in one state update that also tells the ambiances part.
    void repaint(const std::function<void()> &change);
    void showMessage(const QString &text);
    bool startSingle(bool hueOne);
    void stopWithState(const QString &reason, const QString &ambianceName);
    void storeSetting(const QString &key, double value);

    MainScreenState &m_state;
    AmbianceModel &m_model;
    std::unique_ptr<ClockTimer> m_revealTimer;
};
