#pragma once
// The active bridge as stored: its id, its address and its application key,
// read together. Each is absent when not stored (or stored empty where the
// legacy copies apply, as hueGetString reads them).
#include <QString>
#include <optional>

struct ActiveBridge {
    std::optional<QString> id;
    std::optional<QString> address;
    std::optional<QString> key;
};

// Reads the three through hueGetString (the key opened from its sealed form,
// the address and key falling back to their legacy copies). The store must be
// open.
ActiveBridge zelvaneActiveBridge();

// The stored address and key of the active bridge, trimmed; absent unless
// both are there (no bridge to talk to).
struct ActiveBridgeAccess {
    QString address;
    QString key;
    bool operator==(const ActiveBridgeAccess &) const = default;
};
std::optional<ActiveBridgeAccess> zelvaneActiveBridgeAccess();
