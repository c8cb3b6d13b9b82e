/*
 * Builds and paints the parts of the board: cards, a small power button, lists of label lines, a
 * two-label state text and rows of light circles. Setters keep what they are given and pass it on
 * to child labels, the layout or the paint code; a card reports a tap through the callback it got
 * at construction. The circles are the one part that follows the clock: setLights and showEvent
 * call step and then updateTimer, step picks the highlighted positions for the present time, and
 * an animation moves each circle's emphasis towards them.
 */
#include "main/board_widget.h"

#include "base/clock.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "main/app_theme.h"
#include "main/material_icons.h"
#include "main_state/board_figures.h"
#include "main_state/main_navigation.h"
#include "pimp/pimp_colors.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_text_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

namespace glyphs {
// Private-use code points, which show as pictures only in the icon font: text made from them by
// zelvaneIconText has to be drawn with zelvaneIconFont.
constexpr char16_t stop = 0xe047;
constexpr char16_t power = 0xe8ac;
constexpr char16_t chevronRight = 0xe5cc;
} // namespace glyphs

// Scales the alpha the colour already has instead of replacing it, so calls multiply: an opaque
// colour taken to 0.8 and then to 0.6 ends at 0.48.
QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// The card's leading icon: the glyph in the colour, with (on the page's
// cards) a 9 px dot of the colour at its lower right corner.
class BoardCardIcon : public QLabel {
public:
    BoardCardIcon(char16_t glyph, int size, bool dot, QWidget *parent) : QLabel(parent), m_dot(dot)
    {
        setText(zelvaneIconText(glyph));
        setTextFormat(Qt::PlainText);
        setFont(zelvaneIconFont(size));
        // With a dot the label is 4 px larger than the glyph each way. The glyph stays at the top
        // left, so the dot partly overhangs it: at size 28 the widget is 32 px and the dot spans
        // 21.5 to 30.5.
        setFixedSize(size + (dot ? 4 : 0), size + (dot ? 4 : 0));
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    void setColor(const QColor &icon, const QColor &dot)
    {
        m_dotColor = dot;
        boardSetTextColor(this, icon);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The glyph goes first, so that the dot and its ring in the card's background colour cover
        // it and look cut out of it.
        QLabel::paintEvent(event);
        if (!m_dot)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(board_colors::cardBackground), 1.5));
        painter.setBrush(m_dotColor);
        painter.drawEllipse(QRectF(width() - 10.5, height() - 10.5, 9, 9));
    }

private:
    bool m_dot;
    QColor m_dotColor;
};

} // namespace

// Sizes are in pixels, the unit of the fixed sizes and margins in these widgets, so text and boxes
// keep their proportions.
QFont boardTextFont(int pixelSize, QFont::Weight weight)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void boardSetTextColor(QWidget *widget, const QColor &color) { zelvaneSetTextColor(widget, color); }

// ---------------------------------------------------------------------------

BoardPowerButton::BoardPowerButton(QWidget *parent) : QAbstractButton(parent)
{
    setFixedSize(58, 34);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // m_active is false already; the call is there to give a new button its tooltip and accessible
    // name.
    setActive(false);
}

void BoardPowerButton::setActive(bool active)
{
    m_active = active;
    const QString tip = active ? QStringLiteral("Arrêter") : QStringLiteral("Démarrer");
    setToolTip(zelvanePlainToolTip(zelvaneTranslatedText(tip, zelvaneSharedTextIds())));
    setAccessibleName(tip);
    update();
}

void BoardPowerButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background = m_active ? huePimpOffColor() : huePimpOnColor();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
    // Pressing darkens only the fill. The icon colour below is still worked out from the unpressed
    // background, so it does not change during a click.
    painter.fillPath(path, isDown() ? background.darker(120) : background);
    if (hasFocus()) {
        painter.setPen(QPen(Qt::white, 2));
        painter.drawPath(path);
    }
    painter.setPen(hueReadableTextColor(background));
    painter.setFont(zelvaneIconFont(20));
    painter.drawText(rect(), Qt::AlignCenter, zelvaneIconText(m_active ? glyphs::stop : glyphs::power));
}

