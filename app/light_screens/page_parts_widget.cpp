/*
 * Builds the pages' shared widgets: buttons and a ring that paint themselves, a message bar, and
 * helpers for text and icon labels. The buttons keep colours and hover in members, their setters
 * and events call update(), and paintEvent draws everything from that state. Text and icons are
 * child labels made transparent to the mouse, so a click on them reaches the button underneath.
 * The ring runs on a Qt timer, while the message bar hides itself on the program's clock.
 */
#include "light_screens/page_parts_widget.h"

#include "base/clock.h"
#include "localization/text_ids.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

ZelvaneTapCard::ZelvaneTapCard(QWidget *parent) : QAbstractButton(parent)
{
    // StrongFocus takes the focus by Tab as well as by click; without it the key handling and the
    // dashed focus frame could not be reached from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Minimum makes the height hint a floor: a layout may stretch the card but not squeeze its
    // children.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void ZelvaneTapCard::setOutline(const QColor &color, double width)
{
    m_outline = color;
    m_outlineWidth = width;
    update();
}

// Without a layout there is nothing to measure, so fixed sizes keep an empty card visible.
QSize ZelvaneTapCard::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(200, 56); }
QSize ZelvaneTapCard::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(100, 40);
}

void ZelvaneTapCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the box moves in by half its width: a 2 px outline gets an
    // inset of 1 and ends exactly at the widget's edge instead of being clipped.
    const double inset = std::max(m_outlineWidth, 1.0) / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QColor fill = m_fill;
    // Hover and press keep only the fill's alpha, raised by 14 on white: the default 15 becomes
    // 29.
    if (m_hovered || isDown())
        fill = QColor(255, 255, 255, std::min(255, fill.alpha() + 14));
    // A Qt pen of width 0 still draws a one pixel line, so no outline needs NoPen.
    painter.setPen(m_outlineWidth > 0 ? QPen(m_outline, m_outlineWidth) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, m_radius, m_radius);
    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 170), 1.5, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // The radius shrinks by the same 2 px as the frame, which keeps both corners concentric.
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), m_radius - 2, m_radius - 2);
    }
}

void ZelvaneTapCard::keyPressEvent(QKeyEvent *event)
{
    // QAbstractButton clicks on Space alone. Return and Enter stop here, so they do not travel up
    // to a parent such as a dialog with a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ZelvaneTapCard::enterEvent(QEnterEvent *event)
{
    // Qt sends no leave event when the pointer moves onto a child, so the card stays lit over its
    // own labels and buttons.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ZelvaneTapCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

ZelvanePillButton::ZelvanePillButton(const QString &label, std::optional<char16_t> glyph, QColor fill, QColor text,
                                     QWidget *parent)
    : QAbstractButton(parent), m_label(label), m_glyph(glyph), m_fill(fill), m_textColor(text)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The button's own text() stays empty because a child label shows the words, so a screen
    // reader gets its name from here.
    setAccessibleName(label);
    auto *row = new QHBoxLayout(this);
    // The glyph is painted from x = 17 to 37, so a left margin of 44 leaves 7 px before the label.
    row->setContentsMargins(glyph ? 44 : 18, 8, 18, 8);
    m_text = zelvanePageText(label, 14, true, text, this);
    // With no wrapping the layout's width hint covers the whole label on one line.
    m_text->setWordWrap(false);
    m_text->setAlignment(Qt::AlignCenter);
    row->addWidget(m_text, 1);
}

void ZelvanePillButton::setColors(QColor fill, QColor text)
{
    // The colour is needed twice: paintEvent draws the glyph with m_textColor, while the label
    // keeps its own.
    m_fill = fill;
    m_textColor = text;
    zelvaneSetTextColor(m_text, text);
    update();
}

QSize ZelvanePillButton::sizeHint() const
{
    const QSize inner = layout()->sizeHint();
    // The 2 px make up for the 1 px that paintEvent takes off each side.
    return {inner.width() + 2, std::max(40, inner.height())};
}

void ZelvanePillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Half the height gives round ends: a 40 px button paints 38 px high with a radius of 19.
    const double radius = area.height() / 2.0;
    QColor fill = m_fill;
    // The first match wins, so a disabled button ignores the pointer and a pressed one darkens
    // although the mouse is over it.
    if (!isEnabled())
        fill = QColor(255, 255, 255, 0x22);
    else if (isDown())
        fill = fill.darker(115);
    else if (underMouse())
        fill = fill.lighter(130);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(area, radius, radius);
    if (m_glyph)
        zelvaneDrawGlyph(painter, QRectF(area.left() + 16, area.top(), 20, area.height()), *m_glyph, m_textColor, 20);
    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 190), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

void ZelvanePillButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

