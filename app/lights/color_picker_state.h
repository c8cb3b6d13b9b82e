#pragma once
// What the colour picker of one light does, without its widgets: the colour
// chosen so far, the intensity and the white warmth; the wheel's pick; the
// live send while the user drags (at most one colour per 200 ms window,
// always the newest) and the final send on release; blink, rename and
// delete. Every colour goes through zelvaneSendLightColor, every blink
// through zelvaneBlinkLight; the picker sends no request of its own.
//
// The picker's colours reach the bridge in the order the user chose them:
// a colour leaves once the one before it was answered, and a live colour
// whose turn comes after a newer one was queued is dropped. So the lamp
// always ends on the newest colour, also on a slow route.
#include "link/color_conversions.h"
#include "lights/light_commands.h"
#include "link/argb_color.h"
#include "link/light_item.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class ClockTimer;

// ---- Colour helpers -------------------------------------------------------------

// A point of the wheel: hue in degrees (0 at 3 o'clock, growing clockwise on
// a screen whose y grows downwards) and saturation 0..1 (0 at the centre).
struct ColorWheelPick {
    double hue = 0;
    double saturation = 0;
};

// The wheel's pick at `local` (pixels from the top left of a wheel of `size`);
// none outside the disc.
std::optional<ColorWheelPick> zelvanePickFromCircle(QPointF local, QSizeF size);

// sRGB relative luminance, 0..1.
double zelvaneRelativeLuminance(ArgbColor color);
// The check mark drawn over a colour: black on light colours (relative
// luminance above 0.55), else white.
ArgbColor zelvaneCheckMarkColor(ArgbColor color);

// The picker's twelve colours: purple, blue, orange, yellow, green, red,
// pink, white, cyan, teal, indigo, deep orange.
inline constexpr std::array<ArgbColor, 12> kColorPickerPalette = {
    ArgbColor(0xFF9C27B0u), ArgbColor(0xFF2196F3u), ArgbColor(0xFFFF9800u), ArgbColor(0xFFFFEB3Bu),
    ArgbColor(0xFF4CAF50u), ArgbColor(0xFFF44336u), ArgbColor(0xFFE91E63u), ArgbColor(0xFFFFFFFFu),
    ArgbColor(0xFF00BCD4u), ArgbColor(0xFF009688u), ArgbColor(0xFF3F51B5u), ArgbColor(0xFFFF5722u),
};
// The wheel's gradient, evenly spaced clockwise from 3 o'clock: red, orange,
// yellow, green, cyan, blue, purple and back to red.
inline constexpr std::array<ArgbColor, 8> kColorWheelStops = {
    ArgbColor(0xFFF44336u), ArgbColor(0xFFFF9800u), ArgbColor(0xFFFFEB3Bu), ArgbColor(0xFF4CAF50u),
    ArgbColor(0xFF00BCD4u), ArgbColor(0xFF2196F3u), ArgbColor(0xFF9C27B0u), ArgbColor(0xFFF44336u),
};

// Texts the picker itself reports.
inline const QString kRenameFailedText = QStringLiteral("Renommage impossible");
inline const QString kDeleteFailedText = QStringLiteral("Suppression impossible");
inline const QString kColorFailedText = QStringLiteral("Couleur Hue impossible");

// ---- The picker's state ------------------------------------------------------------

class ColorPickerScreenState : public QObject {
    Q_OBJECT
public:
    // The main screen's operations on a light, when the opener gives them.
    using RenameLight = std::function<QCoro::Task<>(LightItemPtr light, QString newName)>;
    using DeleteLight = std::function<QCoro::Task<bool>(LightItemPtr light)>;
    // Asks the user to confirm the deletion of a light (the screen's dialog).
    using ConfirmDelete = std::function<QCoro::Task<bool>(LightItemPtr light)>;

    static constexpr int kLiveWindowMs = 200;

