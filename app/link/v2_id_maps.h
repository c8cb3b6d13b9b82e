#pragma once
// A map from CLIP v1 ids to CLIP v2 ids of one bridge.
#include <QString>
#include <map>

using HueIdMap = std::map<QString, QString>;
