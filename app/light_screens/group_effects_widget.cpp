/*
 * Builds and drives the effects section of a group's detail screen: a selector card, the controls
 * of two of the effects, and a status line. The chosen kind, the open state of the speed panel and
 * the status text are kept in the section, while running state, speeds and colour are read from
 * the engine behind zelvaneMagicZone(). User input goes to that engine or to coroutines that show
 * pickers, and refresh() then redraws the controls from both sources. Sliders hold back their
 * callbacks while refresh() sets them, so display cannot feed back into the engine. After a wait,
 * the coroutines check that the section still exists before touching it.
 */
#include "light_screens/group_effects_widget.h"

#include "ambiances/group_ambiance.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/problem_log.h"
#include "light_screens/group_detail_dialog.h"
#include "light_screens/group_detail_screen.h"
#include "light_screens/page_parts_widget.h"
#include "lights/group_screen_hooks.h"
#include "localization/text_ids.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"
#include "sync/sync_schedule.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

namespace {

// White at about 70 % opacity (179 / 255), for secondary texts and glyphs.
const QColor kSoftText(255, 255, 255, 179);
constexpr char16_t kUnfoldGlyph = 0xe5d7;
constexpr char16_t kStopGlyph = 0xe047;
constexpr char16_t kGearGlyph = 0xe8b8;
constexpr char16_t kMinusGlyph = 0xe15b;
constexpr char16_t kPlusGlyph = 0xe145;
const QString kHueOneColorKey = QStringLiteral("zelvane_magic_hue_one_color_v1");
const QString kHueOneSpeedKey = QStringLiteral("zelvane_magic_hue_one_speed_v1");
// Length of the button's fade in milliseconds. The timer that stops the fade and the paint code
// that mixes the colours both use it, so they end together.
constexpr qint64 kLookChangeMs = 220;

// Rounds to the nearest whole number, halves away from zero: 2.5 gives "3".
QString wholeNumber(double value) { return QString::number(std::lround(value)); }

// A rounded frame in one colour around its children.
class OutlinedBox : public QWidget {
public:
    explicit OutlinedBox(QWidget *parent) : QWidget(parent) {}
    void setOutline(const QColor &color)
    {
        // refresh() passes a colour on each run, so an unchanged one must not cause a repaint.
        if (m_outline == color)
            return;
        m_outline = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inside takes the outline's own colour, nearly transparent, so one colour sets the
        // whole look of the box.
        QColor fill = m_outline;
        fill.setAlpha(22);
        painter.setPen(QPen(m_outline, 1.5));
        painter.setBrush(fill);
        // Half of the 1.5 pen width is taken off each side, because the pen is centred on the path
        // and would otherwise be cut at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 16, 16);
    }

private:
    QColor m_outline = Qt::white;
};

// The slider's track: a thin line (gradient or plain) and a white thumb.
class EffectTrack : public QSlider {
public:
    EffectTrack(QList<QColor> gradient, QWidget *parent) : QSlider(Qt::Horizontal, parent), m_gradient(std::move(gradient))
    {
        // Strong focus takes Tab and clicks but not the wheel, which wheelEvent() relies on to
        // tell a chosen slider from one the pointer merely passes over.
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(28);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = 9;
        // The line stops one thumb radius plus one pixel short of both edges, so the thumb is not
        // cut at the ends. At a width of 220 it runs from 10 to 210.
        const double left = radius + 1, right = width() - radius - 1, middle = height() / 2.0;
        const QRectF line(left, middle - 2, std::max(0.0, right - left), 4);
        if (m_gradient.isEmpty()) {
            painter.setBrush(QColor(255, 255, 255, 97));
        } else {
            QLinearGradient gradient(line.topLeft(), line.topRight());
            // Spreads the colours evenly: six of them land at 0, 0.2, 0.4, 0.6, 0.8 and 1. A
            // single colour is put at 0, since dividing by size - 1 would then divide by zero.
            for (int i = 0; i < m_gradient.size(); ++i)
                gradient.setColorAt(m_gradient.size() == 1 ? 0 : double(i) / (m_gradient.size() - 1), m_gradient[i]);
            painter.setBrush(gradient);
        }
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(line, 2, 2);
        // Kept as a double so that the division below is not a whole-number one. With a range of 0
        // to 1000 and value 500 on a line from 10 to 210, the thumb is centred at 110; an empty
        // range puts it at the left end.
        const double span = maximum() - minimum();
        const double x = left + (span > 0 ? (value() - minimum()) / span : 0) * (right - left);
        painter.setBrush(Qt::white);
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
        painter.drawEllipse(QPointF(x, middle), radius, radius);
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
            painter.drawEllipse(QPointF(x, middle), radius + 3, radius + 3);
        }
    }
    void wheelEvent(QWheelEvent *event) override
    {
        // Without focus the event is passed up to the parent, so a page being scrolled keeps
        // moving and the setting under the pointer does not change.
        if (!hasFocus()) {
            event->ignore();
            return;
        }
        QSlider::wheelEvent(event);
    }

private:
    QList<QColor> m_gradient;
};

} // namespace

