/*
 * Paints and lays out the controls of the automation page: row bars, glyph buttons, a switch,
 * check rows, a gradient frame, sliding tabs and the wake mode selector. The buttons derive from
 * AutoButton, which sets the cursor, the focus policy and the Return key. AutoTween turns elapsed
 * clock time into a value and emits a signal at each step; the frame blends its border colours
 * with it and the tabs slide their widths. Tabs, check rows and the selector only report a tap by
 * a signal, and change their look when the owner calls their setter.
 */
#include "auto/auto_parts_widget.h"

#include "auto/auto_page_logic.h"
#include "base/clock.h"
#include "localization/text_ids.h"
#include "main_state/main_navigation.h"
#include "widgets/focus_ring.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

QFont autoFont(int pixelSize, bool bold) { return zelvaneFont(pixelSize, bold ? QFont::Bold : QFont::Normal); }

QLabel *autoGlyph(char16_t glyph, int pixelSize, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont font(kZelvaneIconFontFamily);
    font.setPixelSize(pixelSize);
    label->setFont(font);
    // Plain text keeps QLabel from guessing at rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    // Four pixels more than the font size leave room around the glyph: a 20-pixel glyph gets a
    // 24-pixel square.
    label->setFixedSize(pixelSize + 4, pixelSize + 4);
    // Clicks and hover pass through to the button that holds the glyph; otherwise the icon would
    // be a dead spot in it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    autoSetGlyph(label, glyph, color);
    return label;
}

void autoSetGlyph(QLabel *label, char16_t glyph, const QColor &color)
{
    const QString text = QString(QChar(glyph));
    // The text is set only when it differs, so a mere colour change does not touch the label's
    // content.
    if (label->text() != text)
        label->setText(text);
    zelvaneSetTextColor(label, color);
}

namespace {

void drawGlyph(QPainter &painter, const QRectF &rect, char16_t glyph, const QColor &color, int pixelSize)
{
    QFont font(kZelvaneIconFontFamily);
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(glyph)));
}

// Replaces the colour's alpha and does not scale it, so a colour that was already translucent
// loses its own value. The clamp keeps computed values within the range Qt accepts.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// Blends each channel in a straight line, alpha included: t = 0 gives a, t = 1 gives b, and black
// towards white at 0.24 gives 0.24 in each colour channel. Callers keep t between 0 and 1.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

// ---- The button ----------------------------------------------------------------------------

AutoButton::AutoButton(QWidget *parent, bool runsOnReturn) : QAbstractButton(parent), m_runsOnReturn(runsOnReturn)
{
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab and by click, whatever the style's own rule for buttons is.
    setFocusPolicy(Qt::StrongFocus);
}

void AutoButton::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter click on key down and are not passed on. With m_runsOnReturn false, as the
    // check row passes it, they go to the base class like any other key.
    if (m_runsOnReturn && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- The tween ----------------------------------------------------------------------------

AutoTween::AutoTween(double value, QObject *parent) : QObject(parent), m_value(value), m_to(value) {}

AutoTween::~AutoTween() = default;

void AutoTween::setValue(double value)
{
    // Ends a running animation first, so that no later step overwrites the value set here.
    // Listeners of stepped run before this call returns.
    m_timer.reset();
    m_value = m_to = value;
    Q_EMIT stepped();
}

void AutoTween::animateTo(double target, int ms)
{
    // Asking again for the target already under way must not restart the clock, or repeated calls
    // would keep the animation from ending.
    if (target == m_to && m_timer)
        return;
    // Starts from the value reached so far, so a change of target halfway does not jump.
    m_from = m_value;
    m_to = target;
    m_ms = ms;
    m_startMs = zelvaneClock().monotonicMillis();
    // A length of zero would be a division by zero in step(), and equal ends leave nothing to
    // animate. Both finish at once, still with one stepped signal.
    if (ms <= 0 || m_from == m_to) {
        setValue(target);
        return;
    }
    // One step about every 33 ms, so a change of 180 ms takes around six steps.
    m_timer = zelvaneClock().startTimer(33, [this] { step(); }, true);
}

void AutoTween::step()
{
    // Progress comes from elapsed time and not from a count of steps, so a late step lands where
    // it should be and the total length holds.
    const double t = std::clamp(double(zelvaneClock().monotonicMillis() - m_startMs) / m_ms, 0.0, 1.0);
    // Fast at first and slow at the end: at half the time, 1 - 0.5³ = 0.875 of the way is done.
    const double eased = 1 - std::pow(1 - t, 3);
    m_value = m_from + (m_to - m_from) * eased;
    if (t >= 1) {
        // Lands on the exact target, free of rounding, and drops the timer before listeners hear
        // of the last step.
        m_value = m_to;
        m_timer.reset();
    }
    Q_EMIT stepped();
}

// ---- The row bar --------------------------------------------------------------------------

AutoRowButton::AutoRowButton(std::optional<char16_t> icon, const QColor &color, QWidget *parent)
    : AutoButton(parent), m_color(color), m_glyph(icon)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    if (icon) {
        m_icon = autoGlyph(*icon, 20, color, this);
        row->addWidget(m_icon);
    }
    m_text = new ZelvaneText({}, {}, this);
    m_text->setFont(autoFont(15, true));
    m_text->setMaxLines(1);
    m_text->setOverflow(ZelvaneText::Overflow::Ellipsis);
    // Ignoring the text's own width keeps a long name from widening the row; the stretch gives it
    // the space left over, and the ellipsis cuts the rest.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    zelvaneSetTextColor(m_text, Qt::white);
    row->addWidget(m_text, 1);
    m_chevron = autoGlyph(auto_glyphs::chevronRight, 22, color, this);
    row->addWidget(m_chevron);
}

