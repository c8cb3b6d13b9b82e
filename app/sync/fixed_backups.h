#pragma once
// The account's named fixed backups of the synced preferences (up to three,
// kept until the user deletes or replaces them). Requests go to the service
// through the strict service client, outside any account operation.
#include "sync/preference_sync.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

struct HueFixedBackup {
    QString id;
    QString name;
    QString sourceDate;
    QString deviceName;
    QString revision;

    // Each field the text form of its JSON value (empty when absent).
    static HueFixedBackup fromJson(const HueJson &object);
    // {"id": id, "revision": revision}
    HueJson identity() const;
};

struct HueFixedBackupChangeOptions {
    std::optional<QString> name;
};

class HueFixedBackupApi {
public:
    QCoro::Task<QList<HueFixedBackup>> list();
    // A new backup of this device's synced values, replacing `replaced` when given.
    QCoro::Task<> create(QString name, std::optional<HueFixedBackup> replaced = std::nullopt);
    // "rename" (with a name) or "delete".
    QCoro::Task<> change(QString action, HueFixedBackup backup, HueFixedBackupChangeOptions options = {});
    // Restores the backup in the account, then takes the account's snapshot
    // here. The pending push is stopped first and started again when the
    // restore does not reach this device.
    QCoro::Task<> restore(HueFixedBackup backup);

private:
    QCoro::Task<HueJson> request(std::optional<HueJson> body);
};

// The French message for a failed answer's "error" code.
QString hueFixedBackupErrorMessage(const QString &code);