// ---- The animated symbol -----------------------------------------------------------------

GroupEffectAnimatedIcon::GroupEffectAnimatedIcon(char16_t glyph, QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_timer(new QTimer(this))
{
    setFixedSize(34, 34);
    // About 29 frames a second. The angle comes from the clock and not from a count of ticks, so
    // late or missed ticks do not slow the turn.
    m_timer->setInterval(34);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void GroupEffectAnimatedIcon::setGlyph(char16_t glyph)
{
    if (m_glyph == glyph)
        return;
    m_glyph = glyph;
    update();
}

void GroupEffectAnimatedIcon::showEvent(QShowEvent *event)
{
    // The timer is tied to visibility: started here and stopped in hideEvent(), so a hidden icon
    // asks for no repaints.
    m_timer->start();
    QWidget::showEvent(event);
}

void GroupEffectAnimatedIcon::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

void GroupEffectAnimatedIcon::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    // The glyph gets its own transparent image because the source-in fill further down keeps
    // colour only where something is already drawn. Done directly on the widget, it would also
    // take in the background. The image is sized in device pixels, so at a ratio of 1.5 the 34 px
    // icon uses 51 px and stays sharp.
    QImage mask(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(ratio);
    mask.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is drawn on the widget.
        QPainter glyphPainter(&mask);
        glyphPainter.setRenderHint(QPainter::Antialiasing);
        zelvaneDrawGlyph(glyphPainter, QRectF(rect()), m_glyph, Qt::white, 28);
        // One turn every 8 s, from the wall clock.
        const double turn = double(QDateTime::currentMSecsSinceEpoch() % 8000) / 8000.0 * 2 * std::numbers::pi;
        const QPointF centre = QRectF(rect()).center();
        // Half the gradient's axis, turning around the centre. A quarter turn (2000 ms into the
        // cycle) gives (0, 17), so the colours then run from the top edge to the bottom edge.
        const QPointF reach(std::cos(turn) * width() / 2.0, std::sin(turn) * height() / 2.0);
        QLinearGradient gradient(centre - reach, centre + reach);
        gradient.setColorAt(0.0, QColor(0x00, 0xE5, 0xFF));
        gradient.setColorAt(0.35, QColor(0x8B, 0x5C, 0xF6));
        gradient.setColorAt(0.7, QColor(0xEC, 0x48, 0x99));
        gradient.setColorAt(1.0, QColor(0xF5, 0x9E, 0x0B));
        // From here on, painting replaces the white glyph's colour but keeps its alpha, which
        // turns the full-size rectangle below into a coloured glyph.
        glyphPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        glyphPainter.fillRect(rect(), gradient);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), mask);
}

// ---- The effect slider -------------------------------------------------------------------

GroupEffectSlider::GroupEffectSlider(int divisions, QList<QColor> gradient, std::function<void(double)> onChanged,
                                     std::function<void(double)> onChangeEnd, QWidget *parent)
    : QWidget(parent), m_steps(divisions > 0 ? divisions : 1000)
{
    // With divisions above zero the slider has exactly that many steps, so 7 gives the values 0,
    // 1/7 and so on up to 1. Zero or less means a nearly continuous slider of 1000 steps. m_steps
    // is therefore never zero, and value() can divide by it.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(zelvaneGlyphLabel(kMinusGlyph, 18, kSoftText, this));
    m_slider = new EffectTrack(std::move(gradient), this);
    m_slider->setRange(0, m_steps);
    // A continuous slider moves by 5 % per page step and 1 % per arrow key; a divided one moves by
    // one division for both.
    m_slider->setPageStep(divisions > 0 ? 1 : 50);
    m_slider->setSingleStep(divisions > 0 ? 1 : 10);
    row->addWidget(m_slider, 1);
    row->addWidget(zelvaneGlyphLabel(kPlusGlyph, 18, kSoftText, this));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("groupEffectSliderLabel"));
    m_label->setFont(zelvanePageFont(13, true));
    m_label->setMinimumWidth(40);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    zelvaneSetTextColor(m_label, Qt::white);
    row->addWidget(m_label);
    // onChanged runs for each change made by the user, also during a drag. Changes made by
    // showValue() are dropped through m_showing; otherwise a refresh would write the rounded
    // position back as if the user had chosen it.
    connect(m_slider, &QSlider::valueChanged, this, [this, onChanged, onChangeEnd] {
        if (m_showing)
            return;
        if (onChanged)
            onChanged(value());
        // A step from the keyboard or the wheel ends at once.
        if (!m_slider->isSliderDown() && onChangeEnd)
            onChangeEnd(value());
    });
    // A drag reports its end here, once, on release. This lets callers do costly work such as
    // saving in onChangeEnd and keep onChanged light.
    connect(m_slider, &QSlider::sliderReleased, this, [this, onChangeEnd] {
        if (onChangeEnd)
            onChangeEnd(value());
    });
}

