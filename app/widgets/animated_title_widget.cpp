/*
 * Draws two animated brand texts: a header title that swaps words on a timer, and a three-word
 * slogan with moving colours and a sweeping shine. The title steps itself: showing it starts step
 * 0, and each step's timer callback shows the next. The slogan keeps one clock; each tick turns
 * the elapsed time into a frame and hands its phase and shine to the child words, which repaint
 * only when their values change. Layout measures the words at full size, then gives them one
 * common scale. Stopping stores the position in the cycle, so that a later start resumes from it.
 */
#include "widgets/animated_title_widget.h"

#include "base/clock.h"
#include "pimp/pimp_colors.h"
#include "widgets/on_screen_watch.h"
#include "widgets/slogan_animation.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_pointer_widget.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {
// Thirty redraws a second while the slogan runs: its colours move by a
// thirtieth of a wave per frame, which the eye sees as smooth.
constexpr int64_t kSloganTickMs = 33;
// Sweep positions sampled for the product word's widest shape.
constexpr int kWidthSamples = 50;

// Rounds to whole pixels, so 17.5 becomes 18, and keeps at least 1, because QFont refuses a pixel
// size of zero or less.
QFont boldFont(double pixelSize)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Bold);
    return font;
}

const std::array<QColor, 3> kSimpleColors = {QColor::fromRgba(0xFF006DFF), QColor::fromRgba(0xFF00D4FF),
                                             QColor::fromRgba(0xFF102DFF)};
const std::array<QColor, 3> kFastColors = {QColor::fromRgba(0xFF6D28D9), QColor::fromRgba(0xFFD946EF),
                                           QColor::fromRgba(0xFF8B5CF6)};

// The colour of each column of a horizontal gradient over `columns.size()`
// pixels, sampled at the column's middle and premultiplied, as Qt's own
// gradient fill interpolates.
void gradientColumns(const QGradientStops &stops, std::vector<QRgb> &columns)
{
    const auto count = std::ssize(columns);
    if (count == 0 || stops.isEmpty())
        return;
    // Moves forward only and is not reset per column: positions grow from left to right, so one
    // pass over the stops is enough. This needs the stops in ascending order.
    qsizetype next = 0;
    for (qsizetype x = 0; x < count; ++x) {
        const double at = (double(x) + 0.5) / double(count);
        while (next < stops.size() && stops[next].first < at)
            ++next;
        // Left of the first stop or right of the last one, the nearest stop's colour is held, so
        // the stops need not reach 0 and 1.
        if (next == 0 || next == stops.size()) {
            columns[size_t(x)] = qPremultiply(stops[next == 0 ? 0 : next - 1].second.rgba());
            continue;
        }
        const QGradientStop &from = stops[next - 1];
        const QGradientStop &to = stops[next];
        const double span = to.first - from.first;
        // The position lies after `from` and no further than `to`, so t stays above 0 and at most
        // 1. With stops at 0.2 and 0.6, a column at 0.3 gets t = 0.25.
        const double t = span > 0 ? (at - from.first) / span : 1.0;
        const QRgb a = qPremultiply(from.second.rgba());
        const QRgb b = qPremultiply(to.second.rgba());
        // Mixing premultiplied values with the same t keeps each colour channel no greater than
        // alpha, which the premultiplied frame image needs.
        const auto channel = [t](int u, int v) { return int(std::lround(u + (v - u) * t)); };
        columns[size_t(x)] = qRgba(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)),
                                   channel(qBlue(a), qBlue(b)), channel(qAlpha(a), qAlpha(b)));
    }
}

bool activates(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}
} // namespace

// --- AnimatedHeaderTitle -----------------------------------------------------

