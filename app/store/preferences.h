#pragma once
// The thin layer every subsystem uses in front of the preference store.
#include "store/preference_store.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <optional>

// The program-wide store handle. Opened once by the start-up sequence (or a
// test) before anything reads or writes; opening it twice is a programming
// error and throws std::logic_error.
PreferenceStore &zelvanePrefs();
bool zelvanePrefsOpen();
PreferenceStore &zelvaneOpenPreferences(const QString &path);
// Where the store lives for the current user.
QString zelvaneDefaultPreferencePath();

// The keys the account sync carries between devices, in order.
const QStringList &zelvaneSyncedPreferenceKeys();
// The active bridge's keys that only awaited writes may change.
bool zelvaneIsCriticalPreferenceKey(const QString &key);

// After `hueSetString` wrote one of the synced keys, every listener hears
// which (the account sync subscribes at start-up and schedules itself). The
// listeners are kept by the program and go with it.
using ZelvaneSyncedKeyListener = std::function<void(const QString &key)>;
void zelvaneOnSyncedKeyWritten(ZelvaneSyncedKeyListener listener);

std::optional<QString> hueGetString(const QString &key);
void hueSetString(const QString &key, const QString &value);
std::optional<double> hueGetDouble(const QString &key);
std::optional<double> zelvaneDoubleFromStoredValue(const PrefValue &value);

QString zelvaneMaskKey(const std::optional<QString> &key);

QCoro::Task<> zelvaneKeepScreenAwake(bool on);
