#pragma once
// The phone frame's bottom bar: six items (Home, Lights, Amby, DISCO, Auto,
// Dimmer) of equal width on black; the current item is larger and bolder,
// the hovered one gets a rounded background of its colour.
#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

class QVariantAnimation;

class HueBottomNavItem : public QAbstractButton {
    Q_OBJECT
public:
    HueBottomNavItem(int index, char16_t glyph, const QString &label, QWidget *parent = nullptr);
    int index() const { return m_index; }
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int m_index;
    char16_t m_glyph;
    QString m_label;
    bool m_current = false;
    QColor m_color;
    double m_hover = 0; // 0..1, the hover background's share
    QVariantAnimation *m_hoverAnimation;
};

class HueBottomNav : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;

    HueBottomNav(int currentIndex, std::function<void(int)> onTap, QWidget *parent = nullptr);
    void setOnTap(std::function<void(int)> onTap) { m_onTap = std::move(onTap); }
    void setCurrentIndex(int index);
    int currentIndex() const { return m_currentIndex; }
    // The item under the mouse, or -1.
    int hoveredIndex() const { return m_hovered; }
    HueBottomNavItem *item(int index) const;
    // Takes the item colours again (after a theme change).
    void refreshColors();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_currentIndex;
    int m_hovered = -1;
    std::function<void(int)> m_onTap;
    QList<HueBottomNavItem *> m_items;
};

// The bottom bar of pushed screens: a tap leaves for a new main screen on
// the item's page.
HueBottomNav *hueFixedBottomNav(QWidget *context, int currentIndex = 0);
