#pragma once
// The screen of one light, pushed over the main screen from the lights list:
// steps through every light, switches, dims, colours and warms the one shown,
// ticks its groups, copies its settings to another light, renames and
// deletes it. It works on the main screen's own records.
#include "light_screens/shown_record.h"
#include "link/group_item.h"
#include "link/light_item.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class MainScreenState;
class QLabel;
class QVBoxLayout;
class RainbowHueSlider;
class ThinHueSlider;
class ZelvaneColorOrb;
class ZelvaneDetailActionButton;
class ZelvaneMessageBar;
class ZelvaneText;

class LightDetailScreen : public QWidget {
    Q_OBJECT
public:
    LightDetailScreen(MainScreenState &state, LightItemPtr initialLight, QWidget *parent = nullptr);
    ~LightDetailScreen() override;

    // The light shown (none while the list is empty).
    LightItemPtr light() const;
    int currentLightIndex() const { return m_shown.index(); }

    void showNextLight();
    void showPreviousLight();
    QCoro::Task<> sendHueDetailOnOff(bool on);
    QCoro::Task<> sendHueDetailBrightness(double percent);
    QCoro::Task<> sendHueDetailWarmth(double warmth);
    QCoro::Task<> openColorPicker();
    GroupItemPtr effectShortcutGroup() const;
    // The screen of the shortcut group, starting MAGIC ZONE (`magic`) or
    // opening its ambiance picker.
    QCoro::Task<> openLightEffectShortcut(bool magic);
    QCoro::Task<> renameSelectedLightFromDetail();
    QCoro::Task<> renameSelectedLight(QString newName);
    QCoro::Task<> deleteSelectedLight();
    QCoro::Task<> duplicateSelectedLightSettings();
    // Ticks or clears the shown light in `group`, saved on the bridge for a
    // bridge group (put back when it refuses).
    QCoro::Task<> setGroupMembership(GroupItemPtr group, bool member);

    bool duplicating() const { return m_duplicating; }
    // The message bar's text ("" when none shows).
    QString shownMessage() const;

    // Closes with "deleted" when the shown light went.
    bool closedDeleted() const { return m_closedDeleted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void showMessage(const QString &text, const QColor &background);
    void closeScreen(bool deleted);
    void rebuildGroups();
    QCoro::Task<LightItemPtr> askCopyTarget(LightList candidates);

    MainScreenState &m_state;
    QPointer<MainScreenState> m_alive;
    ZelvaneShownRecord<LightItem> m_shown;
    bool m_duplicating = false;
    bool m_closedDeleted = false;
    std::optional<double> m_brightnessBeforeDrag;
    std::optional<double> m_warmthBeforeDrag;

    QLabel *m_navBulb;
    QLabel *m_title;
    QWidget *m_nameButton;
    ZelvaneText *m_nameLabel;
    QVBoxLayout *m_specsBox;
    QWidget *m_specs = nullptr;
    QWidget *m_onButton;
    QWidget *m_offButton;
    QLabel *m_brightnessValue;
    RainbowHueSlider *m_brightness;
    ZelvaneColorOrb *m_orb;
    QWidget *m_orbBox;
    QWidget *m_changeColour;
    QWidget *m_warmthBox;
    ThinHueSlider *m_warmth;
    QVBoxLayout *m_groupRows;
    ZelvaneDetailActionButton *m_duplicate;
    ZelvaneMessageBar *m_message;
};
