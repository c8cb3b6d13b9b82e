/*
 * Saves the active bridge's address, id and key, and sorts the bridge's answer to a pairing
 * request into one of four kinds. Saving with a key first waits for credential protection, then
 * sets the values in memory without a pause and flushes them together. Parsing an answer and
 * building the request body touch no stored state.
 */
#include "store/preference_keys.h"
#include "bridge/bridge_credentials.h"

#include "bridge/bridge_json.h"
#include "store/credential_protection.h"
#include "store/preferences.h"
#include "sync/sync_operation.h"

using ordered_json = nlohmann::ordered_json;

QCoro::Task<bool> hueSaveBridgeCredentials(QString address, HueSaveCredentialsOptions options, SyncToken token)
{
    token.check();
    const QString key = options.key.value_or(QString());
    const QString bridgeId = options.bridgeId.value_or(QString());
    if (!key.isEmpty()) {
        const bool protectable = co_await zelvaneEnsureCredentialProtection();
        // Nothing was written yet: a cancellation here leaves the stored
        // bridge exactly as it was.
        token.check();
        if (!protectable)
            co_return false;
    }

    // Address, id and key change together, with no wait in between, so the
    // address of one bridge is never left beside the key of another.
    auto &store = zelvanePrefs();
    // The key goes first because sealing it can fail, and the return then comes before the address
    // and id are touched.
    if (!key.isEmpty()) {
        if (!zelvaneSetCredential(zelvane_keys::kApplicationKey, key)
            || !zelvaneSetCredential(zelvane_keys::kLegacyApplicationKey, key))
            co_return false;
    }
    if (!address.isEmpty()) {
        store.setString(zelvane_keys::kBridgeIp, address);
        store.setString(QStringLiteral("bridge_ip"), address);
    }
    if (!bridgeId.isEmpty())
        store.setString(zelvane_keys::kBridgeId, bridgeId);
    co_await store.flush();
    token.check();

    if (key.isEmpty())
        co_return true;
    // Success is judged by what the store gives back, so a key that was set but cannot be read
    // counts as a failure.
    const auto readBack = hueGetString(zelvane_keys::kApplicationKey);
    co_return readBack && !readBack->isEmpty();
}

HuePairingAnswer hueParsePairingAnswer(const QString &body)
{
    HuePairingAnswer answer;
    const auto decoded = bridgeKeylessAnswerDecode(body);
    if (!decoded)
        return answer;
    // Accepts a list, of which the first element counts, or a bare object. The pointer looks into
    // `decoded`, which must outlive it.
    const ordered_json *first = nullptr;
    if (decoded->is_array() && !decoded->empty())
        first = &(*decoded)[0];
    else if (decoded->is_object())
        first = &*decoded;
    if (!first || !first->is_object())
        return answer;
    if (auto success = first->find("success"); success != first->end() && success->is_object()) {
        // An empty key is no key: saving it would report a pairing that
        // stored nothing as a success.
        if (auto username = success->find("username");
            username != success->end() && !bridgeJsonText(*username).trimmed().isEmpty()) {
            answer.kind = HuePairingAnswer::Kind::ApplicationKey;
            answer.applicationKey = bridgeJsonText(*username);
            return answer;
        }
    }
    if (auto error = first->find("error"); error != first->end() && error->is_object()) {
        if (auto description = error->find("description"); description != error->end()) {
            answer.description = bridgeJsonText(*description);
            // The kind is chosen from the wording, in any letter case: "Link button not pressed"
            // gives LinkButtonNotPressed, other descriptions give BridgeError.
            answer.kind = answer.description.toLower().contains(QLatin1String("link button"))
                              ? HuePairingAnswer::Kind::LinkButtonNotPressed
                              : HuePairingAnswer::Kind::BridgeError;
            return answer;
        }
    }
    // Neither a usable key nor a described error was found, so the kind is still Unexpected.
    return answer;
}

QByteArray huePairingRequestBody()
{
    ordered_json body = ordered_json::object();
    body["devicetype"] = kHuePairingDeviceType.toStdString();
    return QByteArray::fromStdString(body.dump());
}
