/*
 * Manages the account's fixed backups through one request helper, which sends a GET for the list
 * and a POST for an action. Listing, creating and changing build on that helper; restoring also
 * fetches the account's preference snapshot afterwards and applies it to this device. An
 * unanswered request throws ZelvaneError, while a refused or unusable answer throws
 * HueFixedBackupException with a French message.
 */
#include "sync/fixed_backups.h"

#include "sync/account_request.h"
#include "sync/device_name.h"

namespace {
constexpr int kFixedBackupMs = 15000;
const QString kFixedPath = QStringLiteral("/api/sync/backups/fixed.php");
const QString kUnavailable = QStringLiteral("Les sauvegardes fixes sont indisponibles pour le moment. Réessaie.");

// A missing member and a JSON null both give an empty string; a value of another type, such as a
// numeric revision, is kept as its JSON text.
QString textOf(const HueJson &object, const char *key)
{
    const HueJson *value = hueMember(object, key);
    if (!value || value->is_null())
        return QString();
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    return hueJsonText(*value);
}

// Sends the revision along with the id, so the request names the exact state of the backup that
// the caller had read.
HueJson actionBody(const QString &action, const HueFixedBackup &backup)
{
    HueJson body = HueJson::object();
    body["action"] = action.toStdString();
    body["id"] = backup.id.toStdString();
    body["revision"] = backup.revision.toStdString();
    return body;
}
} // namespace

HueFixedBackup HueFixedBackup::fromJson(const HueJson &object)
{
    // Values are matched to fields by position, and all five are QString: a changed field order in
    // the struct would still compile but mix them up.
    return {textOf(object, "id"), textOf(object, "name"), textOf(object, "source_date"), textOf(object, "device_name"),
            textOf(object, "revision")};
}

HueJson HueFixedBackup::identity() const
{
    HueJson identity = HueJson::object();
    identity["id"] = id.toStdString();
    identity["revision"] = revision.toStdString();
    return identity;
}

QString hueFixedBackupErrorMessage(const QString &code)
{
    static const QHash<QString, QString> messages = {
        {QStringLiteral("fixed_limit"), QStringLiteral("Tes 3 sauvegardes fixes sont utilisées. Choisis une sauvegarde à remplacer ou annule.")},
        {QStringLiteral("backup_changed"), QStringLiteral("Cette sauvegarde a changé sur un autre appareil. Actualise la liste avant de continuer.")},
        {QStringLiteral("backup_not_found"), QStringLiteral("Cette sauvegarde n’existe plus. Actualise la liste.")},
        {QStringLiteral("invalid_name"), QStringLiteral("Choisis un nom de 1 à 60 caractères.")},
        {QStringLiteral("empty_preferences"), QStringLiteral("Aucun réglage à sauvegarder sur cet appareil.")},
        {QStringLiteral("zelvane_login_required"), QStringLiteral("Reconnecte-toi à ton compte Zelvane.")},
    };
    // A code missing from the table gets the general "unavailable" message.
    return messages.value(code, kUnavailable);
}

QCoro::Task<HueJson> HueFixedBackupApi::request(std::optional<HueJson> body)
{
    HttpExchange exchange{.url = zelvaneAccountUrl(kFixedPath),
                          .method = body ? QByteArray("POST") : QByteArray("GET"),
                          .headers = zelvaneAccountHeaders(body.has_value()),
                          .body = body ? hueJsonText(*body).toUtf8() : QByteArray(),
                          .timeoutMs = kFixedBackupMs};
    const HttpOutcome outcome = co_await zelvaneAccountExchange(std::move(exchange), SyncToken());
    if (!outcome.answered())
        throw ZelvaneError(QStringLiteral("fixed backups unreachable"));
    std::optional<HueJson> decoded = hueDecodeJson(outcome.body);
    // An unreadable or non-object body becomes an empty object, so the member lookups below need
    // no case of their own.
    const HueJson answer = decoded && decoded->is_object() ? *decoded : HueJson::object();
    if (outcome.status == 200) {
        // Checked for the list request alone; list() relies on it when it dereferences the
        // "backups" array without a test.
        if (!body && !hueArrayMember(answer, "backups"))
            throw HueFixedBackupException(QStringLiteral("Liste des sauvegardes indisponible. Réessaie."));
        co_return answer;
    }
    const HueJson *code = hueMember(answer, "error");
    throw HueFixedBackupException(code && code->is_string() ? hueFixedBackupErrorMessage(QString::fromStdString(code->get<std::string>()))
                                                            : kUnavailable);
}

