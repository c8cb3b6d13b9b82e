#include "local_sync/local_sync_service.h"

#include "main/program.h"

HueLocalSyncService::HueLocalSyncService() = default;
HueLocalSyncService::~HueLocalSyncService() = default;

QCoro::Task<std::optional<QString>> HueLocalSyncService::forwardCommand(HueLocalSyncCommand command)
{
    Q_UNUSED(command);
    co_return std::nullopt;
}

HueLocalSyncService &hueLocalSync() { return program().get<HueLocalSyncService>(); }