AnimatedHeaderTitle::AnimatedHeaderTitle(std::function<void()> tapAction, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("animatedHeaderTitle"));
    setAccessibleName(QStringLiteral("ZELVANE"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Gives the title a word to paint before the first show event; the step list must not be
    // empty.
    m_word = headerTitleSteps().front().word;
    setTapAction(std::move(tapAction));
}

AnimatedHeaderTitle::~AnimatedHeaderTitle() = default;

// An empty action turns the title into plain text: it then takes no keyboard focus, and the mouse
// and key handlers pass their events on.
void AnimatedHeaderTitle::setTapAction(std::function<void()> tapAction)
{
    m_tapAction = std::move(tapAction);
    const bool reacts = bool(m_tapAction);
    ZelvanePointer::apply(this, reacts);
    setFocusPolicy(reacts ? Qt::StrongFocus : Qt::NoFocus);
}

void AnimatedHeaderTitle::setFontPixelSize(double size)
{
    m_fontSize = size;
    updateGeometry();
    update();
}

void AnimatedHeaderTitle::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QFont AnimatedHeaderTitle::titleFont() const { return boldFont(m_fontSize); }

QSize AnimatedHeaderTitle::sizeHint() const
{
    // Room for the longest word, so the header does not move as words change.
    const QFontMetricsF metrics(titleFont(), const_cast<AnimatedHeaderTitle *>(this));
    // The 4 pixels added below are the 2-pixel margin that paintEvent keeps on each side. Without
    // them the longest word would be shrunk even at its preferred size.
    double width = 0;
    for (const HeaderTitleStep &step : headerTitleSteps())
        width = std::max(width, metrics.horizontalAdvance(step.word));
    return QSize(int(std::ceil(width)) + 4, int(std::ceil(metrics.height())) + 4);
}

// The width may fall to 16 because paintEvent scales the word down to fit; the height stays that
// of the full-size text.
QSize AnimatedHeaderTitle::minimumSizeHint() const { return QSize(16, sizeHint().height()); }

void AnimatedHeaderTitle::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showStep(0);
}

// Dropping the timer ends the loop of steps; the next show starts again at the first word.
void AnimatedHeaderTitle::hideEvent(QHideEvent *event)
{
    m_stepTimer.reset();
    QWidget::hideEvent(event);
}

// Shows one step and arms the timer for the next, each with its own hold time. The step must not
// be negative; it wraps at the end, so with three steps showStep(3) shows step 0.
void AnimatedHeaderTitle::showStep(int step)
{
    const QList<HeaderTitleStep> &steps = headerTitleSteps();
    m_step = step % int(steps.size());
    m_word = steps[m_step].word;
    update();
    m_stepTimer = zelvaneClock().startTimer(steps[m_step].holdMs, [this] {
        // A title that is no longer shown ends its loop.
        if (isVisible())
            showStep(m_step + 1);
    });
}

void AnimatedHeaderTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = titleFont();
    const QFontMetricsF metrics(font, this);
    const QRectF room = QRectF(rect()).adjusted(2, 2, -2, -2);
    // At least 1, so that an empty word does not cause a division by zero in the scale.
    const double textWidth = std::max(1.0, metrics.horizontalAdvance(m_word));
    const double textHeight = std::max(1.0, metrics.height());
    // Shrinks to fit but does not enlarge: a word 200 wide in a room of 100 gets 0.5, while one 50
    // wide keeps 1.0.
    const double scale = std::min({1.0, room.width() / textWidth, room.height() / textHeight});

    // Centred unless a horizontal flag is set, and left wins over right. The vertical flags have
    // no effect, since y is centred in each case.
    double x = room.left() + (room.width() - textWidth * scale) / 2;
    if (m_alignment & Qt::AlignLeft)
        x = room.left();
    else if (m_alignment & Qt::AlignRight)
        x = room.right() - textWidth * scale;
    const double y = room.top() + (room.height() - textHeight * scale) / 2;

    const QColor color = zelvaneTitleColor();
    painter.translate(x, y);
    painter.scale(scale, scale);
    painter.setFont(font);
    painter.setPen(color);
    // drawText takes the baseline, so the ascent brings the top of the text to the translated
    // origin.
    painter.drawText(QPointF(0, metrics.ascent()), m_word);
    if (hasFocus()) {
        QColor ring = color;
        ring.setAlphaF(0.6f);
        // The painter is already scaled, so the width is divided by the scale to stay 1.5 pixels
        // on screen: at scale 0.5 the pen is 3 units wide.
        painter.setPen(QPen(ring, 1.5 / scale));
        painter.drawLine(QPointF(0, textHeight - 1), QPointF(textWidth, textHeight - 1));
    }
}