QCoro::Task<QList<HueFixedBackup>> HueFixedBackupApi::list()
{
    const HueJson answer = co_await request(std::nullopt);
    QList<HueFixedBackup> backups;
    for (const HueJson &item : *hueArrayMember(answer, "backups")) {
        // One malformed item rejects the whole list, rather than showing it with a backup silently
        // left out.
        if (!item.is_object())
            throw HueFixedBackupException(QStringLiteral("Liste des sauvegardes indisponible. Réessaie."));
        backups << HueFixedBackup::fromJson(item);
    }
    co_return backups;
}

QCoro::Task<> HueFixedBackupApi::create(QString name, std::optional<HueFixedBackup> replaced)
{
    // Awaited before the payload is read, so the device name is already settled in the store by
    // then.
    co_await zelvaneEnsureDeviceName();
    HueJson body = HueJson::object();
    body["action"] = "create";
    body["name"] = name.toStdString();
    body["preferences"] = zelvaneLocalSyncPayload();
    if (replaced) {
        body["id"] = replaced->id.toStdString();
        body["revision"] = replaced->revision.toStdString();
    }
    co_await request(body);
}

QCoro::Task<> HueFixedBackupApi::change(QString action, HueFixedBackup backup, HueFixedBackupChangeOptions options)
{
    HueJson body = actionBody(action, backup);
    if (options.name)
        body["name"] = options.name->toStdString();
    co_await request(body);
}

QCoro::Task<> HueFixedBackupApi::restore(HueFixedBackup backup)
{
    // The pending push must not send the state the restore replaces; when the
    // restore does not reach this device, the push is given back.
    const bool pushPending = zelvaneStopPendingPush();
    // Declared before giveBack, which holds references to both flags: locals are destroyed in
    // reverse order, so its destructor still reads their final values, on a normal return as on an
    // exception.
    bool taken = false;
    struct GiveBack {
        const bool &pending, &taken;
        ~GiveBack()
        {
            if (pending && !taken)
                zelvaneRestartPendingPush();
        }
    } giveBack{pushPending, taken};

    co_await change(QStringLiteral("restore"), backup);
    HttpExchange get{.url = zelvaneAccountUrl(QStringLiteral("/api/sync/preferences.php")),
                     .headers = zelvaneAccountHeaders(false),
                     .timeoutMs = kFixedBackupMs};
    const HttpOutcome outcome = co_await zelvaneAccountExchange(std::move(get), SyncToken());
    if (!outcome.answered())
        throw ZelvaneError(QStringLiteral("fixed backups unreachable"));
    // From here on the account has already accepted the restore, so the messages ask for a
    // synchronisation and not for another restore.
    if (outcome.status != 200)
        throw HueFixedBackupException(QStringLiteral("Sauvegarde restaurée dans le compte. Synchronise cet appareil pour la récupérer."));
    std::optional<HueJson> snapshot = co_await hueDecodeJsonOffLoop(QString::fromUtf8(outcome.body));
    if (!snapshot || !snapshot->is_object())
        throw HueFixedBackupException(QStringLiteral("Synchronise cet appareil pour récupérer la sauvegarde restaurée."));
    const std::optional<HueJson> preferences = zelvaneSnapshotPreferences(*snapshot);
    if (!preferences)
        throw HueFixedBackupException(QStringLiteral("Synchronise cet appareil pour récupérer la sauvegarde restaurée."));
    // Set before the await: once the snapshot starts replacing local values, even a failure must
    // not start a push of the resulting mix.
    taken = true;
    co_await zelvaneAcceptRestoredBackup(*snapshot, *preferences);
}
