/*
 * Keeps every preference in a sorted map in memory and treats the JSON file as a copy of it, read
 * once in the constructor. A change goes into the map, marks it dirty and queues one zero-delay
 * timer; that timer hands a snapshot to the shared Writer, whose coroutine writes snapshots on a
 * worker thread until none is waiting. The blocking flush skips the snapshots: it waits for the
 * write under way, then writes the map itself. Writer is held by shared pointer because the
 * coroutine can resume after the store is destroyed, and it checks a flag before it touches the
 * store again.
 */
#include "store/preference_store.h"

#include "base/problem_log.h"
#include "base/json_depth.h"
#include "base/shared_result.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <nlohmann/json.hpp>

using ordered_json = nlohmann::ordered_json;

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Null, objects and lists holding anything but text have no stored form and give nullopt. One such
// value makes load() refuse the whole file, so a new value type must be added here and in
// valueToJson() together.
std::optional<PrefValue> valueFromJson(const ordered_json &v)
{
    if (v.is_boolean())
        return PrefValue(v.get<bool>());
    if (v.is_number_integer()) {
        // The parser holds non-negative integers as unsigned. 9223372036854775808 is one above
        // INT64_MAX and would turn negative in the cast, so it is refused.
        if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX))
            return std::nullopt;
        return PrefValue(v.get<int64_t>());
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        return PrefValue(d);
    }
    if (v.is_string())
        return PrefValue(QString::fromStdString(v.get<std::string>()));
    if (v.is_array()) {
        QStringList list;
        for (const auto &item : v) {
            if (!item.is_string())
                return std::nullopt;
            list.append(QString::fromStdString(item.get<std::string>()));
        }
        return PrefValue(list);
    }
    return std::nullopt;
}

// The types survive a round trip: a real of 3.0 is written as 3.0, not 3, and so comes back as a
// double rather than an integer.
ordered_json valueToJson(const PrefValue &value)
{
    return std::visit(
        [](const auto &v) -> ordered_json {
            using T = std::decay_t<decltype(v)>;
            // set() turns an empty value into a removal, so the map holds none. A null written
            // here would make the next load refuse the file.
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, QString>) {
                return v.toStdString();
            } else if constexpr (std::is_same_v<T, QStringList>) {
                ordered_json array = ordered_json::array();
                for (const QString &s : v)
                    array.push_back(s.toStdString());
                return array;
            } else {
                return v;
            }
        },
        value);
}

// A save cut short (the program killed while writing) can leave the
// QSaveFile temporary behind where the file system has no unnamed temporary
// files: "<store file>.XXXXXX", owner-only, with the whole preference
// content. Only files of exactly that form, in the store's own folder, that
// are plain files of this user readable by nobody else are removed.
bool isStaleSaveTemporary(const QFileInfo &info, const QString &storeName)
{
    // The 7 is the dot plus six characters: for preferences.json (16 characters) only names of 23
    // characters pass, such as preferences.json.aB3xY9. The .unreadable- and .recovered- files are
    // longer and so are kept.
    const QString name = info.fileName();
    if (name.size() != storeName.size() + 7 || !name.startsWith(storeName) || name.at(storeName.size()) != QLatin1Char('.'))
        return false;
    for (qsizetype i = storeName.size() + 1; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool alphanumeric = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!alphanumeric)
            return false;
    }
    // isFile() follows links, so a link to a plain file would pass without the separate test.
    if (info.isSymLink() || !info.isFile())
        return false;
    constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                             | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((info.permissions() & kOthers) != 0)
        return false;
#ifdef Q_OS_UNIX
    if (info.ownerId() != uint(::getuid()))
        return false;
#endif
    return true;
}

