/*
 * Keeps the synced preferences in step between this device and the account. A digest per key
 * records the last confirmed value; a stored value with another digest counts as unsent, and
 * reconcile uses that to choose the account's value, the local one or a merge. Pulls and pushes
 * read the snapshot, reconcile, write the result here, upload what is needed and confirm what was
 * sent. zelvaneSynchronizeNow and zelvanePushPreferences take turns through SyncTurn. Local
 * changes arm a delayed push, which backs off after failures, and a backup restored in the account
 * outranks unsent changes.
 */
#include "sync/preference_sync.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/date_time.h"
#include "base/json_depth.h"
#include "base/program.h"
#include "base/revision_notifier.h"
#include "store/preferences.h"
#include "sync/account_request.h"
#include "sync/account_sync.h"
#include "sync/device_name.h"
#include "sync/sync_schedule.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kSnapshotMs = 12000;
constexpr int kRestoreBeforeUiMs = 8000;
constexpr int kRequestCheckMs = 5000;
constexpr int64_t kPushDelayMs = 2000;
constexpr int64_t kFirstRetryMs = 30000;
constexpr int64_t kLongestRetryMs = 600000;

const QString kPreferencesPath = QStringLiteral("/api/sync/preferences.php");
const QString kAckPath = QStringLiteral("/api/sync/device/ack.php");
const QString kPendingPath = QStringLiteral("/api/sync/device/pending.php");
const QString kConflictText = QStringLiteral("Une sauvegarde a été restaurée. Synchronise cet appareil avant d’envoyer ses réglages.");
const QString kRestoredText = QStringLiteral("Sauvegarde restaurée. Relance Zelvane pour appliquer tous les réglages");
const QString kSignInText = QStringLiteral("Connexion au compte nécessaire");
const QString kMalformedText = QStringLiteral("Réponse du serveur de synchronisation invalide. Réessaie.");

// Keys that applySyncedValues stores as doubles whatever form the number arrives in: 1 and "1"
// both become 1.0, where the general path would store an integer or a text.
const QSet<QString> &magicKeys()
{
    static const QSet<QString> keys = {
        QStringLiteral("zelvane_magic_hue_one_color_v1"), QStringLiteral("zelvane_magic_hue_one_speed_v1"),
        QStringLiteral("zelvane_magic_zone_brightness_v1"), QStringLiteral("zelvane_magic_zone_speed_v1")};
    return keys;
}

std::string utf8(const QString &text) { return text.toStdString(); }
QString fromUtf8(const std::string &text) { return QString::fromStdString(text); }

// An empty token counts as signed out, like a missing one.
bool signedIn()
{
    const std::optional<QString> token = hueGetString(kZelvaneSyncTokenKey);
    return token && !token->isEmpty();
}

// Keeps the stored type in the JSON value, since both digests and comparisons depend on it. No
// value means that the store has nothing usable under the key, which differs from a stored empty
// text.
std::optional<HueJson> storedJson(const QString &key)
{
    const PrefValue value = zelvanePrefs().get(key);
    if (auto b = std::get_if<bool>(&value))
        return HueJson(*b);
    if (auto i = std::get_if<int64_t>(&value))
        return HueJson(*i);
    if (auto d = std::get_if<double>(&value))
        return HueJson(*d);
    if (auto s = std::get_if<QString>(&value))
        return HueJson(utf8(*s));
    if (auto l = std::get_if<QStringList>(&value)) {
        HueJson list = HueJson::array();
        for (const QString &item : *l)
            list.push_back(utf8(item));
        return list;
    }
    return std::nullopt;
}

// The digest of a text value, as digestOf(HueJson(text)) gives it, without
// building the value's JSON text first: the JSON escapes go straight into
// the hash (a large document is digested in one pass).
QString digestOfText(const std::string &utf8Text)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The same prefix as digestOf builds: type name, colon, opening quote. The text ab is thus
    // hashed as string:"ab", and both routes must stay byte for byte alike or confirmed values
    // would look changed.
    hash.addData(QByteArrayView("string:\""));
    std::string escaped;
    escaped.reserve(std::min<size_t>(utf8Text.size() + 64, 1 << 16));
    auto flush = [&] {
        hash.addData(QByteArrayView(escaped.data(), qsizetype(escaped.size())));
        escaped.clear();
    };
    static const char hex[] = "0123456789abcdef";
    for (const char c : utf8Text) {
        // The unsigned form matters where char is signed: a UTF-8 byte such as 0xC3 would
        // otherwise be negative, fall below 0x20 and be escaped instead of copied.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"': escaped += "\\\""; break;
        case '\\': escaped += "\\\\"; break;
        case '\b': escaped += "\\b"; break;
        case '\f': escaped += "\\f"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\t': escaped += "\\t"; break;
        default:
            if (byte < 0x20) {
                escaped += "\\u00";
                escaped += hex[byte >> 4];
                escaped += hex[byte & 0xF];
            } else {
                escaped += c;
            }
        }
        // One input byte adds at most six characters, so flushing eight short of 65536 keeps the
        // buffer within its largest reserved size.
        if (escaped.size() >= (1 << 16) - 8)
            flush();
    }
    escaped += '"';
    flush();
    // The first 32 hex digits, that is 16 of the 32 bytes of the SHA-256 result; digestOf cuts at
    // the same place.
    return QString::fromLatin1(hash.result().toHex().left(32));
}

// A value's digest: its type and content (absent has its own).
QString digestOf(const std::optional<HueJson> &value)
{
    // Cannot collide with a real digest, which has 32 hex digits. It lets a removal be confirmed
    // like a value, so a key known to be absent does not count as unsent.
    if (!value)
        return QStringLiteral("absent");
    if (value->is_string())
        return digestOfText(value->get_ref<const std::string &>());
    // The replace handler keeps invalid UTF-8 from throwing here. The dump keeps number forms
    // apart: integer 1 is written 1 and double 1.0 is written 1.0, so their digests differ.
    const std::string typed = std::string(value->type_name()) + ":" + value->dump(-1, ' ', false, HueJson::error_handler_t::replace);
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(typed), QCryptographicHash::Sha256).toHex().left(32));
}

// The digests of the stored texts, kept while the store holds the very same
// text (a kept copy shares the store's buffer, so the same buffer is the
// same text): a large document is digested once per change, not at every
// look.
struct StoredDigests {
    struct Entry {
        QString text;
        QString digest;
    };
    QHash<QString, Entry> entries;
};

