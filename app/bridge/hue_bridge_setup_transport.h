#pragma once
// The only requests sent to a bridge without an application key: the public
// "/api/config" read that identifies it, and the link-button pairing POST
// that asks it for a new key. Private IPv4 addresses only, HTTPS then HTTP,
// 4 s each, never through the relay.
//
// The new key must not travel in clear to whoever answers: the pairing POST
// goes to a bridge that proves the id its config gave (its certificate
// chains to the Hue roots with that id as common name, or is the
// self-signed certificate pinned for that id), and only over HTTPS when the
// config read answered over HTTPS. Plain HTTP stays for bridges that do not
// speak HTTPS at all.
#include "bridge/bridge_credentials.h"
#include "bridge/hue_bridge_discovery_logic.h"

#include <QCoro/QCoroTask>
#include <QSslCertificate>
#include <QString>
#include <optional>

class HueHttpClient;

struct HueBridgeSetupOptions {
    bool pair = false;
    // Pairing: the "bridgeid" of the bridge's config; the bridge must prove it.
    std::optional<QString> bridgeId;
    // Pairing: the config read answered over HTTPS, so the POST goes over HTTPS only.
    bool httpsOnly = false;
};

struct HueBridgeSetupAnswer {
    QString body;
    QString scheme; // "https" or "http"
    // Over HTTPS: the certificate shown, and whether it chains to the bridge
    // roots (config reads only).
    QSslCertificate certificate;
    bool chainTrusted = false;
};

// Throws HueFormatException ("Adresse IPv4 locale attendue") or
// HueDiscoveryException (error status, no answer, identity not proven).
QCoro::Task<HueBridgeSetupAnswer> hueBridgeSetupExchange(HueHttpClient &client, QString address,
                                                         HueBridgeSetupOptions options = {});
// The body of the first answer.
QCoro::Task<QString> hueBridgeSetupRequest(HueHttpClient &client, QString address, HueBridgeSetupOptions options = {});

// One pairing attempt with the program's bridge client, for a bridge whose
// config read gave `bridgeId` (over HTTPS when `configOverHttps`).
QCoro::Task<HuePairingAnswer> hueRequestApplicationKey(QString address, QString bridgeId, bool configOverHttps);

// The verified candidate at `address` with what its certificate proved, or
// nothing (never throws).
QCoro::Task<std::optional<HueDiscoveredBridge>> zelvaneInspectLocalBridge(QString address);
