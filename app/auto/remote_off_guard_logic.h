#pragma once
// What the guard on Hue remotes reads in the bridge's v1 answers: the
// remotes' last button events, the button events that the bridge's own rules
// turn into a whole-house OFF, and whether group 0 reports every lamp off.
// Pure functions of decoded JSON.
#include "link/hue_json.h"

#include <QList>
#include <QSet>
#include <QString>

// One reading of a remote.
struct HueRemoteButtonEvent {
    QString sensorId; // the sensor's key in the v1 sensor list
    QString name;
    QString modelId;
    QString lastUpdated;
    int buttonEvent = 0;
    friend bool operator==(const HueRemoteButtonEvent &, const HueRemoteButtonEvent &) = default;
};

// The remotes of a v1 sensor list that report a button event, in the list's
// order (nothing for a value that is not an object). A "buttonevent" counts
// when it is a finite number within the integer range (rounded) or a text
// holding a decimal integer; anything else leaves the sensor out.
QList<HueRemoteButtonEvent> zelvaneRemoteButtonEventsFromV1(const HueJson &sensors);

// A switch, a rotary or a button by its type, or a remote by its model id
// (both compared in lower case).
bool zelvaneIsRemoteSensor(const QString &type, const QString &modelId);

// "<sensor id>|<button event>" for every button event that an enabled rule
// of the v1 rule list turns into an OFF of group 0.
QSet<QString> zelvaneGlobalOffRuleEventsFromV1(const HueJson &rules);

// Group 0's answer says no lamp is on (and not all of them are).
bool zelvaneGroupZeroReportsOff(const HueJson &groupZero);
