#pragma once
// Finding bridge addresses (mDNS, the Hue cloud list, the subnet scan) and
// identifying one address through its public configuration.
#include "bridge/hue_bridge_discovery_logic.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <optional>

// The Hue cloud discovery list: an HTTPS address kept as a setting.
inline const QString kHueCloudDiscoveryUrlKey = QStringLiteral("zelvane_hue_discovery_url_v1");
inline const QString kHueDefaultCloudDiscoveryUrl = QStringLiteral("https://discovery.meethue.com/");
QString hueCloudDiscoveryUrl();

struct HueDiscoverOptions {
    bool reportFailure = false;
};

// The three sources at once, their union in source order. Callers that
// arrive while a run is under way share it. With reportFailure, an empty
// result caused by a failing source rethrows that source's error.
QCoro::Task<QStringList> hueDiscoverBridgeIps(HueDiscoverOptions options = {});

// One GET of the cloud list (strict TLS, 6 s). Throws HueDiscoveryException.
QCoro::Task<QStringList> hueDiscoverBridgeIpsFromBroker();
