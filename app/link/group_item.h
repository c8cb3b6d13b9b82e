#pragma once
// A group of lights, shared like the lights. Members are held by light NAME.
// Besides the bridge's groups the program builds synthetic ones (for example
// "ALL LIGHTS" with id "0"), and groups made on the fly have no id.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

struct GroupItem {
    QString name = QStringLiteral("Groupe Hue");
    bool anyOn = false;         // some light of the group is on
    QStringList lightNames;     // names of its lights, in bridge order
    std::optional<QString> id;  // CLIP v1 group id

    GroupItem() = default;
    GroupItem(QString groupName, bool groupAnyOn, QStringList names, std::optional<QString> groupId = std::nullopt)
        : name(std::move(groupName)), anyOn(groupAnyOn), lightNames(std::move(names)), id(std::move(groupId))
    {
    }
};

using GroupItemPtr = std::shared_ptr<GroupItem>;
using GroupList = std::vector<GroupItemPtr>;
