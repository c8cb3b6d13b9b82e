#pragma once
// The relay through the service: a CLIP v1 request the bridge cannot take
// locally is posted to the service, which passes it to the bridge.
#include "main/hue_http.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>

using HueRemoteDiagnosticCallback = std::function<void(const QString &)>;

// Sends one request through the relay. Returns the bridge's answer, or none:
// a failure's French message goes to `report`. Throws only
// HueCommandCancelled (OFF priority).
QCoro::Task<std::optional<HueHttpResponse>> hueTryRemoteRequest(QUrl url, QString method,
                                                                 std::optional<QString> body, int64_t offRevision,
                                                                 HueRemoteDiagnosticCallback report);

// The message for a relay that could not be reached.
QString zelvaneRemoteConnectionFailure(bool timeout = false);

// The host name of the service's web site, as the messages name it.
QString zelvaneServiceSiteHost();
