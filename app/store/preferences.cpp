/*
 * Gives the program one shared preference store and puts reading and writing rules in front of it.
 * The store lives in a slot owned by the program and must be opened once before any read or write.
 * Reads of text pass through credential opening and older key names; writes of text refuse the
 * active bridge's connection keys and tell the listeners about synced ones. The rest turns loosely
 * typed stored values into numbers and shortens keys for display.
 */
#include "store/preference_keys.h"
#include "store/preferences.h"

#include "base/problem_log.h"
#include "base/program.h"
#include "store/credential_protection.h"
#include "base/method_channel.h"
#include "base/text_spaces.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {
struct SyncedKeyListeners {
    std::vector<ZelvaneSyncedKeyListener> listeners;
};

struct PrefsSlot {
    std::unique_ptr<PreferenceStore> store;
};

const QString kBridgeIp = zelvane_keys::kBridgeIp;
const QString kApplicationKey = zelvane_keys::kApplicationKey;
const QString kBridgeId = zelvane_keys::kBridgeId;
} // namespace

PreferenceStore &zelvanePrefs()
{
    // The store is not opened on demand, so a use before start-up has opened it throws instead of
    // creating one at a path nobody chose.
    auto &slot = program().get<PrefsSlot>();
    if (!slot.store)
        throw std::logic_error("preference store used before it was opened");
    return *slot.store;
}

// Lets code that may run before the opening, such as the credential key lookup, test first instead
// of catching the exception.
bool zelvanePrefsOpen() { return program().get<PrefsSlot>().store != nullptr; }

PreferenceStore &zelvaneOpenPreferences(const QString &path)
{
    auto &slot = program().get<PrefsSlot>();
    // Replacing the store would destroy the one that earlier callers hold by reference.
    if (slot.store)
        throw std::logic_error("preference store opened twice");
    slot.store = std::make_unique<PreferenceStore>(path);
    return *slot.store;
}

// Only builds the path. The folder is created by the first save.
QString zelvaneDefaultPreferencePath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QStringLiteral("/.zelvane");
    return dir + QStringLiteral("/preferences.json");
}

// Membership has an effect at once: hueSetString() notifies the listeners for each key in this
// list.
const QStringList &zelvaneSyncedPreferenceKeys()
{
    static const QStringList keys = {
        QStringLiteral("zelvane_custom_ambiances_v1"),
        QStringLiteral("zelvane_hybrid_ambies_v1"),
        QStringLiteral("zelvane_auto_settings_v2"),
        zelvane_keys::kNotifications,
        QStringLiteral("zelvane_pimp_presets_v1"),
        QStringLiteral("zelvane_disco_favorites_v1"),
        zelvane_keys::kPimpOnColor,
        QStringLiteral("zelvane_magic_hue_one_color_v1"),
        QStringLiteral("zelvane_magic_hue_one_speed_v1"),
        QStringLiteral("zelvane_magic_zone_brightness_v1"),
        QStringLiteral("zelvane_magic_zone_speed_v1"),
        QStringLiteral("zelvane_multi_magic_one_v1"),
        QStringLiteral("zelvane_desktop_home_name_v1"),
        zelvane_keys::kBridgeProfiles,
        QStringLiteral("zelvane_bridge_migration_backups_v1"),
    };
    return keys;
}

bool zelvaneIsCriticalPreferenceKey(const QString &key)
{
    return key == kBridgeIp || key == kApplicationKey || key == kBridgeId;
}

// Only the address and the application key have an older name to fall back on. For those two an
// empty text counts as missing, so an empty current value gives the older one, or nullopt when
// that is empty too. For other keys an empty text is returned as it is.
std::optional<QString> hueGetString(const QString &key)
{
    auto &store = zelvanePrefs();
    // Credentials are stored sealed and come back opened (a plain value
    // from an older version reads as it is).
    auto read = [&store](const QString &name) {
        // The test is made on the name being read, so an older name is opened as a credential only
        // if it counts as one itself.
        return zelvaneIsCredentialPreferenceKey(name) ? zelvaneReadCredential(name) : store.getString(name);
    };
    auto value = read(key);
    if (value && !value->isEmpty())
        return value;
    QString legacy;
    if (key == kBridgeIp)
        legacy = QStringLiteral("bridge_ip");
    else if (key == kApplicationKey)
        legacy = zelvane_keys::kLegacyApplicationKey;
    else
        return value;
    auto old = read(legacy);
    if (old && !old->isEmpty())
        return old;
    return std::nullopt;
}

