/*
 * Tests a saved bridge by reading its light list and turns whatever happens into one text.
 * hueTestSavedBridgeProfile picks the route from the connection mode and the kind of key. The
 * local route tries candidate addresses in turn, reading the config first and the lights second on
 * each; the relay route makes a single request. Both routes end in hueLightsResult, which tells a
 * light list from an error list, and hueDiagnosticDialogText later recognises success by the first
 * words of the text, so those words are a contract between the two.
 */
#include "bridge/saved_bridge_diagnostics.h"

#include "bridge/hue_bridge_discovery_logic.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "link/hue_json.h"
#include "link/remote_relay.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"

namespace {

// Applies to each request, so an address that answers its config late and then stays silent can
// take about 4 s.
constexpr int kLocalTestTimeoutMs = 2000;
constexpr int kRemoteTestTimeoutMs = 20000;

const QString kCodeLine = QStringLiteral("\n\nCode de diagnostic : ");
const QString kLocalAdvice = QStringLiteral(
    "\n\nQue faire ? Vérifie l’alimentation et le câble réseau du Bridge, puis connecte cet appareil au même réseau. "
    "Si tu es à distance, choisis le mode Automatique ou Distant et vérifie ton compte Philips Hue dans MON ESPACE.");

QString successText(const QString &route, qsizetype lights)
{
    // The leading "OK" is what hueDiagnosticDialogText looks for; with another beginning, a
    // success would be shown as a problem with advice added.
    return QStringLiteral("OK - Connexion ") + route + QStringLiteral(" (") + QString::number(lights)
           + QStringLiteral(" lumière(s))");
}

// Detects the Hue API's way of reporting errors, a list like [{"error":{...}}], which can arrive
// with a success status. One object with a non-null "error" is enough; an empty list or a null
// "error" does not count.
bool isErrorList(const HueJson &answer)
{
    if (!answer.is_array())
        return false;
    for (const HueJson &element : answer)
        if (element.is_object()) {
            auto error = element.find("error");
            if (error != element.end() && !error->is_null())
                return true;
        }
    return false;
}

// What one local address gave: a final text, or a failure that lets the
// next address be tried.
struct LocalAttempt {
    // A set result ends the whole test, be it a success or a failure text; `failure` is read just
    // when this is empty.
    std::optional<QString> result;
    HueLocalFailureKind failure = HueLocalFailureKind::connection;
};

// Reads the config to learn which bridge answers, then the lights with the same key. Up to the
// config's status check, a failure may leave the result empty so that another address is tried;
// once a config body has arrived, each path sets a final text.
QCoro::Task<LocalAttempt> tryLocalAddress(QUrl configUrl, QString key, QString savedId)
{
    LocalAttempt attempt;
    HttpExchange config;
    config.url = configUrl;
    config.timeoutMs = kLocalTestTimeoutMs;
    const BridgeHttpOutcome answer = co_await zelvaneHttpClient().exchange(std::move(config));
    if (answer.identityFailed()) {
        // Final rather than a reason to go on: trying another address would hide that a different
        // host answers here.
        attempt.result = hueDiagnosticIdentityText(answer.identityFailure);
        co_return attempt;
    }
    if (!answer.answered()) {
        attempt.failure = answer.timedOut ? HueLocalFailureKind::timeout : HueLocalFailureKind::connection;
        co_return attempt;
    }
    // A refused key would be refused at the bridge's other addresses too, so this ends the test,
    // while another error status such as 404 or 500 lets the next candidate run.
    if (answer.status == 401 || answer.status == 403) {
        attempt.result = zelvaneLocalDiagnosticFailure(HueLocalFailureKind::authorization);
        co_return attempt;
    }
    if (answer.status >= 400) {
        attempt.failure = HueLocalFailureKind::connection;
        co_return attempt;
    }
    const std::optional<HueJson> decoded = co_await hueDecodeJsonOffLoop(QString::fromUtf8(answer.body));
    if (!decoded) {
        attempt.result = hueDiagnosticResponseText();
        co_return attempt;
    }
    // A config is an object; a list here is how the Hue API reports an error such as an unknown
    // key, even with status 200.
    if (decoded->is_array()) {
        attempt.result = zelvaneLocalDiagnosticFailure(HueLocalFailureKind::authorization);
        co_return attempt;
    }
    if (!decoded->is_object()) {
        attempt.result = hueDiagnosticResponseText();
        co_return attempt;
    }
    const QString answeredId = hueNormalizeBridgeIdentity(hueStringMember(*decoded, "bridgeid").value_or(QString()));
    // Without a saved id there is nothing to compare and the check is skipped. With one, an answer
    // lacking "bridgeid" normalises to an empty text and counts as a mismatch.
    if (!savedId.isEmpty() && savedId != answeredId) {
        attempt.result = hueDiagnosticIdMismatchText();
        co_return attempt;
    }

    QUrl lightsUrl = configUrl;
    // Replacing just the path keeps the scheme, host and port that have just answered for the
    // second request.
    lightsUrl.setPath(QStringLiteral("/api/") + key + QStringLiteral("/lights"));
    HttpExchange lights;
    lights.url = lightsUrl;
    lights.timeoutMs = kLocalTestTimeoutMs;
    const BridgeHttpOutcome lightsAnswer = co_await zelvaneHttpClient().exchange(std::move(lights));
    if (lightsAnswer.identityFailed()) {
        attempt.result = hueDiagnosticIdentityText(lightsAnswer.identityFailure);
        co_return attempt;
    }
    if (!lightsAnswer.answered()) {
        // Unlike a silent config read, this is final: the address has already proved reachable, so
        // its own failure is the useful diagnosis.
        attempt.result = zelvaneLocalDiagnosticFailure(lightsAnswer.timedOut ? HueLocalFailureKind::timeout
                                                                              : HueLocalFailureKind::connection);
        co_return attempt;
    }
    if (lightsAnswer.status >= 400) {
        attempt.result = zelvaneLocalDiagnosticFailure(lightsAnswer.status == 401 || lightsAnswer.status == 403
                                                           ? HueLocalFailureKind::authorization
                                                           : HueLocalFailureKind::connection);
        co_return attempt;
    }
    const std::optional<HueJson> lightsJson = co_await hueDecodeJsonOffLoop(QString::fromUtf8(lightsAnswer.body));
    attempt.result = hueLightsResult(lightsJson, QStringLiteral("locale"));
    co_return attempt;
}

} // namespace

