/*
 * Turns raw addresses, QR texts, pasted lists and public bridge configurations into bridge
 * candidates, and decides which of them are the same bridge. Address texts pass a private IPv4
 * test before they become candidates, and a configuration must also show a well-formed id and
 * model. The search merges addresses from several origins, inspects them concurrently and keeps
 * one candidate per bridge id, preferring the stronger proof. The last functions match candidates
 * against a saved bridge and order the addresses for reconnecting.
 */
#include "bridge/hue_bridge_discovery_logic.h"

#include "bridge/bridge_json.h"
#include "net/hue_http_client.h"
#include "base/problem_log.h"
#include "base/json_depth.h"

#include <QRegularExpression>
#include <map>
#include <vector>

using ordered_json = nlohmann::ordered_json;

QString HueDiscoveredBridge::displayName() const
{
    const QString trimmedName = name.value_or(QString()).trimmed();
    if (!trimmedName.isEmpty())
        return trimmedName;
    const QString trimmedModel = model.value_or(QString()).trimmed();
    if (!trimmedModel.isEmpty())
        return QStringLiteral("Philips Hue ") + trimmedModel;
    return QStringLiteral("Philips Hue Bridge");
}

// One rule for the whole program: the request pipeline compares ids the same way.
QString hueNormalizeBridgeIdentity(const QString &id) { return zelvaneBridgeIdentityKey(id); }

// The B side is the reference, so swapping the sides can change the answer. Once B has an id,
// addresses no longer count: an A without an id but at the same address is not the same bridge.
// Only a B without an id is compared by address, and a B with neither matches nothing.
bool hueSameBridge(const QString &idA, const QString &ipA, const QString &idB, const QString &ipB)
{
    const QString normalizedB = hueNormalizeBridgeIdentity(idB);
    if (!normalizedB.isEmpty())
        return hueNormalizeBridgeIdentity(idA) == normalizedB;
    if (!ipB.isEmpty())
        return ipA == ipB;
    return false;
}

// Strips everything but letters A-Z and digits before matching, so "Hue Bridge Pro" becomes
// "HUEBRIDGEPRO" and gives "PRO". The short names must match exactly: "PROJECT" contains "PRO" but
// ends as "HUE", like an empty or unknown model.
QString hueBridgeNormalizedModel(const QString &model)
{
    const QString upper = model.toUpper();
    QString reduced;
    reduced.reserve(upper.size());
    for (QChar c : upper) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
            reduced.append(c);
    }
    struct Rule {
        bool exact;
        const char *text;
        const char *result;
    };
    // Order matters: "BSB002BETA" is a Pro hub, tested before "BSB002".
    static const Rule rules[] = {
        {true, "PRO", "PRO"},         {false, "HUEBRIDGEPRO", "PRO"}, {false, "HUBPRO", "PRO"},
        {false, "BSB003", "PRO"},     {false, "BSB002BETA", "PRO"},   {true, "V2", "V2"},
        {false, "HUEBRIDGEV2", "V2"}, {false, "HUBV2", "V2"},         {false, "BSB002", "V2"},
        {true, "V1", "V1"},           {false, "HUEBRIDGEV1", "V1"},   {false, "HUBV1", "V1"},
        {false, "BSB001", "V1"},
    };
    for (const Rule &rule : rules) {
        const QLatin1String text(rule.text);
        if (rule.exact ? reduced == text : reduced.contains(text))
            return QLatin1String(rule.result);
    }
    return QStringLiteral("HUE");
}

std::optional<QString> hueExtractIpv4FromQr(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "(?:^|[^\\d])((?:25[0-5]|2[0-4]\\d|1?\\d?\\d)(?:\\.(?:25[0-5]|2[0-4]\\d|1?\\d?\\d)){3})(?:\\z|[^\\d])"));
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QString address = matches.next().captured(1);
        const QStringList parts = address.split(QLatin1Char('.'));
        // The pattern guarantees four numeric parts, so the indexing and toInt cannot fail here.
        if (zelvaneIsPrivateIpv4Prefix(parts[0].toInt(), parts[1].toInt()))
            return address;
    }
    return std::nullopt;
}

