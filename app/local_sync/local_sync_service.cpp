#include "local_sync/local_sync_service.h"

#include "main/program.h"
#include "platform/async.h"

#include <memory>

namespace {
struct LocalSyncState {
    std::unique_ptr<HueLocalSyncService> service = std::make_unique<HueLocalSyncService>();
};

QString cleanDeviceName(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Appareil Zelvane") : trimmed;
}
} // namespace

HueLocalSyncService &hueLocalSync() { return *program().get<LocalSyncState>().service; }

QCoro::Task<> HueLocalSyncService::initialize(QString deviceId, QString deviceName, bool enabled, QString groupKey)
{
    m_deviceName = cleanDeviceName(deviceName);
    m_groupKey = std::move(groupKey);
    m_deviceId = std::move(deviceId);
    Q_EMIT changed();
    if (enabled)
        co_await setEnabled(true);
}

QCoro::Task<> HueLocalSyncService::setEnabled(bool enabled)
{
    if (!enabled && m_enabled) {
        m_enabled = false;
        Q_EMIT changed();
    }
    // Switching on needs the network side, which this build does not have:
    // sharing stays off.
    co_return;
}

void HueLocalSyncService::updateDeviceName(const QString &name)
{
    m_deviceName = cleanDeviceName(name);
    Q_EMIT changed();
}

QCoro::Task<QString> hueLocalSyncCommandExecutor(const QVariantMap &)
{
    throw ZelvaneError(QStringLiteral("LOCAL_SYNC_UNAVAILABLE"));
    co_return QString();
}