// ---------------------------------------------------------------------------

BoardCard::BoardCard(Style style, char16_t icon, const QString &title, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_style(style)
{
    // The constructor is the one place where most sizes of the two styles are chosen; paintEvent
    // and applyColors hold the rest.
    const bool page = style == Style::Page;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(page ? 14 : 12, 12, page ? 10 : 8, 12);
    row->setSpacing(12);
    m_icon = new BoardCardIcon(icon, page ? 28 : 27, page, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    m_column = new QVBoxLayout;
    m_column->setSpacing(3);
    m_title = new ZelvaneText(title, zelvaneSharedTextIds(), this);
    m_title->setFont(boardTextFont(page ? 15 : 13, page ? QFont::Bold : QFont::Black));
    m_title->setWordWrap(true);
    boardSetTextColor(m_title, Qt::white);
    m_column->addWidget(m_title);
    m_value = new ZelvaneText(QString(), zelvaneSharedTextIds(), this);
    // The value is set later through setValue, so the text starts empty. On the page it may wrap
    // freely; in the pane it stops at two lines with an ellipsis, which keeps long values from
    // stretching the narrow column.
    m_value->setComposite(true);
    m_value->setFont(boardTextFont(page ? 13 : 11));
    m_value->setWordWrap(true);
    if (!page) {
        m_value->setMaxLines(2);
        m_value->setOverflow(ZelvaneText::Overflow::Ellipsis);
    }
    m_column->addWidget(m_value);
    row->addLayout(m_column, 1);

    m_chevron = new QLabel(zelvaneIconText(glyphs::chevronRight), this);
    m_chevron->setTextFormat(Qt::PlainText);
    m_chevron->setFont(zelvaneIconFont(22));
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);

    // The callback is moved into the connection and may be empty, in which case a click does
    // nothing. Mouse, Space and Enter all arrive here through clicked.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    // Must come after the icon, value and chevron exist, since applyColors uses all three. It is
    // also what puts the default white on them, because setColor returns early when given the
    // colour the card already has.
    applyColors();
}

void BoardCard::setValue(const QString &value)
{
    // A refresh often brings the same figures; returning here spares the label a new text and the
    // layout a new pass. The comparison is on source text, before translation.
    if (m_value->sourceText() == value)
        return;
    m_value->setSourceText(value);
    setAccessibleDescription(value);
}

QString BoardCard::value() const { return m_value->sourceText(); }

void BoardCard::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    applyColors();
}

void BoardCard::setOutlineColor(const std::optional<QColor> &color)
{
    m_outline = color;
    update();
}

void BoardCard::setIconColor(const std::optional<QColor> &color)
{
    m_iconColor = color;
    applyColors();
}

void BoardCard::applyColors()
{
    // Without an icon colour of its own the icon follows the card's colour, so passing nullopt to
    // setIconColor goes back to that. The outline works the same way in paintEvent.
    const QColor icon = m_iconColor.value_or(m_color);
    static_cast<BoardCardIcon *>(m_icon)->setColor(icon, icon);
    boardSetTextColor(m_value, m_color);
    // Null once setTrailing has put another control in the chevron's place; that control keeps its
    // own colours.
    if (m_chevron)
        boardSetTextColor(m_chevron, m_style == Style::Pane ? m_color : QColor(255, 255, 255, 138));
    update();
}

// The card becomes the parent and so the owner of the widget. It lands below the value in the same
// column and can show or hide itself without the card being told.
void BoardCard::setExtra(QWidget *extra)
{
    m_extra = extra;
    extra->setParent(this);
    m_column->addWidget(extra);
}

