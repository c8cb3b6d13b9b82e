#pragma once
// How the program recognises a Hue bridge: identity and model rules, the
// candidate record, the parsing of typed input and the candidate search over
// injected discovery and inspection operations. Nothing here does I/O of its
// own.
#include "base/errors.h"
#include "link/hue_json.h"
#include "net/hue_http_client.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

// A failure whose message is the complete French text shown to the user.
class HueDiscoveryException : public ZelvaneUserError {
public:
    using ZelvaneUserError::ZelvaneUserError;
};

// Input that does not have the expected form ("Liste Hue attendue",
// "Adresse IPv4 locale attendue", or the JSON decoder's own text).
using HueFormatException = HueFormatError;

// One bridge candidate.
struct HueDiscoveredBridge {
    QString ip;
    std::optional<QString> id;    // upper-cased "bridgeid" when verified; a manual entry's "id" as given
    std::optional<QString> name;  // trimmed config "name"
    std::optional<QString> model; // "PRO", "V2", "V1" or "HUE"
    bool verified = false;
    // What the certificate it answered with proved about `id`.
    BridgeCertificateProof proof = BridgeCertificateProof::unverified;

    QString displayName() const;
    bool operator==(const HueDiscoveredBridge &) const = default;
};

// Upper case, every character outside 0-9 and A-F removed. Empty = unknown.
QString hueNormalizeBridgeIdentity(const QString &id);
// The second pair decides: a known id compares ids, else a non-empty
// address compares addresses, else false.
bool hueSameBridge(const QString &idA, const QString &ipA, const QString &idB, const QString &ipB);
// "PRO", "V2", "V1" or "HUE".
QString hueBridgeNormalizedModel(const QString &model);

// The first private IPv4 address (10/8, 172.16/12, 192.168/16, 169.254/16)
// standing on its own in the text.
std::optional<QString> hueExtractIpv4FromQr(const QString &text);
// The whole trimmed text is one such address.
bool hueIsPrivateIpv4(const QString &text);

// A verified candidate from a key-less "/api/config" answer, or nothing when
// the answer does not look like a Hue bridge.
std::optional<HueDiscoveredBridge> hueBridgeFromPublicConfig(const QString &address, const nlohmann::ordered_json &config);

// A typed address or a pasted JSON discovery list. Throws HueFormatException.
QList<HueDiscoveredBridge> hueParseManualDiscovery(const QString &text);

using HueDiscoverOperation = std::function<QCoro::Task<QStringList>()>;
using HueInspectOperation = std::function<QCoro::Task<std::optional<HueDiscoveredBridge>>(QString)>;

// Discovers, then inspects every private address (discovered, QR, known) at
// once; one candidate per bridge, in the earlier one's position. Between two
// hosts answering with the same bridge id, the better proof wins (Hue roots,
// then a matching pin, then nothing), the later inspection on a tie; a
// warning naming both addresses goes to the journal. Rethrows the discovery
// failure only when nothing was found.
QCoro::Task<QList<HueDiscoveredBridge>> hueFindBridgeCandidates(HueDiscoverOperation discover, HueInspectOperation inspect,
                                                                QStringList knownAddresses, QStringList qrAddresses);

bool hueCanReconnectDiscoveredBridge(const HueDiscoveredBridge &candidate, const QString &savedBridgeId);
QStringList zelvaneBridgeReconnectCandidates(const std::optional<QString> &savedAddress,
                                             const QStringList &discoveredIps = {});
