/*
 * Reads the stored migration backups, drops entries that are no usable record and orders the rest
 * newest first. The V2 list is a filter over that result, so it keeps the same order.
 */
#include "bridge/bridge_migration_backups.h"

#include "bridge/bridge_json.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "store/preferences.h"

#include <algorithm>

QList<HueBridgeMigrationBackup> zelvaneLoadBridgeMigrationBackups()
{
    QList<HueBridgeMigrationBackup> backups;
    if (!zelvanePrefsOpen())
        return backups;
    const std::optional<nlohmann::ordered_json> decoded =
        bridgeJsonDecode(zelvanePrefs().getString(kBridgeMigrationBackupsKey).value_or(QStringLiteral("[]")));
    if (!decoded || !decoded->is_array())
        return backups;
    for (const nlohmann::ordered_json &entry : *decoded) {
        if (!entry.is_object())
            continue;
        auto id = entry.find("source_bridge_id");
        if (id == entry.end() || id->is_null())
            continue;
        backups.append(entry);
    }
    // Comparing text gives time order as long as the stamps share one format. A record without
    // "created_at" compares as empty and goes last; equal stamps keep their stored order.
    std::stable_sort(backups.begin(), backups.end(), [](const auto &a, const auto &b) {
        return bridgeJsonMemberText(a, "created_at") > bridgeJsonMemberText(b, "created_at");
    });
    return backups;
}

QList<HueBridgeMigrationBackup> zelvaneLoadV2MigrationBackups()
{
    QList<HueBridgeMigrationBackup> backups;
    for (const HueBridgeMigrationBackup &backup : zelvaneLoadBridgeMigrationBackups())
        if (hueBridgeNormalizedModel(bridgeJsonMemberText(backup, "source_model")) == QLatin1String("V2"))
            backups.append(backup);
    return backups;
}
