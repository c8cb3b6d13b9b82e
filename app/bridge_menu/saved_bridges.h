#pragma once
// "MES BRIDGES": what a saved bridge's card says, and the bridges this device
// forgot.
#include "bridge/bridge_profiles.h"

#include <QString>
#include <QStringList>
#include <optional>

// The device's own list of forgotten bridges (normalised ids): the account's
// bridge access leaves them out instead of bringing them back.
inline const QString kForgottenBridgesKey = QStringLiteral("zelvane_forgotten_bridges_v1");

// The forgotten ids, normalised, without blanks or repeats.
QStringList zelvaneForgottenBridgeIds();
bool zelvaneIsForgottenBridge(const QString &bridgeId);
// A bridge forgotten on this device; an empty id is not kept.
void zelvaneRememberForgottenBridge(const QString &bridgeId);
// A bridge paired or saved again leaves the list.
void zelvaneDropForgottenBridge(const QString &bridgeId);

// "Nombre de lumières indisponible" for a negative count, else
// "n lumière(s) connectée(s)" with the plural from 2 on.
QString hueSavedBridgeLightCountText(int lightCount);
// "PILOTÉ" for the active bridge, "ACTIF" for another enabled one, else none.
std::optional<QString> hueSavedBridgeBadge(bool active, bool enabled);
// Under the name: the hub type label with a custom name, else
// "NOUVEAU MODÈLE PRO" for a Hub Pro or "MODÈLE V2".
QString hueSavedBridgeSubLine(const HuePrivateBridgeProfile &profile);
// A Hub Pro (amber router icon).
bool hueSavedBridgeIsPro(const HuePrivateBridgeProfile &profile);
// The card's accent at `position`: 0 green, 1 cyan, 2 pink, 3 deep purple,
// 4 amber, then again.
int hueSavedBridgeAccentIndex(int position);

// The six stored entries of the active bridge, removed when it is forgotten.
const QStringList &hueActiveBridgePreferenceKeys();