void AutoRowButton::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    // The icon exists only when a glyph was given, so this test also guards the dereference of
    // m_glyph.
    if (m_icon)
        autoSetGlyph(m_icon, *m_glyph, color);
    autoSetGlyph(m_chevron, auto_glyphs::chevronRight, color);
    update();
}

void AutoRowButton::setRowText(const QString &text)
{
    if (m_text->sourceText() != text)
        m_text->setSourceText(text);
    // The text lives in a child widget and not in the button's own text, so assistive tools need
    // it as the accessible name.
    setAccessibleName(text);
}

void AutoRowButton::setLarge(bool large)
{
    m_text->setFont(autoFont(large ? 26 : 15, true));
    // The size hint depends on the font's height, so the parent layout has to ask for it again.
    updateGeometry();
}

// Puts a widget in the place of the text, between icon and chevron. The text is hidden but stays
// in the layout, where it marks the position and takes no room. The cast relies on the QHBoxLayout
// made in the constructor, and adding the content to it makes the row its parent.
void AutoRowButton::setContent(QWidget *content)
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    m_text->hide();
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->insertWidget(row->indexOf(m_text), content, 1);
}

QSize AutoRowButton::sizeHint() const
{
    const int textHeight = m_text->fontMetrics().height();
    // The text line gets 16 pixels of room, with 44 as the least height: a 20-pixel line gives 44,
    // a 34-pixel line gives 50.
    return {200, std::max(44, textHeight + 16)};
}

QSize AutoRowButton::minimumSizeHint() const { return {80, sizeHint().height()}; }

void AutoRowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half of the 1.5-pixel pen, so the outline is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const bool lit = underMouse() || isDown();
    painter.setPen(QPen(withAlpha(m_color, 0.7), 1.5));
    painter.setBrush(withAlpha(m_color, lit ? 0.2 : 0.1));
    painter.drawRoundedRect(box, 12, 12);
    if (hasFocus())
        zelvaneDrawFocusRing(painter, rect(), 12);
}


// ---- The glyph button ----------------------------------------------------------------------

AutoGlyphButton::AutoGlyphButton(char16_t glyph, const QColor &color, int size, const std::optional<QString> &tooltip,
                                 QWidget *parent)
    : AutoButton(parent), m_glyph(glyph), m_color(color), m_size(size)
{
    setFixedSize(size, size);
    // The button shows only a glyph, so the tooltip's text is also its accessible name; without a
    // tooltip neither is set.
    if (tooltip) {
        new ZelvaneTooltip(this, *tooltip);
        setAccessibleName(*tooltip);
    }
}

void AutoGlyphButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void AutoGlyphButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 28));
        painter.drawEllipse(QRectF(rect()));
    }
    // The glyph takes 62% of the button, rounded down: 24 pixels in a button of 40.
    drawGlyph(painter, QRectF(rect()), m_glyph, m_color, int(m_size * 0.62));
    if (hasFocus())
        zelvaneDrawFocusCircle(painter, QRectF(rect()).center(), m_size / 2.0 - 1);
}


