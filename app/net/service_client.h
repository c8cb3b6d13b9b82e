#pragma once
// The client for the maker's service (relay, account, translations, journal
// upload, cloud discovery): HTTPS only, strict certificate checks with no
// exception. The trusted roots are the system's unless set (tests set their
// own test CA; there is no switch that loosens validation).
#include "net/http_exchange.h"

#include <QFuture>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <functional>

// The service's base address, an HTTPS origin ("zelvane_service_base_v1").
inline const QString kZelvaneServiceBaseKey = QStringLiteral("zelvane_service_base_v1");
inline const QString kZelvaneDefaultServiceBase = QStringLiteral("https://www.zelvane.com");
QString zelvaneServiceBase();

void zelvaneSetServiceTrustedRoots(const QList<QSslCertificate> &roots);

// The roots the service client trusts: those set above, else the system's.
// Reading the system's list takes a few hundred milliseconds, so it is read
// once per run, on a worker thread, when the first service request asks for
// it; requests made meanwhile wait for that same read without blocking the
// event loop. No service request goes out before its roots are known.
QCoro::Task<QList<QSslCertificate>> zelvaneServiceTrustedRoots();

// Where the system's roots come from: called once per run, it returns the
// list as a future (the default reads it on a worker thread). A future that
// ends without a list leaves nothing trusted.
using ServiceRootsLoader = std::function<QFuture<QList<QSslCertificate>>()>;
void zelvaneSetServiceRootsLoader(ServiceRootsLoader loader);

// One exchange through a short-lived client that is closed afterwards. A
// URL that is not https:// is refused without a request (error
// ProtocolUnknownError). `hook` sees the reply right after it is created
// (an account operation aborts it when it is cancelled).
QCoro::Task<HttpOutcome> zelvaneServiceExchange(HttpExchange exchange, ReplyHook hook = {});

// The same exchange for a download whose body may not exceed `maxBodyBytes`:
// the reply is aborted as soon as more has arrived (or as soon as the
// announced length is larger). Such an outcome has no status and no body,
// and its error is QNetworkReply::UnknownContentError.
QCoro::Task<HttpOutcome> zelvaneServiceDownload(HttpExchange exchange, qint64 maxBodyBytes);
