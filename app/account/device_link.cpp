#include "account/device_link.h"

#include "account/bridge_access_vault.h"
#include "base/revision_notifier.h"
#include "base/url_opener.h"
#include "store/credential_protection.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "sync/account_request.h"
#include "sync/account_sync.h"
#include "sync/preference_sync.h"


using ordered_json = nlohmann::ordered_json;

QCoro::Task<bool> zelvanePollDeviceLink(QString pollSecret, SyncToken token)
{
    const QUrl pollUrl = zelvaneAccountUrl(QStringLiteral("/api/sync/device/poll.php"));
    const std::function<bool()> foreground = [token] {
        token.check();
        return zelvaneApplicationInForeground();
    };
    const ordered_json grant = co_await pollDeviceLink(pollUrl, foreground, token, pollSecret);
    token.check();

    const QString accessToken = QString::fromStdString(grant["access_token"].get<std::string>());
    const bool sealed = co_await zelvaneEnsureCredentialProtection();
    token.check();
    // The token is never kept in clear: without protection the link cannot end.
    if (!sealed || !zelvaneSetCredential(zelvane_keys::kSyncToken, accessToken))
        throw DeviceLinkFailure(QStringLiteral("Liaison impossible"));
    co_await zelvanePrefs().flush();
    token.check();

    QString name;
    if (auto member = grant.find("display_name"); member != grant.end() && !member->is_null())
        name = (member->is_string() ? QString::fromStdString(member->get<std::string>())
                                    : QString::fromStdString(member->dump()))
                   .trimmed();
    if (!name.isEmpty()) {
        zelvanePrefs().setString(kZelvaneAccountNameKey, name);
        co_await zelvanePrefs().flush();
        token.check();
    }
    zelvaneAccountRevision().increment();
    if (name.isEmpty()) {
        co_await zelvaneRefreshAccountNameIn(token);
        token.check();
    }

    // The polling is the program's, not this operation's: a cancel does not
    // stop it.
    zelvaneStartSyncRequestPolling();

    // The first synchronisation; a failure leaves the account linked, the
    // next sync catches up.
    try {
        co_await zelvaneSynchronizeNow({}, token);
        token.check();
    } catch (const SyncOperationCancelled &) {
        throw;
    } catch (...) {
        token.check();
    }
    co_return true;
}

QCoro::Task<bool> zelvaneOpenDeviceLinkPage(DeviceLinkTicket ticket)
{
    // Only the service's sign-in page goes to the browser.
    if (!zelvaneIsDeviceLinkPage(ticket.verificationUrl))
        co_return false;
    const bool opened = co_await zelvaneOpenUrl(ticket.verificationUrl);
    co_return opened;
}
