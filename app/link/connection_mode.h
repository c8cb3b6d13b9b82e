#pragma once
// Which route the request pipeline may use to reach the bridge.
#include <QString>
#include "store/preference_keys.h"
#include <optional>

enum class HueConnectionMode { automatic = 0, local = 1, remote = 2 };

// The stored preference (text), per device; not synced.
inline const QString kHueConnectionModeKey = zelvane_keys::kConnectionMode;

// The program-wide mode in force; `automatic` until the start screen reads the
// stored word.
HueConnectionMode zelvaneConnectionMode();
void zelvaneSetConnectionMode(HueConnectionMode mode);

// "local" -> local, "remote" -> remote, anything else (absent, empty, other
// spelling) -> automatic. The comparison is exact.
HueConnectionMode hueConnectionModeFromStored(const std::optional<QString> &stored);
// The stored word of a mode chosen by index: above 1 "remote", above 0
// "local", else "automatic".
QString hueConnectionModeStoredWord(int index);
inline QString hueConnectionModeStoredWord(HueConnectionMode mode) { return hueConnectionModeStoredWord(int(mode)); }
HueConnectionMode hueConnectionModeFromIndex(int index);

// Reads "hue_connection_mode" from the store.
HueConnectionMode hueReadStoredConnectionMode();
