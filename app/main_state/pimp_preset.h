#pragma once
// The records of the colour theme ("PIMP ZELVANE") that the main screen's
// model holds: a saved theme (preset) and the copy of the theme taken when
// the colour animation starts. The theme's operations live in app/pimp/.
#include <QColor>
#include <QList>
#include <QString>
#include <memory>

// The four colours and two use flags that make a theme.
struct PimpThemeColors {
    QColor onColor;
    QColor offColor;
    QColor topMenuColor;
    QColor downMenuColor;
    bool topMenuUsed = false;
    bool downMenuUsed = false;

    bool operator==(const PimpThemeColors &) const = default;
};

// One saved theme. Presets are changed in place (record, rename) and compared
// by identity: two presets may carry the same name.
struct PimpPreset {
    QString name;
    QColor onColor;
    QColor offColor;
    QColor topMenuColor;
    QColor downMenuColor;
    bool topMenuUsed = false;
    bool downMenuUsed = false;

    PimpThemeColors colors() const
    {
        return {onColor, offColor, topMenuColor, downMenuColor, topMenuUsed, downMenuUsed};
    }
    void setColors(const PimpThemeColors &theme)
    {
        onColor = theme.onColor;
        offColor = theme.offColor;
        topMenuColor = theme.topMenuColor;
        downMenuColor = theme.downMenuColor;
        topMenuUsed = theme.topMenuUsed;
        downMenuUsed = theme.downMenuUsed;
    }
};
using PimpPresetPtr = std::shared_ptr<PimpPreset>;
using PimpPresetList = QList<PimpPresetPtr>;

// The PIMP targets, in cycle order.
namespace pimp_targets {
inline const QString zelvane = QStringLiteral("zelvane");
inline const QString top = QStringLiteral("top");
inline const QString down = QStringLiteral("down");
} // namespace pimp_targets
