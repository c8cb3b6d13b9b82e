#include "magic_zone/magic_zone_controller.h"

#include "diagnostics/problem_log.h"
#include "main/program.h"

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
