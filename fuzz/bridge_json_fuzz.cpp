// Bridge answers: the JSON decoder every bridge reader goes through, and the
// readers that take a bridge's text or its decoded answer (CLIP v1 light
// objects, command confirmations, CLIP v2 answers and errors, pairing and
// discovery answers). Nothing may crash or throw anything but the documented
// errors; decoded JSON written out again decodes to the same value.
#include "fuzz_target.h"

#include "bridge/bridge_credentials.h"
#include "bridge/bridge_json.h"
#include "bridge/bridge_profiles.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "link/clip_v2_routing.h"
#include "link/hue_json.h"
#include "link/light_capabilities.h"
#include "link/reply_confirmations.h"
#include "link/v1_to_v2_translation.h"
#include "link/color_conversions.h"

#include <QUrl>

namespace {

// A CLIP v1 light object, as "/lights/<id>" or one member of "/lights" gives it.
void readLight(const HueJson &light)
{
    (void)zelvaneControlCapabilities(light);
    (void)zelvaneSupportsCt(light);
    (void)zelvaneSupportsXy(light);
    (void)zelvaneLightNominalLumens(light);
    (void)zelvaneLightModelId(light);
    const int minCt = zelvaneMinCt(light);
    const int maxCt = zelvaneMaxCt(light);
    const std::optional<int> ct = zelvaneCtFromHueLight(light);
    if (ct)
        (void)zelvaneWarmthFromCt(*ct, minCt, maxCt);
    (void)zelvaneColorFromHueLight(light);
    if (const HueJson *state = hueObjectMember(light, "state")) {
        (void)zelvaneColorFromXyState(*state);
        (void)zelvaneColorFromHueSaturationState(*state);
        (void)zelvaneColorFromCtState(*state);
    }
}

// What the CLIP v2 engine makes of a PUT answer's errors: the first error's
// description as text, whatever its type.
void readV2Errors(const HueJson &answer)
{
    const HueJson *errors = hueArrayMember(answer, "errors");
    if (!errors || errors->empty())
        return;
    const HueJson &first = (*errors)[0];
    const HueJson *description = first.is_object() ? hueMember(first, "description") : nullptr;
    if (description && !description->is_null())
        (void)(description->is_string() ? QString::fromStdString(description->get<std::string>())
                                        : hueJsonText(*description));
}

} // namespace

int zelvaneFuzzBridgeJson(const uint8_t *data, size_t size)
{
    const QByteArray utf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(utf8);

    const std::optional<HueJson> decoded = hueDecodeJson(utf8);
    if (decoded) {
        const QString written = hueJsonText(*decoded);
        const std::optional<HueJson> again = hueDecodeJson(written.toUtf8());
        zelvaneFuzzCheck(again && *again == *decoded, "hueDecodeJson(hueJsonText(value)) differs");
        zelvaneFuzzCheck(hueJsonText(*again) == written, "hueJsonText is not stable");

        readLight(*decoded);
        if (decoded->is_object())
            for (const auto &[id, light] : decoded->items())
                readLight(light);
        (void)hueTranslateV1LightPayloadToV2(*decoded);
        (void)hueSceneV2RecallConfirmed(*decoded, QStringLiteral("4f8c3b2a-6d1e-4f0a-9b7c-2e5d8a1c3f60"));
        readV2Errors(*decoded);
        (void)bridgeJsonText(*decoded);
        (void)bridgeJsonMemberText(*decoded, "name");
        (void)hueBridgeFromPublicConfig(QStringLiteral("192.168.1.20"), *decoded);
        (void)zelvaneNormalizedHubModelFromConfig(*decoded);
    }

    // Readers that take the answer text as it came.
    (void)restDiscoResponseConfirmed(text, QStringLiteral("1"), true);
    (void)hueUserPowerConfirmed(text, QStringLiteral("2"), false);
    (void)hueSceneRecallConfirmed(text, QStringLiteral("7"), QStringLiteral("AbCdEfGh12345678"));
    (void)hueParsePairingAnswer(text);
    try {
        (void)hueParseManualDiscovery(text);
    } catch (const HueFormatException &) {
    }

    // The commands the pipeline may route through CLIP v2, with this body.
    const std::optional<QString> body = text;
    const QString put = QStringLiteral("PUT");
    (void)hueParseV1LightStateCommand(QUrl(QStringLiteral("http://192.168.1.20/api/fuzzkey/lights/3/state")), put, body);
    (void)hueParseV1GroupActionCommand(QUrl(QStringLiteral("http://192.168.1.20/api/fuzzkey/groups/1/action")), put, body);
    (void)hueParseV1SceneRecallCommand(QUrl(QStringLiteral("http://192.168.1.20/api/fuzzkey/groups/0/action")), put, body);
    return 0;
}

ZELVANE_FUZZ_TARGET(zelvaneFuzzBridgeJson)
