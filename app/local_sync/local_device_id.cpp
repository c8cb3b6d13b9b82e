/*
 * Looks for a stored id first and makes one only when that is missing or empty, from the clock and
 * a random number.
 */
#include "local_sync/local_device_id.h"

#include "base/problem_log.h"
#include "base/clock.h"
#include "base/random.h"
#include "store/preferences.h"

QString zelvaneMakeLocalDeviceId()
{
    return QStringLiteral("zelvane-%1-%2")
        .arg(zelvaneClock().nowMicros())
        .arg(zelvaneRandom().bounded(16777216));
}

QCoro::Task<QString> zelvaneEnsureLocalDeviceId()
{
    PreferenceStore &store = zelvanePrefs();
    const std::optional<QString> stored = store.getString(kZelvaneLocalDeviceIdKey);
    if (stored && !stored->isEmpty())
        co_return *stored;
    const QString id = zelvaneMakeLocalDeviceId();
    store.setString(kZelvaneLocalDeviceIdKey, id);
    // A failed flush only logs a warning: the caller still gets the id, but the next start may
    // find none stored and make another.
    if (!co_await store.flush())
        zelvaneReportWarning(QStringLiteral("L'identifiant local de l'appareil n'a pas pu être enregistré."));
    co_return id;
}
