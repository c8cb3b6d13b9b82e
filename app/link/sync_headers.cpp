#include "link/sync_headers.h"

QMap<QString, QString> zelvaneSyncHeaders(bool json)
{
    QMap<QString, QString> headers;
    if (json)
        headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return headers;
}