QString storedDigest(const QString &key)
{
    const PrefValue value = zelvanePrefs().get(key);
    const QString *text = std::get_if<QString>(&value);
    if (!text)
        return digestOf(storedJson(key));
    auto &entries = program().get<StoredDigests>().entries;
    // Comparing address and length avoids reading the text. The entry's own copy keeps the buffer
    // alive, so its address cannot be reused for another text, and Qt detaches a shared string
    // before changing it.
    if (auto it = entries.constFind(key);
        it != entries.constEnd() && it->text.size() == text->size() && it->text.constData() == text->constData())
        return it->digest;
    const QString digest = digestOfText(utf8(*text));
    entries.insert(key, {*text, digest});
    return digest;
}

// A missing or unreadable record gives an empty object: nothing is confirmed then, and each synced
// key present in the store counts as unsent.
HueJson confirmedDigests()
{
    const std::optional<QString> text = zelvanePrefs().getString(kZelvaneSyncConfirmedKey);
    if (text) {
        std::optional<HueJson> decoded = hueDecodeJson(*text);
        if (decoded && decoded->is_object())
            return *decoded;
    }
    return HueJson::object();
}

// Records the stored values of `keys` as confirmed (written with the values,
// so one save holds both).
void confirmKeys(const QStringList &keys)
{
    // Reads the whole record, changes the given keys and writes it back, so the confirmations of
    // other keys survive. There is no co_await in between that could let another coroutine's
    // confirmation be lost.
    HueJson digests = confirmedDigests();
    for (const QString &key : keys)
        digests[utf8(key)] = utf8(storedDigest(key));
    zelvanePrefs().setString(kZelvaneSyncConfirmedKey, hueJsonText(digests));
}

void storeSyncTime() { zelvanePrefs().setString(kZelvaneLastSyncKey, ZelvaneDateTime::nowLocal().toIso()); }

// Missing and null both give an empty text, which means that no restore is announced. A numeric
// revision becomes text, so it can be compared with the stored one.
QString restoreRevisionOf(const HueJson &snapshot)
{
    const HueJson *revision = hueMember(snapshot, "restore_revision");
    if (!revision || revision->is_null())
        return QString();
    if (revision->is_string())
        return fromUtf8(revision->get<std::string>());
    return hueJsonText(*revision);
}

QString textForm(const HueJson *value, const QString &absent)
{
    if (!value || value->is_null())
        return absent;
    if (value->is_string())
        return fromUtf8(value->get<std::string>());
    return hueJsonText(*value);
}

// One synchronisation or push at a time: later callers wait their turn.
class SyncTurn {
public:
    static QCoro::Task<std::unique_ptr<SyncTurn>> take()
    {
        auto &state = zelvanePreferenceSync();
        // Tested again after each wait, because another waiter may have resumed first and taken
        // the turn.
        while (state.running && !state.running->isReady()) {
            // A copy, since state.running is replaced by the next holder while this caller may
            // still be waiting on the old result.
            SharedResult<bool> busy = *state.running;
            co_await busy;
        }
        // No co_await separates the last test from this line, so two callers resumed one after the
        // other cannot both find the turn free.
        state.running = SharedResult<bool>();
        co_return std::unique_ptr<SyncTurn>(new SyncTurn(*state.running));
    }
    // Released by the destructor, so an exception or a cancelled operation also lets the next
    // caller in.
    ~SyncTurn() { m_done.complete(true); }

private:
    explicit SyncTurn(SharedResult<bool> done) : m_done(std::move(done)) {}
    SharedResult<bool> m_done;
};

struct Snapshot {
    int status = 0;
    HueJson body;
    HueJson preferences; // an object
};

// GET the snapshot. Unanswered requests and malformed snapshots throw;
// any status is returned (body and preferences only for a 200).
QCoro::Task<Snapshot> readSnapshot(int timeoutMs, SyncToken token)
{
    HttpExchange get{.url = zelvaneAccountUrl(kPreferencesPath), .headers = zelvaneAccountHeaders(false), .timeoutMs = timeoutMs};
    const HttpOutcome outcome = co_await zelvaneAccountExchange(std::move(get), token);
    if (!outcome.answered())
        throw ZelvaneUserError(outcome.timedOut ? QStringLiteral("Serveur de synchronisation injoignable (délai dépassé)")
                                                : QStringLiteral("Serveur de synchronisation injoignable"));
    Snapshot snapshot;
    snapshot.status = outcome.status;
    if (outcome.status != 200)
        co_return snapshot;
    ZelvaneJsonDecoded decoding = co_await zelvaneDecodeJsonOffLoop(outcome.body, kZelvaneBridgeAnswerLimits);
    token.check();
    std::optional<HueJson> &decoded = decoding.value;
    if (!decoded || !decoded->is_object())
        throw ZelvaneUserError(kMalformedText);
    // Holds its own copy of the member, which is why the decoded document can be moved into the
    // snapshot afterwards.
    std::optional<HueJson> preferences = zelvaneSnapshotPreferences(*decoded);
    if (!preferences)
        throw ZelvaneUserError(kMalformedText);
    snapshot.body = std::move(*decoded);
    snapshot.preferences = std::move(*preferences);
    co_return snapshot;
}

// The upload's text, written on a worker thread when the values are large.
QCoro::Task<QByteArray> uploadText(const HueJson &payload)
{
    // Built before the worker starts, because it reads the restore revision from the store; the
    // worker then owns the body and touches no shared state.
    HueJson body = zelvanePreferenceUpload(payload);
    QFuture<QByteArray> text = QtConcurrent::run([body = std::move(body)] {
        return QByteArray::fromStdString(zelvaneJsonCompactText(body));
    });
    co_return co_await text;
}

// Throws only for an unanswered request of its own accord; the status goes back to the caller, as
// 401, 409 and other refusals mean different things there.
QCoro::Task<HttpOutcome> putPreferences(const HueJson &payload, SyncToken token)
{
    QByteArray text = co_await uploadText(payload);
    token.check();
    HttpExchange put{.url = zelvaneAccountUrl(kPreferencesPath),
                     .method = "PUT",
                     .headers = zelvaneAccountHeaders(true),
                     .body = std::move(text),
                     .timeoutMs = kSnapshotMs};
    HttpOutcome outcome = co_await zelvaneAccountExchange(std::move(put), token);
    if (!outcome.answered())
        throw ZelvaneUserError(outcome.timedOut ? QStringLiteral("Serveur de synchronisation injoignable (délai dépassé)")
                                                : QStringLiteral("Serveur de synchronisation injoignable"));
    co_return outcome;
}