    ColorPickerScreenState(ArgbColor initialColor, LightItemPtr light, RenameLight renameLight = {},
                           DeleteLight deleteLight = {}, QObject *parent = nullptr);
    // Cancels the live window: no live colour leaves once the picker is gone.
    ~ColorPickerScreenState() override;

    const LightItemPtr &light() const { return m_light; }
    bool isColorLight() const { return m_light && m_light->supportsColor; }
    bool isWhiteLight() const { return m_light && m_light->supportsCt; }
    ArgbColor selected() const { return m_selected; }
    double brightness() const { return m_brightness; }
    double warmth() const { return m_warmth; }
    std::optional<int> ct() const { return m_ct; }
    std::optional<ArgbColor> pendingLiveColor() const { return m_pendingLiveColor; }
    bool liveWindowOpen() const { return bool(m_liveTimer); }
    // A colour of the picker is on its way to the bridge.
    bool sending() const;

    // The wheel's tap-down and drag updates (position local to the wheel).
    void pickFromCircle(QPointF local, QSizeF size);
    // Keeps `color` as the one the open live window sends (opens a window
    // when none is open).
    void queueLiveHueSend(ArgbColor color);
    // Cancels the live window and sends `selected` with the intensity and the
    // colour temperature. True when the bridge took it.
    QCoro::Task<bool> sendFinalHueColor();
    // The confirm disc: the final send, and the colour the lamp took. None
    // when the send failed (the error is shown) or the picker went meanwhile:
    // the opener is never handed a colour the lamp did not take.
    QCoro::Task<std::optional<ArgbColor>> confirmSelection();
    // The warmth slider (white lights only).
    void updateWhiteWarmth(double warmth);
    // The "Intensité" slider: 10..100; a colour light's colour takes the
    // value at once.
    void setBrightness(double percent);
    // A colour of the palette: selected and sent at once.
    QCoro::Task<bool> choosePaletteColor(ArgbColor color);
    QCoro::Task<bool> blinkSelectedLight();
    // Trims the name; an empty one or the present one changes nothing.
    QCoro::Task<> renameSelectedLight(QString newName);
    // Deletes the light (through the main screen's operation when given);
    // true when it is gone, and then `closeRequested` with deleted.
    QCoro::Task<bool> deleteSelectedLight();
    // Without the main screen's operation: confirmation, then the bridge
    // only; the light stays in every list.
    QCoro::Task<bool> deleteLightLocallyFromColor(LightItemPtr light);
    void showHueError(const QString &text);
    // The picker is closing: the open live window is dropped, nothing more
    // leaves (a send under way completes).
    void release();

    // The screen's confirmation dialog; without one nothing is deleted.
    ConfirmDelete confirmDelete;

Q_SIGNALS:
    // Something shown changed (colour, values, name).
    void changed();
    // A message for the user.
    void hueError(const QString &text);
    // The light was deleted: the picker closes with that result.
    void lightDeleted();

private:
    // The picker's colour sends leave one after the other, each once the one
    // before it was answered, so the bridge takes them in the user's order.
    struct SendLine;
    static QCoro::Task<bool> sendInTurn(std::shared_ptr<SendLine> line, LightItemPtr light, ArgbColor color,
                                        HueLightColorOptions options, bool live);
    void setSelected(ArgbColor color);
    void fireLiveWindow();
    QCoro::Task<std::optional<ArgbColor>> finalSend();
    std::function<void(const QString &)> errorSink();

    LightItemPtr m_light;
    RenameLight m_renameLight;
    DeleteLight m_deleteLight;
    ArgbColor m_selected;
    // The hue and saturation of `selected` as last chosen, kept apart so that
    // the intensity slider never wears them down through 8-bit rounding.
    double m_hue = 0;
    double m_saturation = 0;
    double m_brightness = 100;
    double m_warmth = 55;
    std::optional<int> m_ct;
    std::unique_ptr<ClockTimer> m_liveTimer;
    std::optional<ArgbColor> m_pendingLiveColor;
    std::shared_ptr<SendLine> m_line;
    bool m_released = false;
};