void AnimatedHeaderTitle::mousePressEvent(QMouseEvent *event)
{
    m_pressed = m_tapAction && event->button() == Qt::LeftButton;
    if (m_pressed)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

// A tap needs a left press that began here and a release still inside the title; dragging out
// before letting go cancels it.
void AnimatedHeaderTitle::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the action runs, so the press is over whatever the action does.
    m_pressed = false;
    if (!tap) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Tested again because the action may have been replaced by an empty one between press and
    // release.
    if (m_tapAction)
        m_tapAction();
}

void AnimatedHeaderTitle::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is left out so that holding the key down runs the action once.
    if (m_tapAction && activates(event) && !event->isAutoRepeat()) {
        event->accept();
        m_tapAction();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- AnimatedSloganWord ------------------------------------------------------

AnimatedSloganWord::AnimatedSloganWord(const QString &text, double fontSize, const std::array<QColor, 3> &colors,
                                       QWidget *parent)
    : QWidget(parent), m_text(text), m_fontSize(fontSize), m_colors(colors)
{
    // Lets clicks fall through to the slogan, which handles the tap for all its words.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
}

void AnimatedSloganWord::setAnimation(double colorPhase, std::optional<double> shine)
{
    if (colorPhase == m_colorPhase && shine == m_shine)
        return;
    m_colorPhase = colorPhase;
    m_shine = shine;
    update();
}

void AnimatedSloganWord::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    updateGeometry();
    update();
}

// Size at scale 1, measured on first use and kept. Since m_scale is not part of it, resizing does
// not make it stale.
QSizeF AnimatedSloganWord::naturalSize() const
{
    if (!m_natural) {
        const QFontMetricsF metrics(boldFont(m_fontSize), const_cast<AnimatedSloganWord *>(this));
        m_natural = QSizeF(metrics.horizontalAdvance(m_text), metrics.height());
    }
    return *m_natural;
}

QSize AnimatedSloganWord::sizeHint() const
{
    const QSizeF natural = naturalSize() * m_scale;
    return QSize(int(std::ceil(natural.width())), int(std::ceil(natural.height())));
}

void AnimatedSloganWord::paintEvent(QPaintEvent *)
{
    const QSizeF natural = naturalSize();
    const qreal ratio = devicePixelRatioF();
    // Works in device pixels to stay sharp on dense screens: a word 100.4 wide at scale 0.5 and
    // ratio 2 needs 101 pixels.
    const double scale = m_scale * ratio;
    const QSize pixels(int(std::ceil(natural.width() * scale)), int(std::ceil(natural.height() * scale)));
    if (pixels.isEmpty())
        return;
    // The glyphs' outline does not move: their coverage is drawn once per
    // size, and each frame only tints it with the moving gradient. (Filling
    // the outline with a gradient hands its spans to worker threads on every
    // frame, which costs many times the drawing.)
    if (m_coverageScale != scale) {
        // The outline is built once at natural size; a new scale only rasterises it again through
        // the painter's transform.
        if (m_glyphs.isEmpty()) {
            const QFont font = boldFont(m_fontSize);
            m_glyphs.addText(QPointF(0, QFontMetricsF(font, this).ascent()), font, m_text);
        }
        m_coverage = QImage(pixels, QImage::Format_Alpha8);
        // A new QImage holds undefined bytes, and the painter only touches the glyphs, so the
        // background must be cleared first. The frame image needs no such fill, because the loop
        // below writes each of its pixels.
        m_coverage.fill(0);
        QPainter coverage(&m_coverage);
        coverage.setRenderHint(QPainter::Antialiasing);
        coverage.scale(scale, scale);
        coverage.fillPath(m_glyphs, Qt::black);
        coverage.end();
        m_coverageScale = scale;
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Makes drawImage treat the device pixels as logical ones, so the image covers the word's
        // scaled size.
        m_frame.setDevicePixelRatio(ratio);
    }

    // The gradient runs over the word's box, one colour per column, and
    // shows through the glyphs only.
    // (Interpolated here: a gradient fill of even one row builds Qt's whole
    // colour table again, since the stops change every frame.)
    m_columns.resize(pixels.width());
    // One row of colours serves the whole word, since the gradient does not vary from top to
    // bottom.
    gradientColumns(sloganWordGradient(m_colors, m_colorPhase, m_shine), m_columns);
    const QRgb *colours = m_columns.data();
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar *cover = m_coverage.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(m_frame.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const uint a = cover[x];
            const QRgb c = colours[x];
            // All four channels are scaled by the coverage, as premultiplied pixels require: a red
            // of 200 under coverage 128 becomes 100. Empty and fully covered pixels, which need no
            // arithmetic, take the short ways.
            out[x] = a == 0     ? 0
                     : a == 255 ? c
                                : qRgba(qRed(c) * a / 255, qGreen(c) * a / 255, qBlue(c) * a / 255, qAlpha(c) * a / 255);
        }
    }
    QPainter painter(this);
    painter.drawImage(QPointF((width() - natural.width() * m_scale) / 2, (height() - natural.height() * m_scale) / 2),
                      m_frame);
}

