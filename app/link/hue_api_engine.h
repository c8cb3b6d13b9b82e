#pragma once
// The CLIP v2 client of one bridge, and the detection that learns once per
// bridge address whether CLIP v2 answers and which CLIP v2 ids stand for the
// CLIP v1 lights, groups and scenes. Every request goes through the pipeline
// (`hueHttpRequest`), with its pacing, OFF priority and identity checks.
#include "link/hue_json.h"
#include "link/live_snapshot.h"
#include "link/v2_id_maps.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

// Stored (not synced): whether CLIP v2 answered, and the API mode of the
// active bridge ("v2", "v1_compatibility" or "remote_v1").
inline const QString kHueV2AvailableKey = QStringLiteral("zelvane_v2_available_v177");
inline const QString kHueLocalApiModeKey = QStringLiteral("zelvane_local_api_mode_v177");

struct HueBridgeCapabilities {
    bool v2Available = false;
};

// A CLIP v2 command the bridge refused: the first error's description, or
// "Commande Hue V2 refusée".
class HueV2CommandRefused : public std::runtime_error {
public:
    explicit HueV2CommandRefused(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class HueApiEngine {
public:
    HueApiEngine(QString bridgeHost, QString key) : host(std::move(bridgeHost)), applicationKey(std::move(key)) {}

    QString host;           // the bridge address as the caller holds it (also the key of the id maps)
    QString applicationKey;

    // GET of "/clip/v2/resource" + path ("" lists every resource): the answer
    // object. Throws HueFormatError("Réponse Hue V2 invalide") for anything
    // else, and the pipeline's errors unchanged. The engine may be dropped
    // once the call has started.
    QCoro::Task<HueJson> getV2Resource(QString path) const;
    // PUT of `body` to "/clip/v2/resource" + path under the captured OFF
    // revision. With `expectedSceneId`, the answer must confirm that scene's
    // recall (else HueStateError "HUE_SCENE_NOT_CONFIRMED"); a non-empty
    // "errors" list throws HueV2CommandRefused.
    QCoro::Task<> putV2Resource(QString path, HueJson body, std::optional<int64_t> offRevision = std::nullopt,
                                std::optional<QString> expectedSceneId = std::nullopt) const;
    // Reads every resource and fills the id maps of `host`. Never throws.
    QCoro::Task<HueBridgeCapabilities> detectCapabilities() const;

    // `getV2Resource` as a function value.
    HueBridgeLiveSnapshot::V2Reader v2Reader() const;
};

// Detects (unless remote access is in use: then "remote_v1" without
// contacting the bridge) and stores the two preferences.
QCoro::Task<HueBridgeCapabilities> hueDetectAndRememberBridgeCapabilities(QString address, QString applicationKey);
// Runs the detection for `address` once per bridge selection; a detection
// that failed for a transient reason (no answer) runs again at a use at
// least 30 s later. Nothing while remote access is in use.
QCoro::Task<> hueEnsureV2Mappings(QString address, QString applicationKey);

// The id maps of a bridge address (empty when none). They are dropped when
// the active bridge ("zelvane_bridge_id", "zelvane_bridge_ip") changes.
HueIdMap zelvaneV1ToV2LightIds(const QString &address);
HueIdMap zelvaneV1ToV2GroupIds(const QString &address);
HueIdMap zelvaneV1ToV2SceneIds(const QString &address);
std::optional<QString> zelvaneV2LightId(const QString &address, const QString &v1LightId);
std::optional<QString> zelvaneV2GroupId(const QString &address, const QString &v1GroupId);
std::optional<QString> zelvaneV2SceneId(const QString &address, const QString &v1SceneId);
bool zelvaneV2DetectionAttempted(const QString &address);
// Drops every map and detection mark (a different bridge was selected).
void hueForgetV2Mappings();

// The live snapshot of the bridge at `address`: CLIP v2 through an engine
// with the address's id maps unless `v1Only`, CLIP v1 through
// `hueHttpGetString` on "http://<address>/api/<key>".
QCoro::Task<HueBridgeLiveSnapshot> hueReadBridgeLiveSnapshot(QString address, QString applicationKey, bool v1Only);
