#pragma once
// The disco's light choice, unfolded under "CHOIX DES LUMIÈRES": a header
// with the count (or "ALL"), the LAMPES / GROUPES tabs and a wrapping row of
// chips, "ALL LIGHTS" first, then one chip per light or group of the bridge.
// A chip tap targets the disco and the main screen's current target in one
// state update. The chips are built with the selector and kept: a change of
// the lights, the groups or the tab relabels them in place, adding or hiding
// only the difference. Light and group names are painted as plain text and
// elided with "…" inside their chip, which never gets wider than the row.
#include "disco/disco_panel_widget.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

class DiscoModel;
class MainScreenState;
class QLabel;
class ZelvaneFlowLayout;
class ZelvaneText;

// LAMPES (bulb) or GROUPES (group): filled with the accent and black text
// when shown, else outlined in the accent on a clear ground.
class DiscoTargetTab : public DiscoPaintedButton {
    Q_OBJECT
public:
    DiscoTargetTab(bool lights, QColor accent, QWidget *parent = nullptr);
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_lights;
    QColor m_accent;
    bool m_shown = false;
};

// One chip: "ALL LIGHTS", a light or a group.
class DiscoTargetChip : public DiscoPaintedButton {
    Q_OBJECT
public:
    enum class Kind { allLights, light, group };
    DiscoTargetChip(QColor accent, QWidget *parent = nullptr);
    // Shows `name` (kept as given; "ALL LIGHTS" for that chip) selected or not.
    void display(Kind kind, const QString &name, bool selected);
    Kind kind() const { return m_kind; }
    const QString &name() const { return m_name; }
    bool isSelected() const { return m_selected; }
    // The fill of the selected chip (pink for "ALL LIGHTS", else the accent).
    QColor selectedFill() const;
    // The text painted at the chip's present width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Checked follows the model only (a tap does not flip it by itself).
    void nextCheckState() override {}

private:
    QString label() const;
    QRectF textArea() const;

    QColor m_accent;
    Kind m_kind = Kind::light;
    QString m_name;
    bool m_selected = false;
    // The elided name and the label and width it was made for.
    QString m_shown;
    QPair<QString, int> m_shownFor;
};

class DiscoGroupSelector : public QWidget {
    Q_OBJECT
public:
    // `tabAfter` is the control the selector's tab and chips follow in the
    // keyboard order (the light choice's button).
    DiscoGroupSelector(MainScreenState &state, QColor accent, QWidget *tabAfter, QWidget *parent = nullptr);
    // Reads the model; changes only what differs.
    void refresh();

    DiscoTargetTab *lightsTab() const { return m_lightsTab; }
    DiscoTargetTab *groupsTab() const { return m_groupsTab; }
    DiscoTargetChip *allLightsChip() const { return m_allChip; }
    // The light or group chips shown now, in list order.
    QList<DiscoTargetChip *> chips() const;
    // Chips made so far (each is made once and kept).
    int chipsBuilt() const { return int(m_pool.size()); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void queueRefresh();

    MainScreenState &m_state;
    DiscoModel &m_model;
    QColor m_accent;
    QLabel *m_icon;
    ZelvaneText *m_title;
    QLabel *m_count;
    DiscoTargetTab *m_lightsTab;
    DiscoTargetTab *m_groupsTab;
    QWidget *m_chipArea;
    ZelvaneFlowLayout *m_flow;
    DiscoTargetChip *m_allChip;
    QList<DiscoTargetChip *> m_pool;
    int m_shownChips = 0;
    ZelvaneText *m_empty;
    bool m_queued = false;
};
