/*
 * Talks to a bridge before any key exists, walking a short list of URL schemes until one of them
 * gives an HTTP answer. hueBridgeSetupExchange holds that loop; pairing passes its body to the
 * answer parser, and inspection turns a config answer into a candidate with a certificate proof.
 * Inspection comes before pairing, because the config read supplies the bridge id and the scheme
 * from which httpsOnly follows. Failures travel as exceptions, which inspection turns into an
 * empty result.
 */
#include "bridge/hue_bridge_setup_transport.h"

#include "bridge/bridge_json.h"
#include "net/hue_http_client.h"

namespace {
const QString kNoLocalAccess = QStringLiteral("Accès local au Bridge impossible (réseau, autorisation du navigateur ou "
                                              "certificat). Aucune connexion distante n’a été utilisée. ");
}

QCoro::Task<HueBridgeSetupAnswer> hueBridgeSetupExchange(HueHttpClient &client, QString address,
                                                         HueBridgeSetupOptions options)
{
    if (!hueIsPrivateIpv4(address))
        throw HueFormatException(QStringLiteral("Adresse IPv4 locale attendue"));
    const QString host = address.trimmed();
    std::optional<QString> identity;
    if (options.pair) {
        const QString id = options.bridgeId.value_or(QString()).trimmed();
        // An id such as "--" normalises to nothing and would leave no identity to prove, so
        // pairing stops here, before any request. Normalising is just the test: the trimmed text
        // itself is passed on.
        if (hueNormalizeBridgeIdentity(id).isEmpty())
            throw HueFormatException(QStringLiteral("Identifiant du Bridge attendu"));
        identity = id;
    }
    // && binds tighter than ?:, so httpsOnly matters for pairing alone; a config read gets both
    // schemes whatever its value.
    const QStringList schemes = options.pair && options.httpsOnly ? QStringList{QStringLiteral("https")}
                                                                  : QStringList{QStringLiteral("https"), QStringLiteral("http")};
    std::exception_ptr lastError;
    for (const QString &scheme : schemes) {
        HttpExchange exchange;
        exchange.url = QUrl(scheme + QStringLiteral("://") + host + (options.pair ? QStringLiteral("/api") : QStringLiteral("/api/config")));
        // The limit applies per scheme, so a silent host can hold a config read for about 8 s.
        exchange.timeoutMs = 4000;
        if (!exchange.url.isValid()) {
            lastError = std::make_exception_ptr(HueFormatException(QStringLiteral("Adresse IPv4 locale attendue")));
            continue;
        }
        if (options.pair) {
            exchange.method = "POST";
            exchange.headers = {{"Content-Type", "application/json"}};
            exchange.body = huePairingRequestBody();
        }
        // A config read also reports what the certificate is worth; a pairing
        // POST must prove the id it is given.
        BridgeHttpOutcome outcome;
        if (options.pair)
            outcome = co_await client.exchange(exchange, identity);
        else
            outcome = co_await client.inspect(exchange);
        if (outcome.identityFailed()) {
            // The bridge did not prove who it is: nothing was sent, and no
            // other scheme is tried.
            throw HueDiscoveryException(outcome.identityFailure);
        }
        if (!outcome.answered()) {
            // Lack of an answer moves on to the next scheme, and a later failure replaces this
            // one.
            lastError = std::make_exception_ptr(HueDiscoveryException(outcome.errorText));
            continue;
        }
        // An HTTP answer settles the exchange: a 500 over HTTPS is reported at once and plain HTTP
        // is not tried.
        if (outcome.status < 200 || outcome.status > 299)
            throw HueDiscoveryException(QStringLiteral("Le Bridge répond HTTP ") + QString::number(outcome.status)
                                        + QLatin1Char('.'));
        co_return HueBridgeSetupAnswer{QString::fromUtf8(outcome.body), scheme, outcome.peerCertificate,
                                       outcome.chainTrusted};
    }
    QString detail;
    try {
        if (lastError)
            std::rethrow_exception(lastError);
    } catch (const HueFormatException &format) {
        // Just a format failure adds its text to the message; a transport error's text is dropped
        // by the catch-all below.
        detail = format.message();
    } catch (...) {
    }
    throw HueDiscoveryException(kNoLocalAccess + detail);
}

QCoro::Task<QString> hueBridgeSetupRequest(HueHttpClient &client, QString address, HueBridgeSetupOptions options)
{
    const HueBridgeSetupAnswer answer = co_await hueBridgeSetupExchange(client, std::move(address), std::move(options));
    co_return QString(answer.body);
}

QCoro::Task<HuePairingAnswer> hueRequestApplicationKey(QString address, QString bridgeId, bool configOverHttps)
{
    // Named, not a temporary of the co_await expression (GCC 12 destroys
    // such temporaries twice).
    HueBridgeSetupOptions options{.pair = true, .bridgeId = std::move(bridgeId), .httpsOnly = configOverHttps};
    const QString body = co_await hueBridgeSetupRequest(zelvaneHttpClient(), std::move(address), std::move(options));
    co_return hueParsePairingAnswer(body);
}

QCoro::Task<std::optional<HueDiscoveredBridge>> zelvaneInspectLocalBridge(QString address)
{
    try {
        const HueBridgeSetupAnswer answer = co_await hueBridgeSetupExchange(zelvaneHttpClient(), address);
        const auto config = bridgeKeylessAnswerDecode(answer.body);
        if (!config)
            co_return std::nullopt;
        // The proof is worked out after the config is read, since it is judged against the id that
        // config gave.
        auto bridge = hueBridgeFromPublicConfig(address, *config);
        if (bridge)
            bridge->proof = zelvaneBridgeCertificateProof(bridge->id.value_or(QString()), answer.certificate,
                                                          answer.chainTrusted);
        co_return bridge;
    } catch (...) {
        co_return std::nullopt;
    }
}
