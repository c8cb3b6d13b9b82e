#pragma once
// One HTTP exchange on a QNetworkAccessManager with a total time limit: the
// complete answer, body included, must arrive within the limit or the reply
// is aborted. Redirects are never followed. Never throws: the outcome says
// what happened.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QSslCertificate>
#include <QSslError>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpExchange {
    QUrl url;
    QByteArray method = "GET";
    HttpHeaders headers;
    QByteArray body;
    int timeoutMs = 10000;
    // Over HTTPS, report the certificate and chain the host showed
    // (`peerCertificate`, `peerChain`). Reading them copies the reply's whole
    // TLS configuration, which a caller that never looks at them need not pay.
    bool wantsPeerCertificate = true;
};

// A null certificate made once. Each new QSslCertificate asks the TLS
// backend for a certificate and decodes an empty PEM: an outcome made for
// every request starts from a copy of this one instead.
const QSslCertificate &zelvaneNullCertificate();

struct HttpOutcome {
    int status = 0;                 // 0 when no HTTP answer arrived
    HttpHeaders headers;            // answer headers
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;              // Qt's text for `error` (carries no request body)
    bool timedOut = false;
    QList<QSslError> sslErrors;
    QSslCertificate peerCertificate = zelvaneNullCertificate();
    QList<QSslCertificate> peerChain;

    // A complete answer: a status arrived and no transport error cut the
    // body short (Qt's transport errors are codes 1 to 99).
    bool answered() const
    {
        return status > 0 && !timedOut
               && !(error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError);
    }
    QByteArray header(const QByteArray &name) const;
};

// Called with the reply right after it is created (to hook sslErrors, ...).
using ReplyHook = std::function<void(QNetworkReply *)>;

QCoro::Task<HttpOutcome> zelvaneHttpExchange(QNetworkAccessManager &manager, HttpExchange exchange,
                                              QNetworkRequest request = QNetworkRequest(), ReplyHook hook = {});
