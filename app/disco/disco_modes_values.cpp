/*
 * Turns the disco's mode, beat index and settings into what the modes and favourites panels draw:
 * texts, colours and a tile's look. A tile's colour starts in `palette()`, is picked by the beat
 * in `discoModeLiveColor()` and passes through `discoColor()`; the result then goes into
 * `discoModeTileLook()` as `liveColor`. The functions keep no state apart from the constant mode
 * table, so equal inputs give equal results and a caller can compare them to skip a repaint.
 */
#include "disco/disco_modes_values.h"

#include "disco/disco_mixer_values.h"
#include "disco/disco_operations.h"
#include "main_state/main_navigation.h"

#include <QList>
#include <algorithm>
#include <cmath>

namespace {
constexpr QRgb kIdleTile = 0xFF111111;
constexpr QRgb kSelectedTile = 0xFF3A3A3A;

// "classic" has no branch of its own: it takes the last return, as does an unknown id. No branch
// gives an empty list, which the modulo in `discoModeLiveColor()` relies on.
QList<QColor> palette(const QString &mode, int64_t beatIndex)
{
    const auto rgba = [](std::initializer_list<QRgb> colours) {
        QList<QColor> list;
        for (QRgb colour : colours)
            list.append(QColor::fromRgba(colour));
        return list;
    };
    // The caller alternates between the two entries while the hues turn: beat 0 shows hue 0, beat
    // 1 shows 47 + 120 = 167, beat 2 shows 94. The beat is reduced modulo 360 before the
    // multiplication so that a large index cannot overflow.
    if (mode == QStringLiteral("random")) {
        // Two hues 120 degrees apart that turn 47 degrees a beat.
        const int hue = int(((47 * (beatIndex % 360)) % 360 + 360) % 360);
        return {QColor::fromHsvF(float(hue) / 360.0f, 0.95f, 1.0f),
                QColor::fromHsvF(float((hue + 120) % 360) / 360.0f, 0.95f, 1.0f)};
    }
    if (mode == QStringLiteral("chill"))
        return rgba({0xFF7DE7FF, 0xFFE1BEE7, 0xFFFFF3B0, 0xFFB9F6CA});
    if (mode == QStringLiteral("strobe"))
        return rgba({0xFFFFFFFF, 0xFF111111});
    if (mode == QStringLiteral("flash"))
        return rgba({0xFFFFFF00, 0xFF111111, 0xFFFF3D00, 0xFF111111});
    if (mode == QStringLiteral("party"))
        return rgba({0xFFFF1493, 0xFF7CFF00, 0xFFFFFF00, 0xFF7C4DFF});
    if (mode == QStringLiteral("fire"))
        return rgba({0xFFFF3B00, 0xFFFF8A00, 0xFFFFD000, 0xFFB51600});
    if (mode == QStringLiteral("storm"))
        return rgba({0xFF001A66, 0xFFFFFFFF, 0xFF062A8F, 0xFFEAF6FF});
    if (mode == QStringLiteral("police"))
        return rgba({0xFFFF003C, 0xFF006CFF});
    return rgba({0xFFFF1493, 0xFF7C4DFF, 0xFFFFFF00, 0xFFFF4B00});
}
} // namespace

// Built on the first call and shared by reference afterwards. The length is part of the type, so
// adding a mode means changing it in the declaration too, and giving `palette()` a branch unless
// the classic colours suit it.
const std::array<DiscoModeEntry, 9> &discoModes()
{
    static const std::array<DiscoModeEntry, 9> modes{{
        {QStringLiteral("classic"), QStringLiteral("DISCO CLASSIQUE"), 0xe65f,
         QStringLiteral("Couleurs automatiques sur le tempo.")},
        {QStringLiteral("chill"), QStringLiteral("CHILL ZEN"), 0xeb4c,
         QStringLiteral("Transitions longues et couleurs douces.")},
        {QStringLiteral("strobe"), QStringLiteral("STROBOSCOPE"), 0xe3e7,
         QStringLiteral("Flash blanc cale sur les battements.")},
        {QStringLiteral("flash"), QStringLiteral("FLASH"), 0xea0b,
         QStringLiteral("Chaque lampe flashe avec une couleur aleatoire.")},
        {QStringLiteral("random"), QStringLiteral("SURPRENDS-MOI"), 0xeb40,
         QStringLiteral("Chaque lampe prend une couleur differente.")},
        {QStringLiteral("party"), QStringLiteral("PARTY MODE"), 0xe019,
         QStringLiteral("Un bouton pour lancer la fete en BPM.")},
        {QStringLiteral("fire"), QStringLiteral("CHEMINEE"), 0xef55,
         QStringLiteral("Rouge, orange et jaune en rythme doux.")},
        {QStringLiteral("storm"), QStringLiteral("ORAGE"), 0xebdb,
         QStringLiteral("Bleu sombre puis eclairs aleatoires.")},
        {QStringLiteral("police"), QStringLiteral("POLICE"), 0xef56, QStringLiteral("Rouge et bleu alternes.")},
    }};
    return modes;
}