void BoardCard::setTrailing(QWidget *trailing)
{
    // The constructor installed a QHBoxLayout, which is what makes this cast valid.
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->replaceWidget(m_chevron, trailing);
    delete m_chevron;
    // Clearing the pointer lets applyColors skip the deleted label. It also means that a card
    // takes a trailing control once: a second call would have no chevron to replace.
    m_chevron = nullptr;
    trailing->setParent(this);
}

void BoardCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = m_style == Style::Page ? 14 : 13;
    const QColor outline = m_outline.value_or(withAlpha(m_color, m_style == Style::Page ? 0.45 : 0.62));
    QPainterPath path;
    // The inset is half of the 1.5 px pen, which keeps the outline inside the widget instead of
    // clipping its outer half.
    path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    painter.fillPath(path, QColor::fromRgba(board_colors::cardBackground));
    if (underMouse() || isDown())
        painter.fillPath(path, QColor(255, 255, 255, isDown() ? 20 : 10));
    // Focus wins over both the set outline and the default one, so a card reached by keyboard is
    // marked whatever its colour.
    painter.setPen(QPen(hasFocus() ? QColor(Qt::white) : outline, hasFocus() ? 2 : 1.5));
    painter.drawPath(path);
}

void BoardCard::keyPressEvent(QKeyEvent *event)
{
    // QAbstractButton handles Space itself; Enter is added here. click() emits the same signal as
    // the mouse, so there is one path to the callback.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

BoardAutomationDetails::BoardAutomationDetails(bool compact, QWidget *parent) : QWidget(parent), m_compact(compact)
{
    setObjectName(QStringLiteral("boardAutomationDetails"));
    m_column = new QVBoxLayout(this);
    // The gap under the card's value, there only while labels show.
    m_column->setContentsMargins(0, compact ? 4 : 7, 0, 0);
    m_column->setSpacing(2);
    // An explicit hide keeps the widget hidden when its parent is shown; only setLabels with a
    // non-empty list brings it up. While hidden it takes no room, and the top margin goes with it.
    hide();
}

void BoardAutomationDetails::setLabels(const QStringList &labels)
{
    // The lines on show are the only record of the labels. An unchanged list leaves them alone; a
    // changed one rebuilds them all.
    if (labels == this->labels())
        return;
    // takeAt hands over the layout item but not its widget, so both are deleted. Taking index 0
    // until null empties the column without skipping entries as it shrinks.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &label : labels) {
        auto *line = new ZelvaneText(label, zelvaneSharedTextIds(), this);
        line->setComposite(true);
        line->setWordWrap(true);
        line->setFont(boardTextFont(m_compact ? 11 : 13, QFont::DemiBold));
        boardSetTextColor(line, QColor::fromRgba(board_colors::lightGreenAccent));
        m_column->addWidget(line);
    }
    setVisible(!labels.isEmpty());
}

// Returns the source texts, not the translated ones, so that setLabels can compare them with its
// argument.
QStringList BoardAutomationDetails::labels() const
{
    QStringList labels;
    for (int i = 0; i < m_column->count(); ++i)
        if (auto *text = qobject_cast<ZelvaneText *>(m_column->itemAt(i)->widget()))
            labels << text->sourceText();
    return labels;
}

// ---------------------------------------------------------------------------

