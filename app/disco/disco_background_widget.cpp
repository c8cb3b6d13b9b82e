/*
 * Lets the user choose an animated disco background and shows it as a small preview or over the
 * whole window. Refreshing the section reads the model and pushes its values into the toggle, the
 * tiles and the preview, while clicks write to the model and leave those widgets to be updated by
 * a later refresh. The toggle, the preview and the full-window view hold transitions rather than
 * frames: a new state sets a target, the frame pacer schedules a repaint, and the paint samples
 * the transition at the clock's time and asks for another frame while something moves. A paint
 * reports itself to the pacer before asking for more, because the wait is measured from the last
 * paint. The full-window view takes its values once when it opens, then steps on its own timer.
 */
#include "disco/disco_background_widget.h"

#include "base/async.h"
#include "base/clock.h"
#include "disco/disco_background_patterns_widget.h"
#include "disco/disco_meter_widget.h"
#include "disco/disco_operations.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "main_state/main_screen_state.h"
#include "widgets/dialog_wait.h"
#include "widgets/focus_ring.h"
#include "widgets/on_screen_watch.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_text_widget.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Code points from Unicode's private use area: they show as icons only in the icon font, so icons
// and labels are drawn with separate fonts.
constexpr char16_t kWallpaper = 0xe1bc;
constexpr char16_t kChevronUp = 0xe5ce;
constexpr char16_t kCheckCircle = 0xe86c;
constexpr char16_t kFullScreen = 0xe5d0;
constexpr char16_t kClose = 0xe5cd;
constexpr QRgb kCyan = 0xFF00E5FF;
constexpr QRgb kViolet = 0xFF7C4DFF;
constexpr QRgb kPink = 0xFFFF2D95;
// The 120-high preview's transitions are smooth at 20 frames a second.
constexpr int kPreviewFrameMs = 50;

QColor withAlpha(QColor color, double alpha)
{
    return discoWithAlpha(color, alpha);
}

QFont iconFont(int pixelSize)
{
    return discoIconFont(pixelSize);
}

// The French text is both the source and what the text id is made from, so editing a literal also
// changes the id that is looked up.
QString translated(const QString &french)
{
    return zelvaneTranslatedText(french, {zelvaneTextId(french)});
}

// A white icon button of the icon font, with its tooltip.
ZelvaneIconButton *iconButton(char16_t glyph, int size, const QString &tooltip, QColor colour, QWidget *parent)
{
    auto *button = new ZelvaneIconButton(tooltip, parent);
    button->setAccessibleName(tooltip);
    button->setText(QString(QChar(glyph)));
    button->setFont(iconFont(size));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // Leaves 6 pixels around the glyph on each side: a 24-pixel icon gets a 36-pixel button, a
    // 34-pixel icon a 46-pixel one.
    button->setFixedSize(size + 12, size + 12);
    zelvaneSetTextColor(button, colour);
    return button;
}

// The label chip's and preview label's text, painted with a shadow.
void paintLabel(QPainter &painter, const QString &text, const QRectF &box, int size, QColor colour,
                Qt::Alignment alignment)
{
    QFont font = zelvaneFont(size, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    painter.setFont(font);
    // The shadow is drawn first, shifted right and down, so that the coloured text lies over it.
    painter.setPen(QColor(0, 0, 0, 200));
    painter.drawText(box.translated(1.5, 2), alignment, text);
    painter.setPen(colour);
    painter.drawText(box, alignment, text);
}

} // namespace

// ---- Frames ----------------------------------------------------------------------------------------------

DiscoFramePacer::DiscoFramePacer(QWidget *widget) : m_widget(widget) {}

// Defined here because the header only forward-declares ClockTimer, and unique_ptr needs the
// complete type to delete it.
DiscoFramePacer::~DiscoFramePacer() = default;

// At most one frame waits at a time: while one is due, further requests are dropped, even those
// with a shorter frameMs.
void DiscoFramePacer::request(int frameMs)
{
    if (m_due)
        return;
    // With the last paint at 1000 and a frame of 34 ms, a request at 1010 waits 24 ms and one at
    // 1040 updates at once. Before the first paint m_lastMs is half the smallest int64, so the
    // wait is far below zero without the subtraction overflowing.
    const int64_t wait = m_lastMs + frameMs - zelvaneClock().monotonicMillis();
    if (wait <= 0) {
        m_widget->update();
        return;
    }
    m_due = true;
    m_timer = zelvaneClock().startTimer(wait, [this] {
        // Cleared when the timer fires, so that the paint which follows can ask for the next
        // frame.
        m_due = false;
        m_widget->update();
    });
}

