#include "net/service_client.h"

#include "base/program.h"
#include "store/preferences.h"

#include <QNetworkAccessManager>
#include <QSslConfiguration>

namespace {
struct ServiceTlsState {
    bool custom = false;
    QList<QSslCertificate> roots;
};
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

QList<QSslCertificate> zelvaneServiceTrustedRoots()
{
    auto &state = program().get<ServiceTlsState>();
    return state.custom ? state.roots : QSslConfiguration::systemCaCertificates();
}

namespace {
HttpOutcome refusedPlainUrl()
{
    HttpOutcome refused;
    refused.error = QNetworkReply::ProtocolUnknownError;
    refused.errorText = QStringLiteral("le service n'est joignable qu'en HTTPS");
    return refused;
}

QNetworkRequest strictServiceRequest()
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(zelvaneServiceTrustedRoots());
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QNetworkRequest request;
    request.setSslConfiguration(ssl);
    return request;
}
} // namespace

QCoro::Task<HttpOutcome> zelvaneServiceExchange(HttpExchange exchange)
{
    if (exchange.url.scheme() != QStringLiteral("https"))
        co_return refusedPlainUrl();
    QNetworkAccessManager manager;
    manager.setAutoDeleteReplies(false);
    // Named values: GCC 12 mishandles temporaries inside co_await expressions.
    const QNetworkRequest request = strictServiceRequest();
    ReplyHook noHook;
    HttpOutcome outcome = co_await zelvaneHttpExchange(manager, std::move(exchange), request, noHook);
    co_return outcome;
}

QCoro::Task<HttpOutcome> zelvaneServiceDownload(HttpExchange exchange, qint64 maxBodyBytes)
{
    if (exchange.url.scheme() != QStringLiteral("https"))
        co_return refusedPlainUrl();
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
    const QNetworkRequest request = strictServiceRequest();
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