// Posts one true flag, such as {"restored": true}. The answer's status is not looked at, so a
// refused acknowledgement does not undo the work it reports.
QCoro::Task<> postAck(const char *member, int timeoutMs, SyncToken token)
{
    HueJson body = HueJson::object();
    body[member] = true;
    HttpExchange post{.url = zelvaneAccountUrl(kAckPath),
                      .method = "POST",
                      .headers = zelvaneAccountHeaders(true),
                      .body = hueJsonText(body).toUtf8(),
                      .timeoutMs = timeoutMs};
    co_await zelvaneAccountExchange(std::move(post), token);
}

// The sent values that the store still holds become confirmed.
void confirmSent(const HueJson &payload)
{
    QStringList confirmed;
    for (const QString &key : zelvaneSyncedPreferenceKeys()) {
        auto it = payload.find(utf8(key));
        if (it == payload.end())
            continue;
        // Compared with the store as it is now, since the user may have changed a value during the
        // upload. If 40 was sent and the store holds 60 by then, the key stays unconfirmed and a
        // later push sends 60.
        const std::optional<HueJson> stored = storedJson(key);
        if (stored && *stored == *it)
            confirmed << key;
    }
    confirmKeys(confirmed);
}

// The three-way step of a pull. For each key: not unsent -> the service's
// value (kept local when the service lacks the key); unsent and unchanged on
// the service -> the local value; unsent and changed on both sides -> the
// merge. `apply` gets what must be written here, `upload` what the account
// should hold afterwards.
struct Reconciled {
    HueJson apply = HueJson::object();
    HueJson upload = HueJson::object();
    QStringList taken; // keys that take the service's value
};

// The account's large texts as made ready on a worker thread before a
// reconcile: their digests, and their texts as the store keeps them.
struct RemoteDigests {
    QHash<QString, QString> digests;
    QHash<QString, QString> texts;
};

// Texts from this size on are digested on a worker thread before a reconcile.
constexpr qsizetype kDigestOffLoopChars = 64 * 1024;

// Digests on a worker thread the large texts that a reconcile with `remote`
// will look at: this device's go to the stored-digest cache (kept only while
// the store holds the same text), the account's are returned by key.
QCoro::Task<RemoteDigests> digestLargeTexts(const HueJson &remote)
{
    struct Work {
        std::vector<std::pair<QString, QString>> stored; // key, text (shared with the store)
        std::vector<std::pair<QString, std::string>> remote;
    } work;
    const auto &cache = program().get<StoredDigests>().entries;
    for (const QString &key : zelvaneSyncedPreferenceKeys()) {
        const PrefValue value = zelvanePrefs().get(key);
        if (const QString *text = std::get_if<QString>(&value); text && text->size() >= kDigestOffLoopChars) {
            const auto hit = cache.constFind(key);
            // A text whose cached digest still belongs to the same buffer needs no work, so an
            // unchanged large document is not hashed again.
            if (hit == cache.constEnd() || hit->text.constData() != text->constData() || hit->text.size() != text->size())
                work.stored.emplace_back(key, *text);
        }
        if (auto it = remote.find(utf8(key));
            it != remote.end() && it->is_string() && qsizetype(it->get_ref<const std::string &>().size()) >= kDigestOffLoopChars)
            work.remote.emplace_back(key, it->get_ref<const std::string &>());
    }
    // With nothing large to digest, the thread switch is skipped; the empty result makes
    // remoteDigest compute what it needs on the spot.
    if (work.stored.empty() && work.remote.empty())
        co_return RemoteDigests();
    struct Digests {
        std::vector<QString> stored;
        RemoteDigests remote;
    };
    // The worker gets its own copy of the work list, so it reads neither the store nor the
    // caller's JSON from another thread.
    QFuture<Digests> running = QtConcurrent::run([work] {
        Digests out;
        for (const auto &[key, text] : work.stored)
            out.stored.push_back(digestOfText(text.toStdString()));
        for (const auto &[key, text] : work.remote) {
            out.remote.digests.insert(key, digestOfText(text));
            out.remote.texts.insert(key, QString::fromStdString(text));
        }
        return out;
    });
    const Digests digests = co_await running;
    auto &entries = program().get<StoredDigests>().entries;
    // Results come back in the order of work.stored, so the index pairs them. If the store changed
    // meanwhile, the entry does no harm: storedDigest sees another buffer and digests afresh.
    for (size_t i = 0; i < work.stored.size(); ++i)
        entries.insert(work.stored[i].first, {work.stored[i].second, digests.stored[i]});
    co_return digests.remote;
}

// Uses the digest made on the worker when there is one for this text, and otherwise computes it
// here. The known digests must come from the same remote values.
QString remoteDigest(const QString &key, const std::optional<HueJson> &service, const RemoteDigests &known)
{
    if (service && service->is_string())
        if (auto it = known.digests.constFind(key); it != known.digests.constEnd())
            return *it;
    return digestOf(service);
}

