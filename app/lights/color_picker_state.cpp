/*
 * Holds the colour, brightness and warmth chosen in a picker and sends them to a light. Live
 * changes pass through a short time window that keeps the newest colour, while final ones go at
 * once; both then queue in a shared SendLine, so that sends run one after another. The line
 * outlives the picker if a send still needs it. After each wait a StaleGuard is asked before the
 * picker's own members are used again.
 */
#include "lights/color_picker_state.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/shared_result.h"
#include "base/stale_guard.h"
#include "lights/light_commands.h"
#include "lights/light_upkeep.h"
#include "link/color_conversions.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <numbers>

// ---- Colour helpers -------------------------------------------------------------

std::optional<ColorWheelPick> zelvanePickFromCircle(QPointF local, QSizeF size)
{
    const double r = size.width() / 2.0;
    // Written as a negation so that a NaN width is refused along with zero and negative ones.
    if (!(r > 0))
        return std::nullopt;
    const double dx = local.x() - r;
    // The y axis points down, so hue grows clockwise from the right: in a 200 by 200 circle the
    // point (100, 150) gives dx 0, dy 50, hue 90 and saturation 0.5.
    const double dy = local.y() - size.height() / 2.0;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(d) || d > r)
        return std::nullopt;
    // atan2 gives -180 to 180; adding 360 before the remainder brings the result into 0 up to, not
    // including, 360.
    double hue = std::fmod(std::atan2(dy, dx) * 180.0 / std::numbers::pi + 360.0, 360.0);
    if (hue < 0)
        hue += 360.0;
    return ColorWheelPick{.hue = hue, .saturation = std::clamp(d / r, 0.0, 1.0)};
}


double zelvaneRelativeLuminance(ArgbColor color)
{
    // Channels are made linear first, since the weights below apply to light and not to stored
    // values.
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
}

ArgbColor zelvaneCheckMarkColor(ArgbColor color)
{
    // Pure green has a luminance of 0.7152 and gets a black mark, pure red with 0.2126 a white
    // one.
    return zelvaneRelativeLuminance(color) > 0.55 ? kArgbBlack : kArgbWhite;
}

// ---- The picker's state ------------------------------------------------------------

namespace {
// Writes hue in degrees and saturation from 0 to 1. The colour's own value is dropped, because the
// picker keeps brightness apart.
void hueAndSaturationOf(ArgbColor color, double &hue, double &saturation)
{
    const QColor c = QColor::fromRgb(color.red(), color.green(), color.blue());
    float h = 0, s = 0, v = 0;
    c.getHsvF(&h, &s, &v);
    // A grey has no hue: it keeps the one chosen before.
    if (h >= 0)
        hue = h * 360.0;
    saturation = s;
}
} // namespace

struct ColorPickerScreenState::SendLine {
    // Completes when the last send queued has been answered.
    SharedResult<bool> last = SharedResult<bool>::ready(true);
    // The number of the newest send; one that holds a lower number has been overtaken.
    uint64_t queued = 0;
    // Counts sends still waiting for their turn as well as the one running.
    int inFlight = 0;
    bool released = false;
};

QCoro::Task<bool> ColorPickerScreenState::sendInTurn(std::shared_ptr<SendLine> line, LightItemPtr light,
                                                     ArgbColor color, HueLightColorOptions options, bool live)
{
    // Everything up to the first wait runs during the call itself, so the turns follow the order
    // of the calls.
    const uint64_t mine = ++line->queued;
    const SharedResult<bool> before = line->last;
    const SharedResult<bool> done;
    line->last = done;
    ++line->inFlight;
    // With A on its way as 1, B waiting as 2 and C queued as 3, B wakes up, sees 3 and gives up
    // its turn if it is live, and C follows.
    co_await before;
    bool taken = false;
    // A live colour overtaken by a newer one, or left when the picker
    // closed, stays home.
    const bool stale = live && (line->queued != mine || line->released);
    if (!stale) {
        try {
            taken = co_await zelvaneSendLightColor(light, color, std::move(options));
        } catch (...) {
            --line->inFlight;
            // The turn must be passed on even after a throw, or every later send would wait
            // forever. Waiters use only the completion, not the value.
            done.complete(true);
            throw;
        }
    }
    --line->inFlight;
    done.complete(true);
    co_return taken;
}

bool ColorPickerScreenState::sending() const { return m_line->inFlight > 0; }