BoardCurrentStateText::BoardCurrentStateText(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("boardCurrentStateText"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMinimumWidth(40);
}

void BoardCurrentStateText::setLabels(const QString &lightLabel, const QString &modeLabel)
{
    m_light = lightLabel;
    m_mode = modeLabel;
    fit();
}

// Runs after new labels, a resize or a font change, as each can alter whether the text fits.
// Translation comes before measuring because the translated words may be longer or shorter.
void BoardCurrentStateText::fit()
{
    const QStringList &ids = zelvaneSharedTextIds();
    const QString light = zelvaneTranslatedText(m_light, ids);
    const QString mode = zelvaneTranslatedText(m_mode, ids);
    const QString one = boardCurrentStateText(light, mode, true);
    const int available = contentsRect().width();
    // Before the first layout the width can be zero; that counts as fitting, and resizeEvent
    // decides again once there is a real width.
    m_oneLine = available <= 0 || fontMetrics().horizontalAdvance(one) <= available;
    const QString shown = m_oneLine ? one : boardCurrentStateText(light, mode, false);
    // Setting a text can lead to another layout pass and so back into resizeEvent; skipping an
    // equal text ends that circle.
    if (text() != shown)
        setText(shown);
}

void BoardCurrentStateText::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void BoardCurrentStateText::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

// ---------------------------------------------------------------------------

namespace {
constexpr double kBubble = 25;
constexpr double kBubbleGap = 10;
constexpr double kBubbleMargin = 14;
} // namespace

BoardLightBubbles::BoardLightBubbles(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("boardLightBubbles"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(180);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        // Linear blend from the emphasis at the start of the fade to 1 or 0. From 0 towards 1,
        // half way gives 0.5. The three vectors must have the same length, which setLights and
        // step maintain.
        for (size_t i = 0; i < m_emphasis.size(); ++i)
            m_emphasis[i] = m_from[i] + ((m_highlighted[i] ? 1.0 : 0.0) - m_from[i]) * t;
        update();
    });
}

// Defined here because the header only forward-declares ClockTimer, and deleting the unique_ptr
// needs the full type.
BoardLightBubbles::~BoardLightBubbles() = default;

void BoardLightBubbles::setLights(const LightList &lightsOn, bool animate)
{
    std::vector<Bubble> bubbles;
    for (const LightItemPtr &light : lightsOn)
        bubbles.push_back({light->name, QColor::fromRgba(light->color.argb)});
    const bool sameCount = bubbles.size() == m_bubbles.size();
    m_bubbles = std::move(bubbles);
    m_animate = animate;
    // Highlights belong to positions, not to lights. With an unchanged count they are kept, so a
    // refresh does not disturb a running fade; a new count resizes all three vectors before step
    // uses them and asks for a new height.
    if (!sameCount) {
        m_highlighted.assign(m_bubbles.size(), false);
        m_emphasis.assign(m_bubbles.size(), 0.0);
        m_from.assign(m_bubbles.size(), 0.0);
        updateGeometry();
    }
    QStringList names;
    for (const Bubble &bubble : m_bubbles)
        names << bubble.name;
    setAccessibleName(names.join(QStringLiteral(", ")));
    step();
    updateTimer();
}

void BoardLightBubbles::updateTimer()
{
    const bool wanted = m_animate && isVisible() && !m_bubbles.empty();
    // A timer that already runs is left as it is, so repeated calls do not shift its beat.
    if (wanted && !m_timer) {
        // The guarded pointer turns the callback into a no-op if it runs after the widget is gone.
        QPointer<BoardLightBubbles> self(this);
        m_timer = zelvaneClock().startTimer(
            kBoardBubbleStepMs,
            [self] {
                if (self)
                    self->step();
            },
            true);
    } else if (!wanted) {
        m_timer.reset();
    }
}

void BoardLightBubbles::step()
{
    const int64_t now = zelvaneClock().nowMillis();
    // Stays all false when nothing animates, so the circles fade back to rest. Otherwise the
    // choice depends on position and clock time, with no counter to keep.
    std::vector<bool> wanted(m_bubbles.size(), false);
    if (m_animate)
        for (size_t i = 0; i < wanted.size(); ++i)
            wanted[i] = boardBubbleHighlighted(int(i), now);
    if (wanted == m_highlighted)
        return;
    // Starting from the present emphasis, not from 0 or 1, lets a fade that is interrupted turn
    // round without a jump.
    m_from = m_emphasis;
    m_highlighted = std::move(wanted);
    m_animation->stop();
    if (isVisible()) {
        m_animation->start();
    } else {
        // No fade while hidden: the end values are set at once, ready for the next show.
        for (size_t i = 0; i < m_emphasis.size(); ++i)
            m_emphasis[i] = m_highlighted[i] ? 1.0 : 0.0;
    }
    update();
}

