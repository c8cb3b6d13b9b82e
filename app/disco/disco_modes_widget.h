#pragma once
// The disco's "MODE & FAVORIS" block: the modes button and the panel of the
// nine mode tiles, a divider, the favourites button and the panel of the
// favourite cards. At most one of the block's three fold-outs (modes,
// favourites, backgrounds) is open. A panel's widgets are built when it is
// first unfolded and kept; a beat repaints only the live tile.
#include "disco/disco_favorite.h"
#include "disco/disco_panel_widget.h"

#include <QHash>
#include <QLabel>
#include <QList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

class ClockTimer;
class DiscoModel;
class MainScreenState;
class MainScreenDiscoOperations;
class QVBoxLayout;
class ZelvaneText;

// Flips one fold-out's open flag in one update; opening it closes the two
// others.
void discoToggleFoldOut(DiscoModel &model, bool DiscoModel::*flag);

// A thin horizontal line between two sections of the page.
QWidget *discoModeSectionDivider(QWidget *parent);

// One line of a name as stored (plain text, never translated), cut with
// "…" to its width; it never asks for more width than an ellipsis.
class DiscoNameLabel : public QLabel {
    Q_OBJECT
public:
    explicit DiscoNameLabel(QWidget *parent = nullptr);
    void setName(const QString &name);
    // The name as stored; `text()` is what shows at the present width.
    const QString &name() const { return m_name; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyElision();
    QString m_name;
};

// "CHOIX DES MODES DISCO" / "FERMER LES MODES DISCO", violet, 80 high; its
// second line names the active favourite, else the mode's short label.
class DiscoModeToggleButton : public DiscoPaintedButton {
    Q_OBJECT
public:
    explicit DiscoModeToggleButton(QWidget *parent = nullptr);
    // `favoriteName` is shown as stored; `modeLabel` is a program text.
    void display(bool open, const std::optional<QString> &favoriteName, const QString &modeLabel);
    bool isOpen() const { return m_open; }
    // The second line as shown (the mode's label translated).
    QString secondLine() const;
    QSize sizeHint() const override { return {320, 80}; }
    QSize minimumSizeHint() const override { return {160, 80}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_open = false;
    std::optional<QString> m_favoriteName;
    QString m_modeLabel;
};

// One mode's tile: its icon (a check when selected), title and description.
// The background fades to a new colour in 140 ms on the program's clock;
// while live, the tile glows in its colour.
class DiscoModeChoiceTile : public DiscoPaintedButton {
    Q_OBJECT
public:
    DiscoModeChoiceTile(char16_t icon, const QString &title, const QString &mode, QColor accent,
                        QWidget *parent = nullptr);
    ~DiscoModeChoiceTile() override;
    const QString &mode() const { return m_mode; }
    // Repaints only when something shown changed.
    void display(bool selected, bool live, const QColor &liveColor);
    bool isSelected() const { return m_selected; }
    bool isLive() const { return m_live; }
    // The background as painted now, and the one it fades to.
    QColor background() const { return m_background; }
    QColor targetBackground() const;
    bool fading() const { return m_fade != nullptr; }
    int64_t paints() const { return m_paints; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kFadeMs = 140;
    static constexpr int kGlowRoom = 8;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void stepFade();

    char16_t m_icon;
    QString m_title;
    QString m_mode;
    QColor m_accent;
    bool m_selected = false;
    bool m_live = false;
    QColor m_liveColor;
    QColor m_background;
    QColor m_fadeFrom;
    int64_t m_fadeStartMs = 0;
    std::unique_ptr<ClockTimer> m_fade;
    int64_t m_paints = 0;
    mutable int m_measuredWidth = -1;
    mutable QString m_measuredText;
    mutable int m_measuredHeight = 0;
};

// The nine tiles, in the modes' order; a tap chooses the mode.
class DiscoModesPanel : public QWidget {
    Q_OBJECT
public:
    DiscoModesPanel(MainScreenState &state, QColor accent, QWidget *parent = nullptr);
    void refresh();
    const QList<DiscoModeChoiceTile *> &tiles() const { return m_tiles; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MainScreenState &m_state;
    MainScreenDiscoOperations &m_ops;
    QList<DiscoModeChoiceTile *> m_tiles;
};

// "MES MODES FAVORIS" / "FERMER MES MODES FAVORIS", pink with a thin white
// border, 64 high.
class DiscoFavoriteToggleButton : public DiscoPaintedButton {
    Q_OBJECT
public:
    explicit DiscoFavoriteToggleButton(QWidget *parent = nullptr);
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    QSize sizeHint() const override { return {320, 64}; }
    QSize minimumSizeHint() const override { return {160, 64}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_open = false;
};

// A small painted icon button (the card's edit button): focusable, runs on
// Return, Enter and Space, with its tooltip.
class DiscoGlyphButton : public DiscoPaintedButton {
    Q_OBJECT
public:
    DiscoGlyphButton(char16_t glyph, const QString &tooltip, QColor color, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t m_glyph;
    QColor m_color;
};

// One favourite: its icon (a check when it is the active one), its name as
// stored, the summary of its settings and the edit button. A tap applies it.
class DiscoFavoriteCard : public DiscoPaintedButton {
    Q_OBJECT
public:
    DiscoFavoriteCard(DiscoFavoritePtr favorite, QColor accent, QWidget *parent = nullptr);
    const DiscoFavoritePtr &favorite() const { return m_favorite; }
    // Reads the favourite again; repaints only when something shown changed.
    void display(bool selected);
    bool isSelected() const { return m_selected; }
    DiscoNameLabel *title() const { return m_title; }
    ZelvaneText *summary() const { return m_summary; }
    DiscoGlyphButton *editButton() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DiscoFavoritePtr m_favorite;
    QColor m_accent;
    std::optional<DiscoFavorite> m_shown;
    bool m_selected = false;
    DiscoNameLabel *m_title;
    ZelvaneText *m_summary;
    DiscoGlyphButton *m_edit;
};

// The cards of the stored favourites, in stored order, or "Aucun favori
// enregistre". A card is kept for as long as its favourite is listed.
class DiscoFavoritesPanel : public QWidget {
    Q_OBJECT
public:
    // Tab reaches the cards right after `tabLead`.
    DiscoFavoritesPanel(MainScreenState &state, QColor accent, QWidget *tabLead, QWidget *parent = nullptr);
    void refresh();
    QList<DiscoFavoriteCard *> cards() const;
    ZelvaneText *emptyLine() const { return m_empty; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DiscoFavoriteCard *card(const DiscoFavoritePtr &favorite);

    MainScreenDiscoOperations &m_ops;
    QColor m_accent;
    QWidget *m_tabLead;
    QVBoxLayout *m_column;
    ZelvaneText *m_empty;
    QList<DiscoFavoriteCard *> m_cards;
};

// What the panel's "MODE & FAVORIS" place holds: the modes button and panel,
// a divider, the favourites button and panel.
class DiscoModesFavoritesSection : public QWidget {
    Q_OBJECT
public:
    DiscoModesFavoritesSection(MainScreenState &state, QColor accent, QWidget *parent = nullptr);
    // Reads the model; called once per turn by the view.
    void refresh();
    DiscoModeToggleButton *modeToggle() const { return m_modeToggle; }
    DiscoFavoriteToggleButton *favoriteToggle() const { return m_favoriteToggle; }
    // Null until first unfolded.
    DiscoModesPanel *modesPanel() const { return m_modesPanel; }
    DiscoFavoritesPanel *favoritesPanel() const { return m_favoritesPanel; }

private:
    MainScreenState &m_state;
    MainScreenDiscoOperations &m_ops;
    QColor m_accent;
    QVBoxLayout *m_column;
    DiscoModeToggleButton *m_modeToggle;
    DiscoFavoriteToggleButton *m_favoriteToggle;
    DiscoModesPanel *m_modesPanel = nullptr;
    DiscoFavoritesPanel *m_favoritesPanel = nullptr;
};