// --- AnimatedZelvaneWord -----------------------------------------------------

AnimatedZelvaneWord::AnimatedZelvaneWord(const QString &text, double fontSize, QWidget *parent)
    : QWidget(parent), m_text(text), m_fontSize(fontSize)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
}

void AnimatedZelvaneWord::setShine(std::optional<double> shine)
{
    if (shine == m_shine)
        return;
    m_shine = shine;
    update();
}

// The fallback is read at each call instead of being stored, so a word without its own colour
// takes the current one whenever it repaints.
QColor AnimatedZelvaneWord::highlightColor() const { return m_highlight.value_or(huePimpOnColor()); }

void AnimatedZelvaneWord::setHighlightColor(std::optional<QColor> color)
{
    m_highlight = color;
    update();
}

void AnimatedZelvaneWord::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    updateGeometry();
    update();
}

// Builds one outline per character on first use, with the baseline at the origin, so that each can
// be scaled and coloured on its own. Characters are taken as single QChar units, and the advances
// are measured apart, without kerning between neighbours.
const std::vector<AnimatedZelvaneWord::Glyph> &AnimatedZelvaneWord::glyphs() const
{
    if (m_glyphs.empty() && !m_text.isEmpty()) {
        const QFont font = boldFont(m_fontSize);
        const QFontMetricsF metrics(font, const_cast<AnimatedZelvaneWord *>(this));
        m_glyphs.reserve(size_t(m_text.size()));
        for (const QChar character : m_text) {
            Glyph glyph;
            glyph.outline.addText(QPointF(0, 0), font, QString(character));
            glyph.advance = metrics.horizontalAdvance(character);
            m_glyphs.push_back(std::move(glyph));
        }
    }
    return m_glyphs;
}

double AnimatedZelvaneWord::naturalWidth(std::optional<double> shine) const
{
    const std::vector<Glyph> &word = glyphs();
    const int count = int(word.size());
    double width = 0;
    for (int i = 0; i < count; ++i)
        width += word[size_t(i)].advance * zelvaneWordCharScale(shine, i, count);
    return width;
}

QSizeF AnimatedZelvaneWord::naturalSize() const
{
    // The widest shape over the sweep does not change: measured once.
    if (m_natural)
        return *m_natural;
    // Starts with the word at rest, then tries 51 sweep positions from 0 to 1 in steps of 0.02.
    // Reserving the widest result keeps the layout still while the shine passes.
    double widest = naturalWidth(std::nullopt);
    for (int sample = 0; sample <= kWidthSamples; ++sample)
        widest = std::max(widest, naturalWidth(double(sample) / kWidthSamples));
    const QFontMetricsF metrics(boldFont(m_fontSize), const_cast<AnimatedZelvaneWord *>(this));
    // The bulge grows a character by 18 % at most.
    m_natural = QSizeF(widest, metrics.height() * 1.18);
    return *m_natural;
}

QSize AnimatedZelvaneWord::sizeHint() const
{
    const QSizeF natural = naturalSize() * m_scale;
    return QSize(int(std::ceil(natural.width())), int(std::ceil(natural.height())));
}

