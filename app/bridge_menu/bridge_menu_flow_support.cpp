/*
 * Reads, compares and writes the stored bridge choice for the menu's flows. A flow keeps a
 * snapshot of that choice to notice a change made during a wait, and the save helpers announce a
 * change when the stored values really differ. Storing a whole bridge builds on the credential
 * save, then adds the model, the profile and the account sync.
 */
#include "bridge_menu/bridge_menu_flow_support.h"

#include "bridge/bridge_credentials.h"
#include "bridge/bridge_profiles.h"
#include "bridge/bridge_selection.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "bridge_menu/saved_bridges.h"
#include "store/active_bridge.h"
#include "store/preferences.h"
#include "sync/account_sync.h"

namespace bridge_menu_support {

QString trimmed(const std::optional<QString> &value) { return value.value_or(QString()).trimmed(); }

std::optional<QString> nonEmptyOrNull(const QString &value)
{
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

StoredChoice storedChoice()
{
    const ActiveBridge stored = zelvaneActiveBridge();
    // The id is normalized so that two spellings of the same identity do not count as a change.
    return {hueNormalizeBridgeIdentity(trimmed(stored.id)), trimmed(stored.address), trimmed(stored.key)};
}

bool SelectionGuard::moved() const
{
    return zelvaneBridgeSelectionRevision().value() != m_revision || storedChoice() != m_stored;
}

void SelectionGuard::rebase()
{
    m_revision = zelvaneBridgeSelectionRevision().value();
    m_stored = storedChoice();
}

QCoro::Task<bool> saveCredentialsAndAnnounce(QString address, QString key, std::optional<QString> bridgeId)
{
    const StoredChoice before = storedChoice();
    HueSaveCredentialsOptions options{.key = nonEmptyOrNull(key), .bridgeId = bridgeId};
    const bool saved = co_await hueSaveBridgeCredentials(address, options);
    // Compares the store rather than trusting `saved`: writing the same values again announces
    // nothing.
    if (storedChoice() != before)
        zelvaneNotifyBridgeSelectionChanged();
    co_return saved;
}

QCoro::Task<> storeActiveBridgeModel(QString model)
{
    // An empty model leaves the stored one in place.
    if (model.isEmpty())
        co_return;
    zelvanePrefs().setString(kActiveBridgeModelKey, model);
    co_await zelvanePrefs().flush();
}

BridgeRecord recordOf(const BridgeMenuState &state)
{
    return {trimmed(state.bridgeIp), trimmed(state.applicationKey), state.bridgeId, state.bridgeName, state.bridgeModel};
}

QCoro::Task<bool> storeBridge(BridgeRecord record)
{
    const bool saved = co_await saveCredentialsAndAnnounce(record.address, record.key, record.id);
    // Without both address and key there is no usable bridge to remember, so the profile steps are
    // skipped.
    if (!saved || record.address.isEmpty() || record.key.isEmpty())
        co_return saved;
    QString model = trimmed(record.model);
    if (model.isEmpty())
        model = trimmed(zelvanePrefs().getString(kActiveBridgeModelKey));
    co_await storeActiveBridgeModel(model);
    HueRememberProfileOptions remember{.name = record.name};
    // Paired or saved again: no longer a forgotten bridge.
    if (record.id)
        zelvaneDropForgottenBridge(*record.id);
    co_await zelvaneRememberPrivateBridgeProfile(record.key, record.id, record.address, nonEmptyOrNull(model), remember);
    // Runs last, once the profile is stored. Its outcome does not affect the result, which reports
    // the credential save.
    co_await zelvaneSyncBridgeAccess();
    co_return saved;
}

} // namespace bridge_menu_support