QString zelvaneLocalDiagnosticFailure(HueLocalFailureKind kind)
{
    switch (kind) {
    case HueLocalFailureKind::authorization:
        return QStringLiteral("Le Bridge refuse l’accès local.\n\nQue faire ? Vérifie que tu es sur le même réseau que le "
                              "Bridge, puis renouvelle son association dans AJOUTER UN BRIDGE en utilisant le bouton du "
                              "Bridge.")
               + kCodeLine + QStringLiteral("BRIDGE_LOCAL_AUTH");
    case HueLocalFailureKind::timeout:
        return QStringLiteral("Le Bridge local ne répond pas dans le délai prévu.") + kLocalAdvice + kCodeLine
               + QStringLiteral("BRIDGE_LOCAL_TIMEOUT");
    case HueLocalFailureKind::connection:
        break;
    }
    // Shared ending for the connection kind. Like the other two texts it contains "Que faire", so
    // the dialog adds no second advice.
    return QStringLiteral("Connexion locale au Bridge impossible ; la cause exacte n’a pas pu être déterminée.")
           + kLocalAdvice + kCodeLine + QStringLiteral("BRIDGE_LOCAL_CONNECTION");
}

QString zelvaneLocalDiagnosticFailure(std::exception_ptr error)
{
    try {
        // A null pointer skips the rethrow and ends as a connection failure, as does a request
        // error that is neither 401, 403 nor a time-out: it leaves its handler without returning
        // and reaches the last line.
        if (error)
            std::rethrow_exception(error);
    } catch (const HueRequestError &e) {
        if (e.status() == 401 || e.status() == 403)
            return zelvaneLocalDiagnosticFailure(HueLocalFailureKind::authorization);
        if (e.timedOut())
            return zelvaneLocalDiagnosticFailure(HueLocalFailureKind::timeout);
    } catch (const HueTimeoutError &) {
        return zelvaneLocalDiagnosticFailure(HueLocalFailureKind::timeout);
    } catch (...) {
    }
    return zelvaneLocalDiagnosticFailure(HueLocalFailureKind::connection);
}

