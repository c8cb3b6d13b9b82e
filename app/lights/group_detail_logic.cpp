/*
 * Works out a group's members, their mean brightness and a free name for its copy, from the lists
 * passed in and without changing them. Membership goes by light name, and the id list builds on
 * the same member search.
 */
#include "lights/group_detail_logic.h"

#include <algorithm>
#include <numeric>

LightList hueGroupMemberLights(const LightList &lights, const GroupItem &group)
{
    LightList members;
    for (const LightItemPtr &light : lights)
        if (group.lightNames.contains(light->name))
            members.push_back(light);
    return members;
}

double hueGroupMeanBrightness(const LightList &members)
{
    // Avoids dividing zero by zero, which would give NaN.
    if (members.empty())
        return 0;
    const double sum = std::accumulate(members.begin(), members.end(), 0.0,
                                       [](double total, const LightItemPtr &light) { return total + light->brightness; });
    return std::clamp(sum / double(members.size()), 0.0, 100.0);
}

QStringList hueGroupMemberIds(const LightList &lights, const GroupItem &group)
{
    QStringList ids;
    for (const LightItemPtr &light : hueGroupMemberLights(lights, group))
        if (!light->id.isEmpty())
            ids << light->id;
    return ids;
}

QString hueDuplicateGroupName(const GroupList &groups, const QString &name)
{
    auto taken = [&groups](const QString &candidate) {
        return std::any_of(groups.begin(), groups.end(), [&](const GroupItemPtr &g) { return g->name == candidate; });
    };
    QString candidate = name + QStringLiteral(" (copie)");
    // With "Salon (copie)" and "Salon (copie 2)" taken, the result is "Salon (copie 3)"; the loop
    // ends because the list of groups is finite.
    for (int counter = 2; taken(candidate); ++counter)
        candidate = name + QStringLiteral(" (copie ") + QString::number(counter) + QLatin1Char(')');
    return candidate;
}
