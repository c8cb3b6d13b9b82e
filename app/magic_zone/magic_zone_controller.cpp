#include "magic_zone/magic_zone_controller.h"

#include "base/problem_log.h"
#include "base/program.h"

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
