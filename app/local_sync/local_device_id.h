#pragma once
// This installation's id on the local network: "zelvane-", the time of its
// creation in microseconds since the epoch, "-", and a random number below
// 16,777,216. Made once and never changed afterwards.
#include <QCoro/QCoroTask>
#include <QString>

inline const QString kZelvaneLocalDeviceIdKey = QStringLiteral("zelvane_local_device_id_v1");

QString zelvaneMakeLocalDeviceId();

// The stored id; when none (or an empty one) is stored, a new one, written
// to the store before this completes.
QCoro::Task<QString> zelvaneEnsureLocalDeviceId();
