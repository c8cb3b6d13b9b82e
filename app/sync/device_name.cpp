/*
 * Settles this device's display name: starts from the stored one, lets the native host's answer
 * override it, then saves the result and hands it to the local sync service.
 */
#include "sync/device_name.h"

#include "local_sync/local_sync_service.h"
#include "base/method_channel.h"
#include "store/preferences.h"
#include "sync/sync_operation.h"

#include <QVariantMap>

QCoro::Task<QString> zelvaneEnsureDeviceName(SyncToken token)
{
    QString name = zelvanePrefs().getString(kZelvaneDeviceNameKey).value_or(QString());
    if (name.isEmpty() || name == QStringLiteral("Smartphone — Android") || name == QStringLiteral("Smartphone — iOS"))
        name = QStringLiteral("PC — Windows");
    bool failed = false;
    QVariant reply;
    try {
        const QString channel = QStringLiteral("zelvane/device");
        const QString method = QStringLiteral("getDeviceInfo");
        reply = co_await zelvaneInvokeMethod(channel, method);
    } catch (const std::exception &) {
        failed = true;
    }
    // Sits outside the try, so an exception from this check reaches the caller instead of passing
    // for a failed channel.
    token.check();
    if (!failed) {
        const QVariantMap info = reply.toMap();
        const QString reported = info.value(QStringLiteral("name")).toString().trimmed();
        const QString platform = info.value(QStringLiteral("platform")).toString().trimmed();
        // "DESK" with platform "Windows" gives "DESK — Windows"; without a name, the platform is
        // ignored.
        if (!reported.isEmpty())
            name = platform.isEmpty() ? reported : reported + QStringLiteral(" — ") + platform;
    }
    zelvanePrefs().setString(kZelvaneDeviceNameKey, name);
    co_await zelvanePrefs().flush();
    token.check();
    hueLocalSync().updateDeviceName(name);
    co_return name;
}