// ---- The switch ---------------------------------------------------------------------------

AutoSwitch::AutoSwitch(QWidget *parent) : AutoButton(parent)
{
    // Being checkable, the switch flips on a click by itself, unlike the check row, which waits
    // for its owner. Painting reads isChecked() directly.
    setCheckable(true);
    setFixedSize(sizeHint());
}

void AutoSwitch::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void AutoSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track is lower than the knob. In a switch of 50 by 30 it is 42 by 18, and the knob of 22
    // sits at x = 2 when off and x = 26 when on, reaching 2 pixels above and below the track.
    const QRectF track(4, 6, width() - 8, height() - 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? withAlpha(m_color, 0.55) : QColor(255, 255, 255, 45));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = height() - 8;
    const double x = isChecked() ? width() - knob - 2 : 2;
    painter.setBrush(isChecked() ? m_color : QColor(0xBD, 0xBD, 0xBD));
    painter.drawEllipse(QRectF(x, 4, knob, knob));
    if (hasFocus())
        zelvaneDrawFocusRing(painter, rect(), height() / 2.0);
}


// ---- The check row -------------------------------------------------------------------------

AutoCheckRow::AutoCheckRow(const QString &text, bool translated, const QColor &boxColor, QWidget *parent)
    : AutoButton(parent, false), m_boxColor(boxColor)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text);
    auto *row = new QHBoxLayout(this);
    // The right margin keeps the text off the box, which is painted and not part of the layout:
    // the box starts 34 pixels from the right edge, so 10 pixels stay between them.
    row->setContentsMargins(8, 4, 44, 4);
    // With translated false the text gets no text id.
    m_text = new ZelvaneText(text, translated ? QStringList{zelvaneTextId(text)} : QStringList{}, this);
    m_text->setFont(autoFont(15));
    m_text->setMaxLines(1);
    m_text->setOverflow(ZelvaneText::Overflow::Ellipsis);
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    zelvaneSetTextColor(m_text, Qt::white);
    row->addWidget(m_text, 1);
    // Reports the state wanted and leaves m_ticked alone: a tap on an unticked row emits
    // tapped(true), and the box fills only when the owner answers with setTicked(true).
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT tapped(!m_ticked); });
}

QSize AutoCheckRow::sizeHint() const { return {220, 40}; }

QSize AutoCheckRow::minimumSizeHint() const { return {80, 40}; }

void AutoCheckRow::setTextColor(const QColor &color) { zelvaneSetTextColor(m_text, color); }

void AutoCheckRow::setTicked(bool ticked)
{
    if (ticked == m_ticked)
        return;
    m_ticked = ticked;
    update();
}

void AutoCheckRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 18));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QRectF box(width() - 34, (height() - 22) / 2.0, 22, 22);
    painter.setPen(QPen(m_ticked ? m_boxColor : QColor(255, 255, 255, 150), 2));
    painter.setBrush(m_ticked ? m_boxColor : Qt::transparent);
    painter.drawRoundedRect(box, 4, 4);
    // The mark's colour is chosen against the box colour that has just been filled in behind it.
    if (m_ticked)
        drawGlyph(painter, box, auto_glyphs::check, hueReadableTextColor(m_boxColor), 18);
    if (hasFocus())
        zelvaneDrawFocusRing(painter, rect(), 8);
}


// ---- The decorated frame --------------------------------------------------------------------

AutomationDecoratedPanel::AutomationDecoratedPanel(QList<QColor> colors, QWidget *parent)
    : QWidget(parent), m_colors(std::move(colors)), m_blend(new AutoTween(1, this))
{
    // Each step of the blend repaints only the band along the edge, so the rows inside are not
    // redrawn for the length of the animation.
    connect(m_blend, &AutoTween::stepped, this, [this] {
        update(QRegion(rect()).subtracted(
            QRegion(rect().adjusted(kBorderRoom, kBorderRoom, -kBorderRoom, -kBorderRoom))));
    });
}

AutomationDecoratedPanel::~AutomationDecoratedPanel() = default;

