// The preference loader on a file with any content. Opening never crashes:
// the file is either read (and kept in place) or moved aside unchanged and
// the store starts empty. What was read is written back and reads back the
// same.
#include "fuzz_target.h"

#include "store/preference_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

std::map<QString, PrefValue> valuesOf(const PreferenceStore &store)
{
    std::map<QString, PrefValue> values;
    for (const QString &key : store.keys())
        values[key] = store.get(key);
    return values;
}

} // namespace

int zelvaneFuzzPreferenceStore(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    zelvaneFuzzCheck(folder.isValid(), "no temporary folder");
    QDir dir(folder.path());
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);

    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    {
        QFile file(path);
        zelvaneFuzzCheck(file.open(QIODevice::WriteOnly) && file.write(content) == content.size(), "cannot write the input");
    }

    std::map<QString, PrefValue> loaded;
    {
        PreferenceStore store(path);
        if (!store.keptAsidePath().isEmpty()) {
            zelvaneFuzzCheck(store.keys().isEmpty(), "a store whose file was moved aside is not empty");
            zelvaneFuzzCheck(!QFile::exists(path), "the unreadable file is still in place");
            zelvaneFuzzCheck(contentOf(store.keptAsidePath()) == content, "the file kept aside differs from the input");
            return 0;
        }
        zelvaneFuzzCheck(store.path() == path && contentOf(path) == content, "a file that was read changed");
        loaded = valuesOf(store);
        // Typed reads of every value.
        for (const auto &[key, value] : loaded) {
            (void)store.getString(key);
            (void)store.getBool(key);
            (void)store.getInt(key);
            (void)store.getDouble(key);
            (void)store.getStringList(key);
        }
        // Written whole with the values read...
        zelvaneFuzzCheck(store.flushNow(), "the store could not be written");
    }
    // ...they read back the same.
    PreferenceStore reopened(path);
    zelvaneFuzzCheck(reopened.keptAsidePath().isEmpty(), "a file the store wrote could not be read");
    zelvaneFuzzCheck(valuesOf(reopened) == loaded, "values written back read differently");
    return 0;
}

ZELVANE_FUZZ_TARGET(zelvaneFuzzPreferenceStore)