QString hueDiagnosticRemoteOnlyText()
{
    return QStringLiteral("Ce Hub dispose uniquement d’un accès distant sur cet appareil.\n\nQue faire ? Choisis le mode "
                          "Automatique ou Distant pour le tester.")
           + kCodeLine + QStringLiteral("BRIDGE_DIAGNOSTIC_REMOTE_ONLY");
}

QString hueDiagnosticResponseText()
{
    return QStringLiteral("La réponse du Hub est inattendue.\n\nQue faire ? Relance le test. Si le problème persiste, "
                          "contacte le support.")
           + kCodeLine + QStringLiteral("BRIDGE_DIAGNOSTIC_RESPONSE");
}

QString hueDiagnosticIdMismatchText()
{
    return QStringLiteral("L’identité du Hub à cette adresse ne correspond pas à la fiche sélectionnée.\n\nQue faire ? "
                          "Vérifie l’adresse IP et l’association de ce Hub dans MES BRIDGES avant de relancer le test.")
           + kCodeLine + QStringLiteral("BRIDGE_DIAGNOSTIC_ID_MISMATCH");
}

QString hueDiagnosticIdText()
{
    return QStringLiteral("L’identité de ce Hub n’est pas enregistrée.\n\nQue faire ? Retrouve ce Hub dans MON ESPACE et "
                          "vérifie son association avant de relancer le test.")
           + kCodeLine + QStringLiteral("BRIDGE_DIAGNOSTIC_ID");
}

QString hueDiagnosticIdentityText(const QString &why)
{
    return why
           + QStringLiteral("\n\nQue faire ? Vérifie l’adresse IP de ce Hub dans MES BRIDGES. Si le Bridge a été "
                            "remplacé ou réinitialisé, associe-le à nouveau avec son bouton dans AJOUTER UN BRIDGE.")
           + kCodeLine + QStringLiteral("BRIDGE_DIAGNOSTIC_IDENTITY");
}

QString hueLightsResult(const QString &body, const QString &route)
{
    return hueLightsResult(hueDecodeJson(body), route);
}

QString hueLightsResult(const std::optional<HueJson> &decoded, const QString &route)
{
    if (!decoded)
        return hueDiagnosticResponseText();
    // Must come before the object test below: a list would otherwise fall through to the
    // "unexpected answer" text and hide the refused key.
    if (isErrorList(*decoded)) {
        if (route == QStringLiteral("locale"))
            return zelvaneLocalDiagnosticFailure(HueLocalFailureKind::authorization);
        // The relay has passed on the bridge's own refusal, so it is presented as a relay answer
        // with status 409 and this error code, letting one function choose the texts of the remote
        // route.
        return zelvaneRemoteDiagnosticForResponse(409, QStringLiteral(R"({"error":"hue_bridge_key_rejected"})"));
    }
    // The object has one member per light, so {"1":{...},"2":{...}} reports 2 lights. An empty
    // object is still a success, with 0.
    if (decoded->is_object() && !decoded->contains("error"))
        return successText(route, qsizetype(decoded->size()));
    return hueDiagnosticResponseText();
}

// Tries the local candidates in order and stops at the first final text. `relayAfterwards` matters
// just when none of them gave one.
QCoro::Task<QString> hueLocalBridgeTest(HuePrivateBridgeProfile profile, bool relayAfterwards)
{
    // A key of the remote kind cannot open the local API, so the user is told to change mode and
    // no request is made.
    if (zelvaneIsRemoteBridgeKey(profile.applicationKey))
        co_return hueDiagnosticRemoteOnlyText();
    const QString key = profile.applicationKey.trimmed();
    const QUrl configUrl(QStringLiteral("http://") + profile.ip.trimmed() + QStringLiteral("/api/") + key
                         + QStringLiteral("/config"));
    // Normalised once here, because tryLocalAddress compares it directly with the normalised id of
    // the answer.
    const QString savedId = hueNormalizeBridgeIdentity(profile.id);
    HueLocalFailureKind last = HueLocalFailureKind::connection;
    for (const QUrl &candidate : zelvaneSecureLocalCandidates(configUrl)) {
        // A bridge that has answered over HTTPS never gets its key over
        // plain HTTP again: that address is no candidate.
        if (candidate.scheme() == QStringLiteral("http")) {
            const std::optional<QString> expected = zelvaneExpectedBridgeId(candidate.host());
            if (expected && zelvaneBridgeHttpsConfirmed(*expected))
                continue;
        }
        const LocalAttempt attempt = co_await tryLocalAddress(candidate, key, savedId);
        if (attempt.result)
            co_return *attempt.result;
        // The last candidate tried decides the text: a time-out followed by a refused connection
        // is reported as a connection failure. If every candidate was skipped, the initial
        // connection kind stands.
        last = attempt.failure;
    }
    // Reached when no address gave a final text. A refused key or a wrong id has returned above,
    // so the relay does not mask it.
    if (relayAfterwards)
        co_return co_await hueRemoteBridgeTest(profile);
    co_return zelvaneLocalDiagnosticFailure(last);
}