void AutomationDecoratedPanel::setBorderColors(const QList<QColor> &colors, bool animate)
{
    if (colors == m_colors)
        return;
    // Kept before m_colors is overwritten, as the colours to blend from.
    m_previous = m_colors;
    m_colors = colors;
    // Colours are blended by position, so both lists need the same length. Going from the three
    // accent colours to the four of the sunrise therefore changes at once, as does a hidden frame.
    if (animate && m_previous.size() == m_colors.size() && isVisible()) {
        // The tween normally rests at 1, so without this reset animateTo(1) would find nothing to
        // do and end at once.
        m_blend->setValue(0);
        m_blend->animateTo(1, 180);
    } else {
        m_blend->setValue(1);
    }
    // Only the border: the rows inside stay as they are.
    update(QRegion(rect()).subtracted(QRegion(rect().adjusted(kBorderRoom, kBorderRoom, -kBorderRoom, -kBorderRoom))));
}

void AutomationDecoratedPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // A repaint of what lies inside the border band (a child's frame, such
    // as the slogan's) needs only the plain inner ground: every point of that
    // band's inner side is inside the inner rounded corners.
    const QRect inside = rect().adjusted(kBorderRoom, kBorderRoom, -kBorderRoom, -kBorderRoom);
    if (inside.contains(event->region().boundingRect())) {
        for (const QRect &part : event->region())
            painter.fillRect(part, kInnerGround);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = m_blend->value();
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    const qsizetype count = m_colors.size();
    for (qsizetype i = 0; i < count; ++i) {
        QColor color = m_colors[i];
        // The length is tested again because m_previous may hold a list of another size.
        if (t < 1 && m_previous.size() == count)
            color = mix(m_previous[i], m_colors[i], t);
        // Spreads the colours evenly from corner to corner: three sit at 0, 0.5 and 1. A single
        // colour goes to 0, as the formula would divide zero by zero.
        gradient.setColorAt(count == 1 ? 0 : double(i) / double(count - 1), color);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(rect()), 18, 18);
    // The inner ground covers all but a ring of 2 pixels. Its radius of 16 is the outer 18 less
    // those 2, which keeps the ring even around the corners.
    painter.setBrush(kInnerGround);
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 16, 16);
}

// Derives three stops from one colour: a faint one, one drawn 24% towards white, and a strong one.
QList<QColor> automationAccentBorder(const QColor &color)
{
    return {withAlpha(color, 0.48), mix(color, Qt::white, 0.24), withAlpha(color, 0.82)};
}

// Colours of the sunrise border at a given time, pulsing with a period of 5.2 seconds. The factor
// s runs from 0 to 1: at 0 seconds it is 0.5 and the first alpha is 0.56, at 1.3 it peaks with
// 0.70, and at 3.9 it is lowest with 0.42. The list has four colours at any time, so one call's
// result can be blended into the next.
QList<QColor> automationSunriseBorder(double seconds)
{
    const double s = (std::sin(seconds * std::numbers::pi / 2.6) + 1) / 2;
    return {withAlpha(QColor::fromRgba(0xFFFF8F00), 0.42 + 0.28 * s),
            withAlpha(QColor::fromRgba(0xFFFFD740), 0.58 + 0.38 * s),
            withAlpha(QColor::fromRgba(0xFFFFF3B0), 0.55 + 0.35 * s),
            withAlpha(QColor::fromRgba(0xFFFFB300), 0.45 + 0.30 * s)};
}

// ---- The timer tabs ------------------------------------------------------------------------

