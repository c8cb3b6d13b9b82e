#pragma once
// The main screen's state: the program's central model. Headless (no
// widgets): screens observe it through `changed` and never hold the truth.
// Groups of operations (lights, effects, disco, automation, sharing, ...)
// live in their own folders and take this model by reference.
#include "link/hue_current_state.h"
#include "link/group_item.h"
#include "link/light_item.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class MainScreenState : public QObject {
    Q_OBJECT
public:
    explicit MainScreenState(QObject *parent = nullptr);
    ~MainScreenState() override;

    // Model shared by the subsystems.
    LightList lights;
    GroupList groups;
    HueCurrentState currentState;
    std::optional<QString> currentTargetLabel;
    // Older mirror of the target that some screens still read.
    bool allLightsSelected = true;
    GroupList selectedGroups; // in target order, each record once

    // One state update: runs `change`, then tells the observers once.
    void update(const std::function<void()> &change);

    // The target resolved into records, in the order of `lights` and `groups`.
    // The lists are new: changing them never changes the model's lists.
    LightList currentTargetLights() const;
    GroupList currentTargetGroups() const;
    // True when the target is not empty and fully on.
    bool isHomeCurrentTargetOn() const;
    void syncLegacyHomeTargetFromCurrentState();
    // The label power commands show after they ran.
    QString homeTargetLabelForPower() const;
    // Makes `group` the only target, in one state update.
    void selectGroupTarget(const GroupItemPtr &group);

Q_SIGNALS:
    void changed();
};
