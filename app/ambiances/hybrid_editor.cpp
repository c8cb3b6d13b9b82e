/*
 * Keeps the zones of one preset while it is edited and turns each zone change into a signal and,
 * once live preview is on, a delayed preview. A zone stores only its target; the lamps behind it
 * are worked out again from the caller's lists at each check, so a reload of the bridge shows
 * through. The timer and the try button both end in requestLivePreview, which lets one launch run
 * at a time. Save and duplicate only hand back a result, and storing it is left to the caller.
 */
#include "ambiances/hybrid_editor.h"

#include "base/async.h"
#include "base/clock.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {
const QString kAllLightsName = QStringLiteral("Toutes les lumières");
const QString kNoLampLeft = QStringLiteral("Toutes les lampes disponibles sont déjà utilisées.");
const QString kSharedLamp = QStringLiteral("Cette cible contient déjà une lampe utilisée par une autre zone.");
} // namespace

// The type leads the key because a group and a lamp may have the same name.
QString HybridTargetOption::key() const { return hybridAmbyTargetTypeName(type) + QStringLiteral("::") + name; }

int zelvaneHybridSpeedControlFromSeconds(double seconds)
{
    // NaN passes through std::clamp unchanged, so a value that is not finite takes the default
    // first. The position mirrors the seconds: 2 s gives 7, and 2.5 s gives 6.5, which lround
    // takes up to 7.
    const double x = std::isfinite(seconds) ? std::clamp(seconds, 1.0, 8.0) : kHybridDefaultSpeedSeconds;
    return int(std::lround(std::clamp(9.0 - x, 1.0, 8.0)));
}

HybridAmbyEditor::HybridAmbyEditor(const LightList &lights, const GroupList &groups, HybridAmbyPresetPtr edited,
                                   HybridPreviewAction previewAction, bool livePreview, QObject *parent)
    : QObject(parent), m_lights(lights), m_groups(groups), m_edited(std::move(edited)),
      m_previewAction(std::move(previewAction)), m_livePreviewActive(livePreview)
{
    // An edited preset keeps its id, so the saved result still counts as the same preset in
    // isHybridPresetRunning.
    m_presetId = m_edited ? m_edited->id : HybridAmbyPreset::newId();
    m_name = m_edited ? m_edited->name : QStringLiteral("Hybrid Amby");
    if (m_edited)
        m_zones = m_edited->zones;
    if (m_zones.empty())
        seedFirstTwoZones();
}

HybridAmbyEditor::~HybridAmbyEditor() = default;

std::vector<HybridTargetOption> HybridAmbyEditor::targetOptions() const
{
    std::vector<HybridTargetOption> options;
    for (const GroupItemPtr &group : m_groups) {
        if (!group)
            continue;
        const int count = int(std::count_if(m_lights.begin(), m_lights.end(), [&](const LightItemPtr &light) {
            return group->lightNames.contains(light->name);
        }));
        if (count > 0)
            options.push_back({HybridAmbyTargetType::group, group->name, count});
    }
    for (const LightItemPtr &light : m_lights)
        options.push_back({HybridAmbyTargetType::light, light->name, 1});
    if (!m_lights.empty())
        options.push_back({HybridAmbyTargetType::allLights, kAllLightsName, int(m_lights.size())});
    return options;
}

std::vector<HybridTargetOption> HybridAmbyEditor::targetOptionsFor(const HybridAmbyZone &zone) const
{
    std::vector<HybridTargetOption> options = targetOptions();
    const QString key = zone.targetKey();
    if (std::none_of(options.begin(), options.end(), [&](const HybridTargetOption &o) { return o.key() == key; }))
        options.insert(options.begin(), HybridTargetOption{zone.targetType, zone.targetName, 0});
    return options;
}

HueNameSet HybridAmbyEditor::resolveZone(const HybridAmbyZone &zone) const
{
    return zelvaneResolveHybridZoneLightNames(zone, m_lights, m_groups);
}

HybridAmbyZone HybridAmbyEditor::zoneForOption(const HybridTargetOption &option) const
{
    HybridAmbyZone zone;
    // The zone count tells apart two zones seeded within the same microsecond: the first is
    // already in m_zones when the second is built.
    zone.id = QStringLiteral("zone_") + QString::number(zelvaneClock().nowMicros()) + QStringLiteral("_")
        + QString::number(m_zones.size());
    zone.targetType = option.type;
    zone.targetName = option.name;
    return zone;
}