void GroupEffectSlider::showValue(double value, const QString &label)
{
    // The label follows even during a drag, but the thumb is left alone while it is held, so a
    // refresh set off by the drag cannot pull it away from the pointer.
    m_label->setText(label);
    if (m_slider->isSliderDown())
        return;
    m_showing = true;
    // A value that is not finite counts as 0, and the rest is clamped to 0..1 before it becomes a
    // step. With 7 steps, 0.5 gives 3.5 and is shown at step 4.
    m_slider->setValue(int(std::lround(std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0) * m_steps)));
    m_showing = false;
}

// The position as a fraction from 0 to 1, whatever the number of steps; this is the scale the
// callbacks receive.
double GroupEffectSlider::value() const { return double(m_slider->value()) / m_steps; }
QString GroupEffectSlider::labelText() const { return m_label->text(); }

// ---- The MAGIC ZONE button ---------------------------------------------------------------

ZelvaneMagicButton::ZelvaneMagicButton(QWidget *parent) : QAbstractButton(parent), m_fade(new QTimer(this))
{
    // The fade ticks 30 times a second at most, only while it runs.
    m_fade->setInterval(34);
    // The tick that finds the time over stops the timer but still asks for one more paint, which
    // is the one that lands on the final colours.
    connect(m_fade, &QTimer::timeout, this, [this] {
        if (QDateTime::currentMSecsSinceEpoch() - m_changeStarted >= kLookChangeMs)
            m_fade->stop();
        update();
    });
    // Being held down is part of the look, so both edges of a press start a new fade.
    connect(this, &QAbstractButton::pressed, this, &ZelvaneMagicButton::lookChanged);
    connect(this, &QAbstractButton::released, this, &ZelvaneMagicButton::lookChanged);
    // Both ends of the fade start at the resting look, so the first paint shows it at once,
    // whatever the clock says.
    m_shown = m_previous = target();
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The gear is a child button lying on top of this one. It has its own clicked signal, so
    // changing the settings and toggling the animation stay separate actions.
    m_gear = new ZelvanePillButton(QString(), kGearGlyph, Qt::transparent, Qt::white, this);
    m_gear->setObjectName(QStringLiteral("zelvaneSettingsButton"));
    m_gear->setToolTip(QStringLiteral("Vitesse des couleurs"));
    m_gear->setAccessibleName(QStringLiteral("Vitesse des couleurs"));
}

// The look that the present state calls for. Hover or press decides the gradient even while
// running, but the glow still follows m_running, so a running button can be told apart under the
// pointer.
ZelvaneMagicButton::Look ZelvaneMagicButton::target() const
{
    QColor glow = QColor::fromRgba(m_running ? 0xFFBE185D : 0xFF6D28D9);
    glow.setAlphaF(0.48f);
    if (isDown() || m_hovered)
        return {QColor::fromRgba(0xFF2E1065), QColor::fromRgba(0xFF701A75), glow};
    if (m_running)
        return {QColor::fromRgba(0xFF6D28D9), QColor::fromRgba(0xFFBE185D), glow};
    return {QColor::fromRgba(0xFF4C1D95), QColor::fromRgba(0xFFA21CAF), glow};
}

// Call this after the state has changed, since paintEvent() takes the new goal from target(). The
// fade starts from the colours last painted, not from the old goal: if the pointer leaves halfway
// through a hover fade, the way back begins at the halfway colours and nothing jumps.
void ZelvaneMagicButton::lookChanged()
{
    m_previous = m_shown;
    m_changeStarted = QDateTime::currentMSecsSinceEpoch();
    // A hidden button needs no ticks. The start time is still recorded, so if it is shown after
    // more than 220 ms it is painted directly in its final look.
    if (isVisible())
        m_fade->start();
    update();
}

void ZelvaneMagicButton::setRunning(bool running)
{
    // refresh() calls this often with the same value; without this check each call would restart
    // the fade.
    if (m_running == running)
        return;
    m_running = running;
    lookChanged();
}

void ZelvaneMagicButton::resizeEvent(QResizeEvent *event)
{
    // The gear is placed by hand, 10 px from the right edge and centred in height, because it is
    // not part of the row layout. That layout keeps a right margin of 60 so that the label does
    // not run under it.
    const QSize gear = m_gear->sizeHint();
    m_gear->setGeometry(width() - gear.width() - 10, (height() - gear.height()) / 2, gear.width(), gear.height());
    QAbstractButton::resizeEvent(event);
}

void ZelvaneMagicButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    lookChanged();
    QAbstractButton::enterEvent(event);
}

void ZelvaneMagicButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    lookChanged();
    QAbstractButton::leaveEvent(event);
}

