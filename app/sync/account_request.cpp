/*
 * Sends account requests under the token of an operation. The token is checked before the
 * exchange, its cancellation aborts the reply while the exchange runs, and it is checked again
 * before the outcome is returned.
 */
#include "sync/account_request.h"

#include "link/sync_headers.h"
#include "net/service_client.h"

#include <QNetworkReply>
#include <QPointer>

QUrl zelvaneAccountUrl(const QString &path) { return QUrl(zelvaneServiceBase() + path); }

HttpHeaders zelvaneAccountHeaders(bool json)
{
    HttpHeaders headers;
    const QMap<QString, QString> sync = zelvaneSyncHeaders(json);
    for (auto it = sync.cbegin(); it != sync.cend(); ++it)
        headers.append({it.key().toUtf8(), it.value().toUtf8()});
    return headers;
}

QCoro::Task<HttpOutcome> zelvaneAccountExchange(HttpExchange exchange, SyncToken token)
{
    token.check();
    ReplyHook abortOnCancel = [token](QNetworkReply *reply) {
        // The token may have been cancelled since the first check; the reply is then aborted at
        // once.
        if (token.isCancelled()) {
            reply->abort();
            return;
        }
        QPointer<QNetworkReply> guarded(reply);
        token.onCancelled(reply, [guarded] {
            // The reply may be gone or finished by the time a cancellation comes.
            if (guarded && !guarded->isFinished())
                guarded->abort();
        });
    };
    HttpOutcome outcome = co_await zelvaneServiceExchange(std::move(exchange), abortOnCancel);
    token.check();
    co_return outcome;
}
