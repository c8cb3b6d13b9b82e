#pragma once
// Requests to the service's account API. Each goes through the strict service
// client; made under the token of an account operation, it is aborted as soon
// as the operation is cancelled and the cancellation is thrown.
#include "net/http_exchange.h"
#include "sync/sync_operation.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

// zelvaneServiceBase() followed by `path` ("/api/sync/profile.php").
QUrl zelvaneAccountUrl(const QString &path);

// The headers of zelvaneSyncHeaders as the exchange takes them.
HttpHeaders zelvaneAccountHeaders(bool json);

// One exchange. Throws the operation's cancellation when the operation is
// cancelled before, during or right after it; otherwise the outcome (which
// says what went wrong: no answer, a time-out, any status).
QCoro::Task<HttpOutcome> zelvaneAccountExchange(HttpExchange exchange, SyncToken token);
