/*
 * Paints and lays out the controls shared by the home pages. Colour setters return early when
 * nothing changed, so a page can call them on each refresh without causing repaints. The ring and
 * the panel draw themselves from stored values, while a menu card paints only its background and
 * focus ring and leaves icon and texts to child labels. Those children let the mouse through, so
 * the whole card stays one click target.
 */
#include "main/home_controls_widget.h"

#include "base/clock.h"
#include "localization/text_ids.h"
#include "main/material_icons.h"
#include "widgets/zelvane_pointer_widget.h"
#include "widgets/zelvane_text_widget.h"
#include "widgets/focus_ring.h"
#include "widgets/text_color.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr char16_t kPowerIcon = 0xe8ac;
const QColor kLightGrey = QColor::fromRgba(0xFFBDBDBD);

// Space is left out because QAbstractButton already presses on it. DesktopOutlinedPanel is a plain
// widget and tests for Space itself.
bool isActivationKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

// Alpha is written from 0 to 255, as Qt style sheets accept it, not as the 0 to 1 fraction of web
// CSS. Half-transparent red gives rgba(255,0,0,128).
QString homeColorCss(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QLabel *homeIconLabel(char16_t glyph, int pixelSize, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(zelvaneIconText(glyph), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(zelvaneIconFont(pixelSize));
    zelvaneSetTextColor(label, color);
    label->setAlignment(Qt::AlignCenter);
    // A click on the glyph must reach the button that holds the label.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// ElidedLabel

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize ElidedLabel::sizeHint() const
{
    // Measured on the full text, not on the shown one. With the shown text, a label that was once
    // cut would ask for its cut width and not grow back when space returns.
    return {fontMetrics().horizontalAdvance(m_fullText) + 2, fontMetrics().height()};
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    setToolTip(QString());
    applyElision();
}

// The zero width lets a layout squeeze the label below its text; without it the label would hold
// its full width and nothing would be elided.
QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    applyElision();
}

void ElidedLabel::applyElision()
{
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, std::max(0, width()));
    // setText makes the layout recompute, which can resize the label and lead back here. Setting
    // only a changed text ends that round.
    if (shown != text())
        setText(shown);
}

// HomePowerRing

HomePowerRing::HomePowerRing(PowerRingLook look, QWidget *parent)
    : QAbstractButton(parent), m_look(look), m_color(Qt::cyan)
{
    setFocusPolicy(Qt::StrongFocus);
    ZelvanePointer::apply(this, true);
    // Room for the glow on each side. The default look gives ceil(8 + 35 / 2) = 26, so a ring of
    // diameter 170 makes a widget 222 pixels wide and high.
    const int margin = int(std::ceil(m_look.glowSpread + m_look.glowBlur / 2));
    setFixedSize(m_look.diameter + 2 * margin, m_look.diameter + 2 * margin);
}

void HomePowerRing::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize HomePowerRing::sizeHint() const { return size(); }

void HomePowerRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double radius = m_look.diameter / 2.0;
    // The glow: the colour fading out from the ring's edge.
    const double outer = radius + m_look.glowSpread + m_look.glowBlur / 2;
    QRadialGradient glow(centre, outer);
    QColor glowColor = m_color;
    glowColor.setAlphaF(float(m_look.glowOpacity));
    QColor clear = m_color;
    clear.setAlpha(0);
    // Gradient stops are fractions of the outer radius. With the default look outer is 110.5: the
    // glow is clear up to (85 - 4) / 110.5 - 0.02 = 0.71, strongest at 93 / 110.5 = 0.84 and clear
    // again at 1. The max and min keep the stops within 0 to 1 for other looks.
    const double inner = (radius - m_look.ringWidth) / outer;
    glow.setColorAt(0, clear);
    glow.setColorAt(std::max(0.0, inner - 0.02), clear);
    glow.setColorAt(std::min(1.0, (radius + m_look.glowSpread) / outer), glowColor);
    glow.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, outer, outer);
    // Disc, ring, icon.
    QColor fill = m_color;
    fill.setAlphaF(float(m_look.fillOpacity));
    // An opacity of 0 means a solid black disc, not an empty one.
    painter.setBrush(m_look.fillOpacity > 0 ? QBrush(fill) : QBrush(Qt::black));
    QPen ring(m_color, m_look.ringWidth);
    painter.setPen(ring);
    // The pen is centred on the circle, so half its width is taken off to end the stroke at the
    // nominal radius: 85 - 2 = 83 by default.
    const double r = radius - m_look.ringWidth / 2;
    painter.drawEllipse(centre, r, r);
    painter.setPen(m_color);
    painter.setFont(zelvaneIconFont(m_look.iconSize));
    painter.drawText(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), Qt::AlignCenter,
                     zelvaneIconText(kPowerIcon));
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 30));
        painter.drawEllipse(centre, r, r);
    }
    // Drawn last and 4 pixels outside the ring, in the margin kept for the glow, so the pressed
    // tint does not cover it.
    if (hasFocus())
        zelvaneDrawFocusCircle(painter, centre, radius + 4);
}