void ZelvaneMagicButton::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter go through click(), which also emits pressed and released, so listeners and
    // the fade see the same signals as for a mouse click.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ZelvaneMagicButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 4 px inset is the room for the glow: the widest ring below has an 8 px pen, of which
    // half lies outside the box.
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Between the look before the last change and the present one.
    const Look goal = target();
    // Share of the fade that has passed: 55 ms after the change gives 0.25. The clamp holds it at
    // 1 once the fade is over, so later repaints show the goal itself.
    const double t = std::clamp(double(QDateTime::currentMSecsSinceEpoch() - m_changeStarted) / kLookChangeMs, 0.0, 1.0);
    auto mix = [t](const QColor &a, const QColor &b) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t),
                                float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    // Stored because lookChanged() uses it as the starting point of the next fade.
    m_shown = {mix(m_previous.from, goal.from), mix(m_previous.to, goal.to), mix(m_previous.glow, goal.glow)};
    const QColor from = m_shown.from, to = m_shown.to, glow = m_shown.glow;
    // Builds the glow from four overlapping strokes, widest and faintest first. With a glow alpha
    // of 0.48 the 8 px ring gets 0.096 and the 2 px ring 0.24, so the light is strongest at the
    // box and fades outwards.
    for (int spread = 4; spread >= 1; --spread) {
        QColor ring = glow;
        ring.setAlphaF(glow.alphaF() / float(spread + 1));
        painter.setPen(QPen(ring, spread * 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 18, 18);
    }
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(box, 18, 18);
    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 16, 16);
    }
}

// ---- The section -------------------------------------------------------------------------