// Decides without writing: it reads the store and the confirmed digests, and leaves the changes to
// applyReconciled and the upload to the caller.
Reconciled reconcile(const HueJson &remote, const RemoteDigests &remoteDigests = {})
{
    Reconciled result;
    const HueJson digests = confirmedDigests();
    for (const QString &key : zelvaneSyncedPreferenceKeys()) {
        const std::string name = utf8(key);
        const std::optional<HueJson> local = storedJson(key);
        std::optional<HueJson> service;
        if (auto it = remote.find(name); it != remote.end())
            service = *it;
        auto digest = digests.find(name);
        const bool known = digest != digests.end() && digest->is_string();
        // A key that was never confirmed counts as unsent as soon as it has a local value; without
        // one there is nothing to protect and the service's value may be taken.
        const bool unsent = known ? fromUtf8(digest->get<std::string>()) != storedDigest(key) : local.has_value();
        if (!unsent) {
            if (service) {
                result.apply[name] = *service;
                result.upload[name] = *service;
                result.taken << key;
            } else if (local) {
                // The upload carries confirmed values too, so a key the account lacks is sent
                // again from here.
                result.upload[name] = *local;
            }
            continue;
        }
        if (!local) {
            // Removed here and not confirmed: the service's value, if any,
            // comes back rather than being lost.
            if (service) {
                result.apply[name] = *service;
                result.upload[name] = *service;
                result.taken << key;
            }
            continue;
        }
        const bool serviceChanged =
            service && (!known || fromUtf8(digest->get<std::string>()) != remoteDigest(key, service, remoteDigests));
        // Example with a confirmed "A" and a local "B": if the service still has "A", its digest
        // matches and "B" is uploaded; if it has "C", both sides changed and the merge decides.
        // serviceChanged implies that a service value exists, which makes the dereference valid.
        if (!serviceChanged || *service == *local) {
            result.upload[name] = *local;
            continue;
        }
        const HueJson merged = zelvaneMergeStoredValue(service, local);
        // When the merge yields the local value there is nothing to write here, but it is still
        // uploaded.
        if (merged != *local)
            result.apply[name] = merged;
        result.upload[name] = merged;
    }
    return result;
}

QCoro::Task<> applySyncedValues(const HueJson &values, const QHash<QString, QString> &converted);

QCoro::Task<> applyReconciled(const Reconciled &reconciled, RemoteDigests remoteDigests = {})
{
    // The values and their digests land in one save.
    // Only the keys that take the account's value as it is (a merge is another text).
    QHash<QString, QString> converted;
    // A merged value must not appear in this map, or the account's raw text would be stored in its
    // place.
    for (const QString &key : reconciled.taken)
        if (auto it = remoteDigests.texts.constFind(key); it != remoteDigests.texts.constEnd())
            converted.insert(key, *it);
    co_await applySyncedValues(reconciled.apply, converted);
    QStringList taken;
    auto &entries = program().get<StoredDigests>().entries;
    for (const QString &key : reconciled.taken) {
        const std::optional<HueJson> stored = storedJson(key);
        // The store may differ from the account's value: a kind of value that cannot be stored is
        // skipped, and a magic key sent as "1" is kept as 1.0. Such keys are not confirmed. The
        // const lookup needs an existing member, and reconcile fills apply for each taken key.
        if (!stored || *stored != reconciled.apply[utf8(key)])
            continue;
        taken << key;
        // The text taken from the account has the account's digest.
        const PrefValue value = zelvanePrefs().get(key);
        if (const QString *text = std::get_if<QString>(&value); text && remoteDigests.digests.contains(key))
            entries.insert(key, {*text, remoteDigests.digests.value(key)});
    }
    // Merged keys are left out on purpose: the account does not hold the merge until the upload
    // succeeds, and confirmSent records it then.
    confirmKeys(taken);
}

// The snapshot of a restore: every synced key as the account holds it.
QCoro::Task<> acceptRestore(const HueJson &snapshot, const HueJson &preferences)
{
    // A push still waiting was armed for the state that the restore replaces.
    zelvanePreferenceSync().pushTimer.reset();
    // A key missing from the backup is removed here, so that old local values do not survive the
    // restore and go back up later.
    for (const QString &key : zelvaneSyncedPreferenceKeys())
        if (!preferences.contains(utf8(key)))
            zelvanePrefs().remove(key);
    co_await zelvaneApplySyncedPreferences(preferences);
    // Covers the removed keys as well: their digest becomes "absent", so the removal does not
    // count as an unsent change.
    confirmKeys(zelvaneSyncedPreferenceKeys());
    // Written last, as it marks the restore as taken. If an earlier step throws, the old revision
    // stays and the restore is still pending at the next look.
    zelvanePrefs().setString(kZelvaneRestoreRevisionKey, restoreRevisionOf(snapshot));
}

std::optional<QString> storedRevision() { return zelvanePrefs().getString(kZelvaneRestoreRevisionKey); }

QCoro::Task<QString> pushLocked(SyncToken token);
void schedulePushIn(int64_t ms);

QCoro::Task<> runScheduledPush()
{
    // Counts running pushes; the local destructor below takes the count back on each way out,
    // including exceptions.
    ++zelvanePreferenceSync().scheduledPushes;
    struct Done {
        ~Done() { --zelvanePreferenceSync().scheduledPushes; }
    } done;
    // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and
    // the synchronisation runs after it.
    bool restored = false;
    try {
        co_await zelvanePushPreferences();
        zelvanePreferenceSync().retryDelayMs = kFirstRetryMs;
        co_return;
    } catch (const HueFixedBackupException &) {
        restored = true;
    } catch (...) {
    }
    if (restored) {
        // A backup was restored in the account: take it instead.
        try {
            co_await zelvaneSynchronizeNow();
        } catch (...) {
        }
        co_return;
    }
    auto &after = zelvanePreferenceSync();
    // No retry when nothing is left to send, or when a newer change has armed its own timer during
    // the push; that timer will send everything.
    if (!zelvaneAnySyncKeyUnsent() || after.pushTimer)
        co_return;
    const int64_t delay = after.retryDelayMs;
    // Starting from the 30 s that a successful push sets, repeated failures wait 30, 60, 120, 240,
    // 480 and then 600 s, the last doubling to 960 being capped.
    after.retryDelayMs = std::min(after.retryDelayMs * 2, kLongestRetryMs);
    schedulePushIn(delay);
}

// Replaces a timer that is already armed, so a burst gives one push. With a 2 s delay, changes at
// 0, 1 and 1.5 s lead to a push at 3.5 s.
void schedulePushIn(int64_t ms)
{
    // Outside any operation: a cancelled screen action never stops it.
    auto &state = zelvanePreferenceSync();
    state.pushTimer = zelvaneClock().startTimer(ms, [] {
        // Cleared before the push starts: a set pushTimer means a push that is waiting, not one
        // that is running, and runScheduledPush relies on that to notice newer changes.
        zelvanePreferenceSync().pushTimer.reset();
        zelvaneSpawn(runScheduledPush(), "preference push");
    });
}

void onSyncedChange()
{
    if (!signedIn())
        return;
    schedulePushIn(kPushDelayMs);
}