void HybridAmbyEditor::seedFirstTwoZones()
{
    const int lamps = int(m_lights.size());
    // Lower comes first: a group with part of the lamps 0, a single lamp 1, a group as large as
    // the whole list 2, all lamps 3. With five lamps, a group of two ranks before a lamp and a
    // group of five after it.
    auto priority = [lamps](const HybridTargetOption &option) {
        switch (option.type) {
        case HybridAmbyTargetType::group:
            return option.lampCount < lamps ? 0 : 2;
        case HybridAmbyTargetType::light:
            return 1;
        case HybridAmbyTargetType::allLights:
            return 3;
        }
        return 3;
    };
    std::vector<HybridTargetOption> options = targetOptions();
    // Within a rank the smallest target comes first, and the stable sort keeps the order of
    // targetOptions between equals.
    std::stable_sort(options.begin(), options.end(), [&](const HybridTargetOption &a, const HybridTargetOption &b) {
        const int pa = priority(a), pb = priority(b);
        return pa != pb ? pa < pb : a.lampCount < b.lampCount;
    });
    // Starts empty, so m_zones must be empty on entry, as both callers ensure; lamps of zones
    // already there would not be seen.
    QSet<QString> taken;
    for (const HybridTargetOption &option : options) {
        if (m_zones.size() >= 2)
            break;
        const HybridAmbyZone zone = zoneForOption(option);
        const HueNameSet names = resolveZone(zone);
        // With lamps A, B, C and a group of A and B, the group is taken first, A and B are then
        // skipped as taken, and C becomes the second zone. Fewer than two zones result when no
        // disjoint target is left.
        if (names.isEmpty() || std::any_of(names.begin(), names.end(), [&](const QString &n) { return taken.contains(n); }))
            continue;
        m_zones.push_back(zone);
        for (const QString &name : names)
            taken.insert(name);
    }
}

void HybridAmbyEditor::refreshBridgeTargets()
{
    if (m_zones.empty())
        seedFirstTwoZones();
    Q_EMIT changed();
}

void HybridAmbyEditor::addZone()
{
    QSet<QString> taken;
    for (const HybridAmbyZone &zone : m_zones)
        for (const QString &name : resolveZone(zone))
            taken.insert(name);
    // Takes the first free target in list order, groups first, without the ranking by size that
    // seeding uses.
    for (const HybridTargetOption &option : targetOptions()) {
        const HybridAmbyZone zone = zoneForOption(option);
        const HueNameSet names = resolveZone(zone);
        if (std::any_of(names.begin(), names.end(), [&](const QString &n) { return taken.contains(n); }))
            continue;
        m_zones.push_back(zone);
        Q_EMIT changed();
        scheduleLivePreview();
        return;
    }
    Q_EMIT error(kNoLampLeft);
}

void HybridAmbyEditor::changeTarget(int index, const QString &key)
{
    if (index < 0 || index >= int(m_zones.size()))
        return;
    const std::vector<HybridTargetOption> options = targetOptions();
    const auto option =
        std::find_if(options.begin(), options.end(), [&](const HybridTargetOption &o) { return o.key() == key; });
    if (option == options.end())
        return;
    const HybridAmbyZone candidate =
        m_zones[size_t(index)].copyWith({.targetType = option->type, .targetName = option->name});
    const HueNameSet names = resolveZone(candidate);
    for (int other = 0; other < int(m_zones.size()); ++other) {
        // The zone's own lamps do not count against it; otherwise moving from a group to one of
        // its lamps would be refused.
        if (other == index)
            continue;
        const HueNameSet used = resolveZone(m_zones[size_t(other)]);
        if (std::any_of(names.begin(), names.end(), [&](const QString &n) { return used.contains(n); })) {
            Q_EMIT error(kSharedLamp);
            return;
        }
    }
    updateZone(index, candidate);
}

// Stores the zone as given, without comparing its lamps with the other zones. A change of target
// therefore goes through changeTarget, which makes that check first.
void HybridAmbyEditor::updateZone(int index, const HybridAmbyZone &zone)
{
    if (index < 0 || index >= int(m_zones.size()))
        return;
    m_zones[size_t(index)] = zone;
    Q_EMIT changed();
    scheduleLivePreview();
}