// Counts paints of every origin, including those Qt asks for after a resize or an exposure, so the
// next frame keeps its distance from them too.
void DiscoFramePacer::painted()
{
    m_lastMs = zelvaneClock().monotonicMillis();
}

// The flag has to go with the timer: if m_due stayed set, request() would return early from then
// on and the animation would stand still.
void DiscoFramePacer::cancel()
{
    m_timer.reset();
    m_due = false;
}

// ---- The toggle ------------------------------------------------------------------------------------------

DiscoToggleLook discoToggleLook(bool open, bool blinkPhase)
{
    DiscoToggleLook look;
    // There are three looks: open, closed and strong, closed and medium. The blink has no effect
    // while open.
    const bool strong = !open && blinkPhase;
    // The opacities are in the order of the gradient's stops: cyan, violet, pink.
    look.alpha = open ? std::array{0.12, 0.20, 0.14} : strong ? std::array{0.74, 0.88, 0.78} : std::array{0.32, 0.42, 0.34};
    // From top left to bottom right, but on the medium phase from bottom
    // left to top right.
    const bool rising = !open && !strong;
    look.begin = rising ? QPointF(-1, 1) : QPointF(-1, -1);
    look.end = rising ? QPointF(1, -1) : QPointF(1, 1);
    look.border = open ? QColor::fromRgba(kViolet) : withAlpha(Qt::white, strong ? 0.86 : 0.42);
    look.borderWidth = open ? 1.9 : 1.4;
    look.glowAlpha = strong ? 0.28 : 0.18;
    look.glowWidth = open ? 4 : strong ? 12 : 6;
    return look;
}

// Mixes field by field, so a field added to DiscoToggleLook must be added here too, or it keeps
// its default value during a transition. The gradient's ends move as well: between the medium and
// strong looks it turns, passing halfway through a level gradient from (-1, 0) to (1, 0).
DiscoToggleLook discoLerp(const DiscoToggleLook &a, const DiscoToggleLook &b, double t)
{
    DiscoToggleLook look;
    for (int i = 0; i < 3; ++i)
        look.alpha[i] = discoLerp(a.alpha[i], b.alpha[i], t);
    look.begin = discoLerp(a.begin, b.begin, t);
    look.end = discoLerp(a.end, b.end, t);
    look.border = discoLerp(a.border, b.border, t);
    look.borderWidth = discoLerp(a.borderWidth, b.borderWidth, t);
    look.glowAlpha = discoLerp(a.glowAlpha, b.glowAlpha, t);
    look.glowWidth = discoLerp(a.glowWidth, b.glowWidth, t);
    return look;
}

