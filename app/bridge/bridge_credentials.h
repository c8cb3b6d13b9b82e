#pragma once
// The active bridge's credentials in the preference store, and the answers
// of a link-button pairing request.
#include "sync/sync_operation.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

struct HueSaveCredentialsOptions {
    std::optional<QString> key;
    std::optional<QString> bridgeId;
};

// Writes the address (and its legacy copy "bridge_ip"), the bridge id and the
// application key (sealed, with its legacy copy "hue_key") as one unit: the
// account operation is checked before anything is written, every value is
// set at once and the store is written once. Values are written as given
// (callers trim); empty ones are left out. True when no key was given, else
// whether a key reads back afterwards.
QCoro::Task<bool> hueSaveBridgeCredentials(QString address, HueSaveCredentialsOptions options = {}, SyncToken token = {});

// One answer of the pairing POST (the first element of a CLIP v1 list).
struct HuePairingAnswer {
    enum class Kind { ApplicationKey, LinkButtonNotPressed, BridgeError, Unexpected };
    Kind kind = Kind::Unexpected;
    QString applicationKey; // ApplicationKey
    QString description;    // LinkButtonNotPressed, BridgeError
};
HuePairingAnswer hueParsePairingAnswer(const QString &body);

// The body of the pairing POST.
inline const QString kHuePairingDeviceType = QStringLiteral("zelvane#client");
QByteArray huePairingRequestBody();