GroupEffectsSection::GroupEffectsSection(GroupDetailScreen &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen)
{
    // Creates all the widgets once; after that refresh() only changes, shows or hides them, apart
    // from the hue button, which it replaces. Since refresh() uses nearly all the members set
    // here, it can run only at the end.
    setObjectName(QStringLiteral("groupEffectsSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The selector.
    auto *selector = new ZelvaneTapCard(this);
    selector->setObjectName(QStringLiteral("groupEffectSelectorButton"));
    selector->setOutline(QColor(255, 255, 255, 60), 1);
    auto *selectorRow = new QHBoxLayout(selector);
    selectorRow->setContentsMargins(12, 10, 12, 10);
    selectorRow->setSpacing(12);
    m_icon = new GroupEffectAnimatedIcon(groupEffectIcon(QString()), selector);
    selectorRow->addWidget(m_icon);
    auto *selectorTexts = new QVBoxLayout;
    selectorTexts->setSpacing(2);
    m_title = new ZelvaneText(QString(), {}, selector);
    m_title->setObjectName(QStringLiteral("groupEffectTitle"));
    m_title->setFont(zelvanePageFont(16, true));
    m_title->setMaxLines(1);
    m_title->setOverflow(ZelvaneText::Overflow::Ellipsis);
    // The title's own width is ignored in the layout, so a long name is shortened with an ellipsis
    // instead of widening the card.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Lets clicks on the title through to the card below, which opens the list.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    zelvaneSetTextColor(m_title, Qt::white);
    selectorTexts->addWidget(m_title);
    selectorTexts->addWidget(zelvanePageText(QStringLiteral("Touchez pour ouvrir la liste"), 12, false, kSoftText,
                                             selector));
    selectorRow->addLayout(selectorTexts, 1);
    selectorRow->addWidget(zelvaneGlyphLabel(kUnfoldGlyph, 22, kSoftText, selector));
    column->addWidget(selector);
    connect(selector, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(openGroupEffectList(), "openGroupEffectList"); });

    // The controls of the chosen effect.
    auto *controls = new OutlinedBox(this);
    controls->setObjectName(QStringLiteral("selectedGroupEffectControls"));
    // refresh() casts m_controls back to OutlinedBox, so it must keep pointing to a box of that
    // type.
    m_controls = controls;
    auto *controlColumn = new QVBoxLayout(controls);
    controlColumn->setContentsMargins(14, 12, 14, 14);
    controlColumn->setSpacing(8);

    m_magicBox = new QWidget(controls);
    auto *magicColumn = new QVBoxLayout(m_magicBox);
    magicColumn->setContentsMargins(0, 0, 0, 0);
    magicColumn->setSpacing(8);
    m_speedPanel = new QWidget(m_magicBox);
    m_speedPanel->setObjectName(QStringLiteral("zelvaneSpeedControl"));
    auto *speedColumn = new QVBoxLayout(m_speedPanel);
    speedColumn->setContentsMargins(0, 0, 0, 0);
    speedColumn->addWidget(zelvanePageText(QStringLiteral("Vitesse des couleurs"), 14, true, Qt::white, m_speedPanel));
    // No end callback is given: each change goes straight to the engine, and the slider skips the
    // empty function.
    m_speed = new GroupEffectSlider(7, QList<QColor>{QColor(0xFF0000), QColor(0xFF8C00), QColor(0xFFEB3B),
                                                     QColor(0x00C853), QColor(0x2962FF), QColor(0x8E24AA)},
                                    [this](double value) { setZelvaneSpeed(value); }, {}, m_speedPanel);
    m_speed->setObjectName(QStringLiteral("magicZoneSpeedSlider"));
    speedColumn->addWidget(m_speed);
    magicColumn->addWidget(m_speedPanel);
    m_magicButton = new ZelvaneMagicButton(m_magicBox);
    m_magicButton->setObjectName(QStringLiteral("zelvaneButton"));
    auto *magicRow = new QHBoxLayout(m_magicButton);
    magicRow->setContentsMargins(18, 0, 60, 0);
    magicRow->setSpacing(10);
    auto *magicGlyph = zelvaneGlyphLabel(page_glyphs::sparkles, 24, Qt::white, m_magicButton);
    magicGlyph->setObjectName(QStringLiteral("zelvaneButtonGlyph"));
    magicGlyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    magicRow->addWidget(magicGlyph);
    m_magicLabel = zelvanePageText(QStringLiteral("MAGIC ZONE"), 17, true, Qt::white, m_magicButton);
    m_magicLabel->setObjectName(QStringLiteral("zelvaneButtonLabel"));
    m_magicLabel->setWordWrap(false);
    magicRow->addWidget(m_magicLabel, 1);
    magicColumn->addWidget(m_magicButton);
    connect(m_magicButton, &QAbstractButton::clicked, this, &GroupEffectsSection::toggleZelvaneAnimation);
    // Only shows or hides the speed panel; the animation keeps its state.
    connect(m_magicButton->gear(), &QAbstractButton::clicked, this, [this] {
        m_settingsOpen = !m_settingsOpen;
        refresh();
    });
    controlColumn->addWidget(m_magicBox);

    m_hueOneBox = new QWidget(controls);
    m_hueOneBox->setObjectName(QStringLiteral("groupMagicHueOneControls"));
    auto *hueOneColumn = new QVBoxLayout(m_hueOneBox);
    hueOneColumn->setContentsMargins(0, 0, 0, 0);
    hueOneColumn->setSpacing(6);
    hueOneColumn->addWidget(zelvanePageText(QStringLiteral("SPECTRE DE LA COULEUR"), 13, true, Qt::white, m_hueOneBox));
    ZelvaneMagicZoneController *engine = &zelvaneMagicZone();
    m_hueOneColor = new GroupEffectSlider(
        0,
        QList<QColor>{QColor(0xFF0000), QColor(0xFF8C00), QColor(0xFFEB3B), QColor(0x00C853), QColor(0x2962FF),
                      QColor(0x8E24AA), QColor(0xFF00FF), QColor(0xFF0000)},
        [this, engine](double value) {
            // The engine gets each step of a drag so the change can be followed live. Saving the
            // preference and scheduling a sync wait for the end callback, so one drag causes one
            // write rather than hundreds.
            engine->setHueOneColorFromSlider(value);
            refresh();
        },
        [](double value) {
            zelvanePrefs().setDouble(kHueOneColorKey, value);
            zelvaneScheduleSync();
        },
        m_hueOneBox);
    m_hueOneColor->setObjectName(QStringLiteral("hueOneColorSlider"));
    hueOneColumn->addWidget(m_hueOneColor);
    hueOneColumn->addWidget(zelvanePageText(QStringLiteral("VITESSE DE LA COULEUR"), 13, true, Qt::white, m_hueOneBox));
    m_hueOneSpeed = new GroupEffectSlider(
        7, {},
        [this, engine](double value) {
            engine->setHueOneSpeedFromSlider(value);
            refresh();
        },
        [](double value) {
            zelvanePrefs().setDouble(kHueOneSpeedKey, value);
            zelvaneScheduleSync();
        },
        m_hueOneBox);
    m_hueOneSpeed->setObjectName(QStringLiteral("hueOneSpeedSlider"));
    hueOneColumn->addWidget(m_hueOneSpeed);
    m_hueOneLine = new QLabel(m_hueOneBox);
    m_hueOneLine->setObjectName(QStringLiteral("hueOneSummary"));
    // Plain text, because the line contains the group's name and characters such as < must appear
    // as typed.
    m_hueOneLine->setTextFormat(Qt::PlainText);
    m_hueOneLine->setFont(zelvanePageFont(12, false));
    m_hueOneLine->setWordWrap(true);
    zelvaneSetTextColor(m_hueOneLine, kSoftText);
    hueOneColumn->addWidget(m_hueOneLine);
    auto *hueOneButton = new ZelvaneStyledButton(QStringLiteral("DÉMARRER VOVIR ARU VID"), {Qt::white, Qt::black},
                                                 ZelvaneStyledButton::Kind::filled, page_glyphs::gradient, m_hueOneBox);
    hueOneButton->setObjectName(QStringLiteral("hueOneToggleButton"));
    hueOneButton->setMinimumHeight(44);
    m_hueOneButton = hueOneButton;
    hueOneColumn->addWidget(hueOneButton);
    connect(hueOneButton, &QAbstractButton::clicked, this, &GroupEffectsSection::toggleGroupHueOne);
    controlColumn->addWidget(m_hueOneBox);
    column->addWidget(controls);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("groupStatusText"));
    // Plain text for the same reason: the status can be the name of an ambiance.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(zelvanePageFont(14, true));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    zelvaneSetTextColor(m_status, Qt::white);
    column->addWidget(m_status);

    // Changes made elsewhere reach the section through this signal. With the section as receiver,
    // Qt drops the connection when it is destroyed.
    connect(engine, &ZelvaneMagicZoneController::changed, this, &GroupEffectsSection::refresh);
    refresh();
}