// Lays out centred rows, one cell per circle. At width 320 the room is 292 and a row takes int(302
// / 35) = 8. Ten circles give a row of 8 starting at x 25 and a row of 2 at x 130, y 49, for a
// height of 88.
QList<QRectF> BoardLightBubbles::cells(int width) const
{
    QList<QRectF> cells;
    // At least one cell even with no lights: paintEvent draws its empty ring there, and
    // heightForWidth can call last() on the list.
    const int count = std::max<int>(1, int(m_bubbles.size()));
    const double room = std::max(kBubble, width - 2 * kBubbleMargin);
    // The added gap makes up for the last circle in a row, which has none after it.
    const int perRow = std::max(1, int((room + kBubbleGap) / (kBubble + kBubbleGap)));
    for (int start = 0; start < count; start += perRow) {
        const int inRow = std::min(perRow, count - start);
        const double rowWidth = inRow * kBubble + (inRow - 1) * kBubbleGap;
        double x = (width - rowWidth) / 2;
        const double y = kBubbleMargin + (start / perRow) * (kBubble + kBubbleGap);
        for (int i = 0; i < inRow; ++i, x += kBubble + kBubbleGap)
            cells.append(QRectF(x, y, kBubble, kBubble));
    }
    return cells;
}

int BoardLightBubbles::heightForWidth(int width) const
{
    const QList<QRectF> all = cells(width);
    return int(std::ceil(all.last().bottom() + kBubbleMargin));
}

QSize BoardLightBubbles::sizeHint() const
{
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void BoardLightBubbles::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> all = cells(width());
    if (m_bubbles.empty()) {
        painter.setPen(QPen(QColor(255, 255, 255, 61), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(all.first().adjusted(0.75, 0.75, -0.75, -0.75));
        return;
    }
    for (size_t i = 0; i < m_bubbles.size() && int(i) < all.size(); ++i) {
        const double e = m_emphasis[i];
        const QColor color = m_bubbles[i].color;
        const QPointF centre = all[int(i)].center();
        const double radius = kBubble / 2 * (1.0 + 0.22 * e);
        const double spread = 1 + 3 * e;
        const double blur = 8 + 10 * e;
        // At rest the glow reaches 12.5 + 1 + 4 = 17.5 px, half the 35 px between centres, so
        // neighbours just meet. At full emphasis it reaches 15.25 + 4 + 9 = 28.25 and overlaps
        // them.
        const double glowRadius = radius + spread + blur / 2;
        QRadialGradient glow(centre, glowRadius);
        const QColor glowColor = withAlpha(color, 0.8);
        // The first stop sits at the circle's edge, since everything inside is covered by the
        // circle drawn afterwards. Alpha falls from 0.8 to 0.48 across the spread, then to 0.
        glow.setColorAt(radius / glowRadius, glowColor);
        glow.setColorAt((radius + spread) / glowRadius, withAlpha(glowColor, 0.6));
        glow.setColorAt(1.0, withAlpha(glowColor, 0.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, glowRadius, glowRadius);
        painter.setBrush(color);
        painter.setPen(QPen(QColor(255, 255, 255, 61), 1.2));
        painter.drawEllipse(centre, radius, radius);
    }
}

bool BoardLightBubbles::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QList<QRectF> all = cells(width());
        for (size_t i = 0; i < m_bubbles.size() && int(i) < all.size(); ++i)
            if (all[int(i)].adjusted(-4, -4, 4, 4).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), zelvanePlainToolTip(m_bubbles[i].name), this);
                return true;
            }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void BoardLightBubbles::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Brings the highlights up to the present time first, as no timer ran while hidden.
    step();
    updateTimer();
}

void BoardLightBubbles::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.reset();
}
