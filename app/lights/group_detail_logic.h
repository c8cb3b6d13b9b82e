#pragma once
// What the group screen does besides drawing: its members and their mean
// brightness, and the name of a copy. Its bridge requests are the upkeep's
// (light_upkeep.h).
#include "link/group_item.h"
#include "link/light_item.h"

#include <QString>
#include <QStringList>

// The lights of `lights` whose name is a member of `group`, in the order of
// `lights`.
LightList hueGroupMemberLights(const LightList &lights, const GroupItem &group);
// Their mean brightness percent, lit or not, within 0..100; 0 without one.
double hueGroupMeanBrightness(const LightList &members);
// The v1 ids of the members, in the order of `lights`, skipping lights
// without an id.
QStringList hueGroupMemberIds(const LightList &lights, const GroupItem &group);

// "<name> (copie)", else "<name> (copie 2)", "(copie 3)", ...: the first
// that no group of `groups` bears exactly.
QString hueDuplicateGroupName(const GroupList &groups, const QString &name);