// Must run with the turn held. A restore pending in the account comes first, then the one-time
// modes upload_once and restore_once, each with its own return. Otherwise an empty account
// receives the local values, a first synchronisation merges both sides, and later ones reconcile
// key by key. The token is checked after the awaits so that a cancelled operation stops before its
// next step.
QCoro::Task<QString> synchronizeLocked(SynchronizeOptions options, SyncToken token)
{
    co_await zelvaneEnsureDeviceName(token);
    token.check();
    co_await zelvaneSyncBridgeAccess();
    token.check();

    const Snapshot snapshot = co_await readSnapshot(kSnapshotMs, token);
    token.check();
    if (snapshot.status == 401)
        co_return kSignInText;
    if (snapshot.status != 200)
        throw ZelvaneUserError(QStringLiteral("Serveur de synchronisation indisponible (%1)").arg(snapshot.status));

    const HueJson &remote = snapshot.preferences;
    const QString mode = textForm(hueMember(snapshot.body, "sync_mode"), QStringLiteral("bidirectional"));
    const HueJson local = zelvaneLocalSyncPayload();
    // Read before any branch writes the sync time, which would make a first synchronisation look
    // like a later one.
    const bool neverSynced = !zelvanePrefs().contains(kZelvaneLastSyncKey);

    // An account without a revision clears the stored one, so whatever revision a later restore
    // brings will differ and be noticed.
    if (restoreRevisionOf(snapshot.body).isEmpty())
        zelvanePrefs().setString(kZelvaneRestoreRevisionKey, QString());

    if (zelvaneAccountRestorePending(snapshot.body)) {
        co_await acceptRestore(snapshot.body, remote);
        token.check();
        // Taking the pending restore also fulfils a restore_once request, so it is acknowledged
        // here instead of being carried out a second time.
        if (mode == QLatin1String("restore_once")) {
            co_await postAck("restored", kSnapshotMs, token);
            token.check();
        }
        storeSyncTime();
        co_await zelvanePrefs().flushOffLoop();
        co_return kRestoredText;
    }

    if (mode == QLatin1String("upload_once")) {
        // Sends the local values as they are, with no reconcile: this mode replaces what the
        // account holds.
        const HttpOutcome put = co_await putPreferences(local, token);
        token.check();
        if (put.status != 200)
            throw ZelvaneUserError(QStringLiteral("Sauvegarde impossible (%1)").arg(put.status));
        confirmSent(local);
        storeSyncTime();
        co_await zelvanePrefs().flushOffLoop();
        co_return QStringLiteral("Configuration sauvegardée sur le serveur");
    }

    if (mode == QLatin1String("restore_once")) {
        // Returns without an acknowledgement or a new sync time, because nothing was restored.
        if (remote.empty())
            co_return QStringLiteral("Aucune sauvegarde à restaurer");
        // Unlike acceptRestore, this leaves local keys that the account lacks in place.
        co_await zelvaneApplySyncedPreferences(remote);
        token.check();
        // A restore replaces local changes: what it wrote is confirmed.
        confirmKeys(zelvaneSyncedPreferenceKeys());
        co_await postAck("restored", kSnapshotMs, token);
        token.check();
        storeSyncTime();
        co_await zelvanePrefs().flushOffLoop();
        co_return QStringLiteral("Configuration restaurée depuis le serveur");
    }

    if (remote.empty() && !local.empty()) {
        const HttpOutcome put = co_await putPreferences(local, token);
        token.check();
        if (put.status != 200)
            throw ZelvaneUserError(QStringLiteral("Enregistrement impossible (%1)").arg(put.status));
        confirmSent(local);
    } else if (!remote.empty() && neverSynced && !local.empty()) {
        // Starts from the account and merges in each local value. With plain numbers, account
        // {a:1, b:2} and local {b:3, c:4} give {a:1, b:3, c:4}.
        HueJson merged = remote;
        for (auto &[key, value] : local.items())
            merged[key] = zelvaneMergeStoredValue(remote.contains(key) ? std::optional<HueJson>(remote[key]) : std::nullopt, value);
        co_await zelvaneApplySyncedPreferences(merged);
        token.check();
        // Sent after being applied here. If the upload is refused, the throw skips the sync time
        // and the confirmation, so the merged values still count as unsent.
        const HttpOutcome put = co_await putPreferences(merged, token);
        token.check();
        if (put.status != 200)
            throw ZelvaneUserError(QStringLiteral("Fusion impossible (%1)").arg(put.status));
        confirmSent(merged);
    } else if (!remote.empty()) {
        // The service's values, except for changes not confirmed yet, which
        // are kept (merged when the service changed them too) and sent.
        const RemoteDigests digests = co_await digestLargeTexts(remote);
        token.check();
        const Reconciled reconciled = reconcile(remote, digests);
        co_await applyReconciled(reconciled, digests);
        token.check();
        // After a plain pull the taken keys are confirmed and no upload follows; it is needed for
        // local changes, merges and keys that could not be confirmed.
        if (zelvaneAnySyncKeyUnsent()) {
            const HttpOutcome put = co_await putPreferences(reconciled.upload, token);
            token.check();
            if (put.status == 200)
                confirmSent(reconciled.upload);
            else if (put.status == 409)
                throw HueFixedBackupException(kConflictText);
            else
                throw ZelvaneUserError(QStringLiteral("Enregistrement impossible (%1)").arg(put.status));
        }
    }
    if (options.refreshInventory && zelvanePreferenceSyncHooks().refreshInventory) {
        // What was taken is on disk before the inventory's requests.
        co_await zelvanePrefs().flushOffLoop();
        token.check();
        const bool changed = co_await zelvanePreferenceSyncHooks().refreshInventory(token);
        token.check();
        if (changed) {
            // Calls pushLocked directly because this function's caller already holds the turn:
            // zelvanePushPreferences would wait for that same turn and neither would finish.
            co_await pushLocked(token);
            token.check();
        }
    }
    storeSyncTime();
    co_await zelvanePrefs().flushOffLoop();
    co_return remote.empty() ? QStringLiteral("Préférences envoyées") : QStringLiteral("Préférences récupérées");
}

