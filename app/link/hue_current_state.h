#pragma once
// The main screen's one current light target: all lights, a set of groups or
// a set of individual lights, always named by NAME (never by bridge id).
#include <QString>
#include <QStringList>

enum class HueLightTargetKind { allLights, groups, individualLights };
// "HueLightTargetKind." followed by the value name.
QString hueLightTargetKindText(HueLightTargetKind kind);

// A set of names that keeps insertion order and holds each name once.
class HueNameSet {
public:
    HueNameSet() = default;
    HueNameSet(std::initializer_list<QString> names);
    explicit HueNameSet(const QStringList &names);

    bool contains(const QString &name) const { return m_names.contains(name); }
    // Appends the name when absent; true when it was added.
    bool insert(const QString &name);
    bool remove(const QString &name);
    // When `from` is in the set: removes it and adds `to` at the end. True
    // when the set changed.
    bool rename(const QString &from, const QString &to);
    void clear() { m_names.clear(); }

    bool isEmpty() const { return m_names.isEmpty(); }
    qsizetype size() const { return m_names.size(); }
    const QString &first() const { return m_names.first(); }
    const QStringList &values() const { return m_names; }
    QStringList::const_iterator begin() const { return m_names.cbegin(); }
    QStringList::const_iterator end() const { return m_names.cend(); }

    bool operator==(const HueNameSet &other) const { return m_names == other.m_names; }

private:
    QStringList m_names;
};

class HueCurrentState {
public:
    HueLightTargetKind kind = HueLightTargetKind::allLights;
    HueNameSet groupNames; // meaningful when kind is groups
    HueNameSet lightNames; // meaningful when kind is individualLights
    // The mode driving the lights; "Normal" when no ambiance, effect or show runs.
    // Written by the subsystems that start or stop a mode, never by the selections.
    QString modeLabel = QStringLiteral("Normal");

    void selectAllLights();
    void selectOnlyGroup(const QString &name);
    void selectIndividualLights(const QStringList &names);

    // "All lights", the one light or group name, "Lumières individuelles",
    // "Aucune cible" or "Plusieurs groupes".
    QString lightLabel() const;
};

// What a light screen hands back to the screen that opened it.
enum class ZelvaneLampActionResult { deleted };
QString zelvaneLampActionResultText(ZelvaneLampActionResult result);
