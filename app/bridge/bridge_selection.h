#pragma once
// The bridge-selection revision and the per-bridge storage scope.
#include "base/revision_notifier.h"

#include <QString>

struct HuePrivateBridgeProfile;

// Program-wide: grows by 1 at every change of the active bridge. Long bridge
// tasks capture value() and drop their result when it moved; the main
// screen listens to changed().
RevisionNotifier &zelvaneBridgeSelectionRevision();
void zelvaneNotifyBridgeSelectionChanged();

// "id_" + normalised stored bridge id; else "ip_" + stored address with dots
// as underscores; else "sans_bridge".
QString zelvaneCurrentBridgeStorageScope();
// "id_" + the profile's normalised id; else "ip_" + its address with dots as
// underscores.
QString zelvaneBridgeProfileScope(const HuePrivateBridgeProfile &profile);
