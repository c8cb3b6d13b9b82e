#pragma once
// The headers of a request to the service on behalf of the account: the JSON
// content type and, once the account link exists, the account and device
// headers. Until the account sync is part of the program no account is
// known, so only the headers that need none are given.
#include <QMap>
#include <QString>

QMap<QString, QString> zelvaneSyncHeaders(bool json = true);
