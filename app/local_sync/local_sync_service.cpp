#include "store/active_bridge.h"
#include "store/preference_keys.h"
#include "local_sync/local_sync_service.h"

#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "base/program.h"
#include "store/preferences.h"

namespace {
QString cleanDeviceName(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Appareil Zelvane") : trimmed;
}
} // namespace

HueLocalSyncService::HueLocalSyncService() = default;
HueLocalSyncService::~HueLocalSyncService() = default;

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
    // Switching on needs the network side, which is not built yet: sharing
    // stays off.
    co_return;
}

void HueLocalSyncService::updateDeviceName(const QString &name)
{
    m_deviceName = cleanDeviceName(name);
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> HueLocalSyncService::forwardCommand(HueLocalSyncCommand command)
{
    Q_UNUSED(command);
    co_return std::nullopt;
}

HueLocalSyncService &hueLocalSync() { return program().get<HueLocalSyncService>(); }

QCoro::Task<QString> hueLocalSyncCommandExecutor(HueLocalSyncCommand command)
{
    if (zelvaneConnectionMode() != HueConnectionMode::local)
        throw HueStateError(QStringLiteral("Le contrôle partagé nécessite le mode Bridge Wi-Fi local."));
    const ActiveBridge active = zelvaneActiveBridge();
    const std::optional<QString> &address = active.address;
    const std::optional<QString> &key = active.key;
    if (!address || address->isEmpty() || !key || key->isEmpty() || command.resource.isEmpty())
        co_return QStringLiteral("{}");
    // Named values: a braced temporary inside a co_await expression is
    // destroyed twice by some compilers.
    const QString url = QStringLiteral("http://") + *address + QStringLiteral("/api/") + *key + command.resource;
    HueHttpOptions options{.method = command.method,
                           .sendData = command.body,
                           .localOnly = true,
                           .localSyncBypass = true};
    const HueHttpResponse response = co_await hueHttpRequest(url, options);
    co_return response.body;
}

void hueAddLocalSyncInterceptor()
{
    hueAddBeforeSendInterceptor([](HuePipelineCommand command) -> QCoro::Task<std::optional<HueHttpResponse>> {
        if (command.localOnly || command.localSyncBypass || command.method == QStringLiteral("GET")
            || !hueLocalSync().enabled() || zelvaneConnectionMode() != HueConnectionMode::local
            || !zelvanePrefsOpen())
            co_return std::nullopt;
        const std::optional<QString> key = hueGetString(zelvane_keys::kApplicationKey);
        if (!key)
            co_return std::nullopt;
        const QString prefix = QStringLiteral("/api/") + *key;
        const QString path = command.url.path();
        if (!path.startsWith(prefix) || (path.size() != prefix.size() && path.at(prefix.size()) != QLatin1Char('/')))
            co_return std::nullopt;
        HueLocalSyncCommand forwarded{command.method, path.mid(prefix.size()), command.body};
        const std::optional<QString> reply = co_await hueLocalSync().forwardCommand(std::move(forwarded));
        if (!reply)
            co_return std::nullopt;
        co_return HueHttpResponse{*reply};
    });
}
