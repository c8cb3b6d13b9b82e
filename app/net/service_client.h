#pragma once
// The client for the maker's service (relay, account, translations, journal
// upload, cloud discovery): HTTPS only, strict certificate checks with no
// exception. The trusted roots are the system's unless set (tests set their
// own test CA; there is no switch that loosens validation).
#include "net/http_exchange.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

// The service's base address, an HTTPS origin ("zelvane_service_base_v1").
inline const QString kZelvaneServiceBaseKey = QStringLiteral("zelvane_service_base_v1");
inline const QString kZelvaneDefaultServiceBase = QStringLiteral("https://www.zelvane.com");
QString zelvaneServiceBase();

void zelvaneSetServiceTrustedRoots(const QList<QSslCertificate> &roots);
QList<QSslCertificate> zelvaneServiceTrustedRoots();

// One exchange through a short-lived client that is closed afterwards. A
// URL that is not https:// is refused without a request (error
// ProtocolUnknownError).
QCoro::Task<HttpOutcome> zelvaneServiceExchange(HttpExchange exchange);

// The same exchange for a download whose body may not exceed `maxBodyBytes`:
// the reply is aborted as soon as more has arrived (or as soon as the
// announced length is larger). Such an outcome has no status and no body,
// and its error is QNetworkReply::UnknownContentError.
QCoro::Task<HttpOutcome> zelvaneServiceDownload(HttpExchange exchange, qint64 maxBodyBytes);
