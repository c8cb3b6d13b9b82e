/*
 * Keeps the chosen route in one program-wide state object and converts between the enum, the
 * stored word and a numeric index. Reading the stored word does not put it in force; that takes a
 * call to zelvaneSetConnectionMode. Unknown words and out-of-range indexes still give a mode.
 */
#include "link/connection_mode.h"

#include "base/program.h"
#include "store/preferences.h"

namespace {
struct ConnectionModeState {
    HueConnectionMode mode = HueConnectionMode::automatic;
};
} // namespace

HueConnectionMode zelvaneConnectionMode() { return program().get<ConnectionModeState>().mode; }

void zelvaneSetConnectionMode(HueConnectionMode mode) { program().get<ConnectionModeState>().mode = mode; }

HueConnectionMode hueConnectionModeFromStored(const std::optional<QString> &stored)
{
    // An absent value is unequal to any text, so it falls through to automatic.
    if (stored == QStringLiteral("local"))
        return HueConnectionMode::local;
    if (stored == QStringLiteral("remote"))
        return HueConnectionMode::remote;
    return HueConnectionMode::automatic;
}

HueConnectionMode hueConnectionModeFromIndex(int index)
{
    if (index > 1)
        return HueConnectionMode::remote;
    if (index > 0)
        return HueConnectionMode::local;
    return HueConnectionMode::automatic;
}

QString hueConnectionModeStoredWord(int index)
{
    // Going through the enum gives out-of-range indexes a word too: 7 becomes "remote" and -1
    // "automatic".
    switch (hueConnectionModeFromIndex(index)) {
    case HueConnectionMode::remote:
        return QStringLiteral("remote");
    case HueConnectionMode::local:
        return QStringLiteral("local");
    case HueConnectionMode::automatic:
        break;
    }
    return QStringLiteral("automatic");
}

HueConnectionMode hueReadStoredConnectionMode()
{
    return hueConnectionModeFromStored(zelvanePrefs().getString(kHueConnectionModeKey));
}