void AnimatedZelvaneWord::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = boldFont(m_fontSize);
    const QFontMetricsF metrics(font, this);
    const QSizeF natural = naturalSize();
    painter.translate((width() - natural.width() * m_scale) / 2, (height() - natural.height() * m_scale) / 2);
    painter.scale(m_scale, m_scale);

    const std::vector<Glyph> &word = glyphs();
    const int count = int(word.size());
    const QColor highlight = highlightColor();
    // Each character is drawn on its own, centred on the word's middle line.
    const double middle = natural.height() / 2;
    // Distance from the text's middle down to its baseline: ascent 30 and descent 10 give 10.
    // Multiplying it by the character's scale makes the character grow evenly up and down instead
    // of rising from the baseline.
    const double baselineFromMiddle = (metrics.ascent() - metrics.descent()) / 2;
    // Centres the present width inside the widest one, so the word spreads to both sides as it
    // swells.
    double x = (natural.width() - naturalWidth(m_shine)) / 2;
    for (int i = 0; i < count; ++i) {
        const double scale = zelvaneWordCharScale(m_shine, i, count);
        // Save and restore keep one character's shift and scale from adding to the next one's.
        painter.save();
        painter.translate(x, middle + baselineFromMiddle * scale);
        painter.scale(scale, scale);
        painter.fillPath(word[size_t(i)].outline, zelvaneWordCharColor(m_shine, i, count, highlight));
        painter.restore();
        x += word[size_t(i)].advance * scale;
    }
}

// --- AnimatedSlogan ----------------------------------------------------------

AnimatedSlogan::AnimatedSlogan(double fontSize, double gap, QWidget *parent) : QWidget(parent), m_gap(gap)
{
    setObjectName(QStringLiteral("animatedSlogan"));
    setAccessibleName(QStringLiteral("Simple. Fast. Zelvane."));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_words[0] = new AnimatedSloganWord(QStringLiteral("Simple."), fontSize, kSimpleColors, this);
    m_words[0]->setObjectName(QStringLiteral("sloganSimpleWord"));
    m_words[1] = new AnimatedSloganWord(QStringLiteral("Fast."), fontSize, kFastColors, this);
    m_words[1]->setObjectName(QStringLiteral("sloganFastWord"));
    m_product = new AnimatedZelvaneWord(QStringLiteral("Zelvane."), fontSize, this);
    m_product->setObjectName(QStringLiteral("sloganZelvaneWord"));
    ZelvanePointer::apply(this, true);
    m_startedAtMs = zelvaneClock().monotonicMillis();
    m_onScreen = new ZelvaneOnScreenWatch(this);
    connect(m_onScreen, &ZelvaneOnScreenWatch::onScreenChanged, this, [this] { updateTicking(); });
    // Sets the words' first frame at once, without waiting for a timer.
    tick();
}

AnimatedSlogan::~AnimatedSlogan() = default;

// While running, time is counted from the start mark; while stopped, it is the frozen position.
int64_t AnimatedSlogan::elapsedMs() const
{
    return m_animating ? zelvaneClock().monotonicMillis() - m_startedAtMs : m_stoppedAtMs;
}

double AnimatedSlogan::clockValue() const
{
    // The second modulo keeps the result in range even for a negative time: with a cycle of 1000
    // ms, -200 becomes 800 and not -200.
    const int64_t into = ((elapsedMs() % kSloganCycleMs) + kSloganCycleMs) % kSloganCycleMs;
    return double(into) / double(kSloganCycleMs);
}

void AnimatedSlogan::toggleAnimating()
{
    if (m_animating) {
        // Must come before the flag is cleared, because elapsedMs() would then return the old
        // stopped position.
        m_stoppedAtMs = elapsedMs() % kSloganCycleMs;
        m_animating = false;
        m_tickTimer.reset();
    } else {
        m_animating = true;
        // Moves the start mark back by the time already played: stopped at 1200 and resumed at
        // 50000, it becomes 48800, so elapsedMs() goes on from 1200.
        m_startedAtMs = zelvaneClock().monotonicMillis() - m_stoppedAtMs;
        updateTicking();
    }
    // Needed on both paths: after a stop no timer is left to hand the words their resting frame.
    tick();
}

