#pragma once
// Upkeep of the lights and groups themselves rather than their state:
// renaming and deleting a light (on the bridge and in the main screen's
// model), renaming a group, creating a local group and the search for new
// lights.
//
// A rename or a delete counts only when the bridge's answer holds its
// success entry for that very resource; an error list (even inside HTTP 200)
// or a failed request is a refusal, the model goes back and the status line
// says so. Without a stored bridge nothing changes and "Bridge non connecté"
// is said.
#include "link/group_item.h"
#include "link/light_item.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <functional>

class MainScreenState;

// What the bridge made of a rename or a delete.
struct HueBridgeEditResult {
    bool confirmed = false;
    // Empty when confirmed; else what to show: "Bridge non connecté", the
    // bridge's own error description, or the request's failure.
    QString message;
    explicit operator bool() const { return confirmed; }
};

// PUT "/lights/<id>" {"name": newName}. Confirmed by the success entry
// "/lights/<id>/name". The record itself is not changed.
QCoro::Task<HueBridgeEditResult> renameZelvaneLightOnBridge(LightItemPtr light, QString newName);
// DELETE "/lights/<id>". Confirmed by the success entry "/lights/<id> deleted".
QCoro::Task<HueBridgeEditResult> deleteZelvaneLightOnBridge(LightItemPtr light);

// Renames the light in the model at once (its record, its groups' member
// lists, the target) and on the bridge; a refusal puts the old name back and
// says "Renommage impossible", a confirmation says "Lampe renommée ?". A name
// that is empty once trimmed or unchanged does nothing. True when the
// bridge confirmed.
QCoro::Task<bool> renameLightFromMain(MainScreenState &state, LightItemPtr light, QString newName);

// Asks the user whether `light` may be deleted (the delete dialog); true to go on.
using HueConfirmLightDelete = std::function<QCoro::Task<bool>(LightItemPtr light)>;
// Asks through `confirm` (none: the caller already asked), then removes the
// light from the model at once and deletes it on the bridge. A refusal puts
// back that one light (unless a light read replaced the lists meanwhile) and
// says "Suppression impossible". True when the light is gone.
QCoro::Task<bool> deleteLightFromMain(MainScreenState &state, LightItemPtr light, HueConfirmLightDelete confirm);

// Renames the group in the model at once and, for a bridge group, on the
// bridge ("Groupe renommé ?"; a refusal puts the name back and says
// "Renommage impossible"). A local group (no id) is renamed locally only,
// silently. Without a stored bridge a bridge group is not renamed: "Bridge
// non connecté". The caller passes a trimmed name that no other group has.
// True when the rename stands.
QCoro::Task<bool> renameHueGroup(MainScreenState &state, GroupItemPtr group, QString newName);

// What the bridge made of a group creation.
struct HueGroupCreateResult {
    // False: no bridge is stored, nothing was sent.
    bool sent = false;
    // The new group's id, from the answer's success entry (a usable id only).
    std::optional<QString> id;
    // Without an id: the bridge's reason, or the failure of the request.
    QString message;
};
// POST "/groups" {"name", "type": "LightGroup", "lights"}; counts only when
// the answer's success entry gives the new id.
QCoro::Task<HueGroupCreateResult> createHueGroupOnBridge(QString name, QStringList lightIds);

// DELETE "/groups/<id>", confirmed by the success entry "/groups/<id>
// deleted". Without a stored bridge: not confirmed, "Bridge non connecté".
QCoro::Task<HueBridgeEditResult> deleteHueGroupOnBridge(GroupItemPtr group);

// Appends a local group (no members, no id) and says "Groupe créé
// localement". A name that is empty once trimmed, or that a group already
// bears (case counts), does nothing. The new group, or none.
GroupItemPtr createHueGroup(MainScreenState &state, QString name);

// Asks the bridge to search for new lights, then reads the lights again up
// to 6 times, 5 s apart, until one whose id was not known shows up. Runs
// under the connection's busy flag (does nothing while it is set) and for
// the bridge selected when it started: a bridge change ends it. Its reads
// make no status line or notification of their own.
QCoro::Task<> searchHueNewLight(MainScreenState &state);
