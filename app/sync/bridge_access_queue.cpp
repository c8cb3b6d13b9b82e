/*
 * Cleans the stored bridge id list whenever it is read; duplicates are judged after normalisation,
 * so two spellings of one id collapse into one.
 */
#include "sync/bridge_access_queue.h"

#include "net/hue_http_client.h"
#include "store/preferences.h"

QStringList zelvanePendingBridgeAccessIds()
{
    QStringList ids;
    const QStringList stored = zelvanePrefs().getStringList(kPendingBridgeAccessKey).value_or(QStringList());
    for (const QString &raw : stored) {
        const QString id = zelvaneBridgeIdentityKey(raw);
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}
