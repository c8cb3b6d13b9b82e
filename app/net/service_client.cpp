#include "net/service_client.h"

#include "base/program.h"
#include "store/preferences.h"

#include <QCoro/QCoroFuture>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

namespace {
struct ServiceTlsState {
    bool custom = false;
    QList<QSslCertificate> roots;
    ServiceRootsLoader loader;
    // The one read of the system's roots, once started; a finished future
    // is the list for the rest of the run.
    std::optional<QFuture<QList<QSslCertificate>>> systemRoots;
};

QFuture<QList<QSslCertificate>> readSystemRootsOnWorkerThread()
{
    return QtConcurrent::run([] { return QSslConfiguration::systemCaCertificates(); });
}
} // namespace

QString zelvaneServiceBase()
{
    if (zelvanePrefsOpen()) {
        auto stored = zelvanePrefs().getString(kZelvaneServiceBaseKey);
        if (stored && stored->startsWith(QStringLiteral("https://")))
            return stored->endsWith(QLatin1Char('/')) ? stored->chopped(1) : *stored;
    }
    return kZelvaneDefaultServiceBase;
}

void zelvaneSetServiceTrustedRoots(const QList<QSslCertificate> &roots)
{
    auto &state = program().get<ServiceTlsState>();
    state.custom = true;
    state.roots = roots;
}

void zelvaneSetServiceRootsLoader(ServiceRootsLoader loader)
{
    auto &state = program().get<ServiceTlsState>();
    state.loader = std::move(loader);
    state.systemRoots.reset();
}

QCoro::Task<QList<QSslCertificate>> zelvaneServiceTrustedRoots()
{
    auto &state = program().get<ServiceTlsState>();
    // A copy: QCoro moves from a non-const lvalue given to co_return.
    if (state.custom)
        co_return QList<QSslCertificate>(state.roots);
    if (!state.systemRoots)
        state.systemRoots = state.loader ? state.loader() : readSystemRootsOnWorkerThread();
    // A copy: the program's state may be replaced while this waits.
    const QFuture<QList<QSslCertificate>> pending = *state.systemRoots;
    const QFuture<void> finished(pending);
    // A read that ended without a list (cancelled, or failed) trusts nothing.
    try {
        co_await qCoro(finished).waitForFinished();
        if (pending.isCanceled() || pending.resultCount() == 0)
            co_return QList<QSslCertificate>();
        co_return pending.result();
    } catch (...) {
        co_return QList<QSslCertificate>();
    }
}

namespace {
HttpOutcome refusedPlainUrl()
{
    HttpOutcome refused;
    refused.error = QNetworkReply::ProtocolUnknownError;
    refused.errorText = QStringLiteral("le service n'est joignable qu'en HTTPS");
    return refused;
}

QNetworkRequest strictServiceRequest(const QList<QSslCertificate> &roots)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // An empty list trusts nothing: setting it also turns off Qt's loading
    // of the system's roots on demand.
    ssl.setCaCertificates(roots);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QNetworkRequest request;
    request.setSslConfiguration(ssl);
    return request;
}
} // namespace

QCoro::Task<HttpOutcome> zelvaneServiceExchange(HttpExchange exchange, ReplyHook hook)
{
    if (exchange.url.scheme() != QStringLiteral("https"))
        co_return refusedPlainUrl();
    const QList<QSslCertificate> roots = co_await zelvaneServiceTrustedRoots();
    QNetworkAccessManager manager;
    manager.setAutoDeleteReplies(false);
    // Named values: GCC 12 mishandles temporaries inside co_await expressions.
    const QNetworkRequest request = strictServiceRequest(roots);
    HttpOutcome outcome = co_await zelvaneHttpExchange(manager, std::move(exchange), request, std::move(hook));
    co_return outcome;
}

QCoro::Task<HttpOutcome> zelvaneServiceDownload(HttpExchange exchange, qint64 maxBodyBytes)
{
    if (exchange.url.scheme() != QStringLiteral("https"))
        co_return refusedPlainUrl();
    const QList<QSslCertificate> roots = co_await zelvaneServiceTrustedRoots();
    QNetworkAccessManager manager;
    manager.setAutoDeleteReplies(false);
    auto overLimit = std::make_shared<bool>(false);
    ReplyHook hook = [overLimit, maxBodyBytes](QNetworkReply *reply) {
        reply->setReadBufferSize(0);
        auto stop = [overLimit, reply] {
            if (*overLimit)
                return;
            *overLimit = true;
            reply->abort();
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBodyBytes, stop] {
            // An announced length counts only for an unencoded body (the
            // limit is on the body the program reads).
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && !reply->hasRawHeader("Content-Encoding") && length.toLongLong() > maxBodyBytes)
                stop();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maxBodyBytes, stop] {
            if (reply->bytesAvailable() > maxBodyBytes)
                stop();
        });
    };
    const QNetworkRequest request = strictServiceRequest(roots);
    HttpOutcome outcome = co_await zelvaneHttpExchange(manager, std::move(exchange), request, hook);
    if (*overLimit) {
        outcome.status = 0;
        outcome.headers.clear();
        outcome.body.clear();
        outcome.error = QNetworkReply::UnknownContentError;
        outcome.errorText = QStringLiteral("réponse plus grande que la limite de %1 octets").arg(maxBodyBytes);
    } else if (outcome.body.size() > maxBodyBytes) {
        // Arrived in the last read after the final check.
        outcome.status = 0;
        outcome.body.clear();
        outcome.error = QNetworkReply::UnknownContentError;
        outcome.errorText = QStringLiteral("réponse plus grande que la limite de %1 octets").arg(maxBodyBytes);
    }
    co_return outcome;
}