DiscoBackgroundToggleButton::DiscoBackgroundToggleButton(QWidget *parent) : DiscoPaintedButton(parent)
{
    setObjectName(QStringLiteral("discoBackgroundToggleButton"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(64);
    setAccessibleName(QStringLiteral("CHOIX DU FOND ANIMÉ"));
    m_watch = new ZelvaneOnScreenWatch(this);
    connect(m_watch, &ZelvaneOnScreenWatch::onScreenChanged, this, [this] {
        // A frame still waiting is of no use out of sight. The signal follows in both directions,
        // because showsBlink() depends on being on screen.
        if (!m_watch->onScreen())
            m_frames.cancel();
        Q_EMIT showsBlinkChanged();
    });
}

DiscoBackgroundToggleButton::~DiscoBackgroundToggleButton() = default;

bool DiscoBackgroundToggleButton::showsBlink() const
{
    return !m_open && m_watch->onScreen() && !zelvaneReducedMotion();
}

// A new look moves in over 850 ms while the button can be seen; out of
// sight (or on the first look) it jumps.
void DiscoBackgroundToggleButton::setState(bool open, bool blinkPhase)
{
    // Compared before m_open is overwritten; the accessible name, the repaint and the signal below
    // depend on it.
    const bool openChanged = open != m_open;
    m_open = open;
    m_phase = blinkPhase;
    // With reduced motion the closed button keeps the medium look, while m_phase still records the
    // phase it was given.
    const DiscoToggleLook target = discoToggleLook(open, blinkPhase && !zelvaneReducedMotion());
    if (openChanged)
        setAccessibleName(open ? QStringLiteral("FERMER LES FONDS ANIMÉS") : QStringLiteral("CHOIX DU FOND ANIMÉ"));
    // Before the first call the transition holds an empty look with zero opacities, and moving
    // from it would fade the box in from nothing.
    if (!m_lookSet || !m_watch->onScreen()) {
        const bool changed = !m_lookSet || !(target == m_look.target());
        m_lookSet = true;
        m_look.reset(target);
        if (changed || openChanged)
            update();
    } else if (!(target == m_look.target())) {
        // The test above is against the target, not the look shown now, so repeated calls with the
        // same state during a transition do not restart it.
        m_look.moveTo(target, zelvaneClock().monotonicMillis());
        m_frames.request();
    } else if (openChanged) {
        update();
    }
    // Sent last because receivers ask showsBlink(), which reads the new m_open.
    if (openChanged)
        Q_EMIT showsBlinkChanged();
}

DiscoToggleLook DiscoBackgroundToggleButton::look() const
{
    return m_look.value(zelvaneClock().monotonicMillis());
}

bool DiscoBackgroundToggleButton::animating() const
{
    return m_look.moving(zelvaneClock().monotonicMillis());
}

void DiscoBackgroundToggleButton::paintEvent(QPaintEvent *)
{
    ++m_paints;
    m_frames.painted();
    const DiscoToggleLook look = this->look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The strong glow's pen is 12 wide and half of it falls outside the outline, which takes up
    // the whole 6-pixel inset. A wider glow would be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
    painter.setPen(QPen(withAlpha(QColor::fromRgba(kViolet), look.glowAlpha), look.glowWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 18, 18);
    // Maps alignments from -1 to 1 onto the box. In a 320 by 64 button the box is 308 by 52 around
    // (160, 32), so (-1, 1) becomes (6, 58), its bottom left corner.
    const auto at = [&box](QPointF alignment) {
        return QPointF(box.center().x() + alignment.x() * box.width() / 2,
                       box.center().y() + alignment.y() * box.height() / 2);
    };
    QLinearGradient fill(at(look.begin), at(look.end));
    fill.setColorAt(0, withAlpha(QColor::fromRgba(kCyan), look.alpha[0]));
    fill.setColorAt(0.5, withAlpha(QColor::fromRgba(kViolet), look.alpha[1]));
    fill.setColorAt(1, withAlpha(QColor::fromRgba(kPink), look.alpha[2]));
    painter.setBrush(fill);
    painter.setPen(QPen(look.border, look.borderWidth));
    painter.drawRoundedRect(box, 18, 18);

    const QString text =
        translated(m_open ? QStringLiteral("FERMER LES FONDS ANIMÉS") : QStringLiteral("CHOIX DU FOND ANIMÉ"));
    QFont font = zelvaneFont(15, QFont::Black);
    // The 60 pixels hold the 32 of the icon's column and 14 at each end: a box 308 wide leaves 248
    // for the text.
    const double available = box.width() - 60;
    // A long translation first shrinks the font, a pixel at a time from 15 down to 9; only what is
    // still too wide then gets elided.
    while (font.pixelSize() > 9 && QFontMetricsF(font).horizontalAdvance(text) > available)
        font.setPixelSize(font.pixelSize() - 1);
    const double textWidth = std::min(available, QFontMetricsF(font).horizontalAdvance(text));
    // Icon and text are centred together as one group, the text starting 32 pixels after the
    // icon's left edge.
    const double left = box.center().x() - (textWidth + 32) / 2;
    painter.setFont(iconFont(24));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left, box.top(), 26, box.height()), Qt::AlignCenter,
                     QString(QChar(m_open ? kChevronUp : kWallpaper)));
    painter.setFont(font);
    painter.drawText(QRectF(left + 32, box.top(), textWidth + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(text, Qt::ElideRight, available));
    if (hasFocus())
        zelvaneDrawFocusRing(painter, box.adjusted(-3, -3, 3, 3), 20);
    // Keeps the chain of frames going. Once the transition is over, the paint shows the target
    // look and asks for nothing more.
    if (m_look.moving(zelvaneClock().monotonicMillis()))
        m_frames.request();
}

// ---- A choice --------------------------------------------------------------------------------------------

DiscoBackgroundChoiceTile::DiscoBackgroundChoiceTile(const QString &id, QColor accent, QWidget *parent)
    : DiscoPaintedButton(parent), m_id(id), m_accent(accent)
{
    setObjectName(QStringLiteral("discoBackgroundTile-") + id);
    setAccessibleName(discoBackgroundLabel(id));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(52);
    // The "none" choice has nothing to show in a full window, so m_fullScreen stays null there and
    // the other methods test it.
    if (id != QStringLiteral("none")) {
        m_fullScreen = iconButton(kFullScreen, 24, QStringLiteral("Ouvrir en plein écran"), withAlpha(Qt::white, 0.7),
                                  this);
        m_fullScreen->setObjectName(QStringLiteral("discoBackgroundFullScreen-") + id);
        connect(m_fullScreen, &QAbstractButton::clicked, this, &DiscoBackgroundChoiceTile::fullScreenRequested);
        // The layout places only the button; the icon and the label are painted by paintEvent in
        // the space to its left.
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 8, 0);
        row->addStretch(1);
        row->addWidget(m_fullScreen);
    }
}

void DiscoBackgroundChoiceTile::setSelected(bool selected)
{
    // Refreshing the section calls this on each tile, so an unchanged state must not cause a
    // repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    if (m_fullScreen)
        zelvaneSetTextColor(m_fullScreen, selected ? m_accent : withAlpha(Qt::white, 0.7));
    update();
}

void DiscoBackgroundChoiceTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setBrush(QColor(m_selected ? 0xFF3A3A3A : 0xFF111111));
    painter.setPen(QPen(m_selected ? m_accent : withAlpha(Qt::white, 0.12), 1.2));
    painter.drawRoundedRect(box, 12, 12);
    // The check stands in for the choice's own icon when selected, and also remains if the id is
    // not found among the choices.
    char16_t icon = kCheckCircle;
    if (!m_selected)
        for (const DiscoBackgroundChoice &choice : discoBackgroundChoices())
            if (choice.id == m_id)
                icon = choice.icon;
    painter.setFont(iconFont(24));
    painter.setPen(m_accent);
    painter.drawText(QRectF(box.left() + 10, box.top(), 30, box.height()), Qt::AlignCenter, QString(QChar(icon)));
    QFont font = zelvaneFont(14, QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The text stops 6 pixels before the button, where there is one. In a tile 300 wide the button
    // starts at 256, so the text runs from 51 to 250.
    const double right = m_fullScreen ? m_fullScreen->x() - 6 : box.right() - 10;
    const QRectF textBox(box.left() + 50, box.top(), right - box.left() - 50, box.height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(translated(discoBackgroundLabel(m_id)), Qt::ElideRight,
                                                    textBox.width()));
    if (hasFocus())
        zelvaneDrawFocusRing(painter, box, 12);
}

// ---- The preview -----------------------------------------------------------------------------------------

DiscoBackgroundPreview::DiscoBackgroundPreview(QColor accent, QWidget *parent) : QWidget(parent), m_accent(accent)
{
    setObjectName(QStringLiteral("discoBackgroundPreview"));
    // The box itself is 120 high; with 12 pixels of glow room above and below, the widget takes
    // 144.
    setFixedHeight(120 + 2 * kGlowRoom);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The glow is translucent and the corners stay unpainted, so what lies behind the widget has
    // to be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_watch = new ZelvaneOnScreenWatch(this);
    connect(m_watch, &ZelvaneOnScreenWatch::onScreenChanged, this, [this] {
        if (!m_watch->onScreen())
            m_frames.cancel();
        Q_EMIT showsBlinkChanged();
    });
}

DiscoBackgroundPreview::~DiscoBackgroundPreview() = default;

bool DiscoBackgroundPreview::showsBlink() const
{
    return m_watch->onScreen() && !zelvaneReducedMotion();
}

// A new step or blink moves the label's colour (700 ms) and what the
// pattern animates; out of sight, or for a new background, they jump.
void DiscoBackgroundPreview::display(const QString &id, int64_t step, bool running, int targets, bool blinkPhase)
{
    // The bulbs' count matters only to the bulbs.
    if (id != QStringLiteral("bulbs"))
        targets = 0;
    // Negative steps count as 0 for the colour and the pattern, while m_step keeps the value as
    // given.
    const int64_t s = std::max<int64_t>(0, step);
    // The label changes colour every 6 steps, and the blink shifts it two colours on: step 13
    // gives colour 2, or 4 in the blink phase.
    const QColor label = discoNeon(s / 6 + (blinkPhase && !zelvaneReducedMotion() ? 2 : 0));
    // Refreshes often bring nothing new. The label is compared by its target, so a transition
    // under way goes on undisturbed, and the blink phase needs no field of its own because it acts
    // only through that colour.
    if (id == m_id && step == m_step && running == m_running && targets == m_targets && label == m_label.target())
        return;
    const int64_t now = zelvaneClock().monotonicMillis();
    // Must come before m_id is overwritten below. Clearing the motion makes follow() start afresh
    // instead of moving on from another background or from a step seen long ago.
    if (id != m_id || !m_watch->onScreen()) {
        m_label.reset(label);
        m_motion.reset();
    } else {
        m_label.moveTo(label, now);
    }
    m_motion.follow(id, s, now);
    m_id = id;
    m_step = step;
    m_running = running;
    m_targets = targets;
    setAccessibleName(discoBackgroundLabel(id));
    m_frames.request(kPreviewFrameMs);
}

QColor DiscoBackgroundPreview::labelColour() const
{
    return m_label.value(zelvaneClock().monotonicMillis());
}

bool DiscoBackgroundPreview::animating() const
{
    const int64_t now = zelvaneClock().monotonicMillis();
    return m_label.moving(now) || m_motion.moving(now);
}

void DiscoBackgroundPreview::paintEvent(QPaintEvent *)
{
    ++m_paints;
    m_frames.painted();
    // One time serves the whole paint, so the choice of a moving or a still pattern agrees with
    // the request at the end.
    const int64_t now = zelvaneClock().monotonicMillis();
    const bool patternMoves = m_motion.moving(now);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kGlowRoom, kGlowRoom, -kGlowRoom, -kGlowRoom);
    // The glow is stronger and wider while the disco runs: 12 pixels, against 8 when it is
    // stopped.
    painter.drawPixmap(0, 0, discoGlowPixmap(size(), 16, withAlpha(m_accent, m_running ? 0.35 : 0.18),
                                             m_running ? kGlowRoom : kGlowRoom * 2 / 3));
    // The ground and the pattern: painted again only when they changed.
    const int64_t s = std::max<int64_t>(0, m_step);
    // Names what the kept picture shows, for example "bulbs/12/3/324x144". The running state and
    // the label's colour are left out because they are painted outside the picture, so a blink
    // alone does not redraw the pattern.
    const QString key = QStringLiteral("%1/%2/%3/%4x%5").arg(m_id).arg(s).arg(m_targets).arg(width()).arg(height());
    if (patternMoves || key != m_stillKey) {
        const double ratio = devicePixelRatioF();
        // The picture is sized in device pixels but painted in logical ones: a box of 300 by 120
        // at ratio 2 needs 600 by 240. It is allocated again only when that size changes.
        if (m_still.size() != (box.size() * ratio).toSize()) {
            m_still = QPixmap((box.size() * ratio).toSize());
            m_still.setDevicePixelRatio(ratio);
        }
        // The pixmap is reused, and the corners outside the clip would otherwise keep what was
        // there before.
        m_still.fill(Qt::transparent);
        QPainter still(&m_still);
        still.setRenderHint(QPainter::Antialiasing);
        // Inside the picture the box starts at (0, 0); drawPixmap below puts it in its place
        // within the glow room.
        const QRectF inner(QPointF(0, 0), box.size());
        QPainterPath clip;
        clip.addRoundedRect(inner, 16, 16);
        still.setClipPath(clip);
        still.fillRect(inner, discoBackgroundGradient(m_id, inner, m_accent));
        const DiscoPatternLook look = m_motion.look(now);
        paintDiscoBackgroundPattern(still, m_id, s, inner, m_targets, m_accent, patternMoves ? &look : nullptr);
        still.end();
        // A frame taken in motion gets an empty key, which matches no real one. The first paint
        // after the motion therefore draws the pattern once more at rest, and that picture is
        // kept.
        m_stillKey = patternMoves ? QString() : key;
    }
    painter.drawPixmap(box.topLeft(), m_still);
    paintLabel(painter, translated(discoBackgroundLabel(m_id)), box.adjusted(14, 0, -14, -10), 18, labelColour(),
               Qt::AlignLeft | Qt::AlignBottom);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(m_accent, 0.45), 1.2));
    painter.drawRoundedRect(box, 16, 16);
    if (patternMoves || m_label.moving(now))
        m_frames.request(kPreviewFrameMs);
}

