#include "magic_zone/magic_zone_controller.h"

#include "base/problem_log.h"
#include "base/program.h"
#include "link/hue_http.h"
#include "net/hue_http_client.h"

ZelvaneMagicZoneController::ZelvaneMagicZoneController() = default;
ZelvaneMagicZoneController::~ZelvaneMagicZoneController() = default;

void ZelvaneMagicZoneController::stop(const QString &reason)
{
    if (!m_running)
        return;
    m_running = false;
    zelvaneDevLog(QStringLiteral("MAGIC ZONE arrêtée : ") + reason);
    Q_EMIT changed();
}

ZelvaneMagicZoneController &zelvaneMagicZone() { return program().get<ZelvaneMagicZoneController>(); }

void zelvaneAddMagicZoneCommandObserver()
{
    hueAddCommandObserver([](const HuePipelineCommand &command) {
        if (command.fromMagicZone || command.method == QStringLiteral("GET"))
            return;
        zelvaneMagicZone().stop(QStringLiteral("action Hue prioritaire: ") + command.method + QLatin1Char(' ')
                                + zelvaneMaskBridgeKeys(command.urlText));
    });
}