QString discoModeDescription(const QString &mode)
{
    for (const DiscoModeEntry &entry : discoModes())
        if (entry.id == mode)
            return entry.description;
    return QString();
}

QColor discoColor(const QColor &color, double colorPower)
{
    // `std::clamp` would let a NaN through, and the saturation would then be no valid input for
    // `fromHsvF`.
    if (std::isnan(colorPower))
        return color;
    float hue = 0, saturation = 0, value = 0, alpha = 0;
    color.getHsvF(&hue, &saturation, &value, &alpha);
    // A saturation of 0.5 with power 1.5 becomes 0.75; with power 3 it stops at 1. White and greys
    // have saturation 0, so a finite power leaves them as they are.
    const float scaled = float(std::clamp(double(saturation) * colorPower, 0.0, 1.0));
    return QColor::fromHsvF(hue, scaled, value, alpha).toRgb();
}

QColor discoModeLiveColor(const QString &mode, const QString &currentMode, int64_t beatIndex, double colorPower)
{
    if (mode != currentMode)
        return QColor::fromRgba(kIdleTile);
    const QList<QColor> colours = palette(mode, beatIndex);
    const int64_t count = colours.size();
    // The second modulo handles negative beats: with four colours, beat -1 gives -1 + 4 = 3, the
    // last one, and beat 6 gives 2.
    return discoColor(colours.at(qsizetype(((beatIndex % count) + count) % count)), colorPower);
}

DiscoModeTileLook discoModeTileLook(bool selected, bool live, const QColor &liveColor, const QColor &accent)
{
    DiscoModeTileLook look;
    look.background = live ? liveColor : QColor::fromRgba(selected ? kSelectedTile : kIdleTile);
    // `live` wins over `selected` here, so a running tile has no accent border. Its text still
    // depends on `selected`, so callers pass `live` only together with `selected`.
    look.border = live ? look.background : selected ? accent : QColor(255, 255, 255, 31);
    look.text = selected ? hueReadableTextColor(look.background) : QColor(Qt::white);
    look.description = look.text;
    look.description.setAlphaF(selected ? 0.78f : 0.70f);
    look.glow = live;
    return look;
}

QString discoFavoriteSummary(const DiscoFavorite &favorite)
{
    // A share from 0.99 up counts as all the lamps; 0.5 reads "50%".
    const QString lamps = favorite.lampBatch >= 0.99 ? QStringLiteral("TOUTES")
                                                     : discoWholeText(favorite.lampBatch * 100) + QStringLiteral("%");
    return discoModeLabel(favorite.mode) + QStringLiteral("  ") + discoWholeText(favorite.bpm) + QStringLiteral(" BPM  ")
           + discoMixerValueText(kDiscoSpeedRow, favorite.speed) + u'\n' + QStringLiteral("Lum ")
           + discoWholeText(favorite.brightness) + QStringLiteral("%  Coul ") + discoWholeText(favorite.colorPower * 100)
           + QStringLiteral("%  Smooth ") + discoWholeText(favorite.smooth) + u'\n' + QStringLiteral("Flash ")
           + discoWholeText(favorite.flashOnMs) + QStringLiteral(" ms · Rafale ") + QString::number(favorite.flashes)
           + QStringLiteral("  Lampes ") + lamps;
}
