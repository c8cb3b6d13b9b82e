#pragma once
// The light screen's own requests: a state change of one light and the
// member list of one group, each counted only when the bridge's answer holds
// the success entry of every value sent.
#include "link/group_item.h"
#include "link/hue_json.h"
#include "link/light_item.h"

#include <QCoro/QCoroTask>
#include <QString>

struct HueDetailAnswer {
    bool sent = false;       // false: no saved bridge (nothing left)
    bool confirmed = false;  // the bridge's success entries prove every value
    QString message;         // the bridge's reason when it gave one
};

// PUT of `body` to the light's "/state".
QCoro::Task<HueDetailAnswer> hueDetailSendState(LightItemPtr light, HueJson body);
// PUT {"lights": [ids]} to "/groups/<id>".
QCoro::Task<HueDetailAnswer> hueDetailSaveGroupLights(GroupItemPtr group, QStringList lightIds);
// "bri" of the screen's brightness: round(p / 100 x 254) within 1..254.
int hueDetailBri(double percent);
