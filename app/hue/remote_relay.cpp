/*
 * Holds the relay request, which completes with no response and leaves the report callback
 * uncalled, and builds the French text for a relay that could not be reached.
 */
#include "hue/remote_relay.h"

#include "platform/service_client.h"

QCoro::Task<std::optional<HueHttpResponse>> hueTryRemoteRequest(QUrl url, QString method,
                                                                 std::optional<QString> body, int64_t offRevision,
                                                                 HueRemoteDiagnosticCallback report)
{
    // The relay is not connected yet: no answer, no message.
    Q_UNUSED(url);
    Q_UNUSED(method);
    Q_UNUSED(body);
    Q_UNUSED(offRevision);
    Q_UNUSED(report);
    co_return std::nullopt;
}

// QUrl::host drops the scheme, port and path, leaving a name short enough to read in a sentence.
QString zelvaneServiceSiteHost() { return QUrl(zelvaneServiceBase()).host(); }

// The flag picks both the headline and the closing code, which must agree: true ends in
// ZELVANE_TIMEOUT, false in ZELVANE_CONNECTION.
QString zelvaneRemoteConnectionFailure(bool timeout)
{
    const QString headline =
        timeout ? QStringLiteral("Le serveur Zelvane ne répond pas dans le délai prévu.")
                : QStringLiteral("La connexion au serveur Zelvane a échoué ; la cause exacte n’a pas pu être déterminée.");
    return headline
           + QStringLiteral("\n\nQue faire ? Vérifie ta connexion Internet et essaie d’ouvrir ") + zelvaneServiceSiteHost()
           + QStringLiteral(". Si le site reste inaccessible, réessaie plus tard. Si le site fonctionne mais que le test "
                            "échoue, transmets ce code au support.\n\nCode de diagnostic : ")
           + (timeout ? QStringLiteral("ZELVANE_TIMEOUT") : QStringLiteral("ZELVANE_CONNECTION"));
}