void HomePowerRing::keyPressEvent(QKeyEvent *event)
{
    if (isActivationKey(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}


// titleRow

QWidget *titleRow(const QString &label, const QString &value, const QString &name, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *left = new ElidedLabel(row);
    left->setObjectName(name + QStringLiteral("Label"));
    left->setFullText(label);
    auto *right = new QLabel(value, row);
    // HomePage finds the value label by this name to update it, so the suffix must not change on
    // its own.
    right->setObjectName(name + QStringLiteral("Value"));
    right->setTextFormat(Qt::PlainText);
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    for (QLabel *l : {static_cast<QLabel *>(left), right}) {
        l->setFont(font);
        zelvaneSetTextColor(l, kLightGrey);
    }
    // The label takes the spare width and is the one that gets cut; the value keeps its natural
    // width.
    layout->addWidget(left, 1);
    layout->addWidget(right, 0, Qt::AlignRight);
    return row;
}

// HomeMenuCard

HomeMenuCard::HomeMenuCard(char16_t icon, const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_background(QColor::fromRgba(0xFF1E1F26)), m_foreground(Qt::white)
{
    setFocusPolicy(Qt::StrongFocus);
    ZelvanePointer::apply(this, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 14, 12);
    row->setSpacing(14);
    m_icon = homeIconLabel(icon, 28, m_foreground, this);
    // One width for every glyph, so titles start at the same x on cards stacked in a column.
    m_icon->setFixedWidth(32);
    row->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new ZelvaneText(title, {zelvaneTextId(title)}, this);
    m_title->setObjectName(QStringLiteral("homeMenuCardTitle"));
    QFont titleFont(kZelvaneFontFamily);
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    m_title->setMaxLines(2);
    m_title->setOverflow(ZelvaneText::Overflow::Ellipsis);
    m_title->setWordWrap(true);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_title);
    m_subtitle = new ZelvaneText(QString(), {}, this);
    m_subtitle->setObjectName(QStringLiteral("homeMenuCardSubtitle"));
    QFont subFont(kZelvaneFontFamily);
    subFont.setPixelSize(13);
    m_subtitle->setFont(subFont);
    m_subtitle->setWordWrap(true);
    m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A hidden label takes no room in the layout, so the title stays centred until setSubtitle
    // gives a text.
    m_subtitle->hide();
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_chevron = homeIconLabel(material_icons::chevronRight, 24, m_foreground, this);
    row->addWidget(m_chevron);
    setAccessibleName(title);
    // Must come after the icon, title, subtitle and chevron exist, since it colours all four.
    applyColors();
}

void HomeMenuCard::setIcon(char16_t icon) { m_icon->setText(zelvaneIconText(icon)); }

void HomeMenuCard::setTitle(const QString &title, bool translated)
{
    // A title typed by the user gets no text ids, so it is not tied to a translation entry.
    const QStringList ids = translated ? QStringList{zelvaneTextId(title)} : QStringList{};
    if (m_title->textIds() != ids)
        m_title->setTextIds(ids);
    if (m_title->sourceText() != title)
        m_title->setSourceText(title);
    setAccessibleName(title);
}

void HomeMenuCard::setSubtitle(const QString &subtitle)
{
    if (m_subtitle->sourceText() != subtitle) {
        // The ids and the composite flag go in before the text, so a new subtitle is not set under
        // the constructor's empty ids.
        m_subtitle->setTextIds(zelvaneSharedTextIds());
        m_subtitle->setComposite(true);
        m_subtitle->setSourceText(subtitle);
    }
    // Outside the comparison, because an empty subtitle equals the initial text and must still
    // hide the label.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void HomeMenuCard::setColors(const QColor &background, const QColor &foreground, double subtitleOpacity)
{
    if (background == m_background && foreground == m_foreground && subtitleOpacity == m_subtitleOpacity)
        return;
    m_background = background;
    m_foreground = foreground;
    m_subtitleOpacity = subtitleOpacity;
    applyColors();
    update();
}

void HomeMenuCard::setTrailing(QWidget *trailing)
{
    // The card owns its trailing widget and deletes the former one when replaced, so each call
    // needs a different widget. Null brings the chevron back.
    if (m_trailing)
        m_trailing->deleteLater();
    m_trailing = trailing;
    m_chevron->setVisible(!trailing);
    if (trailing) {
        trailing->setParent(this);
        trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The cast relies on the constructor installing a QHBoxLayout as the card's layout.
        static_cast<QHBoxLayout *>(layout())->addWidget(trailing);
    }
}

void HomeMenuCard::applyColors()
{
    zelvaneSetTextColor(m_icon, m_foreground);
    zelvaneSetTextColor(m_title, m_foreground);
    zelvaneSetTextColor(m_chevron, m_foreground);
    QColor sub = m_foreground;
    sub.setAlphaF(float(m_subtitleOpacity));
    zelvaneSetTextColor(m_subtitle, sub);
}

QSize HomeMenuCard::sizeHint() const
{
    const QSize hint = layout()->sizeHint();
    return {std::max(240, hint.width()), std::max(64, hint.height())};
}

void HomeMenuCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_background;
    // Pressed wins over hovered. Since lighter() keeps the alpha, a card with a transparent
    // background shows neither tint.
    if (isDown())
        fill = fill.lighter(125);
    else if (underMouse())
        fill = fill.lighter(112);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    if (hasFocus())
        zelvaneDrawFocusRing(painter, QRectF(rect()), 12);
}

void HomeMenuCard::keyPressEvent(QKeyEvent *event)
{
    if (isActivationKey(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// DesktopOutlinedPanel

DesktopOutlinedPanel::DesktopOutlinedPanel(QWidget *child, const QColor &color, std::function<void()> onTap,
                                           int margin, QWidget *parent)
    : QWidget(parent), m_color(color), m_onTap(std::move(onTap))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    // Tests the member, because the parameter was moved from in the initialiser list. Without an
    // action the panel is neither a tab stop nor clickable.
    ZelvanePointer::apply(this, bool(m_onTap));
    if (m_onTap)
        setFocusPolicy(Qt::StrongFocus);
}

void DesktopOutlinedPanel::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void DesktopOutlinedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline = m_color;
    outline.setAlphaF(0.82f);
    painter.setPen(QPen(outline, 1.4));
    painter.setBrush(QColor::fromRgba(0xFF101116));
    // Inset by half of the 1.4 pen, so the outline is not clipped at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7), 16, 16);
    if (hasFocus())
        zelvaneDrawFocusRing(painter, QRectF(rect()), 16);
}

void DesktopOutlinedPanel::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is refused, so holding the key taps once.
    if (m_onTap && (isActivationKey(event) || event->key() == Qt::Key_Space) && !event->isAutoRepeat()) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DesktopOutlinedPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release and only inside the panel, so dragging out before letting go cancels the
    // tap.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
