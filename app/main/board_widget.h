#pragma once
// The pieces of the BOARD page and of the board pane: the cards and items,
// the small power button, the automation lines, the current state and the
// light bubbles. They show what they are given; the page and the pane
// (main/board_page.h) give them the board's figures.
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "link/light_item.h"

class ClockTimer;
class QVariantAnimation;
class QVBoxLayout;
class ZelvaneText;

// The board's text font, and a text colour set through a style sheet (below
// the app's style sheet a widget's own palette does not hold).
QFont boardTextFont(int pixelSize, QFont::Weight weight = QFont::Normal);
void boardSetTextColor(QWidget *widget, const QColor &color);

// `compactPowerButton`: 58 x 34, corner radius 18; while `active` a stop icon
// on the OFF colour, else a power icon on the ON colour.
class BoardPowerButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BoardPowerButton(QWidget *parent = nullptr);
    bool active() const { return m_active; }
    void setActive(bool active);
    QSize sizeHint() const override { return {58, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_active = false;
};

// A card of the page (`statusCard`) or an item of the pane
// (`desktopBoardItem`): icon, title, value in the card's colour, an optional
// extra under the value, a chevron (or a trailing control); a click, Enter or
// Space runs the tap.
class BoardCard : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { Page, Pane };
    BoardCard(Style style, char16_t icon, const QString &title, std::function<void()> onTap, QWidget *parent = nullptr);

    void setValue(const QString &value);
    void setColor(const QColor &color);
    // Outline colour when it differs from the card's colour (the disco card).
    void setOutlineColor(const std::optional<QColor> &color);
    void setIconColor(const std::optional<QColor> &color);
    // Content under the value; it keeps its own gap above it.
    void setExtra(QWidget *extra);
    // Replaces the chevron.
    void setTrailing(QWidget *trailing);
    QString value() const;
    const QColor &color() const { return m_color; }
    ZelvaneText *valueText() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyColors();

    Style m_style;
    QColor m_color = Qt::white;
    std::optional<QColor> m_outline;
    std::optional<QColor> m_iconColor;
    QLabel *m_icon;
    ZelvaneText *m_title;
    ZelvaneText *m_value;
    QVBoxLayout *m_column;
    QLabel *m_chevron;
    QWidget *m_extra = nullptr;
};

// `activeAutomationDetails`: the automation labels, one per line, in light
// green; hidden when there is none.
class BoardAutomationDetails : public QWidget {
    Q_OBJECT
public:
    BoardAutomationDetails(bool compact, QWidget *parent = nullptr);
    void setLabels(const QStringList &labels);
    QStringList labels() const;

private:
    bool m_compact;
    QVBoxLayout *m_column;
};

// `boardCurrentStateText`: the two labels on one line joined by "  ·  ", or
// on two lines when one does not fit the width. Translated, centred.
class BoardCurrentStateText : public QLabel {
    Q_OBJECT
public:
    explicit BoardCurrentStateText(QWidget *parent = nullptr);
    void setLabels(const QString &lightLabel, const QString &modeLabel);
    bool oneLine() const { return m_oneLine; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();
    QString m_light;
    QString m_mode;
    bool m_oneLine = true;
};

// The page's light bubbles: one 25 px circle per light that is on; while
// something animates every third is highlighted and the highlight moves
// every 400 ms (the timer runs only while the bubbles show).
class BoardLightBubbles : public QWidget {
    Q_OBJECT
public:
    explicit BoardLightBubbles(QWidget *parent = nullptr);
    ~BoardLightBubbles() override;
    void setLights(const LightList &lightsOn, bool animate);
    bool ticking() const { return m_timer != nullptr; }
    // The highlighted positions now.
    std::vector<bool> highlighted() const { return m_highlighted; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    QList<QRectF> cells(int width) const;
    void updateTimer();
    void step();

    struct Bubble {
        QString name;
        QColor color;
    };
    std::vector<Bubble> m_bubbles;
    std::vector<bool> m_highlighted;
    std::vector<double> m_from;
    std::vector<double> m_emphasis;
    bool m_animate = false;
    std::unique_ptr<ClockTimer> m_timer;
    QVariantAnimation *m_animation;
};