bool GroupEffectsSection::hueOneRunningForGroup() const
{
    // The engine can be running another mode or another group, so the mode and the group are
    // compared as well. No group gives false.
    const ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    const GroupItemPtr group = m_screen.group();
    return group && engine.isRunning() && engine.mode() == ZelvaneMagicZoneMode::hueOne && engine.group() == group;
}

void GroupEffectsSection::select(const QString &kind)
{
    m_selected = kind;
    // Choosing the magic zone opens its speed panel; choosing anything else closes it, so the
    // panel is not left open for a later visit.
    m_settingsOpen = kind == group_effects::magicZone;
    refresh();
}

void GroupEffectsSection::refresh()
{
    // Brings the widgets in line with the engine and the section's own fields, and writes nothing
    // to the engine. It runs on each engine change and during slider drags, so repeated calls with
    // nothing new must stay cheap and have no effect.
    const ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    const GroupItemPtr group = m_screen.group();
    // No choice yet is treated as an empty kind, which matches neither effect below, so the
    // controls stay hidden.
    const QString kind = m_selected.value_or(QString());
    const QColor hueOneColor = QColor::fromRgba(engine.hueOneDisplayColor().argb);
    m_icon->setGlyph(groupEffectIcon(kind));
    if (m_selected) {
        // The chosen kind is shown without a text id, so the id of the default title has to be
        // cleared first.
        m_title->setTextIds({});
        m_title->setSourceText(kind);
    } else {
        m_title->setTextIds({zelvaneTextId(u"EFFETS / AMBIANCES")});
        m_title->setSourceText(QStringLiteral("EFFETS / AMBIANCES"));
    }
    const bool magic = kind == group_effects::magicZone;
    const bool hueOne = kind == group_effects::magicLuxOne;
    m_controls->setVisible(magic || hueOne);
    static_cast<OutlinedBox *>(m_controls)->setOutline(groupEffectColor(kind, hueOneColor));
    m_magicBox->setVisible(magic);
    // The panel sits inside m_magicBox, so even when it is set visible it appears only if the
    // magic zone is the chosen effect.
    m_speedPanel->setVisible(m_settingsOpen);
    m_speed->showValue(engine.speedSlider(), wholeNumber(engine.speedSeconds()) + QStringLiteral(" s"));
    const bool running = group && engine.isRunningFor(group);
    m_magicButton->setRunning(running);
    m_magicButton->setAccessibleName(running ? QStringLiteral("STOP MAGIC ZONE") : QStringLiteral("MAGIC ZONE"));
    const QString magicText = running ? QStringLiteral("STOP MAGIC ZONE") : QStringLiteral("MAGIC ZONE");
    // The label's source text serves as the record of what is shown, so text and glyph are changed
    // only when the running state flips. The glyph is found by the object name given in the
    // constructor; the two must stay the same.
    if (m_magicLabel->sourceText() != magicText) {
        m_magicLabel->setTextIds({zelvaneTextId(magicText)});
        m_magicLabel->setSourceText(magicText);
        zelvaneSetGlyph(m_magicButton->findChild<QLabel *>(QStringLiteral("zelvaneButtonGlyph")),
                        running ? kStopGlyph : page_glyphs::sparkles, Qt::white);
    }
    m_hueOneBox->setVisible(hueOne);
    if (hueOne) {
        // The fraction is shown as an angle on the hue circle: 0.25 reads 90°.
        m_hueOneColor->showValue(engine.hueOneColor(), wholeNumber(360.0 * engine.hueOneColor()) + QStringLiteral("°"));
        m_hueOneSpeed->showValue(engine.hueOneSpeed(),
                                 wholeNumber(engine.hueOneSpeedSeconds()) + QStringLiteral(" s"));
        m_hueOneLine->setText(wholeNumber(engine.hueOneSpeedSeconds()) + QStringLiteral(" seconde(s) · ")
                              + (group ? group->name : QString()));
        // The button: filled with the effect's colour, its text readable on it.
        const bool hueOneRunning = hueOneRunningForGroup();
        const QString label = hueOneRunning ? QStringLiteral("STOP VOVIR ARU VID")
                                            : QStringLiteral("DÉMARRER VOVIR ARU VID");
        auto *current = static_cast<ZelvaneStyledButton *>(m_hueOneButton);
        // Label and colour are compared with what the button already has, so it is swapped only
        // when one of them differs. While the colour is being dragged this can happen on each
        // step.
        if (current->label() != label || current->buttonStyle().background != hueOneColor) {
            auto *replacement = new ZelvaneStyledButton(label, {hueOneColor, hueReadableTextColor(hueOneColor)},
                                                        ZelvaneStyledButton::Kind::filled,
                                                        hueOneRunning ? kStopGlyph : page_glyphs::gradient, m_hueOneBox);
            replacement->setObjectName(QStringLiteral("hueOneToggleButton"));
            replacement->setMinimumHeight(44);
            connect(replacement, &QAbstractButton::clicked, this, &GroupEffectsSection::toggleGroupHueOne);
            // Read before the old button is hidden, since hiding it moves the focus away. The new
            // button then takes the focus back, so keyboard users keep their place.
            const bool focused = current->hasFocus();
            m_hueOneBox->layout()->replaceWidget(current, replacement);
            // The old button lives on for a moment, so its name is cleared to let a search by name
            // find the new one.
            current->setObjectName(QString());
            current->hide();
            // Deletion is deferred because this refresh may have been set off by the old button's
            // own click, and its signal is then still being handled.
            current->deleteLater();
            m_hueOneButton = replacement;
            if (focused)
                replacement->setFocus();
        }
    }
    // Shown whenever a status is set, even an empty one; resetting the optional hides the line.
    m_status->setVisible(bool(m_statusText));
    m_status->setText(m_statusText.value_or(QString()));
}