// Must run before this store starts a save, since the temporary of a save in progress has the same
// form of name. The constructor calls it first for that reason.
void removeStaleSaveTemporaries(const QString &storePath)
{
    const QFileInfo store(storePath);
    const QDir folder = store.absoluteDir();
    if (!folder.exists())
        return;
    // Hidden entries are included because a store file whose name starts with a dot has
    // temporaries that start with one too.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (isStaleSaveTemporary(entry, store.fileName()))
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace

// What the worker thread gives back: whether the file holds the text, and
// the reason when it does not.
struct SaveOutcome {
    bool ok = false;
    QString error;
};

namespace {

// Uses only its arguments, so it can run on the worker thread as well as on the caller's.
// QSaveFile writes beside the target and renames on commit, so a failed open or write leaves the
// previous file in place.
SaveOutcome writeStoreFile(const QString &path, const std::string &text)
{
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        // Set before the first byte is written, so the content is not readable by others while the
        // temporary exists.
        file.setPermissions(kOwnerOnly);
        ok = file.write(text.data(), qint64(text.size())) == qint64(text.size());
        ok = file.commit() && ok;
    }
    if (!ok)
        return {false, file.errorString()};
    QFile::setPermissions(path, kOwnerOnly);
    return {true, QString()};
}

} // namespace

// The saves on the worker thread: the one being written and the text of the
// one that follows it; `done` completes when the writer has nothing left.
struct PreferenceStore::Writer {
    // True from startSave() until the loop ends; it keeps two loops from writing the same file at
    // once.
    bool looping = false;
    // Set by the destructor. Once it is true the loop must not use its store pointer.
    bool storeGone = false;
    // Invalid until the first save starts, hence the isValid() tests before each wait.
    QFuture<SaveOutcome> running;
    std::optional<std::map<QString, PrefValue>> next; // the values to write next (texts shared, not copied)
    // Starts completed with true, so waiting on a store that has saved nothing returns at once.
    // Each new loop puts a fresh result here.
    SharedResult<bool> done = SharedResult<bool>::ready(true);
};

// The cleanup comes before load() because load() may switch m_path to another name, and the
// leftovers carry the original one.
PreferenceStore::PreferenceStore(QString path, QObject *parent)
    : QObject(parent), m_path(std::move(path)), m_writer(std::make_shared<Writer>())
{
    removeStaleSaveTemporaries(m_path);
    load();
}

PreferenceStore::~PreferenceStore()
{
    // Comes first, so that a loop resuming later stops before it reaches the destroyed store.
    m_writer->storeGone = true;
    if (m_writer->running.isValid())
        m_writer->running.waitForFinished();
    // Both tests are needed: startSave() clears m_dirty as soon as it takes a snapshot, so a
    // snapshot still waiting shows only in next.
    if (m_dirty || m_writer->next)
        flushNow();
    m_writer->done.complete(false);
}

// All or nothing: with {"a":1,"b":null} the null is refused and the value of a is dropped with it.
// A file that does not exist is no problem and simply leaves the store empty.
void PreferenceStore::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("lecture impossible (%1)").arg(file.errorString());
    } else {
        const QByteArray data = file.readAll();
        file.close();
        // A document nested deeper than any preference needs, or with more
        // members in one object or list than the limit, is refused without
        // being built; the file is kept aside like any unreadable one.
        const ZelvaneJsonDecoded decoded = zelvaneDecodeJsonWithin(data, kZelvaneStoredJsonLimits);
        if (decoded.refusal == ZelvaneJsonRefusal::tooManyMembers) {
            problem = QStringLiteral("plus de %1 éléments dans un objet ou une liste").arg(kZelvaneJsonMaxMembers);
        } else if (!decoded.value) {
            problem = QStringLiteral("JSON invalide");
        } else {
            const ordered_json &doc = *decoded.value;
            if (!doc.is_object()) {
                problem = QStringLiteral("le document n'est pas un objet JSON");
            } else {
                for (auto it = doc.begin(); it != doc.end(); ++it) {
                    if (auto value = valueFromJson(it.value()))
                        m_values[QString::fromStdString(it.key())] = std::move(*value);
                    else
                        problem = QStringLiteral("valeur illisible pour la clé %1").arg(QString::fromStdString(it.key()));
                    if (!problem.isEmpty())
                        break;
                }
            }
        }
    }
    if (problem.isEmpty())
        return;

    // Drops the entries read before the bad one; otherwise the next save would write a partial set
    // as if it were complete.
    m_values.clear();
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString aside = m_path + QStringLiteral(".unreadable-") + stamp;
    // Two failures within the same millisecond would share a stamp, so -1, -2 and so on are tried
    // until the name is free.
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(m_path, aside)) {
        m_keptAside = aside;
        zelvaneReportWarning(QStringLiteral("Préférences illisibles (%1) : fichier conservé sous %2, démarrage avec des préférences vides")
                                 .arg(problem, QFileInfo(aside).fileName()));
    } else {
        // The unreadable file must never be overwritten: keep it and work
        // from a new file name for this run.
        m_keptAside = m_path;
        m_path = m_path + QStringLiteral(".recovered-") + stamp;
        zelvaneReportWarning(QStringLiteral("Préférences illisibles (%1) et impossibles à déplacer : nouvelles préférences dans %2")
                                 .arg(problem, QFileInfo(m_path).fileName()));
    }
}

