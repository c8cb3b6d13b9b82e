#pragma once
// The per-user key-value store: one JSON file, typed values (text, boolean,
// integer, real, text list), read synchronously from memory, written whole
// and atomically with owner-only permissions.
//
// Plain setters are fire-and-forget: they change the value in memory at once
// and the file is rewritten from the next event-loop turn (several writes in
// one turn share one save). Those saves take the values on the event loop
// (their texts shared, not copied) and make the file's text, write it and
// sync it to the disk on a worker thread, one save at a time and in order (a
// save asked for while one is being written follows it), so that a large
// store never holds the event loop while the disk syncs.
//
// `flush()` writes now, on the event loop, after the save under way; an
// awaited write is `store.setX(...)` followed by `co_await store.flush()`.
// `flushOffLoop()` is the same awaited write done on the worker thread, for
// callers that keep large values and may wait a little longer.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <variant>

using PrefValue = std::variant<std::monostate, bool, int64_t, double, QString, QStringList>;

class PreferenceStore : public QObject {
    Q_OBJECT
public:
    // Opens the store kept in `path`. A file that cannot be read is renamed
    // aside (never overwritten), the problem is reported and the store starts
    // empty.
    explicit PreferenceStore(QString path, QObject *parent = nullptr);
    ~PreferenceStore() override;

    const QString &path() const { return m_path; }

    bool contains(const QString &key) const;
    PrefValue get(const QString &key) const;
    QStringList keys() const;

    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<int64_t> getInt(const QString &key) const;
    // Integers read as reals too.
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    void set(const QString &key, PrefValue value);
    void setString(const QString &key, const QString &value) { set(key, value); }
    void setBool(const QString &key, bool value) { set(key, value); }
    void setInt(const QString &key, int64_t value) { set(key, value); }
    // Non-finite reals cannot be kept; the write is refused and reported.
    void setDouble(const QString &key, double value);
    void setStringList(const QString &key, const QStringList &value) { set(key, value); }
    void remove(const QString &key);

    // Writes pending changes now. Completes with true when the values are on
    // disk (or nothing was pending), false when the save failed.
    QCoro::Task<bool> flush();
    // The same, written on the worker thread; completes with the outcome of
    // the saves that hold this call's values (later changes go with later saves).
    QCoro::Task<bool> flushOffLoop();
    // The same on the calling thread: returns once the file is written.
    bool flushNow();

    // The store file's time-stamped "kept aside" copy when opening found an
    // unreadable file; empty otherwise.
    const QString &keptAsidePath() const { return m_keptAside; }

Q_SIGNALS:
    void valueChanged(const QString &key);
    // The file holds every value now (after each successful save).
    void saved();

private:
    struct Writer;
    void load();
    void scheduleSave();
    // The file's text for these values.
    static std::string contentText(const std::map<QString, PrefValue> &values);
    // Takes the values in memory and starts writing them (after the save
    // under way, if any).
    void startSave();
    static QCoro::Task<> writeLoop(PreferenceStore *store, std::shared_ptr<Writer> writer);

    QString m_path;
    QString m_keptAside;
    std::map<QString, PrefValue> m_values;
    bool m_dirty = false;
    bool m_saveQueued = false;
    std::shared_ptr<Writer> m_writer;
};
