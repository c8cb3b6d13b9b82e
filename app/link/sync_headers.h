#pragma once
// The headers of a request to the service on behalf of the account: the JSON
// content type when asked, the account's bearer token once the device is
// linked ("Authorization" and "X-Zelvane-Token") and this device's name
// ("X-Zelvane-Device", percent-encoded as a URI component).
#include <QMap>
#include <QString>

QMap<QString, QString> zelvaneSyncHeaders(bool json = true);