QCoro::Task<QString> hueRemoteBridgeTest(HuePrivateBridgeProfile profile)
{
    const QString bridgeId = hueNormalizeBridgeIdentity(profile.id);
    // The relay request names its bridge by this id, so a profile without a usable one stops
    // before the network.
    if (bridgeId.isEmpty())
        co_return hueDiagnosticIdText();
    const std::optional<QUrl> endpoint = zelvaneRelayEndpointUrl();
    if (!endpoint)
        co_return zelvaneRemoteConnectionFailure(false);
    HttpExchange request;
    request.url = *endpoint;
    request.method = "POST";
    request.headers = zelvaneRelayRequestHeaders(bridgeId, profile.applicationKey.trimmed());
    // The outer request is a POST to the relay; the bridge call it stands for, a GET of "/lights",
    // travels in the body.
    request.body = QByteArrayLiteral(R"({"method":"GET","resource":"/lights"})");
    request.timeoutMs = kRemoteTestTimeoutMs;
    const HttpOutcome answer = co_await zelvaneServiceExchange(std::move(request));
    if (!answer.answered())
        co_return zelvaneRemoteConnectionFailure(answer.timedOut);
    if (answer.status < 200 || answer.status > 299)
        co_return zelvaneRemoteDiagnosticForResponse(answer.status, QString::fromUtf8(answer.body));
    const std::optional<HueJson> lights = co_await hueDecodeJsonOffLoop(QString::fromUtf8(answer.body));
    co_return hueLightsResult(lights, QStringLiteral("distante"));
}

QCoro::Task<QString> hueTestSavedBridgeProfile(HuePrivateBridgeProfile profile)
{
    switch (zelvaneConnectionMode()) {
    case HueConnectionMode::local:
        co_return co_await hueLocalBridgeTest(profile, false);
    case HueConnectionMode::remote:
        co_return co_await hueRemoteBridgeTest(profile);
    case HueConnectionMode::automatic:
        break;
    }
    // Automatic mode, the one case that leaves the switch. A remote key goes straight to the
    // relay, as the local test would just answer that the bridge is remote-only.
    if (zelvaneIsRemoteBridgeKey(profile.applicationKey))
        co_return co_await hueRemoteBridgeTest(profile);
    co_return co_await hueLocalBridgeTest(profile, true);
}

std::optional<QString> hueDiagnosticDialogText(const QString &result)
{
    // Success is judged by how the text begins, so a failure text must not start with one of these
    // words.
    if (result.startsWith(QStringLiteral("OK")) || result.startsWith(QStringLiteral("API Hue V2 disponible"))
        || result.startsWith(QStringLiteral("API Hue V1 compatible")))
        return std::nullopt;
    // Texts that already carry advice pass unchanged; a bare message gets the general paragraph
    // below.
    if (result.contains(QStringLiteral("Que faire")))
        return result;
    return result
           + QStringLiteral("\n\nQue faire ? Vérifie la connexion et l’association du Hub dans MES BRIDGES, puis relance "
                            "le test. Si le problème persiste, transmets ce résultat au support.");
}

QString hueDiagnosticUnfinishedText()
{
    return QStringLiteral("Le diagnostic n’a pas pu se terminer.\n\nQue faire ? Relance le test depuis MES BRIDGES. Si "
                          "le problème persiste, contacte le support.");
}
