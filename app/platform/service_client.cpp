/*
 * Supplies the service's base address and trusted roots, and runs single HTTPS exchanges with
 * them. The roots are read when an exchange starts, so replacing them affects only later
 * exchanges.
 */
#include "platform/service_client.h"

#include "main/program.h"
#include "settings/preferences.h"

#include <QNetworkAccessManager>
#include <QSslConfiguration>

namespace {
struct ServiceTlsState {
    // Tells a list that was set, even an empty one, from none set; only the latter uses the
    // system's roots.
    bool custom = false;
    QList<QSslCertificate> roots;
};
} // namespace

QString zelvaneServiceBase()
{
    if (zelvanePrefsOpen()) {
        auto stored = zelvanePrefs().getString(kZelvaneServiceBaseKey);
        // A stored value with another scheme is passed over for the default. One trailing slash is
        // removed, no more.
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

QCoro::Task<HttpOutcome> zelvaneServiceExchange(HttpExchange exchange)
{
    // Refused before any connection is made, and reported as an outcome like a network error.
    if (exchange.url.scheme() != QStringLiteral("https")) {
        HttpOutcome refused;
        refused.error = QNetworkReply::ProtocolUnknownError;
        refused.errorText = QStringLiteral("le service n'est joignable qu'en HTTPS");
        co_return refused;
    }
    // Lives in the coroutine's frame, so it outlasts the awaited exchange.
    QNetworkAccessManager manager;
    manager.setAutoDeleteReplies(false);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(zelvaneServiceTrustedRoots());
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QNetworkRequest request;
    request.setSslConfiguration(ssl);
    ReplyHook noHook; // named: GCC 12 mishandles temporaries inside co_await expressions
    HttpOutcome outcome = co_await zelvaneHttpExchange(manager, std::move(exchange), request, noHook);
    co_return outcome;
}