void HybridAmbyEditor::removeZone(int index)
{
    if (index < 0 || index >= int(m_zones.size()))
        return;
    m_zones.erase(m_zones.begin() + index);
    Q_EMIT changed();
    scheduleLivePreview();
}

HybridAmbyPresetPtr HybridAmbyEditor::currentPreset() const
{
    // A new object at each call, so a preview under way keeps the zones it was launched with while
    // editing goes on.
    auto preset = std::make_shared<HybridAmbyPreset>();
    preset->id = m_presetId;
    preset->name = m_name.trimmed();
    preset->zones = m_zones;
    return preset;
}

HybridAmbyTargets HybridAmbyEditor::resolvedTargets(const HybridAmbyPreset &preset) const
{
    HybridAmbyTargets targets;
    for (const HybridAmbyZone &zone : preset.zones)
        targets.insert(zone.targetKey(), resolveZone(zone));
    return targets;
}

std::optional<QString> HybridAmbyEditor::validate() const
{
    const HybridAmbyPresetPtr preset = currentPreset();
    return zelvaneValidateHybridAmby(*preset, resolvedTargets(*preset));
}

void HybridAmbyEditor::scheduleLivePreview()
{
    if (!m_livePreviewActive)
        return;
    // Each change replaces the pending timer, so the pause counts from the latest change and a
    // slider drag does not launch at every step.
    m_previewTimer.reset();
    QPointer<HybridAmbyEditor> self(this);
    m_previewTimer = zelvaneClock().startTimer(kHybridLivePreviewDelayMs, [self] {
        if (!self)
            return;
        self->m_previewTimer.reset();
        zelvaneSpawn(self->requestLivePreview(), "aperçu HYBRID AMBY");
    });
}

void HybridAmbyEditor::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

QCoro::Task<> HybridAmbyEditor::requestLivePreview(bool showValidationError)
{
    if (m_previewInProgress) {
        m_previewAgain = true;
        co_return;
    }
    m_previewInProgress = true;
    setBusy(true);
    QPointer<HybridAmbyEditor> self(this);
    // Clears the marks on every way out, including an exception from the preview action. The
    // editor may be destroyed during the wait, hence the QPointer instead of this.
    struct Reset {
        QPointer<HybridAmbyEditor> self;
        ~Reset()
        {
            if (!self)
                return;
            self->m_previewInProgress = false;
            self->setBusy(false);
        }
    } reset{self};
    while (true) {
        // Cleared before the snapshot is taken, so a request arriving during the launch is noticed
        // afterwards. Three changes during one preview lead to a single further run, with the
        // state left by the third.
        m_previewAgain = false;
        const HybridAmbyPresetPtr preset = currentPreset();
        if (const std::optional<QString> refusal = zelvaneValidateHybridAmby(*preset, resolvedTargets(*preset))) {
            if (showValidationError)
                Q_EMIT error(*refusal);
            break;
        }
        if (!m_previewAction)
            break;
        co_await m_previewAction(preset);
        // The editor is tested first because m_previewAgain is a member and cannot be read once it
        // is gone.
        if (!self || !m_previewAgain)
            break;
    }
}

QCoro::Task<> HybridAmbyEditor::preview()
{
    if (const std::optional<QString> refusal = validate()) {
        Q_EMIT error(*refusal);
        co_return;
    }
    // Set only after validation, so a refused try does not switch live preview on.
    m_livePreviewActive = true;
    Q_EMIT changed();
    co_await requestLivePreview(true);
}

std::optional<HybridAmbyEditResult> HybridAmbyEditor::save()
{
    if (const std::optional<QString> refusal = validate()) {
        Q_EMIT error(*refusal);
        return std::nullopt;
    }
    return HybridAmbyEditResult{.preset = currentPreset()};
}

std::optional<HybridAmbyEditResult> HybridAmbyEditor::duplicate()
{
    if (const std::optional<QString> refusal = validate()) {
        Q_EMIT error(*refusal);
        return std::nullopt;
    }
    // The result still carries the page's own id; editHybridAmby gives the copy a new one.
    return HybridAmbyEditResult{.preset = currentPreset(), .duplicate = true};
}