ColorPickerScreenState::ColorPickerScreenState(ArgbColor initialColor, LightItemPtr light, RenameLight renameLight,
                                               DeleteLight deleteLight, QObject *parent)
    : QObject(parent), m_light(std::move(light)), m_renameLight(std::move(renameLight)),
      m_deleteLight(std::move(deleteLight)), m_selected(initialColor), m_line(std::make_shared<SendLine>())
{
    if (m_light) {
        // A brightness that is not finite counts as 100, and one below 10 is raised to the
        // picker's lowest step.
        m_brightness = std::clamp(std::isfinite(m_light->brightness) ? m_light->brightness : 100.0, 10.0, 100.0);
        m_warmth = std::clamp(std::isfinite(m_light->warmth) ? m_light->warmth : 55.0, 0.0, 100.0);
        m_ct = m_light->ct;
        // A light with white only ignores the initial colour: its selection comes from its colour
        // temperature, worked out from the warmth when it has none.
        if (isWhiteLight() && !isColorLight()) {
            if (!m_ct)
                m_ct = zelvaneCtFromWarmth(m_light->minCt, m_light->maxCt, m_warmth);
            m_selected = zelvaneColorFromMired(*m_ct);
        }
    }
    // Comes last, since the selection may just have been replaced.
    hueAndSaturationOf(m_selected, m_hue, m_saturation);
}

// Live colours still waiting are dropped, while a final colour in the queue is still sent.
ColorPickerScreenState::~ColorPickerScreenState() { m_line->released = true; }

void ColorPickerScreenState::setSelected(ArgbColor color)
{
    // Hue and saturation are not derived here; the methods that change them do so first, so
    // listeners to changed() see matching values.
    m_selected = color;
    Q_EMIT changed();
}

void ColorPickerScreenState::pickFromCircle(QPointF local, QSizeF size)
{
    if (!isColorLight())
        return;
    const std::optional<ColorWheelPick> pick = zelvanePickFromCircle(local, size);
    // A point outside the circle leaves the selection as it was.
    if (!pick)
        return;
    m_hue = pick->hue;
    m_saturation = pick->saturation;
    setSelected(zelvaneColorFromHsv(m_hue, m_saturation, m_brightness / 100.0));
    queueLiveHueSend(m_selected);
}

void ColorPickerScreenState::queueLiveHueSend(ArgbColor color)
{
    if (m_released)
        return;
    m_pendingLiveColor = color;
    // The open window is not extended: later colours replace the pending one, so a long drag still
    // sends at regular intervals.
    if (m_liveTimer)
        return;
    m_liveTimer = zelvaneClock().startTimer(kLiveWindowMs, [this] { fireLiveWindow(); });
}

void ColorPickerScreenState::fireLiveWindow()
{
    // The window is over: the next change opens a new one, even while this
    // colour is still on its way.
    m_liveTimer.reset();
    const std::optional<ArgbColor> color = std::exchange(m_pendingLiveColor, std::nullopt);
    if (!color)
        return;
    HueLightColorOptions options{.brightnessPercent = m_brightness, .onError = errorSink()};
    // The task gets the line and the light as shared pointers and can finish after the picker is
    // gone.
    zelvaneSpawn(sendInTurn(m_line, m_light, *color, std::move(options), true), "live colour");
}

std::function<void(const QString &)> ColorPickerScreenState::errorSink()
{
    // A send can report an error after the picker is destroyed, hence the guarded pointer.
    return [self = QPointer<ColorPickerScreenState>(this)](const QString &text) {
        if (self)
            self->showHueError(text);
    };
}

QCoro::Task<std::optional<ArgbColor>> ColorPickerScreenState::finalSend()
{
    // The live window is closed first, or an older colour could be sent after the final one.
    m_liveTimer.reset();
    m_pendingLiveColor.reset();
    // Copied because the selection may change during the wait; the caller gets the colour that was
    // sent.
    const ArgbColor color = m_selected;
    bool reported = false;
    auto sink = errorSink();
    HueLightColorOptions options{.brightnessPercent = m_brightness,
                                 .ct = m_ct,
                                 .onError = [sink, &reported](const QString &text) {
                                     reported = true;
                                     sink(text);
                                 }};
    StaleGuard guard(this);
    const LightItemPtr light = m_light;
    const bool taken = co_await sendInTurn(m_line, light, color, std::move(options), false);
    if (guard.moved())
        co_return std::nullopt;
    if (!taken) {
        // A general OFF met on the way reports nothing of its own.
        if (!reported)
            showHueError(kColorFailedText);
        co_return std::nullopt;
    }
    co_return color;
}

QCoro::Task<bool> ColorPickerScreenState::sendFinalHueColor()
{
    const std::optional<ArgbColor> taken = co_await finalSend();
    co_return taken.has_value();
}