ZelvaneBusyRing::ZelvaneBusyRing(QColor color, int size, QWidget *parent)
    : QWidget(parent), m_color(color), m_timer(new QTimer(this))
{
    setFixedSize(size, size);
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 12 degrees every 40 ms make a full turn in 30 ticks, or 1.2 s.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void ZelvaneBusyRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, 2.5, Qt::SolidLine, Qt::RoundCap));
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    // Qt counts arcs in sixteenths of a degree, anticlockwise, so the negated angle turns the
    // three-quarter arc clockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void ZelvaneBusyRing::showEvent(QShowEvent *event)
{
    // The timer runs only between show and hide, so a hidden ring causes no repaints; m_angle is
    // kept and the turn resumes where it stopped.
    m_timer->start();
    QWidget::showEvent(event);
}

void ZelvaneBusyRing::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

QLabel *zelvaneGlyphLabel(char16_t glyph, int pixelSize, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont font(kZelvaneIconFontFamily);
    font.setPixelSize(pixelSize);
    // Without NoFontMerging Qt could fetch a missing glyph from another font, where the same
    // private code may be a different picture.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(pixelSize + 4, pixelSize + 4);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    zelvaneSetGlyph(label, glyph, color);
    return label;
}

void zelvaneSetGlyph(QLabel *label, char16_t glyph, const QColor &color)
{
    label->setText(QString(QChar(glyph)));
    zelvaneSetTextColor(label, color);
}

ZelvaneMessageBar::ZelvaneMessageBar(QWidget *parent) : QLabel(parent)
{
    // Plain text keeps a message holding "<" or "&" from being read as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(zelvanePageFont(14, false));
    setContentsMargins(16, 10, 16, 10);
    // Without this the Window colour set in showMessage would not be painted.
    setAutoFillBackground(true);
    hide();
}

ZelvaneMessageBar::~ZelvaneMessageBar() = default;

void ZelvaneMessageBar::showMessage(const QString &text, const QColor &background)
{
    QPalette bar = palette();
    bar.setColor(QPalette::Window, background);
    bar.setColor(QPalette::WindowText, Qt::white);
    setPalette(bar);
    setText(text);
    show();
    QPointer<ZelvaneMessageBar> self(this);
    // Replacing the timer drops the previous one, so a message at 3 s after another stays until 7
    // s.
    m_timer = zelvaneClock().startTimer(4000, [self] {
        // The hide is queued to the event loop instead of running inside the clock's callback, and
        // the pointer is checked again because the bar may go in between.
        QMetaObject::invokeMethod(
            self, [self] { if (self) self->hide(); }, Qt::QueuedConnection);
    });
}

// isVisible() is also false while a parent is hidden, so the text then reads as empty even within
// its 4 s.
QString ZelvaneMessageBar::shownText() const { return isVisible() ? text() : QString(); }

ZelvaneDetailNameButton zelvaneDetailNameButton(char16_t glyph, const QString &prefix, QWidget *parent)
{
    auto *button = new ZelvaneTapCard(parent);
    button->setObjectName(prefix + QStringLiteral("-name-button"));
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(14, 10, 14, 10);
    row->addWidget(zelvaneGlyphLabel(glyph, 22, Qt::white, button));
    auto *label = new ZelvaneText(QString(), {}, button);
    label->setObjectName(prefix + QStringLiteral("-name-label"));
    label->setFont(zelvanePageFont(18, true));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMaxLines(2);
    label->setOverflow(ZelvaneText::Overflow::Ellipsis);
    // Ignored lets the layout give the label less width than its text wants, so a long name is cut
    // instead of widening the screen.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    zelvaneSetTextColor(label, Qt::white);
    row->addWidget(label, 1);
    row->addWidget(zelvaneGlyphLabel(page_glyphs::edit, 20, QColor(255, 255, 255, 179), button));
    // Both pointers are borrowed: the button belongs to `parent` and the label to the button.
    return {button, label};
}

QFont zelvanePageFont(int pixelSize, bool bold)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

ZelvaneText *zelvanePageText(const QString &french, int pixelSize, bool bold, const QColor &color, QWidget *parent)
{
    // The French text is also what the text id is made from, so rewording it changes the id.
    auto *text = new ZelvaneText(french, {zelvaneTextId(french)}, parent);
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    text->setFont(font);
    text->setWordWrap(true);
    zelvaneSetTextColor(text, color);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    return text;
}

ZelvaneText *zelvaneNameText(const QString &name, int pixelSize, bool bold, const QColor &color, QWidget *parent)
{
    // No text id is passed, which is what sets a name apart from a translated page text.
    auto *text = new ZelvaneText(name, {}, parent);
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    text->setFont(font);
    text->setMaxLines(1);
    text->setOverflow(ZelvaneText::Overflow::Ellipsis);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    zelvaneSetTextColor(text, color);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    return text;
}
