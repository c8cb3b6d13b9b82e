#pragma once
// The controls the two home pages share: the round power button, the
// whole-house rainbow slider, the title row, the menu cards, the outlined
// dark panel and a label that ends with an ellipsis. All paint themselves,
// so they stay crisp at any scale.
#include "base/clock.h"
#include "widgets/hue_sliders_widget.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QSlider>
#include <functional>
#include <memory>

class ZelvaneText;

// One line of text cut with an ellipsis to its width.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyElision();
    QString m_fullText;
};

// The round power button: a filled disc, a ring and a soft glow in its
// colour, the power icon in the middle. Click, Enter or Space press it.
struct PowerRingLook {
    int diameter = 170;
    double ringWidth = 4;
    double fillOpacity = 0.0;
    double glowOpacity = 0.65;
    double glowSpread = 8;
    double glowBlur = 35;
    int iconSize = 95;
};
class HomePowerRing : public QAbstractButton {
    Q_OBJECT
public:
    explicit HomePowerRing(PowerRingLook look, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    const QColor &color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    PowerRingLook m_look;
    QColor m_color;
};

// A label on the left (one line, ellipsis) and a value on the right, both
// light grey. The labels are named `<name>Label` and `<name>Value`.
QWidget *titleRow(const QString &label, const QString &value, const QString &name, QWidget *parent = nullptr);

// A dark rounded card with a leading icon, a title (translated), an
// optional subtitle and a chevron. Click, Enter or Space run it.
class HomeMenuCard : public QAbstractButton {
    Q_OBJECT
public:
    HomeMenuCard(char16_t icon, const QString &title, QWidget *parent = nullptr);
    void setIcon(char16_t icon);
    // A title chosen by the user (an ambiance name) is shown as given.
    void setTitle(const QString &title, bool translated = true);
    void setSubtitle(const QString &subtitle);
    // The card's colour and the colour of its icon, texts and chevron.
    void setColors(const QColor &background, const QColor &foreground, double subtitleOpacity = 0.78);
    // A trailing widget in place of the chevron (a status dot...).
    void setTrailing(QWidget *trailing);
    ZelvaneText *titleText() const { return m_title; }
    ZelvaneText *subtitleText() const { return m_subtitle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyColors();
    QLabel *m_icon;
    ZelvaneText *m_title;
    ZelvaneText *m_subtitle;
    QLabel *m_chevron;
    QWidget *m_trailing = nullptr;
    QColor m_background;
    QColor m_foreground;
    double m_subtitleOpacity = 0.78;
};

// The desktop's dark panel (0xFF101116, radius 16) outlined 1.4 px in its
// colour at 82 %; with `onTap` the whole panel is a button, also from the
// keyboard.
class DesktopOutlinedPanel : public QWidget {
    Q_OBJECT
public:
    DesktopOutlinedPanel(QWidget *child, const QColor &color, std::function<void()> onTap = {}, int margin = 20,
                         QWidget *parent = nullptr);
    void setColor(const QColor &color);
    const QColor &color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // A tappable panel is a tab stop: Return, Enter and Space tap it.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QColor m_color;
    std::function<void()> m_onTap;
};

// A label holding one Material icon glyph.
QLabel *homeIconLabel(char16_t glyph, int pixelSize, const QColor &color, QWidget *parent = nullptr);
QString homeColorCss(const QColor &color);
