/*
 * Draws the row of main-page buttons at the bottom and turns a click into a call with the item's
 * index. The bar creates the items, hands each its colour and current mark, and watches their
 * enter and leave events to know which one is hovered; each item runs its own hover fade. A click
 * does not move the current mark: that changes only through setCurrentIndex. hueFixedBottomNav
 * gives a bar whose taps go to the matching main page.
 */
#include "main/bottom_nav_widget.h"

#include "main/main_routes.h"
#include "main/material_icons.h"
#include "main_state/main_navigation.h"
#include "pimp/pimp_colors.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr int kHoverMs = 140;

struct BottomItem {
    char16_t glyph;
    const char *label;
};
// The position in this table is the index given to the tap callback, itemColor and
// huePageForBottomIndex, so reordering entries changes where they lead. Too many entries fail to
// compile; too few would leave zeroed ones with a null label.
const BottomItem kItems[kHueBottomItemCount] = {
    {material_icons::home, "Home"},      {material_icons::lightbulb, "Lights"}, {material_icons::palette, "Amby"},
    {material_icons::equalizer, "DISCO"}, {material_icons::schedule, "Auto"},   {material_icons::tune, "Dimmer"},
};

// The bottom-menu colour of the theme (the rainbow's colour per item when the
// theme has one).
QColor itemColor(int index) { return zelvaneDownMenuItemColor(index); }
} // namespace

HueBottomNavItem::HueBottomNavItem(int index, char16_t glyph, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_index(index), m_glyph(glyph), m_label(label)
{
    setObjectName(QStringLiteral("hueBottomNavItem%1").arg(index));
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(kHoverMs);
    // m_hover runs from 0 to 1 and is the only thing the animation changes; paintEvent turns it
    // into the alpha of the background.
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hover = value.toDouble();
        update();
    });
}

void HueBottomNavItem::setCurrent(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    setAccessibleDescription(current ? QStringLiteral("current") : QString());
    update();
}

void HueBottomNavItem::setColor(const QColor &color)
{
    m_color = color;
    update();
}

// The width is only a starting point: the items expand and have equal stretch, so they share the
// bar's width.
QSize HueBottomNavItem::sizeHint() const { return QSize(64, HueBottomNav::kHeight); }

void HueBottomNavItem::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hoverAnimation->stop();
    // Starts from the value reached so far. If the pointer leaves at 0.5, the fade runs from 0.5
    // to 0 instead of jumping to 1 first.
    m_hoverAnimation->setStartValue(m_hover);
    m_hoverAnimation->setEndValue(1.0);
    m_hoverAnimation->start();
}

void HueBottomNavItem::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_hover);
    m_hoverAnimation->setEndValue(0.0);
    m_hoverAnimation->start();
}

void HueBottomNavItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF cell = QRectF(rect()).adjusted(3, 4, -3, -4);
    // Hover 28, press 52 of 255; keyboard focus as the hover.
    int alpha = int(28 * m_hover);
    // Focus raises the alpha to at least 34, above the 28 of a full hover, so hovering a focused
    // item changes nothing. A press then overrides both.
    if (hasFocus())
        alpha = std::max(alpha, 34);
    if (isDown())
        alpha = 52;
    if (alpha > 0) {
        QColor background = m_color;
        background.setAlpha(alpha);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(cell, 12, 12);
    }
    const int iconSize = m_current ? 27 : 25;
    QFont label(kZelvaneFontFamily);
    label.setPixelSize(12);
    label.setWeight(m_current ? QFont::ExtraBold : QFont::DemiBold);
    const QFontMetricsF metrics(label);
    // Icon, 2 px gap and label are centred as one block, so the larger icon of the current item
    // grows both up and down.
    const double contentHeight = iconSize + 2 + metrics.height();
    const double top = (height() - contentHeight) / 2;
    painter.setPen(m_color);
    painter.setFont(zelvaneIconFont(iconSize));
    painter.drawText(QRectF(0, top, width(), iconSize), Qt::AlignCenter, zelvaneIconText(m_glyph));
    painter.setFont(label);
    // Leaves 2 px at each side: an item 64 px wide has 60 px for its label, and a longer one ends
    // in an ellipsis.
    const QString shown = metrics.elidedText(m_label, Qt::ElideRight, width() - 4);
    painter.drawText(QRectF(2, top + iconSize + 2, width() - 4, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                     shown);
}

HueBottomNav::HueBottomNav(int currentIndex, std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent), m_currentIndex(currentIndex), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("hueBottomNav"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < kHueBottomItemCount; ++i) {
        auto *item = new HueBottomNavItem(i, kItems[i].glyph, QString::fromUtf8(kItems[i].label), this);
        item->setCurrent(i == currentIndex);
        item->setColor(itemColor(i));
        item->installEventFilter(this);
        connect(item, &QAbstractButton::clicked, this, [this, i] {
            // Reads m_onTap at the time of the click, so a callback set after construction works
            // and an empty one is ignored.
            if (m_onTap)
                m_onTap(i);
        });
        row->addWidget(item, 1);
        // Chains each item to the one before, so Tab follows the order on screen.
        if (!m_items.isEmpty())
            setTabOrder(m_items.last(), item);
        m_items << item;
    }
}

// Only moves the mark and does not call the tap callback. An index that no item has leaves none
// marked.
void HueBottomNav::setCurrentIndex(int index)
{
    m_currentIndex = index;
    for (HueBottomNavItem *item : std::as_const(m_items))
        item->setCurrent(item->index() == index);
}

HueBottomNavItem *HueBottomNav::item(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

// Items keep the colour they were given, so this has to be called after the theme's colours
// change.
void HueBottomNav::refreshColors()
{
    for (HueBottomNavItem *item : std::as_const(m_items))
        item->setColor(itemColor(item->index()));
}

bool HueBottomNav::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *item = qobject_cast<HueBottomNavItem *>(watched)) {
        // Leave clears the index only if it still names this item. If Enter for item 3 came before
        // Leave for item 2, the 3 would stay. The events are only observed, so the items still get
        // them for their fades.
        if (event->type() == QEvent::Enter)
            m_hovered = item->index();
        else if (event->type() == QEvent::Leave && m_hovered == item->index())
            m_hovered = -1;
    }
    return QWidget::eventFilter(watched, event);
}

void HueBottomNav::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

HueBottomNav *hueFixedBottomNav(QWidget *context, int currentIndex)
{
    // Created without a callback because the callback needs the pointer to the bar. The bar holds
    // that callback, so the captured pointer is valid whenever an item calls it.
    auto *nav = new HueBottomNav(currentIndex, {}, context);
    nav->setOnTap([nav](int item) { goMainPage(nav, huePageForBottomIndex(item)); });
    return nav;
}