QCoro::Task<std::optional<ArgbColor>> ColorPickerScreenState::confirmSelection()
{
    co_return co_await finalSend();
}

void ColorPickerScreenState::updateWhiteWarmth(double warmth)
{
    if (!isWhiteLight() || !std::isfinite(warmth))
        return;
    m_warmth = std::clamp(warmth, 0.0, 100.0);
    const int ct = zelvaneCtFromWarmth(m_light->minCt, m_light->maxCt, m_warmth);
    m_ct = ct;
    const ArgbColor white = zelvaneColorFromMired(ct);
    // Keeps hue and saturation in step with the white, so a later brightness change on a colour
    // light rebuilds this tint.
    hueAndSaturationOf(white, m_hue, m_saturation);
    setSelected(white);
    queueLiveHueSend(m_selected);
}

void ColorPickerScreenState::setBrightness(double percent)
{
    if (!std::isfinite(percent))
        return;
    m_brightness = std::clamp(percent, 10.0, 100.0);
    // On a colour light brightness is the HSV value: 50 % gives 0.5. A light with white only keeps
    // its colour, and the new brightness travels in the send options.
    if (isColorLight())
        m_selected = zelvaneColorFromHsv(m_hue, m_saturation, m_brightness / 100.0);
    Q_EMIT changed();
    queueLiveHueSend(m_selected);
}

QCoro::Task<bool> ColorPickerScreenState::choosePaletteColor(ArgbColor color)
{
    hueAndSaturationOf(color, m_hue, m_saturation);
    setSelected(color);
    // A palette tap is a final choice, so it skips the live window and cancels one that is open.
    co_return co_await sendFinalHueColor();
}

QCoro::Task<bool> ColorPickerScreenState::blinkSelectedLight()
{
    const LightItemPtr light = m_light;
    co_return co_await zelvaneBlinkLight(light, errorSink());
}

QCoro::Task<> ColorPickerScreenState::renameSelectedLight(QString newName)
{
    const QString name = newName.trimmed();
    if (!m_light || name.isEmpty() || name == m_light->name)
        co_return;
    StaleGuard guard(this);
    const LightItemPtr light = m_light;
    // A rename handler takes over the whole job, name and errors included. Without one the new
    // name shows at once and is put back if the bridge refuses it.
    if (m_renameLight) {
        co_await m_renameLight(light, name);
    } else {
        const QString old = light->name;
        light->name = name;
        Q_EMIT changed();
        const HueBridgeEditResult result = co_await renameZelvaneLightOnBridge(light, name);
        if (guard.moved())
            co_return;
        if (!result) {
            // Unless someone renamed it again meanwhile.
            if (light->name == name)
                light->name = old;
            Q_EMIT changed();
            // Only the message about a missing bridge is shown as it came; other failures get the
            // general text.
            showHueError(result.message == QStringLiteral("Bridge non connecté") ? result.message : kRenameFailedText);
        }
    }
    if (!guard.moved())
        Q_EMIT changed();
}

QCoro::Task<bool> ColorPickerScreenState::deleteSelectedLight()
{
    if (!m_light)
        co_return false;
    StaleGuard guard(this);
    const LightItemPtr light = m_light;
    bool gone = false;
    if (m_deleteLight)
        gone = co_await m_deleteLight(light);
    else
        gone = co_await deleteLightLocallyFromColor(light);
    // The result is still returned to the caller, but lightDeleted is not emitted once the guard
    // has moved.
    if (guard.moved())
        co_return gone;
    if (gone)
        Q_EMIT lightDeleted();
    co_return gone;
}

QCoro::Task<bool> ColorPickerScreenState::deleteLightLocallyFromColor(LightItemPtr light)
{
    // Without a confirmation handler nothing is deleted.
    if (!light || !confirmDelete)
        co_return false;
    StaleGuard guard(this);
    const bool confirmed = co_await confirmDelete(light);
    if (!confirmed || guard.moved())
        co_return false;
    const HueBridgeEditResult result = co_await deleteZelvaneLightOnBridge(light);
    if (!result && !guard.moved())
        showHueError(result.message == QStringLiteral("Bridge non connecté") ? result.message : kDeleteFailedText);
    co_return bool(result);
}

void ColorPickerScreenState::release()
{
    // Two flags are needed: this one stops new live windows, the line's drops live colours already
    // waiting. Final sends in the queue still go out.
    m_released = true;
    m_line->released = true;
    m_liveTimer.reset();
    m_pendingLiveColor.reset();
}

void ColorPickerScreenState::showHueError(const QString &text)
{
    Q_EMIT hueError(text);
}