// Must run with the turn held. It reads and reconciles before uploading, so a change made on
// another device is taken or merged instead of being overwritten by this device's older value.
QCoro::Task<QString> pushLocked(SyncToken token)
{
    // Remembered so that the end of the push can tell whether another change was requested while
    // it was running.
    const int changes = zelvaneSyncSchedule().requests;
    co_await zelvaneEnsureDeviceName(token);
    token.check();

    const Snapshot snapshot = co_await readSnapshot(kSnapshotMs, token);
    token.check();
    if (snapshot.status == 401)
        co_return kSignInText;
    if (snapshot.status != 200)
        throw ZelvaneUserError(QStringLiteral("Serveur de synchronisation indisponible (%1)").arg(snapshot.status));
    // Uploading now would overwrite the restored backup. The exception type matters:
    // runScheduledPush catches it and synchronises instead of retrying the push.
    if (zelvaneAccountRestorePending(snapshot.body))
        throw HueFixedBackupException(kConflictText);

    const RemoteDigests digests = co_await digestLargeTexts(snapshot.preferences);
    token.check();
    const Reconciled reconciled = reconcile(snapshot.preferences, digests);
    co_await applyReconciled(reconciled, digests);
    token.check();
    const HttpOutcome put = co_await putPreferences(reconciled.upload, token);
    token.check();
    if (put.status == 401)
        co_return kSignInText;
    if (put.status == 409)
        throw HueFixedBackupException(kConflictText);
    if (put.status != 200)
        throw ZelvaneUserError(QStringLiteral("Enregistrement impossible (%1)").arg(put.status));
    confirmSent(reconciled.upload);
    storeSyncTime();
    // The due mark is cleared only if no request arrived since the start; otherwise the newer
    // change may have missed this upload and must stay due.
    if (zelvaneSyncSchedule().requests == changes)
        zelvaneSyncSchedule().due = false;
    co_await zelvanePrefs().flushOffLoop();
    token.check();
    co_await zelvaneSyncBridgeAccess();
    token.check();
    co_return QStringLiteral("Préférences envoyées");
}

// Overlays the top level only: {a:{x:1}} with local {a:{y:2}} gives {a:{y:2}}. Nested content that
// needs both sides must be overlaid separately.
HueJson objectOverlay(const HueJson &remote, const HueJson &local)
{
    HueJson result = remote;
    for (auto &[key, value] : local.items())
        result[key] = value;
    return result;
}

// Identifies a list item by its first non-null field among id, name and title. The field name is
// part of the key, so an id "x" and a name "x" stay apart. An item without these fields is
// identified by its whole text, so only equal ones coincide.
std::string itemKey(const HueJson &item)
{
    if (item.is_object())
        for (const char *field : {"id", "name", "title"}) {
            auto it = item.find(field);
            if (it != item.end() && !it->is_null())
                return std::string(field) + ":" + (it->is_string() ? it->get<std::string>() : it->dump());
        }
    return item.dump(-1, ' ', false, HueJson::error_handler_t::replace);
}

} // namespace

PreferenceSyncHooks &zelvanePreferenceSyncHooks() { return program().get<PreferenceSyncHooks>(); }
PreferenceSyncState &zelvanePreferenceSync() { return program().get<PreferenceSyncState>(); }

std::optional<HueJson> zelvaneSnapshotPreferences(const HueJson &snapshot)
{
    const HueJson *preferences = hueMember(snapshot, "preferences");
    if (!preferences)
        return std::nullopt;
    if (preferences->is_object())
        return *preferences;
    // PHP encodes an empty map as [], so an empty array stands for no preferences. A filled array
    // has no keys to match and is treated as malformed.
    if (preferences->is_array() && preferences->empty())
        return HueJson::object();
    return std::nullopt;
}

// Keys without a stored value are left out rather than sent as null.
HueJson zelvaneLocalSyncPayload()
{
    HueJson payload = HueJson::object();
    for (const QString &key : zelvaneSyncedPreferenceKeys())
        if (std::optional<HueJson> value = storedJson(key))
            payload[utf8(key)] = std::move(*value);
    return payload;
}

// Adds the revision of the last restore this device took, which tells the service what the values
// are based on; the callers read a 409 as a restore not yet taken here.
HueJson zelvanePreferenceUpload(const HueJson &payload)
{
    HueJson body = HueJson::object();
    body["preferences"] = payload;
    body["restore_revision"] = utf8(storedRevision().value_or(QString()));
    return body;
}

HueJson zelvaneMergeStoredValue(const std::optional<HueJson> &remote, const std::optional<HueJson> &local)
{
    if (!local)
        return remote.value_or(HueJson());
    // Only two texts can be merged, since structured preferences are stored as JSON text. For
    // numbers, booleans and lists, the local value wins.
    if (!remote || !remote->is_string() || !local->is_string())
        return *local;
    const std::optional<HueJson> r = zelvaneDecodeJson(QByteArray::fromStdString(remote->get<std::string>()));
    const std::optional<HueJson> l = zelvaneDecodeJson(QByteArray::fromStdString(local->get<std::string>()));
    if (!r || !l)
        return *local;
    if (r->is_object() && l->is_object()) {
        HueJson result = objectOverlay(*r, *l);
        const HueJson *rb = hueObjectMember(*r, "by_bridge");
        const HueJson *lb = hueObjectMember(*l, "by_bridge");
        // The overlay above would replace the account's whole by_bridge with the local one.
        // Overlaying it again one level deeper keeps both: account {b1:1} and local {b2:2} give
        // {b1:1, b2:2}.
        if (rb && lb)
            result["by_bridge"] = objectOverlay(*rb, *lb);
        return utf8(hueJsonText(result));
    }
    if (r->is_array() && l->is_array()) {
        std::vector<std::string> order;
        std::map<std::string, HueJson> items;
        // The account's side goes first, so its order is kept and local items replace their
        // counterpart in place. Account ids 1, 2 and local ids 2, 3 give 1, 2, 3 with the local
        // content for 2; an item held by one side alone is kept.
        for (const HueJson *side : {&*r, &*l})
            for (const HueJson &item : *side) {
                const std::string k = itemKey(item);
                if (!items.contains(k))
                    order.push_back(k);
                items[k] = item;
            }
        HueJson list = HueJson::array();
        for (const std::string &k : order)
            list.push_back(items[k]);
        return utf8(hueJsonText(list));
    }
    return *local;
}

QCoro::Task<> zelvaneApplySyncedPreferences(HueJson values)
{
    co_await applySyncedValues(values, {});
}