// ---- Operations ------------------------------------------------------------------------------

void GroupEffectsSection::afterFirstFrame()
{
    // Carries out what the screen was opened for. The options are tried in order and only the
    // first one that is set counts.
    if (!m_screen.shown())
        return;
    const GroupDetailOptions &options = m_screen.options();
    const GroupItemPtr group = m_screen.group();
    if (options.autoStartMagicZone) {
        m_selected = group_effects::magicZone;
        // If the effect already runs for this group, only the controls are opened; calling the
        // toggle would stop it.
        if (group && zelvaneMagicZone().isRunningFor(group)) {
            m_settingsOpen = true;
            refresh();
        } else {
            refresh();
            toggleZelvaneAnimation();
        }
    } else if (options.autoStartMagicLuxOne) {
        m_selected = group_effects::magicLuxOne;
        m_settingsOpen = false;
        refresh();
        // Same precaution: the toggle is called only when it would start the effect.
        if (!hueOneRunningForGroup())
            toggleGroupHueOne();
    } else if (options.openAmbiancePicker) {
        m_settingsOpen = false;
        refresh();
        // Passes no preference between personal ambiances and scenes, unlike the two entries of
        // the effect list, which pass false or true.
        zelvaneSpawn(openGroupAmbiancePicker(std::nullopt), "openGroupAmbiancePicker");
    }
}

void GroupEffectsSection::setZelvaneSpeed(double slider) { zelvaneMagicZone().setSpeedFromSlider(slider); }

void GroupEffectsSection::toggleZelvaneAnimation()
{
    const GroupItemPtr group = m_screen.group();
    ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    MainScreenState &state = m_screen.state();
    // One button both starts and stops, decided by whether the engine runs for this group. An
    // engine busy with another group therefore counts as not running, and the start path is tried.
    if (group && engine.isRunningFor(group)) {
        m_screen.stopZelvaneAnimation(QStringLiteral("stop demandé depuis le groupe"));
        m_settingsOpen = false;
        refresh();
        return;
    }
    if (group && engine.canStart(group, state.lights)) {
        // The panel is opened and the old status removed before the start. No refresh follows
        // start(), so the stop label depends on the engine's changed signal.
        m_settingsOpen = true;
        m_statusText.reset();
        refresh();
        engine.start(group, ZelvaneEffectLights(&state, &state.lights),
                     QStringLiteral("bouton du groupe ") + group->name);
        return;
    }
    // Reached both without a group and when the engine says it cannot start with these lights.
    m_screen.showMessage(QStringLiteral("Aucune lampe contrôlable dans ce groupe"));
}

void GroupEffectsSection::toggleGroupHueOne()
{
    const GroupItemPtr group = m_screen.group();
    ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    MainScreenState &state = m_screen.state();
    if (hueOneRunningForGroup()) {
        engine.stop(QStringLiteral("stop VOVIR ARU VID depuis le groupe"));
        refresh();
        return;
    }
    if (group && engine.canStart(group, state.lights)) {
        engine.startHueOne(group, ZelvaneEffectLights(&state, &state.lights));
        // Set after the start, with the group's brightness held between 1 and 100, so a group at 0
        // starts at 1 rather than dark.
        engine.setBrightnessOverride(std::clamp(m_screen.groupBrightness(), 1.0, 100.0));
        // Marks the group as on inside the model's update() call, rather than changing the field
        // behind the model's back.
        state.lightsModel.update([&] { group->anyOn = true; });
        return;
    }
    m_screen.showMessage(QStringLiteral("Aucune lampe contrôlable dans ce groupe"));
}