bool PreferenceStore::contains(const QString &key) const { return m_values.count(key) != 0; }

// An empty variant means the key is absent; it cannot be confused with a stored value, because
// set() keeps no empty one.
PrefValue PreferenceStore::get(const QString &key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? PrefValue{} : it->second;
}

QStringList PreferenceStore::keys() const
{
    QStringList out;
    for (const auto &[key, value] : m_values)
        out.append(key);
    return out;
}

// A value stored under another type reads as absent, without conversion. The boolean, integer and
// list getters follow the same rule.
std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    auto it = m_values.find(key);
    if (it != m_values.end())
        if (auto s = std::get_if<QString>(&it->second))
            return *s;
    return std::nullopt;
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    auto it = m_values.find(key);
    if (it != m_values.end())
        if (auto b = std::get_if<bool>(&it->second))
            return *b;
    return std::nullopt;
}

std::optional<int64_t> PreferenceStore::getInt(const QString &key) const
{
    auto it = m_values.find(key);
    if (it != m_values.end())
        if (auto i = std::get_if<int64_t>(&it->second))
            return *i;
    return std::nullopt;
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    if (auto d = std::get_if<double>(&it->second))
        return *d;
    // Integers beyond 2^53 lose precision here: 9007199254740993 reads as 9007199254740992.
    if (auto i = std::get_if<int64_t>(&it->second))
        return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    auto it = m_values.find(key);
    if (it != m_values.end())
        if (auto l = std::get_if<QStringList>(&it->second))
            return *l;
    return std::nullopt;
}

// The map is updated before the signal goes out, so a listener that reads the key sees the new
// value, and its own writes join the save already queued. The signal is sent even when the new
// value equals the old one.
void PreferenceStore::set(const QString &key, PrefValue value)
{
    if (std::holds_alternative<std::monostate>(value)) {
        remove(key);
        return;
    }
    // The JSON writer turns infinity and NaN into null, which load() refuses, so one such value
    // would cost the whole file at the next start. The earlier value stays.
    if (auto d = std::get_if<double>(&value); d && !std::isfinite(*d)) {
        zelvaneReportWarning(QStringLiteral("Préférence %1 : valeur non finie refusée").arg(key));
        return;
    }
    m_values[key] = std::move(value);
    scheduleSave();
    Q_EMIT valueChanged(key);
}

void PreferenceStore::setDouble(const QString &key, double value) { set(key, value); }

void PreferenceStore::remove(const QString &key)
{
    // Removing an absent key causes neither a save nor a signal.
    if (m_values.erase(key) == 0)
        return;
    scheduleSave();
    Q_EMIT valueChanged(key);
}