bool hueIsPrivateIpv4(const QString &text)
{
    const auto extracted = hueExtractIpv4FromQr(text);
    return extracted && *extracted == text.trimmed();
}

std::optional<HueDiscoveredBridge> hueBridgeFromPublicConfig(const QString &address, const ordered_json &config)
{
    if (!hueIsPrivateIpv4(address) || !config.is_object())
        return std::nullopt;
    // anchoredPattern: "$" would also match before a final line break.
    static const QRegularExpression idPattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-fA-F0-9]{16}")));
    static const QRegularExpression modelPattern(QRegularExpression::anchoredPattern(QStringLiteral("BSB[0-9A-Z]+")));
    const QString bridgeId = bridgeJsonMemberText(config, "bridgeid").trimmed();
    if (!idPattern.match(bridgeId).hasMatch())
        return std::nullopt;
    // Upper-casing comes before the pattern, so "bsb002" is accepted. A missing or misshapen model
    // refuses the whole configuration.
    const QString modelId = bridgeJsonMemberText(config, "modelid").toUpper();
    if (!modelPattern.match(modelId).hasMatch())
        return std::nullopt;
    HueDiscoveredBridge bridge;
    bridge.ip = address;
    bridge.id = bridgeId.toUpper();
    if (auto name = bridgeJsonOptionalText(config, "name"))
        bridge.name = name->trimmed();
    // A well-formed but unlisted model such as "BSB009" is still accepted and becomes "HUE".
    bridge.model = hueBridgeNormalizedModel(modelId);
    // Records that the id and model passed the shape tests above; hueCanReconnectDiscoveredBridge
    // requires it. The proof level is not set here.
    bridge.verified = true;
    return bridge;
}

namespace {
// Candidates keyed by text; a later one with the same key replaces the
// earlier one in the earlier one's position.
class KeyedCandidates {
public:
    void put(const QString &key, HueDiscoveredBridge candidate)
    {
        auto it = m_index.find(key);
        if (it != m_index.end()) {
            m_items[it->second] = std::move(candidate);
            return;
        }
        m_index.emplace(key, m_items.size());
        m_items.push_back(std::move(candidate));
    }
    // The pointer leads into the vector, so it must not be used after the next put, which may
    // overwrite the item or move the storage.
    const HueDiscoveredBridge *find(const QString &key) const
    {
        const auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_items[it->second];
    }
    QList<HueDiscoveredBridge> list() const { return QList<HueDiscoveredBridge>(m_items.begin(), m_items.end()); }
    bool empty() const { return m_items.empty(); }

private:
    // Maps a key to its position in m_items. Items are never removed, so positions stay valid.
    std::map<QString, size_t> m_index;
    std::vector<HueDiscoveredBridge> m_items;
};
} // namespace

// Accepts either one private address or a JSON array of objects. Text that is no JSON, exceeds the
// decoding limits or holds another JSON type throws, while unusable entries inside an array are
// skipped, so the list may come back empty.
QList<HueDiscoveredBridge> hueParseManualDiscovery(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (hueIsPrivateIpv4(trimmed)) {
        HueDiscoveredBridge single;
        single.ip = trimmed;
        return {single};
    }
    ZelvaneJsonDecoded list = zelvaneDecodeJsonWithin(trimmed.toUtf8(), kZelvaneKeylessAnswerLimits);
    if (list.refusal == ZelvaneJsonRefusal::notJson)
        throw HueFormatException(QString::fromStdString(list.parseError));
    if (!list.value)
        throw HueFormatException(QStringLiteral("Liste Hue attendue"));
    const ordered_json &decoded = *list.value;
    if (!decoded.is_array())
        throw HueFormatException(QStringLiteral("Liste Hue attendue"));
    KeyedCandidates candidates;
    for (const auto &element : decoded) {
        if (!element.is_object())
            continue;
        const QString ip = bridgeJsonMemberText(element, "internalipaddress").trimmed();
        if (!hueIsPrivateIpv4(ip))
            continue;
        HueDiscoveredBridge candidate;
        candidate.ip = ip;
        candidate.id = bridgeJsonOptionalText(element, "id");
        candidates.put(ip, std::move(candidate));
    }
    return candidates.list();
}

