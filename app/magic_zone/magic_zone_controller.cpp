#include "magic_zone/magic_zone_controller.h"

#include "base/problem_log.h"
#include "base/program.h"
#include "link/hue_http.h"
#include "net/hue_http_client.h"

#include <algorithm>
#include <cmath>

ZelvaneMagicZoneController::ZelvaneMagicZoneController() = default;
ZelvaneMagicZoneController::~ZelvaneMagicZoneController() = default;

void ZelvaneMagicZoneController::stop(const QString &reason)
{
    if (!m_running)
        return;
    m_running = false;
    m_group.reset();
    m_brightnessOverride.reset();
    zelvaneDevLog(QStringLiteral("MAGIC ZONE arrêtée : ") + reason);
    Q_EMIT changed();
}

namespace {
int periodFromSlider(double slider)
{
    return std::clamp(int(std::lround(8.0 - 7.0 * slider)), 1, 8);
}
} // namespace

void ZelvaneMagicZoneController::setSpeedFromSlider(double slider)
{
    if (!std::isfinite(slider))
        return;
    m_framePeriodSeconds = periodFromSlider(slider);
}

void ZelvaneMagicZoneController::configureHueOne(std::optional<double> color, std::optional<double> speed)
{
    if (color && std::isfinite(*color))
        m_hueOneColor = std::clamp(*color, 0.0, 1.0);
    if (speed && std::isfinite(*speed)) {
        m_hueOneSpeed = std::clamp(*speed, 0.0, 1.0);
        m_hueOnePeriodSeconds = periodFromSlider(m_hueOneSpeed);
    }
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
