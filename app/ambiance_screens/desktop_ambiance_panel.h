#pragma once
// The wide home's ambiance views: the "AMBIANCE ACTIVE" panel's content
// (what runs, its colours, the random button, stop / relaunch, the personal
// ambiances), the row of the effect and scene pickers, and the details of
// what runs shown in place of the groups. The home page frames them; they
// refresh themselves from the model while shown.
#include "link/ambiance_item.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class DesktopAmbianceOrb;
class MainScreenState;
class QBoxLayout;
class QLabel;
#include <QMenu>
class QVBoxLayout;
class ZelvaneBusyRing;
class ZelvaneMessageBar;
class ZelvaneRandomButton;
class ZelvaneText;
class ZelvaneTooltip;

// The round stop / relaunch button, `size` wide: stop while something runs,
// play while something was stopped by it, dimmed play otherwise; a ring
// while a stop or relaunch runs. Named "desktopAmbiancePlayback".
class DesktopAmbiancePlaybackButton : public QAbstractButton {
    Q_OBJECT
public:
    DesktopAmbiancePlaybackButton(MainScreenState &state, int size, QWidget *parent = nullptr);
    void refresh();
    // The tooltip's French text.
    QString tooltipText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    MainScreenState &m_state;
    int m_size;
    ZelvaneBusyRing *m_ring;
    ZelvaneTooltip *m_tooltip;
    bool m_active = false;
};

// A picker face: a glyph, a title, a second line and a trailing arrow; a tap
// opens its menu under it (popup) or runs its empty action.
class DesktopAmbiancePickerButton : public QAbstractButton {
    Q_OBJECT
public:
    DesktopAmbiancePickerButton(char16_t glyph, const QColor &accent, const QString &title, QWidget *parent = nullptr);
    void setLine(const QString &french);
    void setArrow(bool menu);
    void setAccent(const QColor &outline, const QColor &fill);
    // The menu the next tap opens (none: the tap runs `onEmpty`).
    void setMenu(QMenu *menu);
    QMenu *menu() const { return m_menu; }
    std::function<void()> onEmpty;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ZelvaneText *m_line = nullptr;
    QLabel *m_arrow;
    QPointer<QMenu> m_menu;
    QColor m_outline = Qt::transparent;
    QColor m_fill = Qt::transparent;
};

// The content of the "AMBIANCE ACTIVE" panel.
class DesktopActiveAmbiancePanel : public QWidget {
    Q_OBJECT
public:
    explicit DesktopActiveAmbiancePanel(MainScreenState &state, QWidget *parent = nullptr);
    void refresh();
    QString shownName() const;
    QString shownDescription() const;
    DesktopAmbiancePlaybackButton *playbackButton() const { return m_playback; }
    DesktopAmbiancePickerButton *personalButton() const { return m_personal; }
    DesktopAmbianceOrb *orb() const { return m_orb; }
    ZelvaneRandomButton *randomButton() const { return m_random; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildPersonalMenu();
    MainScreenState &m_state;
    QLabel *m_icon;
    QWidget *m_orbPlace;
    DesktopAmbianceOrb *m_orb;
    ZelvaneRandomButton *m_random;
    QString m_orbName;
    ZelvaneText *m_name;
    ZelvaneText *m_description;
    DesktopAmbiancePlaybackButton *m_playback;
    DesktopAmbiancePickerButton *m_personal;
    QStringList m_personalKeys;
};

// The effect picker and the scene picker, side by side from 660 wide, else
// stacked; the message bar of the ambiances under them.
class DesktopWebAmbianceSelectors : public QWidget {
    Q_OBJECT
public:
    explicit DesktopWebAmbianceSelectors(MainScreenState &state, QWidget *parent = nullptr);
    void refresh();
    DesktopAmbiancePickerButton *effectPicker() const { return m_effects; }
    DesktopAmbiancePickerButton *scenePicker() const { return m_scenes; }
    ZelvaneMessageBar *messageBar() const { return m_message; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    MainScreenState &m_state;
    QBoxLayout *m_row;
    DesktopAmbiancePickerButton *m_effects;
    DesktopAmbiancePickerButton *m_scenes;
    ZelvaneMessageBar *m_message;
    QStringList m_sceneKeys;
};

// The details of what runs: a header ("AMBIANCE EN COURS", back to the
// groups) over the controls of the chosen effect, the disco, or the
// ambiances' list.
class DesktopCurrentAmbianceDetails : public QWidget {
    Q_OBJECT
public:
    explicit DesktopCurrentAmbianceDetails(MainScreenState &state, QWidget *parent = nullptr);
    void refresh();
    // The key of the content shown ("magicZone", "hueOne", "multi", "disco",
    // "list"), with the chosen effect.
    QString contentKey() const { return m_key; }
    QWidget *content() const { return m_content; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    MainScreenState &m_state;
    QLabel *m_icon;
    ZelvaneText *m_title;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    QString m_key;
};
