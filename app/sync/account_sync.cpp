#include "sync/account_sync.h"

#include "base/program.h"
#include "base/async.h"
#include "store/preferences.h"

#include <QRegularExpression>
#include <QTimer>
#include <memory>

namespace {
struct SyncRequestPolling {
    std::unique_ptr<QTimer> timer;
};

bool signedIn()
{
    const std::optional<QString> token = zelvanePrefs().getString(kZelvaneSyncTokenKey);
    return token && !token->isEmpty();
}
} // namespace

std::optional<QString> zelvaneAccountFirstName()
{
    const std::optional<QString> name = zelvanePrefs().getString(kZelvaneAccountNameKey);
    if (!name)
        return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[\\s-]+"));
    for (const QString &part : name->split(separators, Qt::SkipEmptyParts))
        return part;
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> zelvaneRefreshAccountName() { co_return zelvaneAccountFirstName(); }

QCoro::Task<bool> zelvaneRestorePreferencesBeforeUi()
{
    if (!signedIn())
        co_return false;
    // The account's preferences cannot be read yet.
    co_return false;
}

QCoro::Task<> zelvaneSyncBridgeAccess() { co_return; }

QCoro::Task<> zelvaneAutoSync() { co_return; }

QCoro::Task<> zelvaneCheckRequestedSync() { co_return; }

void zelvaneStartSyncRequestPolling()
{
    auto &polling = program().get<SyncRequestPolling>();
    if (polling.timer)
        return;
    polling.timer = std::make_unique<QTimer>();
    polling.timer->setInterval(12000);
    QObject::connect(polling.timer.get(), &QTimer::timeout,
                     [] { zelvaneSpawn(zelvaneCheckRequestedSync(), "sync request check"); });
    polling.timer->start();
    zelvaneSpawn(zelvaneCheckRequestedSync(), "sync request check");
}

bool zelvaneSyncRequestPollingStarted()
{
    return program().has<SyncRequestPolling>() && program().get<SyncRequestPolling>().timer != nullptr;
}
