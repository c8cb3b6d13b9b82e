/*
 * Builds the header map step by step: the content type first, then the token and the device name,
 * each left out when empty.
 */
#include "link/sync_headers.h"

#include "store/credential_protection.h"
#include "store/preference_keys.h"
#include "store/preferences.h"

#include <QUrl>

QMap<QString, QString> zelvaneSyncHeaders(bool json)
{
    QMap<QString, QString> headers;
    if (json)
        headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    // Closed preferences are no failure: the caller still gets the content type it asked for.
    if (!zelvanePrefsOpen())
        return headers;
    // Both as stored: the token is opened from its sealed form, not trimmed.
    const QString token = zelvaneReadCredential(zelvane_keys::kSyncToken).value_or(QString());
    if (!token.isEmpty()) {
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
        headers.insert(QStringLiteral("X-Zelvane-Token"), token);
    }
    const QString device = zelvanePrefs().getString(zelvane_keys::kDeviceName).value_or(QString());
    // The name's UTF-8 bytes become plain ASCII, so "Été" gives "%C3%89t%C3%A9"; the characters
    // !~*'() stay as they are.
    if (!device.isEmpty())
        headers.insert(QStringLiteral("X-Zelvane-Device"),
                       QString::fromLatin1(QUrl::toPercentEncoding(device, QByteArrayLiteral("!~*'()"))));
    return headers;
}