void DiscoBackgroundPreview::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged out of the widget before the release is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

// ---- The full-window view --------------------------------------------------------------------------------

DiscoBackgroundFullScreen::DiscoBackgroundFullScreen(const QString &id, int64_t step, double bpm, int targets,
                                                     QColor accent, QWidget *window)
    : QDialog(window, Qt::Dialog | Qt::FramelessWindowHint), m_id(id), m_step(std::max<int64_t>(0, step)),
      m_periodMs(discoFullScreenStepMs(bpm)), m_targets(targets), m_accent(accent)
{
    setObjectName(QStringLiteral("discoBackgroundFullScreenView"));
    setModal(true);
    setFocusPolicy(Qt::StrongFocus);
    // Promises Qt that each paint covers the whole view, which the ground picture does by being
    // drawn at the full size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(discoBackgroundLabel(id));
    // Made before the view gets its geometry, because resizeEvent moves this button.
    m_close = iconButton(kClose, 34, QStringLiteral("Retour"), Qt::white, this);
    m_close->setObjectName(QStringLiteral("discoBackgroundFullScreenClose"));
    connect(m_close, &QAbstractButton::clicked, this, &DiscoBackgroundFullScreen::closeFullScreen);
    fitWindow();
    // The first colour is set without a transition; later ones move from it.
    m_chip.reset(discoNeon(m_step / 6));
    m_motion.follow(m_id, m_step, zelvaneClock().monotonicMillis());
    // No step timer starts here: syncTimer() starts it once the watch reports the view on screen.
    m_watch = new ZelvaneOnScreenWatch(this);
    connect(m_watch, &ZelvaneOnScreenWatch::onScreenChanged, this, [this] { syncTimer(); });
}