// Brings the timer in line with the running flag and the visibility. It may be called repeatedly,
// as a timer already running is kept and its rhythm is not disturbed.
void AnimatedSlogan::updateTicking()
{
    if (!m_animating || !m_onScreen->onScreen()) {
        m_tickTimer.reset();
        return;
    }
    if (m_tickTimer)
        return;
    // Back in sight: the frame of the moment, then one every tick.
    tick();
    m_tickTimer = zelvaneClock().startTimer(kSloganTickMs, [this] { tick(); }, true);
}

void AnimatedSlogan::tick()
{
    const SloganFrame frame = sloganFrame(clockValue(), m_animating);
    for (size_t i = 0; i < m_words.size(); ++i)
        m_words[i]->setAnimation(frame.colorPhase, frame.wordShine[i]);
    m_product->setShine(frame.productShine);
}

void AnimatedSlogan::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        // The window shows again (restored from the task bar, for one): the
        // animation goes on from where it was.
        m_onScreen->check();
        // hideEvent dropped the timer, so it has to be started again here; the start mark is left
        // alone.
        updateTicking();
        tick();
        return;
    }
    // Every time the slogan shows, it starts anew and animated.
    m_animating = true;
    // Also discards a position kept by an earlier stop, since a running slogan reads only this
    // mark.
    m_startedAtMs = zelvaneClock().monotonicMillis();
    m_onScreen->check();
    updateTicking();
    tick();
    layoutWords();
}

void AnimatedSlogan::hideEvent(QHideEvent *event)
{
    // Hidden, or its window hidden or minimised: no frame is drawn.
    m_tickTimer.reset();
    QWidget::hideEvent(event);
}

void AnimatedSlogan::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutWords();
}

QSize AnimatedSlogan::naturalSize() const
{
    // Three words in a row have two gaps between them.
    double width = 2 * m_gap;
    double height = 0;
    for (const AnimatedSloganWord *word : m_words) {
        width += word->naturalSize().width();
        height = std::max(height, word->naturalSize().height());
    }
    width += m_product->naturalSize().width();
    height = std::max(height, m_product->naturalSize().height());
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize AnimatedSlogan::sizeHint() const { return naturalSize(); }

// The slogan may become narrow because layoutWords shrinks the words, but it asks for its full
// height.
QSize AnimatedSlogan::minimumSizeHint() const { return QSize(std::min(48, naturalSize().width()), naturalSize().height()); }

void AnimatedSlogan::layoutWords()
{
    const QSize natural = naturalSize();
    if (natural.isEmpty())
        return;
    // One scale for all three words and the gaps, limited by the tighter side and by 1.0: a
    // natural width of 300 in 150 pixels gives 0.5.
    const double scale =
        std::min({1.0, double(width()) / natural.width(), double(height()) / natural.height()});
    std::array<QWidget *, 3> row = {m_words[0], m_words[1], m_product};
    std::array<QSizeF, 3> sizes = {m_words[0]->naturalSize(), m_words[1]->naturalSize(), m_product->naturalSize()};
    m_words[0]->setScale(scale);
    m_words[1]->setScale(scale);
    m_product->setScale(scale);
    double x = (width() - natural.width() * scale) / 2;
    for (size_t i = 0; i < row.size(); ++i) {
        const QSizeF size = sizes[i] * scale;
        const double y = (height() - size.height()) / 2;
        // Rounds outwards so that no edge is cut: x 10.4 with width 30.3 becomes the span 10 to
        // 41. The word then centres its drawing inside that slightly larger box.
        row[i]->setGeometry(QRectF(x, y, size.width(), size.height()).toAlignedRect());
        // Advances by the exact size, not the rounded rectangle, so rounding errors do not pile up
        // along the row.
        x += size.width() + m_gap * scale;
    }
}

void AnimatedSlogan::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    if (m_pressed)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void AnimatedSlogan::mouseReleaseEvent(QMouseEvent *event)
{
    // As for the title, the release must end a left press begun here and lie inside; only then
    // does the animation stop or resume.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!tap) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    toggleAnimating();
}
