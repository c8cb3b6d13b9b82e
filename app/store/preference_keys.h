#pragma once
// The names of the stored preferences that more than one file reads or
// writes. The strings are the stored format: never change one.
#include <QString>

namespace zelvane_keys {
// The active bridge's address on the local network.
inline const QString kBridgeIp = QStringLiteral("zelvane_bridge_ip");
// The active bridge's id (upper-case hex, as the bridge reports it).
inline const QString kBridgeId = QStringLiteral("zelvane_bridge_id");
// The active bridge's application key (sealed credential).
inline const QString kApplicationKey = QStringLiteral("zelvane_application_key");
// The older copy of the application key, still written and read as a fallback.
inline const QString kLegacyApplicationKey = QStringLiteral("hue_key");
// The active bridge's model name.
inline const QString kBridgeModel = QStringLiteral("zelvane_bridge_model");
// How the program reaches the bridge (local or remote).
inline const QString kConnectionMode = QStringLiteral("hue_connection_mode");
// The account sync's token (sealed credential).
inline const QString kSyncToken = QStringLiteral("zelvane_sync_token_v1");
// The saved bridges with their application keys (sealed credential).
inline const QString kPrivateBridgeProfiles = QStringLiteral("zelvane_private_bridge_credentials_v1");
// The saved bridges without their keys (synced).
inline const QString kBridgeProfiles = QStringLiteral("zelvane_bridge_profiles_v1");
// The user's messages, newest first (synced).
inline const QString kNotifications = QStringLiteral("zelvane_notifications_v1");
// The colour the lights take when switched on (synced).
inline const QString kPimpOnColor = QStringLiteral("zelvane_pimp_on_color_v1");
// This device's name as the other devices see it.
inline const QString kDeviceName = QStringLiteral("zelvane_device_name_v1");
// Whether the devices on the same bridge share control.
inline const QString kLocalSyncEnabled = QStringLiteral("zelvane_local_sync_enabled_v1");
} // namespace zelvane_keys