namespace {

class AutoTabButton : public AutoButton {
public:
    AutoTabButton(int index, QWidget *parent) : AutoButton(parent), m_index(index)
    {
    }
    // Hides QWidget::show() for this class. Unchanged values return early, so a refresh of the
    // page does not repaint every tab.
    void show(const QString &name, bool selected, const QColor &color)
    {
        if (name == m_name && selected == m_selected && color == m_color)
            return;
        m_name = name;
        m_selected = selected;
        m_color = color;
        // The full name goes here and into the tooltip, because the tab itself shows a number or a
        // shortened name.
        setAccessibleName(name);
        setToolTip(zelvanePlainToolTip(name));
        update();
    }
    const QString &name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selected ? m_color : QColor(0x3A, 0x3A, 0x3E));
        painter.drawRoundedRect(box, 10, 10);
        if (m_selected) {
            const QColor ink = hueReadableTextColor(m_color);
            const QFont font = autoFont(14, true);
            const QFontMetrics metrics(font);
            // Leaves 6 pixels at each side and 20 for the check mark; the floor of zero covers
            // tabs still narrow during a slide.
            const int room = std::max(0, width() - 12 - 20);
            const QString shown = metrics.elidedText(m_name, Qt::ElideRight, room);
            const int textWidth = metrics.horizontalAdvance(shown);
            // Mark and name are centred as one group. In a tab of 120 with a name of 60 the group
            // is 82 wide, so the mark starts at 19 and the name at 41. When no text fits, the mark
            // stands alone.
            const int used = 20 + (shown.isEmpty() ? 0 : textWidth + 2);
            double x = std::max(6.0, (width() - used) / 2.0);
            drawGlyph(painter, QRectF(x, 0, 20, height()), auto_glyphs::check, ink, 18);
            painter.setFont(font);
            painter.setPen(ink);
            painter.drawText(QRectF(x + 22, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        } else {
            painter.setFont(autoFont(13, true));
            painter.setPen(QColor(255, 255, 255, 200));
            painter.drawText(box, Qt::AlignCenter, QString::number(m_index + 1));
        }
        if (hasFocus())
            zelvaneDrawFocusRing(painter, box, 10);
    }

private:
    int m_index;
    QString m_name;
    bool m_selected = false;
    QColor m_color;
};

class AutoPencilButton : public AutoButton {
public:
    explicit AutoPencilButton(QWidget *parent) : AutoButton(parent)
    {
        setFixedSize(kAutomationTabHeight, kAutomationTabHeight);
    }
    // A plain field: whoever assigns it must call update() too, as setTimers does.
    QColor color = Qt::white;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withAlpha(color, 0.7), 1.5));
        painter.setBrush(withAlpha(color, underMouse() ? 0.2 : 0.08));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        drawGlyph(painter, QRectF(rect()), auto_glyphs::edit, color, 20);
        if (hasFocus())
            zelvaneDrawFocusRing(painter, rect(), 10);
    }
};

} // namespace

AutomationTimerTabs::AutomationTimerTabs(const QString &prefix, QWidget *parent)
    : QWidget(parent), m_slide(new AutoTween(1, this))
{
    for (int i = 0; i < 5; ++i) {
        auto *tab = new AutoTabButton(i, this);
        tab->setObjectName(prefix + QStringLiteral("Tab") + QString::number(i));
        // The tab does not select itself; the look changes when setTimers brings the new index.
        connect(tab, &QAbstractButton::clicked, this, [this, i] { Q_EMIT tabClicked(i); });
        m_tabs << tab;
    }
    auto *pencil = new AutoPencilButton(this);
    pencil->setObjectName(prefix + QStringLiteral("Rename"));
    new ZelvaneTooltip(pencil, QStringLiteral("Renommer"));
    pencil->setAccessibleName(QStringLiteral("Renommer"));
    connect(pencil, &QAbstractButton::clicked, this, &AutomationTimerTabs::renameClicked);
    m_rename = pencil;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Every step of the slide lays the tabs out again, including the step that setValue emits.
    connect(m_slide, &AutoTween::stepped, this, &AutomationTimerTabs::place);
}

void AutomationTimerTabs::setTimers(const QStringList &names, int selected, const QColor &color)
{
    // A missing name becomes an empty string, so a list shorter than the row still fills every
    // tab. The cast holds because the constructor adds only AutoTabButton objects.
    for (int i = 0; i < m_tabs.size(); ++i)
        static_cast<AutoTabButton *>(m_tabs[i])->show(names.value(i), i == selected, color);
    static_cast<AutoPencilButton *>(m_rename)->color = color;
    m_rename->update();
    if (selected != m_selected) {
        // The old index is kept first: place() shrinks that tab while the new one grows.
        m_from = m_selected;
        m_selected = selected;
        // A slide nobody can see is skipped, and the tabs go straight to their final widths.
        if (isVisible()) {
            m_slide->setValue(0);
            m_slide->animateTo(1, 180);
        } else {
            m_slide->setValue(1);
        }
    }
    place();
}

// The pencil button and a gap of 8 pixels come off the width: 420 leaves 376 for the tabs.
int AutomationTimerTabs::tabsWidth() const { return std::max(0, width() - kAutomationTabHeight - 8); }

QSize AutomationTimerTabs::sizeHint() const { return {420, kAutomationTabHeight}; }

// Adds up the smallest widths automationTabWidths gives, 4 × 24 + 36, the gaps of 16 and the
// pencil's 44, which makes 192.
QSize AutomationTimerTabs::minimumSizeHint() const { return {4 * 24 + 36 + 16 + kAutomationTabHeight + 8, kAutomationTabHeight}; }

