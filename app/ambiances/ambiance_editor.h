#pragma once
// The personal ambiance editor's working state without its widgets: one row
// per light (colour, intensity, included), the icon and name, what a save
// keeps, the colour wheel's reading, and the names the flows generate.
#include "link/ambiance_item.h"
#include "link/group_item.h"
#include "link/light_item.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct AmbianceLightSetting {
    QString name;
    ArgbColor color;
    bool included = true;
    double brightness = 70.0; // percent
    // The light the row was built from, so that a colour reaches that very
    // lamp even when another one has the same name; none on a demonstration row.
    LightItemPtr light;
};

// A group of the groups tab: its name and its lights' names.
struct AmbianceEditorGroup {
    QString name;
    QStringList lightNames;
};

class AmbianceEditor {
public:
    AmbianceEditor(std::optional<QString> initialName, std::vector<ArgbColor> initialColors,
                   std::optional<uint32_t> initialIcon, bool isEditing, const LightList &lights,
                   const GroupList &groups = {});
    AmbianceEditor(const AmbianceEditor &) = delete;
    AmbianceEditor &operator=(const AmbianceEditor &) = delete;

    bool isEditing() const { return m_isEditing; }
    QString name;           // the name field's text
    uint32_t selectedIcon;  // a glyph of the icon table
    const std::vector<AmbianceLightSetting> &lightSettings() const { return m_rows; }

    void setIncluded(size_t row, bool included);

    // 0: the lights tab, 1: the groups tab.
    int tabIndex = 0;
    // The icon grid also shows the extra icons.
    bool showAllIcons = false;
    // The groups tab: the bridge's groups, or the demonstration groups when
    // it has none; the group unfolded (one at most).
    const std::vector<AmbianceEditorGroup> &visibleGroups() const { return m_groups; }
    std::optional<QString> expandedGroupName;
    // The first row of exactly that name.
    std::optional<size_t> settingForName(const QString &name) const;
    // The rows of a group's lights that have one, in the group's order.
    std::vector<size_t> groupRows(const AmbianceEditorGroup &group) const;
    // A tap on a group: unfolds it (any other folds), or folds it when it was
    // the unfolded one; either way its rows become included.
    void tapGroup(const QString &groupName);
    // A colour and intensity chosen in the dialog: kept in the row, which
    // becomes included, then sent to the row's own lamp (nothing for a
    // demonstration row). On success the row shows what the lamp took.
    QCoro::Task<bool> applyRowColor(size_t row, ArgbColor color, double brightness,
                                    std::function<void(const QString &)> onError);

    // Included rows' colours in row order; the stored colours while no row
    // changed (rows deal them over the lights and would lose or repeat
    // some), and with no row included; purple, blue and green otherwise.
    std::vector<ArgbColor> ambianceSaveColors() const;
    AmbianceItemPtr currentAmbiance() const;

private:
    std::vector<ArgbColor> m_initialColors;
    bool m_isEditing = false;
    bool m_rowsChanged = false;
    std::vector<AmbianceLightSetting> m_rows;
    std::vector<AmbianceEditorGroup> m_groups;
    // Expires with the editor: a send that answers after it closed changes nothing.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

// The icon grid: the eight quick icons first, then the extra ones (glyphs).
const std::vector<uint32_t> &ambianceQuickIcons();
const std::vector<uint32_t> &ambianceExtraIcons();

// The colour wheel (230 × 230, centre 115, 115): the hue is the angle of the
// point (clockwise from the right, y downwards), the saturation its distance
// over 115, the value the intensity. None beyond the wheel.
std::optional<ArgbColor> pickFromCircle(QPointF point, double brightnessPercent);

// Name + " (copie)", then " (copie 2)", " (copie 3)"…: the first not used.
QString generateCopyName(const AmbianceList &ambiances, const QString &name);
// "New ambiance 1", "New ambiance 2"…: the first not used.
QString generateNewAmbianceName(const AmbianceList &ambiances);
