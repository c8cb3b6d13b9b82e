#pragma once
// The ZADAZ AZIVA DIV selection and its stored form
// "zelvane_multi_magic_one_v1": {"by_bridge": {scope: {"zones": [{"group",
// "color", "speed"}, ...]}}, ...}. Other top-level members and other scopes
// are kept by every save.
#include "link/hue_current_state.h"

#include <QMap>
#include <QString>
#include <optional>

inline constexpr double kMultiMagicOneDefaultColor = 0.56;
inline constexpr double kMultiMagicOneDefaultSpeed = 4.0 / 7.0;

struct MultiMagicOneSelection {
    HueNameSet groups;            // in selection order
    QMap<QString, double> colors; // colour slider of every group ever selected
    QMap<QString, double> speeds; // speed slider of every group ever selected

    double colorOf(const QString &name) const { return colors.value(name, kMultiMagicOneDefaultColor); }
    double speedOf(const QString &name) const { return speeds.value(name, kMultiMagicOneDefaultSpeed); }
};

// A stored real: a JSON number or a text that is one after trimming, finite,
// clamped to 0..1; anything else gives `fallback`.
struct MultiMagicOneRead {
    MultiMagicOneSelection selection;
    bool unreadable = false; // text that is not a JSON object
};
MultiMagicOneRead zelvaneReadMultiMagicOne(const QString &stored, const QString &scope);

// `stored` with the scope's zones replaced by the selection; none when the
// stored text is not a JSON object (the caller keeps it aside first and
// starts from an empty document: pass an empty `stored` then).
std::optional<QString> zelvaneWriteMultiMagicOne(const QString &stored, const QString &scope,
                                                 const MultiMagicOneSelection &selection);