QCoro::Task<QList<HueDiscoveredBridge>> hueFindBridgeCandidates(HueDiscoverOperation discover, HueInspectOperation inspect,
                                                                QStringList knownAddresses, QStringList qrAddresses)
{
    QStringList discovered;
    std::exception_ptr discoverError;
    try {
        discovered = co_await discover();
    } catch (...) {
        // Held back rather than thrown, since a QR or known address may still lead to a bridge. It
        // is rethrown at the end only if no candidate was found.
        discoverError = std::current_exception();
    }

    QStringList addresses;
    // The first occurrence fixes an address's place, so discovered addresses come before QR ones
    // and known ones last.
    auto add = [&addresses](const QString &address) {
        if (hueIsPrivateIpv4(address) && !addresses.contains(address))
            addresses.append(address);
    };
    for (const QString &address : std::as_const(discovered))
        add(address);
    for (const QString &address : std::as_const(qrAddresses))
        add(address);
    for (const QString &address : std::as_const(knownAddresses))
        add(address);

    // All inspections run at once (tasks start eagerly); results are read in
    // address order.
    std::vector<QCoro::Task<std::optional<HueDiscoveredBridge>>> inspections;
    inspections.reserve(addresses.size());
    for (const QString &address : std::as_const(addresses))
        inspections.push_back(inspect(address));

    KeyedCandidates candidates;
    for (auto &inspection : inspections) {
        // An inspection that throws ends the whole search here; only an empty answer skips its
        // address.
        std::optional<HueDiscoveredBridge> candidate = co_await std::move(inspection);
        if (!candidate)
            continue;
        const QString normalized = hueNormalizeBridgeIdentity(candidate->id.value_or(QString()));
        const QString key = normalized.isEmpty() ? candidate->ip : normalized;
        // Only ids can collide, because the addresses were already made unique above.
        if (const HueDiscoveredBridge *earlier = normalized.isEmpty() ? nullptr : candidates.find(key)) {
            // Two hosts claim one bridge: a look-alike must not push aside
            // the host that proved the id over TLS.
            const bool replace = candidate->proof >= earlier->proof;
            const QString kept = replace ? candidate->ip : earlier->ip;
            zelvaneReportWarning(QStringLiteral("Deux adresses se présentent comme le Bridge ") + normalized
                                 + QStringLiteral(" : ") + earlier->ip + QStringLiteral(" et ") + candidate->ip
                                 + QStringLiteral(". Adresse retenue : ") + kept + QLatin1Char('.'));
            if (!replace)
                continue;
        }
        candidates.put(key, std::move(*candidate));
    }
    if (candidates.empty() && discoverError)
        std::rethrow_exception(discoverError);
    co_return candidates.list();
}

bool hueCanReconnectDiscoveredBridge(const HueDiscoveredBridge &candidate, const QString &savedBridgeId)
{
    if (!candidate.verified)
        return false;
    const QString saved = hueNormalizeBridgeIdentity(savedBridgeId);
    // The saved id must not be empty, otherwise a candidate without an id would match a bridge
    // that was never saved.
    return !saved.isEmpty() && hueNormalizeBridgeIdentity(candidate.id.value_or(QString())) == saved;
}

QStringList zelvaneBridgeReconnectCandidates(const std::optional<QString> &savedAddress, const QStringList &discoveredIps)
{
    QStringList out;
    auto add = [&out](const QString &address) {
        const QString trimmed = address.trimmed();
        if (!trimmed.isEmpty() && !out.contains(trimmed))
            out.append(trimmed);
    };
    if (savedAddress)
        add(*savedAddress);
    for (const QString &address : discoveredIps)
        add(address);
    return out;
}
