#include "net/http_exchange.h"

#include "base/clock.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslConfiguration>
#include <QScopeGuard>
#include <memory>

const QSslCertificate &zelvaneNullCertificate()
{
    // Never destroyed: the TLS backend that made it may be gone at exit.
    static const QSslCertificate *const null = new QSslCertificate;
    return *null;
}

QByteArray HttpOutcome::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QCoro::Task<HttpOutcome> zelvaneHttpExchange(QNetworkAccessManager &manager, HttpExchange exchange,
                                              QNetworkRequest request, ReplyHook hook)
{
    request.setUrl(exchange.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(0);
    for (const auto &[name, value] : exchange.headers)
        request.setRawHeader(name, value);

    QPointer<QNetworkReply> reply =
        exchange.body.isNull() && exchange.method != "POST" && exchange.method != "PUT"
            ? manager.sendCustomRequest(request, exchange.method)
            : manager.sendCustomRequest(request, exchange.method, exchange.body);
    HttpOutcome outcome;
    if (hook)
        hook(reply);
    // The reply may still report on the event loop after this exchange has
    // ended (an abort on the deadline, then its queued TLS errors): the
    // connection goes before `outcome` does.
    const QMetaObject::Connection collectSslErrors =
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&outcome](const QList<QSslError> &errors) {
            outcome.sslErrors += errors;
        });
    const auto stopCollecting = qScopeGuard([collectSslErrors] { QObject::disconnect(collectSslErrors); });

    // The total time limit runs on the program's clock; it is stopped as soon
    // as the reply has finished.
    std::unique_ptr<ClockTimer> deadline =
        zelvaneClock().startTimer(std::max(0, exchange.timeoutMs), [&outcome, reply] {
            if (!reply || reply->isFinished())
                return;
            outcome.timedOut = true;
            reply->abort();
        });

    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished();
    deadline.reset();
    if (!reply) {
        outcome.error = QNetworkReply::OperationCanceledError;
        outcome.errorText = QStringLiteral("reply destroyed");
        co_return outcome;
    }

    outcome.error = reply->error();
    outcome.errorText = reply->errorString();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!outcome.timedOut) {
        outcome.status = status.isValid() ? status.toInt() : 0;
        outcome.headers = reply->rawHeaderPairs();
        outcome.body = reply->readAll();
    }
    if (exchange.wantsPeerCertificate && exchange.url.scheme() == QStringLiteral("https")) {
        const QSslConfiguration ssl = reply->sslConfiguration();
        outcome.peerCertificate = ssl.peerCertificate();
        outcome.peerChain = ssl.peerCertificateChain();
    }
    reply->deleteLater();
    co_return outcome;
}
