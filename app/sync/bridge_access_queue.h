#pragma once
// The bridges whose local application key still has to reach the account's
// bridge access vault.
#include <QString>
#include <QStringList>

inline const QString kPendingBridgeAccessKey = QStringLiteral("zelvane_pending_bridge_access_v1");

// Normalised bridge ids, stored order, without duplicates or empty ids.
QStringList zelvanePendingBridgeAccessIds();