void PreferenceStore::scheduleSave()
{
    m_dirty = true;
    if (m_saveQueued)
        return;
    m_saveQueued = true;
    // The store is the timer's context, so the callback is dropped if the store is destroyed
    // first. m_dirty is tested again because flushNow() may have written everything since.
    QTimer::singleShot(0, this, [this] {
        m_saveQueued = false;
        if (m_dirty)
            startSave();
    });
}

// Static and fed by argument, so the worker can run it without reading the live map. Map order
// gives the same key order in every save.
std::string PreferenceStore::contentText(const std::map<QString, PrefValue> &values)
{
    ordered_json doc = ordered_json::object();
    ZelvaneJsonObjectWriter members(doc);
    for (const auto &[key, value] : values)
        members[key.toStdString()] = valueToJson(value);
    return doc.dump(1, '\t');
}

void PreferenceStore::startSave()
{
    // Replaces a snapshot that has not started. With A being written, a save for B and then one
    // for C leave only C waiting, and C already holds B's changes.
    m_writer->next = m_values;
    // Cleared when the snapshot is taken, not when it is written, so a change made during the
    // write marks the store dirty again.
    m_dirty = false;
    if (m_writer->looping)
        return;
    m_writer->looping = true;
    // Must be in place before the loop starts, because flushOffLoop() copies it to wait for this
    // very run.
    m_writer->done = SharedResult<bool>();
    writeLoop(this, m_writer);
}

// Static, with its own share of the Writer, so its state outlives the store. After each wait,
// storeGone is tested before the store pointer is used.
QCoro::Task<> PreferenceStore::writeLoop(PreferenceStore *store, std::shared_ptr<Writer> writer)
{
    bool ok = true;
    while (writer->next && !writer->storeGone) {
        std::map<QString, PrefValue> values = std::move(*writer->next);
        // Moving from an optional leaves it engaged; without the reset the loop would see a
        // snapshot again and never end.
        writer->next.reset();
        // The file's text is made on the worker thread too.
        writer->running = QtConcurrent::run([path = store->m_path, values = std::move(values)] {
            return writeStoreFile(path, contentText(values));
        });
        QFuture<SaveOutcome> running = writer->running;
        const SaveOutcome outcome = co_await running;
        if (writer->storeGone)
            break;
        // Only the last round counts: a failed write followed by a good one completes with true,
        // since the later snapshot holds the full set of values.
        ok = outcome.ok;
        if (!outcome.ok) {
            // The values stay to be saved with the next change or flush.
            store->m_dirty = true;
            zelvaneReportWarning(QStringLiteral("Préférences non enregistrées : %1").arg(outcome.error));
        } else if (!writer->next && !store->m_dirty) {
            Q_EMIT store->saved();
        }
    }
    // Cleared before the result completes, so that code resumed by it can start a new loop.
    writer->looping = false;
    writer->done.complete(ok);
}

bool PreferenceStore::flushNow()
{
    // After the save under way; the one that would follow it is this one.
    if (m_writer->running.isValid())
        m_writer->running.waitForFinished();
    // The map is at least as new as the waiting snapshot, which would otherwise be written again
    // after this save.
    m_writer->next.reset();
    const SaveOutcome outcome = writeStoreFile(m_path, contentText(m_values));
    if (!outcome.ok) {
        zelvaneReportWarning(QStringLiteral("Préférences non enregistrées : %1").arg(outcome.error));
        return false;
    }
    m_dirty = false;
    Q_EMIT saved();
    return true;
}

QCoro::Task<bool> PreferenceStore::flush()
{
    // m_dirty alone is not enough: it is already false while its snapshot is still being written.
    if (!m_dirty && !m_writer->looping)
        co_return true;
    co_return flushNow();
}

QCoro::Task<bool> PreferenceStore::flushOffLoop()
{
    if (m_dirty)
        startSave();
    // What changes meanwhile goes with a later save: the values of this
    // call are on disk once the writer has nothing left.
    const SharedResult<bool> done = m_writer->done;
    // The local copy matters: a later startSave() may put a new result in the Writer, and the wait
    // must stay on the run that holds this call's values.
    co_return co_await done;
}