DiscoBackgroundFullScreen::~DiscoBackgroundFullScreen() = default;

// Over the whole window that opened it.
void DiscoBackgroundFullScreen::fitWindow()
{
    // Takes the window's client area, without its frame, once at the opening. Without a parent the
    // geometry is left as it is.
    if (QWidget *owner = parentWidget()) {
        QWidget *top = owner->window();
        setGeometry(QRect(top->mapToGlobal(QPoint(0, 0)), top->size()));
    }
}

// The step timer runs while the view is open and can be seen (not while
// the window is minimised); the period stays as it was at the opening.
void DiscoBackgroundFullScreen::syncTimer()
{
    const bool wanted = !m_closed && m_watch->onScreen();
    // Leaves a running timer alone, since starting it again would delay the next step.
    if (wanted == (m_timer != nullptr))
        return;
    if (!wanted) {
        m_timer.reset();
        m_frames.cancel();
        return;
    }
    m_timer = zelvaneClock().startTimer(
        m_periodMs,
        [this] {
            if (m_closed)
                return;
            // Steps are counted by ticks and not by elapsed time, so a view that was hidden goes
            // on from the step where it stopped.
            ++m_step;
            const int64_t now = zelvaneClock().monotonicMillis();
            m_motion.follow(m_id, m_step, now);
            // The target changes only every sixth step: steps 24 to 29 share colour 4, and step 30
            // moves on to colour 5.
            m_chip.moveTo(discoNeon(m_step / 6), now);
            m_frames.request();
        },
        true);
}