namespace {

// `converted`: texts of `values` already made ready as the store keeps them
// (the large ones, on a worker thread), by key.
QCoro::Task<> applySyncedValues(const HueJson &values, const QHash<QString, QString> &converted)
{
    PreferenceStore &store = zelvanePrefs();
    const std::optional<QString> automationBefore = hueGetString(QStringLiteral("zelvane_auto_settings_v2"));
    for (const QString &key : zelvaneSyncedPreferenceKeys()) {
        auto it = values.find(utf8(key));
        // A key missing from the values is left untouched; removing keys is acceptRestore's task.
        if (it == values.end())
            continue;
        const HueJson &value = *it;
        if (magicKeys().contains(key)) {
            std::optional<double> number;
            if (value.is_number())
                number = value.get<double>();
            else if (value.is_string()) {
                bool ok = false;
                const double parsed = fromUtf8(value.get<std::string>()).trimmed().toDouble(&ok);
                if (ok)
                    number = parsed;
            }
            if (number && std::isfinite(*number))
                store.setDouble(key, *number);
            continue;
        }
        // The store's type follows the JSON type. Null, objects and arrays with a non-text item
        // match no branch and leave the stored value as it was, while an empty array is stored as
        // an empty list.
        if (value.is_string())
            store.setString(key, converted.contains(key) ? converted.value(key) : fromUtf8(value.get_ref<const std::string &>()));
        else if (value.is_boolean())
            store.setBool(key, value.get<bool>());
        else if (value.is_number_integer())
            store.setInt(key, value.get<int64_t>());
        else if (value.is_number_float() && std::isfinite(value.get<double>()))
            store.setDouble(key, value.get<double>());
        else if (value.is_array() && std::all_of(value.begin(), value.end(), [](const HueJson &v) { return v.is_string(); })) {
            QStringList list;
            for (const HueJson &item : value)
                list << fromUtf8(item.get<std::string>());
            store.setStringList(key, list);
        }
    }
    // Compares the text before and after, so listeners of the revision are not woken when the same
    // automation document is written again.
    if (hueGetString(QStringLiteral("zelvane_auto_settings_v2")) != automationBefore)
        zelvaneAutomationRevision().increment();
    if (zelvanePreferenceSyncHooks().afterApply)
        co_await zelvanePreferenceSyncHooks().afterApply(values.contains("zelvane_notifications_v1"));
}

} // namespace

// Tests for a difference, not for a newer revision: with "r4" stored, "r5" is pending, "r4" is
// not, and an empty revision never is.
bool zelvaneAccountRestorePending(const HueJson &snapshot)
{
    const QString revision = restoreRevisionOf(snapshot);
    return !revision.isEmpty() && revision != storedRevision().value_or(QString());
}

// Takes a snapshot without uploading: local changes and merges stay unsent for a later push.
// Parameters are taken by value because the coroutine needs them across its awaits.
QCoro::Task<> zelvaneAcceptAccountSnapshot(HueJson snapshot, HueJson preferences)
{
    if (zelvaneAccountRestorePending(snapshot)) {
        co_await acceptRestore(snapshot, preferences);
        co_return;
    }
    const RemoteDigests digests = co_await digestLargeTexts(preferences);
    const Reconciled reconciled = reconcile(preferences, digests);
    co_await applyReconciled(reconciled, digests);
    // At this point the revision is either empty or equal to the stored one, so the write has an
    // effect only when the account no longer announces a restore.
    zelvanePrefs().setString(kZelvaneRestoreRevisionKey, restoreRevisionOf(snapshot));
}

// Without a confirmed digest, a key is unsent if the store holds it. With one, a removal also
// counts, since the digest of a missing value is "absent".
bool zelvaneSyncKeyUnsent(const QString &key)
{
    const HueJson digests = confirmedDigests();
    auto digest = digests.find(utf8(key));
    if (digest == digests.end() || !digest->is_string())
        return zelvanePrefs().contains(key);
    return fromUtf8(digest->get<std::string>()) != storedDigest(key);
}

bool zelvaneAnySyncKeyUnsent()
{
    for (const QString &key : zelvaneSyncedPreferenceKeys())
        if (zelvaneSyncKeyUnsent(key))
            return true;
    return false;
}

QCoro::Task<QString> zelvaneSynchronizeNow(SynchronizeOptions options, SyncToken token)
{
    // Kept in the coroutine frame until the function ends. The wait may last as long as another
    // synchronisation, hence the token check before any work starts.
    const std::unique_ptr<SyncTurn> turn = co_await SyncTurn::take();
    token.check();
    QString result = co_await synchronizeLocked(options, token);
    co_return result;
}

QCoro::Task<QString> zelvanePushPreferences(SyncToken token)
{
    const std::unique_ptr<SyncTurn> turn = co_await SyncTurn::take();
    token.check();
    QString result = co_await pushLocked(token);
    co_return result;
}

// Stops a push that is still waiting, not one already running. The result lets the caller give the
// push back later through zelvaneRestartPendingPush.
bool zelvaneStopPendingPush()
{
    auto &state = zelvanePreferenceSync();
    const bool pending = state.pushTimer != nullptr;
    state.pushTimer.reset();
    return pending;
}

// Arms the full 2 s delay again rather than the rest of the old one, and does nothing when signed
// out.
void zelvaneRestartPendingPush() { onSyncedChange(); }

QCoro::Task<> zelvaneAcceptRestoredBackup(HueJson snapshot, HueJson preferences)
{
    co_await acceptRestore(snapshot, preferences);
    storeSyncTime();
    co_await zelvanePrefs().flushOffLoop();
}

// Connects the schedule's change requests to the delayed push.
void zelvaneInstallPreferenceSync()
{
    zelvaneSyncSchedule().handler = [] { onSyncedChange(); };
}