// Nothing takes a listener out again, so whatever it captures must live as long as the program's
// list.
void zelvaneOnSyncedKeyWritten(ZelvaneSyncedKeyListener listener)
{
    program().get<SyncedKeyListeners>().listeners.push_back(std::move(listener));
}

// Listeners hear only of writes made through this function; a direct write to the store does not
// reach them. They run before it returns and find the new value already in memory.
void hueSetString(const QString &key, const QString &value)
{
    // The refusal goes to the log only: the caller gets no error and the stored value is
    // unchanged.
    if (zelvaneIsCriticalPreferenceKey(key)) {
        // Only the key is named: the value may be an application key.
        zelvaneDevLog(QStringLiteral("SAUVEGARDE CRITIQUE IGNORÉE SANS AWAIT : ") + key);
        return;
    }
    zelvanePrefs().setString(key, value);
    if (zelvaneSyncedPreferenceKeys().contains(key)) {
        // A copy: a listener may subscribe another.
        const std::vector<ZelvaneSyncedKeyListener> listeners = program().get<SyncedKeyListeners>().listeners;
        for (const ZelvaneSyncedKeyListener &listener : listeners)
            listener(key);
    }
}

// Accepts integers, finite reals and decimal text; a boolean, a list or an absent value gives
// nullopt. The text 1.5e2 gives 150, while 1,5 is refused.
std::optional<double> zelvaneDoubleFromStoredValue(const PrefValue &value)
{
    if (auto i = std::get_if<int64_t>(&value))
        return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&value))
        return std::isfinite(*d) ? std::optional<double>(*d) : std::nullopt;
    if (auto s = std::get_if<QString>(&value)) {
        // Only ASCII decimal text is a number: the C locale of QLocale also
        // takes the Unicode minus sign and other non-ASCII forms.
        const QString text = zelvaneTrim(*s);
        // The anchors make the whole text match. Digits are needed on at least one side of the
        // point: 5. and .5 pass, while a lone point, inf and 0x10 do not.
        static const QRegularExpression decimal(
            QRegularExpression::anchoredPattern(QStringLiteral("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?")));
        if (!decimal.match(text).hasMatch())
            return std::nullopt;
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double parsed = c.toDouble(text, &ok);
        // The pattern does not limit size: 1e999 matches it but has no finite double, so it ends
        // as nullopt.
        if (ok && std::isfinite(parsed))
            return parsed;
    }
    return std::nullopt;
}

std::optional<double> hueGetDouble(const QString &key) { return zelvaneDoubleFromStoredValue(zelvanePrefs().get(key)); }

QString zelvaneMaskKey(const std::optional<QString> &key)
{
    if (!key || key->isEmpty())
        return QStringLiteral("Aucune");
    const QString &k = *key;
    // Up to 10 characters the two ends together would show the whole key, so only the start is
    // given. A longer key such as abcdefghijklmnop becomes abcde...lmnop.
    if (k.size() <= 10)
        return k.left(5) + QStringLiteral("...");
    return k.left(5) + QStringLiteral("...") + k.right(5);
}

// Every exception of the call ends here, so a caller may await it without handling failure, but it
// cannot learn whether the request took effect.
QCoro::Task<> zelvaneKeepScreenAwake(bool on)
{
    try {
        co_await zelvaneInvokeMethod(QStringLiteral("zelvane/screen_awake"), QStringLiteral("setKeepScreenAwake"),
                                     QVariant(on));
    } catch (...) {
        // No handler serves this channel on a desktop; the request is best effort.
    }
}
