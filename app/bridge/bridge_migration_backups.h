#pragma once
// The stored list of migration backups ("zelvane_bridge_migration_backups_v1",
// synced with the account): a JSON array of backup records, newest first, at
// most ten, one per source bridge. Reading it never fails; making and
// restoring a backup live in migration/bridge_migration.h.
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

inline const QString kBridgeMigrationBackupsKey = QStringLiteral("zelvane_bridge_migration_backups_v1");
inline constexpr int kBridgeMigrationBackupLimit = 10;

// One backup record: a JSON object whose members keep their stored order.
using HueBridgeMigrationBackup = nlohmann::ordered_json;

// The stored backups that are objects with a "source_bridge_id", newest
// first (by the text of "created_at"); an unreadable list reads as empty.
QList<HueBridgeMigrationBackup> zelvaneLoadBridgeMigrationBackups();
// Those whose "source_model" is a V2 hub.
QList<HueBridgeMigrationBackup> zelvaneLoadV2MigrationBackups();