void GroupEffectsSection::openGroupDisco()
{
    // The group is read before the screen closes. Without one, nothing is opened but the screen
    // still closes.
    if (const GroupItemPtr group = m_screen.group())
        m_screen.state().discoGroup().openDiscoForGroup(group);
    m_screen.closeScreen();
}

QCoro::Task<> GroupEffectsSection::openGroupEffectList()
{
    // The section can be destroyed while the list is open. This pointer then becomes null, and it
    // must be tested before m_screen or any other member is used.
    QPointer<GroupEffectsSection> self(this);
    const QColor hueOneColor = QColor::fromRgba(zelvaneMagicZone().hueOneDisplayColor().argb);
    const std::optional<QString> kind = co_await showGroupEffectList(window(), hueOneColor);
    if (!self || !kind || !m_screen.shown())
        co_return;
    // This kind and the next hand the group over to another place and close the screen, so they
    // are not stored as the section's choice.
    if (*kind == group_effects::disco) {
        openGroupDisco();
        co_return;
    }
    if (*kind == group_effects::multiMagicOne) {
        if (const GroupItemPtr group = m_screen.group())
            hueOpenMultiMagicOneForGroup(m_screen.state(), group);
        m_screen.closeScreen();
        co_return;
    }
    // Selected before the picker opens, so the title keeps the new kind even if nothing is picked
    // there.
    select(*kind);
    if (*kind == group_effects::personal)
        co_await openGroupAmbiancePicker(false);
    else if (*kind == group_effects::scenes)
        co_await openGroupAmbiancePicker(true);
}

QCoro::Task<> GroupEffectsSection::openGroupAmbiancePicker(std::optional<bool> scenesOnly)
{
    const GroupItemPtr group = m_screen.group();
    if (!group)
        co_return;
    QPointer<GroupEffectsSection> self(this);
    // Kept in a local variable, so the lists last for as long as the picker is waited for.
    const HueGroupAmbianceLists lists =
        hueGroupAmbianceLists(m_screen.state().lightsModel.ambiances, *group, m_screen.groupLights());
    const AmbianceItemPtr chosen = co_await showGroupAmbiancePicker(window(), lists.personal, lists.scenes, scenesOnly);
    if (!self || !chosen || !m_screen.shown())
        co_return;
    const bool applied = co_await applyAmbianceToGroup(chosen);
    // Checked again, because applying is a second wait during which the screen may have closed. On
    // failure the previous status stays in place.
    if (applied && self && m_screen.shown()) {
        m_statusText = chosen->name;
        refresh();
    }
}

QCoro::Task<bool> GroupEffectsSection::applyAmbianceToGroup(AmbianceItemPtr ambiance)
{
    // Holding the group here keeps the whole run on the same one, even if the screen moves to
    // another group meanwhile.
    const GroupItemPtr group = m_screen.group();
    if (!group || !ambiance)
        co_return false;
    QPointer<GroupEffectsSection> self(this);
    // Tracked apart from the section, because the state may still be there to update after the
    // section is gone.
    QPointer<MainScreenState> state(&m_screen.state());
    HueGroupAmbianceRun run;
    run.group = group;
    run.groupLights = m_screen.groupLights();
    // Turns false as soon as the section is gone, the screen is no longer shown, or it shows
    // another group, so the run can ask whether its result is still wanted.
    run.shown = [self, group] { return self && self->m_screen.shown() && self->m_screen.group() == group; };
    run.prepareScene = [state](GroupItemPtr target) -> QCoro::Task<> {
        // If the state has gone, preparing the scene does nothing.
        if (state)
            co_await huePrepareGroupScene(*state, std::move(target));
    };
    // The leading :: selects the free function; without it the name would mean this method.
    const HueGroupAmbianceOutcome outcome = co_await ::applyAmbianceToGroup(ambiance, std::move(run));
    if (!outcome.code.isEmpty())
        zelvaneDevLog(QStringLiteral("ambiance de groupe « ") + ambiance->name + QStringLiteral(" » : ") + outcome.code);
    // One confirmed lamp is enough to mark the group as on, even when the ambiance as a whole was
    // not applied. This does not depend on the section still existing.
    if (state && (outcome.applied || outcome.confirmed > 0))
        state->lightsModel.update([&] { group->anyOn = true; });
    if (self && m_screen.shown() && !outcome.message.isEmpty())
        m_screen.showMessage(outcome.message);
    // A partial result, such as two lamps confirmed but applied false, returns false, so the
    // caller does not show the ambiance's name as the status.
    co_return outcome.applied;
}
