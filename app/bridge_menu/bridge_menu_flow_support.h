#pragma once
// What the bridge menu's flows share: the checks they make after each wait
// and the store writes of a bridge the menu saves.
#include "bridge_menu/bridge_menu_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>

namespace bridge_menu_support {

using Self = QPointer<BridgeMenuController>;

QString trimmed(const std::optional<QString> &value);
std::optional<QString> nonEmptyOrNull(const QString &value);
// The menu still lives and is open.
inline bool open(const Self &self) { return self && self->mounted(); }

// The stored active bridge as the menu compares it: trimmed, the id normalised.
struct StoredChoice {
    QString id;
    QString address;
    QString key;
    bool operator==(const StoredChoice &) const = default;
};
StoredChoice storedChoice();

// The bridge choice a flow started from: the selection revision and the
// stored bridge. A choice made elsewhere meanwhile wins; the flow then writes
// nothing over it. The flow's own saves move the expected choice along.
class SelectionGuard {
public:
    SelectionGuard() { rebase(); }
    bool moved() const;
    void rebase();

private:
    int m_revision = 0;
    StoredChoice m_stored;
};

// Saves the active bridge's credentials; the selection change is announced
// only when the stored bridge (id, address, key) is not what it was, so a
// connection test of the bridge already piloted does not stop what runs on it.
QCoro::Task<bool> saveCredentialsAndAnnounce(QString address, QString key, std::optional<QString> bridgeId);
// The hub model goes to the store with the credentials it belongs to.
QCoro::Task<> storeActiveBridgeModel(QString model);

// What the menu stores for one bridge, taken before a wait so that the store
// writes finish even when the menu closes meanwhile.
struct BridgeRecord {
    QString address;
    QString key;
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> model;
};
BridgeRecord recordOf(const BridgeMenuState &state);
// Credentials, model, private profile and the account's bridge access.
QCoro::Task<bool> storeBridge(BridgeRecord record);

} // namespace bridge_menu_support
