/*
 * Keeps the current light target consistent: a selection sets the kind and empties the name sets
 * that no longer apply, and the label is then worked out from the kind and the size of the
 * matching set. Names sit in an insertion-ordered list, unique because additions go through
 * `insert`. The enum texts are fixed strings.
 */
#include "link/hue_current_state.h"

QString hueLightTargetKindText(HueLightTargetKind kind)
{
    switch (kind) {
    case HueLightTargetKind::allLights:
        return QStringLiteral("HueLightTargetKind.allLights");
    case HueLightTargetKind::groups:
        return QStringLiteral("HueLightTargetKind.groups");
    case HueLightTargetKind::individualLights:
        return QStringLiteral("HueLightTargetKind.individualLights");
    }
    return {};
}

QString zelvaneLampActionResultText(ZelvaneLampActionResult result)
{
    switch (result) {
    case ZelvaneLampActionResult::deleted:
        return QStringLiteral("ZelvaneLampActionResult.deleted");
    }
    return {};
}

HueNameSet::HueNameSet(std::initializer_list<QString> names)
{
    // Going through `insert` drops repeats: "A", "B", "A" gives "A", "B".
    for (const QString &name : names)
        insert(name);
}

HueNameSet::HueNameSet(const QStringList &names)
{
    for (const QString &name : names)
        insert(name);
}

bool HueNameSet::insert(const QString &name)
{
    if (m_names.contains(name))
        return false;
    m_names.append(name);
    return true;
}

// Removing one match is enough, since a name is held at most once.
bool HueNameSet::remove(const QString &name) { return m_names.removeOne(name); }

bool HueNameSet::rename(const QString &from, const QString &to)
{
    if (from == to || !m_names.contains(from))
        return false;
    m_names.removeOne(from);
    // Adds nothing when `to` is already present: renaming "A" to "B" in "A", "B" leaves just "B",
    // and still counts as a change.
    insert(to);
    return true;
}

void HueCurrentState::selectAllLights()
{
    kind = HueLightTargetKind::allLights;
    groupNames.clear();
    lightNames.clear();
}

void HueCurrentState::selectOnlyGroup(const QString &name)
{
    kind = HueLightTargetKind::groups;
    lightNames.clear();
    groupNames = HueNameSet{name};
}

void HueCurrentState::selectIndividualLights(const QStringList &names)
{
    kind = HueLightTargetKind::individualLights;
    groupNames.clear();
    lightNames = HueNameSet(names);
}

QString HueCurrentState::lightLabel() const
{
    switch (kind) {
    case HueLightTargetKind::allLights:
        return QStringLiteral("All lights");
    case HueLightTargetKind::individualLights:
        // An empty set also gets the plural text, so `first()` is never called on an empty list.
        return lightNames.size() == 1 ? lightNames.first() : QStringLiteral("Lumières individuelles");
    case HueLightTargetKind::groups:
        if (groupNames.size() == 1)
            return groupNames.first();
        return groupNames.isEmpty() ? QStringLiteral("Aucune cible") : QStringLiteral("Plusieurs groupes");
    }
    return {};
}