QColor DiscoBackgroundFullScreen::chipColour() const
{
    return m_chip.value(zelvaneClock().monotonicMillis());
}

void DiscoBackgroundFullScreen::closeFullScreen()
{
    if (m_closed)
        return;
    // Set before the dialog ends, so that a second click or Escape finds the view closed and does
    // nothing.
    m_closed = true;
    m_timer.reset();
    m_frames.cancel();
    // Named with its class to skip the override below, whose work has just been done here.
    QDialog::done(QDialog::Rejected);
}

// Reached when QDialog ends the view itself, for instance when the window system closes it; the
// timer and the waiting frame must stop on that way too.
void DiscoBackgroundFullScreen::done(int result)
{
    m_closed = true;
    m_timer.reset();
    m_frames.cancel();
    QDialog::done(result);
}

void DiscoBackgroundFullScreen::paintEvent(QPaintEvent *)
{
    ++m_paints;
    m_frames.painted();
    const int64_t now = zelvaneClock().monotonicMillis();
    // Asked for before the drawing because the casino background returns early below and would
    // otherwise lose its next frame.
    if (!m_closed && (m_motion.moving(now) || m_chip.moving(now)))
        m_frames.request();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    painter.drawPixmap(0, 0, discoBackgroundGroundPicture(m_id, size(), devicePixelRatioF(), m_accent));
    const DiscoPatternLook look = m_motion.look(now);
    paintDiscoBackgroundPattern(painter, m_id, m_step, area.adjusted(18, 18, -18, -18), m_targets, m_accent, &look);
    // This background is shown without the label chip.
    if (m_id == QStringLiteral("casino"))
        return;
    const QColor colour = m_chip.value(now);
    const QString label = translated(discoBackgroundLabel(m_id));
    QFont font = zelvaneFont(20, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    // The text gets 22 pixels on each side, and the chip stays 24 away from both edges of the
    // view: a label 200 wide makes a chip of 244, but a view 220 wide limits it to 172.
    const double width = std::min(area.width() - 48, QFontMetricsF(font).horizontalAdvance(label) + 44);
    const QRectF chip(24, area.height() - 26 - 48, width, 48);
    painter.setPen(QPen(withAlpha(colour, 0.25), 8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(chip, 24, 24);
    painter.setPen(QPen(withAlpha(colour, 0.72), 1.5));
    painter.setBrush(QColor(0, 0, 0, 173));
    painter.drawRoundedRect(chip, 24, 24);
    painter.setFont(font);
    painter.setPen(colour);
    // The eliding width is 4 pixels more than the text's box, so a label that just fits is not
    // shortened by rounding.
    painter.drawText(chip.adjusted(22, 0, -22, 0), Qt::AlignCenter,
                     QFontMetricsF(font).elidedText(label, Qt::ElideRight, chip.width() - 40));
}

void DiscoBackgroundFullScreen::mouseReleaseEvent(QMouseEvent *event)
{
    // A left release anywhere on the view closes it, with no test of the position.
    if (event->button() == Qt::LeftButton)
        closeFullScreen();
}

void DiscoBackgroundFullScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeFullScreen();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The view itself takes the keys (Escape closes it); "Retour" stays next
// in the Tab chain without a focus frame at the opening.
void DiscoBackgroundFullScreen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void DiscoBackgroundFullScreen::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Keeps the button 18 pixels from the top and right edges: 46 wide in a view of 800, it sits
    // at x = 736.
    m_close->move(width() - 18 - m_close->width(), 18);
}

// The model, the accent and `from` are read only before the wait, so beats that arrive while the
// dialog is open do not change what it was given.
QCoro::Task<> openDiscoBackgroundFullScreen(MainScreenState &state, QColor accent, QWidget *from)
{
    MainScreenDiscoOperations &ops = zelvaneDiscoOperations(state);
    const DiscoModel &model = ops.model;
    const int targets = model.discoBackground == QStringLiteral("bulbs") ? int(ops.selectedDiscoLights().size()) : 0;
    auto *view =
        new DiscoBackgroundFullScreen(model.discoBackground, model.discoBeatIndex, model.discoBpm, targets, accent, from);
    co_await zelvaneRunDialog(view, [](DiscoBackgroundFullScreen &) { return true; }, false);
}

// ---- The section in the disco panel ----------------------------------------------------------------------

DiscoBackgroundsSection::DiscoBackgroundsSection(MainScreenState &state, QColor accent, QWidget *parent)
    : QWidget(parent), m_state(state), m_ops(zelvaneDiscoOperations(state)), m_accent(accent)
{
    setObjectName(QStringLiteral("discoBackgroundsSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_toggle = new DiscoBackgroundToggleButton(this);
    column->addWidget(m_toggle);
    connect(m_toggle, &QAbstractButton::clicked, this, [this] {
        DiscoModel &model = m_ops.model;
        // Unfolding the backgrounds folds the modes and favourites in the same update, so this
        // click never leaves them open beside it.
        model.update([&model] {
            model.discoBackgroundsOpen = !model.discoBackgroundsOpen;
            if (model.discoBackgroundsOpen) {
                model.discoModesOpen = false;
                model.discoFavoritesOpen = false;
            }
        });
    });

    auto *panel = new ZelvanePanel(Qt::black, 16, this);
    panel->setObjectName(QStringLiteral("discoBackgroundsPanel"));
    auto *tiles = new QVBoxLayout(panel);
    tiles->setContentsMargins(10, 10, 10, 10);
    tiles->setSpacing(8);
    for (const DiscoBackgroundChoice &choice : discoBackgroundChoices()) {
        auto *tile = new DiscoBackgroundChoiceTile(choice.id, accent, panel);
        tiles->addWidget(tile);
        m_tiles.append(tile);
        // The lambdas outlive the loop, so each keeps its own copy of the id.
        const QString id = choice.id;
        connect(tile, &QAbstractButton::clicked, this, [this, id] { choose(id); });
        connect(tile, &DiscoBackgroundChoiceTile::fullScreenRequested, this, [this, id] {
            // The choice comes first because the view takes its background from the model.
            choose(id);
            openFullScreen();
        });
    }
    m_panel = panel;
    m_panel->hide();
    column->addWidget(m_panel);

    m_preview = new DiscoBackgroundPreview(accent, this);
    m_preview->hide();
    column->addWidget(m_preview);
    connect(m_preview, &DiscoBackgroundPreview::clicked, this, [this] { openFullScreen(); });
    // The page's blink ticks while the toggle or the preview shows it.
    connect(m_toggle, &DiscoBackgroundToggleButton::showsBlinkChanged, this,
            [this] { m_ops.model.useBlink(m_toggle, m_toggle->showsBlink()); });
    connect(m_preview, &DiscoBackgroundPreview::showsBlinkChanged, this,
            [this] { m_ops.model.useBlink(m_preview, m_preview->showsBlink()); });
    // Runs after the connections, so that a blink signal sent during this first refresh already
    // reaches the model.
    refresh();
}

void DiscoBackgroundsSection::choose(const QString &id)
{
    DiscoModel &model = m_ops.model;
    // Choosing the current background again makes no model update.
    if (model.discoBackground != id)
        model.update([&model, id] { model.discoBackground = id; });
}

void DiscoBackgroundsSection::openFullScreen()
{
    if (m_viewOpen)
        return;
    // Set before the coroutine starts and cleared when the dialog ends, so further clicks cannot
    // open a second view meanwhile.
    m_viewOpen = true;
    // The section may be destroyed while the dialog is open; the pointer then becomes null and the
    // flag is left alone.
    QPointer<DiscoBackgroundsSection> self(this);
    // Captures nothing on purpose: parameters are kept in the coroutine's frame, but captures
    // would live in the lambda object, which is gone once openFullScreen() returns. The state is
    // passed by reference and must outlive the dialog.
    auto run = [](QPointer<DiscoBackgroundsSection> section, MainScreenState &state, QColor accent) -> QCoro::Task<> {
        co_await openDiscoBackgroundFullScreen(state, accent, section.data());
        if (section)
            section->m_viewOpen = false;
    };
    zelvaneSpawn(run(self, m_state, m_accent), "DISCO : fond animé en plein écran");
}

void DiscoBackgroundsSection::refresh()
{
    const DiscoModel &model = m_ops.model;
    m_toggle->setState(model.discoBackgroundsOpen, model.discoBlinkPhase);
    // isVisibleTo asks whether the panel would show if the section did. Plain isVisible is false
    // whenever the page is hidden, and setVisible would then be called again at each refresh.
    if (m_panel->isVisibleTo(this) != model.discoBackgroundsOpen)
        m_panel->setVisible(model.discoBackgroundsOpen);
    for (DiscoBackgroundChoiceTile *tile : std::as_const(m_tiles))
        tile->setSelected(tile->id() == model.discoBackground);
    const bool shown = model.discoBackground != QStringLiteral("none");
    if (m_preview->isVisibleTo(this) != shown)
        m_preview->setVisible(shown);
    // With "none" chosen, the hidden preview is not updated and keeps its last background until
    // another is chosen.
    if (shown) {
        const bool bulbs = model.discoBackground == QStringLiteral("bulbs");
        m_preview->display(model.discoBackground, model.discoBeatIndex, m_state.effects.discoRunning,
                           bulbs ? int(m_ops.selectedDiscoLights().size()) : 0, model.discoBlinkPhase);
    }
}
