// The relay's French messages, endpoint choice and waits: pure rules.
#include "link/remote_relay.h"
#include "support/zelvane_test.h"

namespace {

// Checks four relay functions as pure calls: inputs go in as literals, the current time included,
// and the results are compared with literals, so no network or clock takes part. Two tests pin the
// French text shown after a relay response or a failed connection, character for character, so a
// wording change in the relay must be made here too. The other two pin which stored bridge a local
// Hue URL belongs to and how long to wait before the next request. The tests share no state and
// can run in any order.
class RemoteMessagesTest : public ZelvaneTest {};

// Advice expected when neither the status nor the body leads to something more specific: the HTML
// 500 and the JSON array sent with 404 both end here.
const QString kGeneric = QStringLiteral("Vérifie ta connexion Internet et réessaie. Si le problème persiste, transmets le "
                                        "code ci-dessous au support Zelvane.");

// A recognised error code in the body decides headline and advice; otherwise the status does. Thus
// 403 gives different texts for a wrong bridge and for missing private access, while 401 with an
// empty body still gets its own advice.
TEST_F(RemoteMessagesTest, DiagnosticForResponse)
{
    struct Case {
        int status;
        const char *body;
        QString headline;
        QString advice;
        // Carries its own leading newline, so a case without a wait adds no blank line to the
        // message.
        QString wait;
        // Parts joined by " · " in a fixed order: relay status, error code, stage, then Hue or
        // transport details. Absent or unusable parts are dropped together with their separator.
        QString code;
    };
    // The less obvious rows show what is filtered out. The unknown code something_new is not
    // echoed, and its 30-second wait is not shown either. With a known code, 30 seconds is
    // displayed but 86401 is not. A hue_http_status sent as the string "503" is ignored, while the
    // numeric 403 appears. Hue error type 7 is printed, 10000 is not. Transport code 0 is printed,
    // so zero must not be treated as absent. For the same timeout error, the authorization stage
    // changes the advice.
    const Case cases[] = {
        {403,
         R"({"error":"hue_remote_wrong_bridge","diagnostic":{"stage":"bridge","hue_http_status":403}})",
         QStringLiteral("Le compte Philips Hue autorise un autre Bridge — aucune commande envoyée"),
         QStringLiteral("Vérifie que le compte Philips Hue associé autorise le Hub que tu veux piloter. Sélectionne le "
                        "bon Hub dans MES BRIDGES ou associe le compte correspondant."),
         {},
         QStringLiteral("Zelvane HTTP 403 · hue_remote_wrong_bridge · accès au Bridge · Philips Hue HTTP 403")},
        {500, "<html><body>Internal error</body></html>",
         QStringLiteral("Le serveur Zelvane a renvoyé une erreur HTTP 500 sans préciser sa cause"), kGeneric, {},
         QStringLiteral("Zelvane HTTP 500")},
        {401, "", QStringLiteral("Session Zelvane expirée ou non reconnue"),
         QStringLiteral("Reconnecte-toi à ton compte Zelvane, puis relance le test."), {}, QStringLiteral("Zelvane HTTP 401")},
        {404, "[1,2]", QStringLiteral("Le service de commande Zelvane est introuvable (HTTP 404)"), kGeneric, {},
         QStringLiteral("Zelvane HTTP 404")},
        {429, R"({"error":"something_new","retry_after_seconds":30})",
         QStringLiteral("Trop de demandes — le serveur demande de patienter"),
         QStringLiteral("Attends une minute avant de réessayer."), {}, QStringLiteral("Zelvane HTTP 429")},
        {429, R"({"error":"hue_remote_rate_limited","retry_after_seconds":30})",
         QStringLiteral("Trop de demandes adressées à Philips Hue"),
         QStringLiteral("Attends avant de relancer le test. Évite de cliquer plusieurs fois de suite."),
         QStringLiteral("\nAttente indiquée : 30 secondes."), QStringLiteral("Zelvane HTTP 429 · hue_remote_rate_limited")},
        {429, R"({"error":"hue_remote_rate_limited","retry_after_seconds":86401})",
         QStringLiteral("Trop de demandes adressées à Philips Hue"),
         QStringLiteral("Attends avant de relancer le test. Évite de cliquer plusieurs fois de suite."), {},
         QStringLiteral("Zelvane HTTP 429 · hue_remote_rate_limited")},
        {504,
         R"({"error":"hue_remote_timeout","diagnostic":{"stage":"authorization","hue_error_type":10000,"transport_code":28}})",
         QStringLiteral("Délai dépassé entre le serveur Zelvane et Philips Hue"),
         QStringLiteral("Attends une minute puis relance le test. Le renouvellement de l’autorisation Philips Hue n’a "
                        "pas répondu à temps. Si cela persiste, transmets ce code au support Zelvane."),
         {}, QStringLiteral("Zelvane HTTP 504 · hue_remote_timeout · renouvellement de l’autorisation · transport 28")},
        {504, R"({"error":"hue_remote_timeout","diagnostic":{"hue_http_status":"503","hue_error_type":7}})",
         QStringLiteral("Délai dépassé entre le serveur Zelvane et Philips Hue"),
         QStringLiteral("Vérifie que le Bridge est alimenté et que son réseau a accès à Internet, puis relance le test. "
                        "Si tu as l’application Android Zelvane installée et une association locale, connecte-toi au "
                        "Wi-Fi du Bridge et teste le mode Local. Le test Philips Hue est facultatif, sur un appareil "
                        "compatible."),
         {}, QStringLiteral("Zelvane HTTP 504 · hue_remote_timeout · erreur Hue 7")},
        {400, R"({"error":"hue_remote_account_not_connected"})",
         QStringLiteral("Compte Philips Hue à connecter sur www.zelvane.com"),
         QStringLiteral("Ouvre MON ESPACE sur www.zelvane.com et associe ton compte Philips Hue."), {},
         QStringLiteral("Zelvane HTTP 400 · hue_remote_account_not_connected")},
        {403, R"({"error":"hue_bridge_private_access_missing"})",
         QStringLiteral("Accès du Hub à activer sur www.zelvane.com — ACTIVER / VÉRIFIER MON BRIDGE WEB"),
         QStringLiteral("Dans MON ESPACE, utilise ACTIVER / VÉRIFIER MON BRIDGE WEB avec le compte Philips Hue de ce "
                        "Bridge, puis réessaie."),
         {}, QStringLiteral("Zelvane HTTP 403 · hue_bridge_private_access_missing")},
        {502, R"({"error":"hue_remote_service_unreachable","diagnostic":{"stage":"bridge","transport_code":0}})",
         QStringLiteral("Service Philips Hue distant momentanément indisponible"),
         QStringLiteral("Vérifie l’alimentation du Bridge et sa connexion au routeur. Dans l’application Android "
                        "Zelvane installée, sur le même Wi-Fi et avec une association locale, teste le mode Local. Si "
                        "le local fonctionne et que le Distant échoue, transmets ce code au support. L’application "
                        "Philips Hue est facultative ; ne réinitialise pas le Bridge."),
         {}, QStringLiteral("Zelvane HTTP 502 · hue_remote_service_unreachable · accès au Bridge · transport 0")},
        {500, R"({"error":"hue_remote_server_error"})",
         QStringLiteral("Erreur interne du serveur Zelvane — réessaie puis contacte le support"),
         QStringLiteral("Réessaie une fois. Si l’erreur persiste, transmets le code ci-dessous au support Zelvane. Ne "
                        "supprime pas ton Bridge."),
         {}, QStringLiteral("Zelvane HTTP 500 · hue_remote_server_error")},
        {422, R"({"error":"hue_bridge_operation_rejected"})", QStringLiteral("Le Bridge a refusé cette opération"),
         QStringLiteral("Relance le test une fois. Si l’erreur revient, transmets le code ci-dessous au support Zelvane."),
         {}, QStringLiteral("Zelvane HTTP 422 · hue_bridge_operation_rejected")},
    };
    for (const Case &c : cases) {
        const QString body = QString::fromUtf8(c.body);
        // The fixed labels live here, so the table holds just the parts that vary.
        const QString expected = c.headline + QStringLiteral("\n\nQue faire ? ") + c.advice + c.wait
                                 + QStringLiteral("\n\nCode de diagnostic : ") + c.code;
        EXPECT_EQ(zelvaneRemoteDiagnosticForResponse(c.status, body), expected) << c.status << " " << c.body;
    }
    // This function returns the headline alone, without advice or diagnostic code.
    EXPECT_EQ(zelvaneRemoteFailureForResponse(403, QStringLiteral(R"({"error":"hue_bridge_disabled"})")),
              QStringLiteral("Ce Bridge est désactivé dans le compte Zelvane"));
}

// Without a response there is no HTTP status to report, so the diagnostic code is a fixed word
// that tells a timeout from other failures.
TEST_F(RemoteMessagesTest, ConnectionFailure)
{
    const QString advice = QStringLiteral("\n\nQue faire ? Vérifie ta connexion Internet et essaie d’ouvrir www.zelvane.com. "
                                          "Si le site reste inaccessible, réessaie plus tard. Si le site fonctionne mais "
                                          "que le test échoue, transmets ce code au support.\n\nCode de diagnostic : ");
    EXPECT_EQ(zelvaneRemoteConnectionFailure(true),
              QStringLiteral("Le serveur Zelvane ne répond pas dans le délai prévu.") + advice
                  + QStringLiteral("ZELVANE_TIMEOUT"));
    // The default argument means "not a timeout", and the text then admits that the cause is
    // unknown.
    EXPECT_EQ(zelvaneRemoteConnectionFailure(),
              QStringLiteral("La connexion au serveur Zelvane a échoué ; la cause exacte n’a pas pu être déterminée.")
                  + advice + QStringLiteral("ZELVANE_CONNECTION"));
}

// An endpoint matches when both its address and its key appear in the URL. The result is empty
// unless the matches identify exactly one bridge, so a command is never routed on a guess.
TEST(RemoteRules, EndpointResolution)
{
    const HueBridgeEndpoint a{QStringLiteral("001788fffe000001"), QStringLiteral("10.0.0.2"), QStringLiteral("k1")};
    // Same bridge as the previous one with its id in upper case and with colons: ids must be
    // normalised before they are compared, or this pair would count as two bridges.
    const HueBridgeEndpoint aAgain{QStringLiteral("00:17:88:FF:FE:00:00:01"), QStringLiteral("10.0.0.2"), QStringLiteral("k1")};
    // Shares address and key with the first endpoint but has another id, which makes the URL
    // ambiguous.
    const HueBridgeEndpoint other{QStringLiteral("001788fffe000002"), QStringLiteral("10.0.0.2"), QStringLiteral("k1")};
    // Matches the URL, yet without an id it cannot be used to name a remote bridge.
    const HueBridgeEndpoint noId{QString(), QStringLiteral("10.0.0.2"), QStringLiteral("k1")};
    const HueBridgeEndpoint elsewhere{QStringLiteral("001788fffe000003"), QStringLiteral("10.0.0.3"), QStringLiteral("k1")};
    // The accepted shape is /api/, the key, then at least one more segment; /api/k1 alone is
    // refused.
    const QUrl url(QStringLiteral("http://10.0.0.2/api/k1/lights/1/state"));
    struct Case {
        const char *label;
        QUrl url;
        QList<HueBridgeEndpoint> endpoints;
        std::optional<HueBridgeEndpoint> expected;
    };
    const Case cases[] = {
        {"no candidate", url, {elsewhere}, std::nullopt},
        {"one bridge", url, {elsewhere, a}, a},
        {"same bridge twice: the first", url, {aAgain, a}, aAgain},
        {"two bridges", url, {a, other}, std::nullopt},
        {"no id", url, {noId}, std::nullopt},
        {"another key", QUrl(QStringLiteral("http://10.0.0.2/api/k2/lights")), {a}, std::nullopt},
        {"too short a path", QUrl(QStringLiteral("http://10.0.0.2/api/k1")), {a}, std::nullopt},
        {"not below /api", QUrl(QStringLiteral("http://10.0.0.2/x/k1/lights")), {a}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hueResolveRemoteEndpoint(c.url, c.endpoints), c.expected) << c.label;
}

// A readable header wins over the failure count, and its wait is held between 1 and 3600 seconds.
// An unreadable or empty header, or a date already past, falls back to 60 seconds doubled for each
// further consecutive failure, with the same upper limit.
TEST(RemoteRules, RetryAfterForms)
{
    // 2026-12-16 12:00:00 UTC.
    const int64_t now = 1797422400LL * 1000000LL;
    struct Case {
        const char *header;
        // Starts at 1 for the first failure: 1 gives 60 s, 2 gives 120 s, 6 gives 1920 s, and 7
        // would give 3840 s, so it is cut to 3600 s.
        int consecutive;
        int64_t seconds;
    };
    // Zero and negative counts become 1 second rather than the back-off, and a number too large
    // for an integer still means the maximum. In the row with the +01:00 offset, 13:00:45 is
    // 12:00:45 UTC, hence 45 seconds; its count of 2 would have given 120 if the header had been
    // ignored.
    const Case cases[] = {
        {"120", 1, 120},
        {"0", 1, 1},
        {"-5", 1, 1},
        {"999999999", 1, 3600},
        {"99999999999999999999999", 1, 3600},
        {"Wed, 16 Dec 2026 12:01:30 GMT", 1, 90},
        {"Wed, 16 Dec 2026 11:59:00 GMT", 1, 60},  // in the past: the back-off
        {"Fri, 18 Dec 2026 12:00:00 GMT", 1, 3600},
        {"2026-12-16T12:00:45Z", 1, 45},
        {"2026-12-16T13:00:45+01:00", 2, 45},
        {"2027-01-16T12:00:00Z", 1, 3600},
        {"soon", 1, 60},
        {"", 2, 120},
        {"", 3, 240},
        {"", 6, 1920},
        {"", 7, 3600},
        {"", 12, 3600},
    };
    // The function returns microseconds, while the table is kept in seconds for reading.
    for (const Case &c : cases)
        EXPECT_EQ(zelvaneRemoteBackoffMicros(QByteArray(c.header), c.consecutive, now), c.seconds * 1000000LL)
            << "'" << c.header << "' #" << c.consecutive;
}

} // namespace