QCoro::Task<> zelvaneCheckRequestedSync()
{
    auto &state = zelvanePreferenceSync();
    // One check at a time: a synchronisation may outlast the interval between two ticks, and the
    // flag keeps the next tick from handling the same request again.
    if (state.syncRequestBusy || !signedIn())
        co_return;
    state.syncRequestBusy = true;
    struct Clear {
        ~Clear() { zelvanePreferenceSync().syncRequestBusy = false; }
    } clear;
    try {
        HttpExchange get{.url = zelvaneAccountUrl(kPendingPath), .headers = zelvaneAccountHeaders(false), .timeoutMs = kRequestCheckMs};
        const HttpOutcome outcome = co_await zelvaneAccountExchange(std::move(get), SyncToken());
        if (!outcome.answered() || outcome.status != 200)
            co_return;
        const std::optional<HueJson> body = hueDecodeJson(outcome.body);
        if (!body || !body->is_object())
            co_return;
        const QString requested = textForm(hueMember(*body, "requested_at"), QString());
        // A request already handled is skipped, even if the service goes on reporting it.
        if (requested.isEmpty() || requested == zelvanePreferenceSync().lastSyncRequest)
            co_return;
        co_await zelvaneSynchronizeNow();
        co_await postAck("request_completed", kRequestCheckMs, SyncToken());
        // Remembered after the synchronisation and its acknowledgement; an exception from either
        // leaves the request open for another attempt.
        zelvanePreferenceSync().lastSyncRequest = requested;
    } catch (...) {
        // The next tick tries again.
    }
}

// Takes the account's values with a shorter time limit than a normal synchronisation and sends
// nothing. Any failure, refusal or empty account returns false, and the caller goes on with what
// the store holds.
QCoro::Task<bool> zelvaneRestorePreferencesBeforeUi()
{
    if (!signedIn())
        co_return false;
    try {
        const Snapshot snapshot = co_await readSnapshot(kRestoreBeforeUiMs, SyncToken());
        if (snapshot.status != 200)
            co_return false;
        const HueJson *preferences = hueObjectMember(snapshot.body, "preferences");
        if (!preferences || preferences->empty())
            co_return false;
        co_await zelvaneAcceptAccountSnapshot(snapshot.body, *preferences);
        storeSyncTime();
        co_await zelvanePrefs().flushOffLoop();
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// Leaves out the inventory refresh and drops any error; keys that could not be sent stay unsent.
QCoro::Task<> zelvaneAutoSync()
{
    if (!signedIn())
        co_return;
    try {
        const SynchronizeOptions options{.refreshInventory = false};
        co_await zelvaneSynchronizeNow(options);
        co_await zelvaneSyncBridgeAccess();
    } catch (...) {
    }
}

// Fetches the automation document alone, far less than a full synchronisation. It gives way to
// local work: a due push, an unsent key, a one-time mode or a pending restore makes it leave the
// store unchanged.
QCoro::Task<> zelvaneRefreshAutomationSettings()
{
    auto &state = zelvanePreferenceSync();
    if (state.automationRefreshBusy || zelvaneSyncSchedule().due || !signedIn())
        co_return;
    const int changes = zelvaneSyncSchedule().requests;
    const std::optional<QString> token = hueGetString(kZelvaneSyncTokenKey);
    const QString automationKey = QStringLiteral("zelvane_auto_settings_v2");
    const std::optional<QString> localText = hueGetString(automationKey);
    state.automationRefreshBusy = true;
    struct Clear {
        ~Clear() { zelvanePreferenceSync().automationRefreshBusy = false; }
    } clear;
    try {
        HttpHeaders headers = zelvaneAccountHeaders(false);
        // The tag is sent only for the same account token and while the device still holds the
        // document it was recorded with. Otherwise an "unchanged" answer would leave a different
        // local text in place.
        if (state.automationEtag && state.automationEtagToken == token && state.automationEtagDocument == localText)
            headers.append({"If-None-Match", state.automationEtag->toUtf8()});
        HttpExchange get{.url = zelvaneAccountUrl(kPreferencesPath + QStringLiteral("?scope=automation")),
                         .headers = headers,
                         .timeoutMs = kRequestCheckMs};
        const HttpOutcome outcome = co_await zelvaneAccountExchange(std::move(get), SyncToken());
        // Also ends the call on a 304, the answer to a matching tag: there is nothing new to
        // apply.
        if (!outcome.answered() || outcome.status != 200)
            co_return;
        // Everything is tested again after the request. A local change, a new token or a newly
        // requested push during the wait makes the answer outdated, and applying it could
        // overwrite the user's edit.
        if (zelvaneSyncSchedule().requests != changes || zelvaneSyncSchedule().due || hueGetString(kZelvaneSyncTokenKey) != token
            || hueGetString(automationKey) != localText || zelvaneAnySyncKeyUnsent())
            co_return;
        const std::optional<HueJson> body = hueDecodeJson(outcome.body);
        if (!body || !body->is_object())
            co_return;
        const QString mode = textForm(hueMember(*body, "sync_mode"), QStringLiteral("bidirectional"));
        if (mode != QLatin1String("bidirectional") || zelvaneAccountRestorePending(*body))
            co_return;
        auto &after = zelvanePreferenceSync();
        const QByteArray etag = outcome.header("ETag");
        after.automationEtag = etag.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(etag));
        after.automationEtagToken = token;
        const HueJson *preferences = hueObjectMember(*body, "preferences");
        const HueJson *document = preferences ? hueMember(*preferences, "zelvane_auto_settings_v2") : nullptr;
        if (!document || !document->is_string())
            co_return;
        const QString remoteText = fromUtf8(document->get<std::string>());
        const std::optional<HueJson> decoded = hueDecodeJson(remoteText);
        if (!decoded || !decoded->is_object())
            co_return;
        // Remembers the account's text, not the local one, so the next call sends the tag only if
        // this text really ended up in the store.
        after.automationEtagDocument = remoteText;
        if (localText == remoteText)
            co_return;
        HueJson only = HueJson::object();
        only["zelvane_auto_settings_v2"] = *document;
        co_await zelvaneApplySyncedPreferences(only);
        // Confirmed at once, so that the value just taken does not count as a local change and get
        // sent back.
        confirmKeys({automationKey});
        co_await zelvanePrefs().flushOffLoop();
    } catch (...) {
    }
}

QString zelvaneReadableSyncDate(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return QStringLiteral("Jamais synchronisé");
    const std::optional<ZelvaneDateTime> date = ZelvaneDateTime::parseIso(*text);
    // A text that is not a readable date is shown as it is stored.
    if (!date)
        return *text;
    // The parsed time is in microseconds and Qt expects milliseconds; the result is shown in local
    // time, for example "05.03.2024 à 14:07".
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(date->micros / 1000, Qt::LocalTime);
    return local.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" à ") + local.toString(QStringLiteral("HH:mm"));
}