void AutomationTimerTabs::resizeEvent(QResizeEvent *)
{
    // A new width makes new tabs: no animation from the old widths.
    if (width() != m_laidOutWidth) {
        // Remembered so that a change of height alone does not cut short a running slide.
        m_laidOutWidth = width();
        m_slide->setValue(1);
    }
    place();
}

// Sets each tab between its old and new width by the tween's value. With 376 pixels, going from
// tab 0 to tab 2, at 0.5 both are 135 wide and the others 30; the sum with the gaps is still 376,
// so the row's right edge does not move.
void AutomationTimerTabs::place()
{
    const AutomationTabWidths widths = automationTabWidths(tabsWidth());
    const double t = m_slide->value();
    double x = 0;
    for (int i = 0; i < m_tabs.size(); ++i) {
        const double before = i == m_from ? widths.selected : widths.other;
        const double after = i == m_selected ? widths.selected : widths.other;
        const double w = before + (after - before) * t;
        // Both edges are rounded from the fractional x, which keeps running unrounded, so rounding
        // errors do not add up along the row.
        const int left = int(std::round(x));
        const int right = int(std::round(x + w));
        m_tabs[i]->setGeometry(left, 0, right - left, kAutomationTabHeight);
        x += w + kAutomationTabGap;
    }
    m_rename->move(width() - kAutomationTabHeight, 0);
}

// ---- The wake mode selector ----------------------------------------------------------------

namespace {

class AutoOutlineButton : public AutoButton {
public:
    AutoOutlineButton(const QString &label, const QColor &color, QWidget *parent)
        : AutoButton(parent), m_color(color)
    {
        // The label's width has no say, so the selector's stretch factors alone share out the row.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAccessibleName(label);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 0, 4, 0);
        m_text = new ZelvaneText(label, {zelvaneTextId(label)}, this);
        m_text->setFont(autoFont(13, true));
        m_text->setAlignment(Qt::AlignCenter);
        m_text->setMaxLines(1);
        m_text->setOverflow(ZelvaneText::Overflow::Ellipsis);
        m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_text);
        // Gives the label its first colour, which depends on the filled state.
        setFilled(false);
    }
    void setFilled(bool filled)
    {
        m_filled = filled;
        // On a filled button the label needs a colour readable on it; on an empty one it takes the
        // outline's.
        zelvaneSetTextColor(m_text, filled ? hueReadableTextColor(m_color) : m_color);
        update();
    }
    QSize sizeHint() const override { return {90, 40}; }
    QSize minimumSizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color, 1.5));
        painter.setBrush(m_filled ? m_color : (underMouse() ? withAlpha(m_color, 0.15) : Qt::transparent));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        if (hasFocus())
            zelvaneDrawFocusRing(painter, rect(), 12);
    }

private:
    QColor m_color;
    ZelvaneText *m_text;
    bool m_filled = false;
};

} // namespace

AutoWakeModeSelector::AutoWakeModeSelector(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The order is a contract: the positions are the button numbers that automationWakeModeIndex
    // returns and automationApplyWakeMode takes, so moving a label would make it write another
    // mode.
    const std::array<QString, 3> labels{QStringLiteral("PROGRESSIF"), QStringLiteral("RÉVEIL SPEED"),
                                        QStringLiteral("OFF")};
    const std::array<QRgb, 3> colors{0xFF00F5F5, 0xFF7C4DFF, 0xFFFF1493};
    // In a row of 516 pixels, 500 remain after the two gaps and are shared as 200, 200 and 100.
    const std::array<int, 3> stretch{4, 4, 2};
    for (int i = 0; i < 3; ++i) {
        auto *button = new AutoOutlineButton(labels[i], QColor::fromRgba(colors[i]), this);
        button->setObjectName(QStringLiteral("wake-mode-") + QString::number(i));
        connect(button, &QAbstractButton::clicked, this, [this, i] { Q_EMIT chosen(i); });
        row->addWidget(button, stretch[i]);
        m_buttons << button;
    }
    setSelected(0);
}

// Emits nothing, so the owner can call it while refreshing without setting off a new choice. An
// index that matches no button leaves them all as outlines.
void AutoWakeModeSelector::setSelected(int index)
{
    m_selected = index;
    for (int i = 0; i < m_buttons.size(); ++i)
        static_cast<AutoOutlineButton *>(m_buttons[i])->setFilled(i == index);
}
