/*
 * Converts presets to and from a compact JSON array and works out the target cycle, the titles and
 * the animation timing. Saving goes from the list through pimpPresetToMap to text; loading goes
 * back through pimpPresetFromMap. Loading is strict about the whole and lenient about the parts:
 * text that is not an array gives nothing, while a damaged element still becomes a preset, so
 * count and order hold. The only outside state read is the program-wide theme, through
 * currentPimpPreset.
 */
#include "pimp/pimp_presets.h"

#include "base/json_depth.h"
#include "pimp/pimp_colors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// The order here is the order of navigation, and the first entry also stands in for an unknown
// target.
const std::array<QString, 3> kTargetCycle = {pimp_targets::zelvane, pimp_targets::top, pimp_targets::down};

// The text form of a JSON value: a string as it is, anything else as JSON.
QString textForm(const nlohmann::ordered_json &value)
{
    // Taken directly, because the JSON form of a string would carry its quotes. A stored name of
    // 12 becomes the text "12".
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(zelvaneJsonCompactText(value));
}
} // namespace

QString pimpDefaultPresetName(int position) { return QStringLiteral("Mon PIMP ") + QString::number(position); }

PimpPresetPtr currentPimpPreset(const QString &name)
{
    auto preset = std::make_shared<PimpPreset>();
    preset->name = name;
    preset->setColors(huePimpTheme());
    return preset;
}

nlohmann::ordered_json pimpPresetToMap(const PimpPreset &preset)
{
    nlohmann::ordered_json element = nlohmann::ordered_json::object();
    element["name"] = preset.name.toStdString();
    element["onColor"] = colorToInt(preset.onColor);
    element["offColor"] = colorToInt(preset.offColor);
    element["topMenuColor"] = colorToInt(preset.topMenuColor);
    element["downMenuColor"] = colorToInt(preset.downMenuColor);
    element["topMenuUsed"] = preset.topMenuUsed;
    element["downMenuUsed"] = preset.downMenuUsed;
    return element;
}

QColor colorFromValue(const nlohmann::ordered_json &value, QRgb fallback)
{
    // Tested first, because is_number_integer is also true for unsigned values. The mask keeps the
    // low 32 bits: 0x1FF112233 becomes 0xFF112233.
    if (value.is_number_unsigned())
        return hueColorFromStoredInt(static_cast<int64_t>(value.get<uint64_t>() & 0xFFFFFFFFu));
    // Negative integers arrive here and are passed on unmasked; a fraction or a text takes the
    // fallback.
    if (value.is_number_integer())
        return hueColorFromStoredInt(value.get<int64_t>());
    return QColor::fromRgba(fallback);
}

PimpPresetPtr pimpPresetFromMap(const nlohmann::ordered_json &element, int position)
{
    if (!element.is_object())
        return currentPimpPreset(pimpDefaultPresetName(position));
    auto preset = std::make_shared<PimpPreset>();
    // A missing key reads as null, so absent and null fields take the same fallback.
    const auto field = [&element](const char *key) {
        const auto it = element.find(key);
        return it == element.end() ? nlohmann::ordered_json() : *it;
    };
    const nlohmann::ordered_json name = field("name");
    const QString nameText = name.is_null() ? QString() : textForm(name);
    // Trimming only decides whether the name is blank; a name that is kept keeps its outer spaces.
    preset->name = nameText.trimmed().isEmpty() ? pimpDefaultPresetName(position) : nameText;
    preset->onColor = colorFromValue(field("onColor"), kHuePimpOnColorDefault);
    preset->offColor = colorFromValue(field("offColor"), kHuePimpOffColorDefault);
    preset->topMenuColor = colorFromValue(field("topMenuColor"), kHuePimpTopMenuColorDefault);
    preset->downMenuColor = colorFromValue(field("downMenuColor"), kHuePimpDownMenuColorDefault);
    const nlohmann::ordered_json top = field("topMenuUsed");
    const nlohmann::ordered_json down = field("downMenuUsed");
    // The type is tested first because get<bool> throws on other types. A stored 1 or "true"
    // counts as false.
    preset->topMenuUsed = top.is_boolean() && top.get<bool>();
    preset->downMenuUsed = down.is_boolean() && down.get<bool>();
    return preset;
}

QString pimpPresetsToText(const PimpPresetList &presets)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const PimpPresetPtr &preset : presets)
        array.push_back(pimpPresetToMap(*preset));
    return QString::fromStdString(zelvaneJsonCompactText(array));
}

std::optional<PimpPresetList> pimpPresetsFromText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    const std::optional<nlohmann::ordered_json> decoded = zelvaneDecodeJson(utf8);
    // An empty array passes and gives an empty list, which differs from nothing.
    if (!decoded || !decoded->is_array())
        return std::nullopt;
    PimpPresetList presets;
    int position = 1;
    // The position advances for named elements too, so an unnamed third element is "Mon PIMP 3".
    for (const nlohmann::ordered_json &element : *decoded)
        presets.append(pimpPresetFromMap(element, position++));
    return presets;
}

QString pimpTargetAfterStep(const QString &target, int step)
{
    const auto found = std::find(kTargetCycle.begin(), kTargetCycle.end(), target);
    const int position = found == kTargetCycle.end() ? 0 : int(found - kTargetCycle.begin());
    const int count = int(kTargetCycle.size());
    // % keeps the sign in C++, so count is added before the second %. From "zelvane", step -1
    // gives -1, then 2, which is "down".
    return kTargetCycle[size_t(((position + step) % count + count) % count)];
}

QString pimpTargetTitle(const QString &target)
{
    if (target == pimp_targets::top)
        return QStringLiteral("PIMP TOP MENU");
    if (target == pimp_targets::down)
        return QStringLiteral("PIMP DOWN MENU");
    return QStringLiteral("PIMP ZELVANE !");
}

double pimpAnimPeriodForSpeed(double speed)
{
    // The period jumps here: 0.99 still gives 1 s, 1.0 gives 0.2 s. NaN fails this comparison and
    // is then taken as 0, giving 8 s. A speed of 0.5 gives 4.5, rounded to 5 s.
    if (speed >= 1.0)
        return 0.2;
    if (std::isnan(speed))
        speed = 0.0;
    return std::clamp(std::round(8.0 - 7.0 * speed), 1.0, 8.0);
}

int64_t pimpAnimIntervalMs(double periodSeconds) { return static_cast<int64_t>(std::round(periodSeconds * 1000.0)); }
