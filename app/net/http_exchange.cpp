#include "net/http_exchange.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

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
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&outcome](const QList<QSslError> &errors) {
        outcome.sslErrors += errors;
    });

    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    QObject::connect(&deadline, &QTimer::timeout, reply, [&outcome, reply] {
        outcome.timedOut = true;
        if (reply)
            reply->abort();
    });
    deadline.start(std::max(0, exchange.timeoutMs));

    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished();
    deadline.stop();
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
    if (exchange.url.scheme() == QStringLiteral("https")) {
        const QSslConfiguration ssl = reply->sslConfiguration();
        outcome.peerCertificate = ssl.peerCertificate();
        outcome.peerChain = ssl.peerCertificateChain();
    }
    reply->deleteLater();
    co_return outcome;
}
