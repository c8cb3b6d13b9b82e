/*
 * Builds three light-effect tiles, each above a card with sliders and a start/stop button. User
 * input goes one way: a slider or button calls the effect controls held by the ambiance operations
 * of `MainScreenState`. Display goes the other way: change signals run `refresh`, which reads the
 * values back from the models and the magic zone engine and writes them into the widgets. The
 * widgets hold only what they need for painting or for telling whether a rebuild is due. Hidden
 * cards ignore the signals and catch up when shown. Each card must build its child widgets before
 * its first `refresh`, which uses them without null checks.
 */
#include "ambiance_screens/effect_cards_widget.h"

#include "ambiances/ambiance_catalogue.h"
#include "ambiances/ambiance_operations.h"
#include "base/async.h"
#include "base/clock.h"
#include "localization/text_ids.h"
#include "magic_zone/effect_borders.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QAbstractButton>
#include <QConicalGradient>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace {
namespace glyphs {
constexpr char16_t remove = 0xe15b;
constexpr char16_t add = 0xe145;
constexpr char16_t stop = 0xe047;
constexpr char16_t autoAwesome = 0xe65f;
constexpr char16_t gradient = 0xe3e9;
constexpr char16_t hub = 0xe9f4;
} // namespace glyphs

// Positions of a slider without divisions, so one step is 0.001 of the range, or 0.36° on a colour
// slider.
constexpr int kFineSteps = 1000;
constexpr QRgb kDeepPink = 0xFFFF1493;
constexpr QRgb kCyan = 0xFF00F5F5;
constexpr QRgb kCardFill = 0xFF14151B;
// The first and last colours are the same red, because slider values 0 and 1 are the same point on
// the colour circle.
const QList<QColor> kRainbow = {QColor(0xFFF44336), QColor(0xFFFF9800), QColor(0xFFFFEB3B), QColor(0xFF4CAF50),
                                QColor(0xFF2196F3), QColor(0xFF3F51B5), QColor(0xFF9C27B0), QColor(0xFFF44336)};

QColor qcolor(ArgbColor color) { return QColor::fromRgba(color.argb); }

QFont cardFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont f(kZelvaneFontFamily);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont iconFont(int pixelSize)
{
    QFont f(kZelvaneIconFontFamily);
    f.setPixelSize(pixelSize);
    // Without font merging, Qt does not take a missing glyph from another font, so an icon code
    // cannot turn into an unrelated character.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    return f;
}

// A French text of the system, translated at display time.
ZelvaneText *frenchText(const QString &text, int size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    // The French text serves both as the label's text and as the key from which its text id is
    // found, so changing the wording at a call also changes the id that is looked up.
    auto *label = new ZelvaneText(text, {zelvaneTextId(text)}, parent);
    label->setFont(cardFont(size, weight));
    label->setWordWrap(true);
    zelvaneSetTextColor(label, color);
    return label;
}

// A one-line text that ends with "…" when its width is too small.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Refreshes send the same text again and again, so an unchanged text returns before any font
    // measuring. Only `m_full` holds the whole text; `text()` may hold the shortened one and must
    // not be read back as the value.
    void setFullText(const QString &text)
    {
        if (text == m_full && !text.isEmpty())
            return;
        m_full = text;
        setToolTip(text);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        // Always shortens from `m_full`, not from the shown text, so a label that grows again gets
        // its letters back. The width is held at 0 or more for a label that has no room yet.
        const QString shown = QFontMetrics(font()).elidedText(m_full, Qt::ElideRight, std::max(0, contentsRect().width()));
        // Setting the text can make the layout run again, and this method is also called from a
        // resize, so an unchanged text is not set.
        if (shown != text())
            setText(shown);
    }
    QString m_full;
};

// Text that carries user data or numbers: shown as written, elided.
ElidingLabel *plainText(int size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *label = new ElidingLabel(parent);
    // Group names pass through these labels. Plain format shows a name such as "<b>x" letter by
    // letter instead of reading it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(cardFont(size, weight));
    label->setMinimumWidth(0);
    // The layout ignores the label's own width. Otherwise the shortened text would become the new
    // size hint, and a long name could push its neighbours aside.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    zelvaneSetTextColor(label, color);
    return label;
}

QLabel *glyph(char16_t code, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(QString(QChar(code)), parent);
    label->setFont(iconFont(size));
    // Four spare pixels keep the edges of the glyph from being cut, and the fixed size keeps rows
    // aligned whatever the glyph's real width.
    label->setFixedSize(size + 4, size + 4);
    label->setAlignment(Qt::AlignCenter);
    zelvaneSetTextColor(label, color);
    return label;
}

// The text colour is derived from the fill, so a button whose fill follows a lamp colour gets a
// matching text colour on each refresh.
ZelvaneButtonStyle buttonStyle(const QColor &fill) { return {fill, hueReadableTextColor(fill)}; }

// The button starts with no text and a cyan fill. Its caption, colours and icon come from the
// `refresh` of the card that owns it.
ZelvaneStyledButton *wideButton(const QString &name, QWidget *parent)
{
    auto *button = new ZelvaneStyledButton(QString(), buttonStyle(QColor(kCyan)), ZelvaneStyledButton::Kind::filled,
                                           std::nullopt, parent);
    button->setObjectName(name);
    button->setMinimumHeight(48);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

MainScreenAmbianceOperations &operationsOf(MainScreenState &state) { return zelvaneAmbianceOperations(state); }

int64_t now() { return zelvaneClock().nowMillis(); }

// Takes only labels made by `plainText`. The cast is not checked at run time, so a label from
// `frenchText` or `glyph` passed here would be undefined behaviour.
void setShown(QLabel *label, const QString &text) { static_cast<ElidingLabel *>(label)->setFullText(text); }

// Runs `onResize` after each resize of the widget it watches.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QObject *parent, std::function<void()> onResize) : QObject(parent), m_onResize(std::move(onResize)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter runs before the watched widget's own handler, but Qt has stored the new size
        // by the time it sends the event, so the callback already reads the new width. The event
        // is then passed on, not consumed.
        if (event->type() == QEvent::Resize && m_onResize)
            m_onResize();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onResize;
};

// A selection chip: hub icon and group name; checked while selected.
class GroupChip : public QAbstractButton {
public:
    GroupChip(const QString &name, QWidget *parent) : QAbstractButton(parent)
    {
        // A click flips the checked state at once, before the model has answered. The owning
        // card's `refresh` then sets it again from the selection, which has the last word.
        setCheckable(true);
        setText(name);
        setFont(cardFont(13, QFont::DemiBold));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(name);
        setToolTip(name);
    }
    QSize sizeHint() const override
    {
        // Must match the text box in `paintEvent`. A name 100 pixels wide gives a chip of 146; the
        // box inside the border is 144 and its text part 104, so the name fits with 4 to spare.
        // Names over 180 are shortened, and the tool tip keeps them whole.
        const int textWidth = std::min(180, QFontMetrics(font()).horizontalAdvance(text()));
        return {textWidth + 46, 34};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QColor accent(0xFF18FFFF);
        // The thicker pen is the only sign of keyboard focus, as this paint method replaces the
        // style's own drawing.
        painter.setPen(QPen(isChecked() ? accent : QColor(255, 255, 255, 70), hasFocus() ? 2.0 : 1.2));
        painter.setBrush(isChecked() ? QColor(0x18, 0xFF, 0xFF, 0x38) : QColor(255, 255, 255, 12));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setFont(iconFont(16));
        painter.setPen(isChecked() ? accent : QColor(255, 255, 255, 180));
        painter.drawText(QRectF(box.left() + 8, box.top(), 20, box.height()), Qt::AlignCenter,
                         QString(QChar(glyphs::hub)));
        painter.setFont(font());
        painter.setPen(Qt::white);
        const QRectF textBox(box.left() + 32, box.top(), box.width() - 40, box.height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font()).elidedText(text(), Qt::ElideRight, int(textBox.width())));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // These keys click through `animateClick`, which shows the press for a moment and then
        // emits `clicked`, as the mouse does. They return early so that the base class does not
        // handle Space a second time.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            animateClick();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};
} // namespace

// Keeps the full turn visible: 0.25 gives "90°" and 1.0 gives "360°", not "0°".
// `zelvaneZoneDegreesLabel` treats that end differently.
QString zelvaneEffectDegreesLabel(double value)
{
    return QString::number(std::lround(360.0 * value)) + QStringLiteral("°");
}

// Wraps the full turn to the start: 0.25 gives "90°", and 1.0 gives "0°" because the remainder of
// 360 by 360 is 0.
QString zelvaneZoneDegreesLabel(double value)
{
    return QString::number(std::lround(std::fmod(value * 360.0, 360.0))) + QStringLiteral("°");
}

// ---- The slider -------------------------------------------------------------------------

EffectSlider::EffectSlider(int steps, std::function<void(int)> onRelease, std::function<void(int)> onChange,
                           QWidget *parent)
    : HueSliderBase(std::move(onRelease), std::move(onChange), 0, parent), m_accent(Qt::white)
{
    // The range includes both ends, so 7 steps make 8 positions, from 0 to 7.
    setRange(0, steps);
    // A tenth of the range per page key, but at least 1: 1000 steps give 100, while 7 / 10 is 0 in
    // integers and the key would do nothing.
    setPageStep(std::max(1, steps / 10));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void EffectSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track stops short of both widget edges by the thumb's radius plus one pixel, so the
    // thumb is not cut off at either end.
    const double inset = kThumbRadius + 1;
    const QRectF track(inset, height() / 2.0 - 1.5, std::max(0.0, width() - 2 * inset), 3);
    painter.setPen(Qt::NoPen);
    // The stops are spread by dividing by the number of colours less one, so a gradient needs at
    // least two. With fewer, the track is a plain faint line.
    if (m_gradient.size() >= 2) {
        QLinearGradient line(track.topLeft(), track.topRight());
        for (int i = 0; i < m_gradient.size(); ++i)
            line.setColorAt(double(i) / (m_gradient.size() - 1), m_gradient[i]);
        painter.setBrush(line);
    } else {
        painter.setBrush(QColor(255, 255, 255, 70));
    }
    painter.drawRoundedRect(track, 1.5, 1.5);
    const double x = thumbX(track.left(), track.right());
    // The halo is painted before the thumb, which then covers its middle. It marks keyboard focus
    // as well as dragging.
    if (hasFocus() || isSliderDown()) {
        QColor halo = m_accent;
        halo.setAlphaF(0.25f);
        painter.setBrush(halo);
        painter.drawEllipse(QPointF(x, height() / 2.0), kThumbRadius + 7, kThumbRadius + 7);
    }
    drawThumb(painter, x);
}

// Joins a slider that counts in whole positions to callbacks that expect a value from 0 to 1. A
// row given no accent colour follows the engine's display colour instead, and reads it again at
// each `show`.
EffectSliderRow::EffectSliderRow(std::function<void(double)> onRelease, std::function<void(double)> onChange,
                                 EffectSliderOptions options, QWidget *parent)
    : QWidget(parent), m_divisions(options.divisions), m_followsHueOne(!options.accentColor)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const int steps = this->steps();
    // Turns a position into a value: position 3 of 7 gives about 0.4286, position 250 of 1000
    // gives 0.25. The step count is captured by value and matches the range given to the slider.
    // `show` does the reverse.
    auto toValue = [steps](int position) { return double(position) / steps; };
    // Both callbacks are optional, so each is tested before the call. The cards use the change
    // callback to set a value and the release callback to store it.
    m_slider = new EffectSlider(
        steps, [onRelease, toValue](int position) { if (onRelease) onRelease(toValue(position)); },
        [onChange, toValue](int position) { if (onChange) onChange(toValue(position)); }, this);
    m_slider->setTrack(options.gradient);
    m_slider->setAccent(options.accentColor.value_or(qcolor(zelvaneMagicZone().hueOneDisplayColor())));
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(cardFont(13, QFont::Bold));
    zelvaneSetTextColor(m_label, Qt::white);
    m_label->setObjectName(QStringLiteral("effectSliderValue"));
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // A width fixed for "360°" keeps the slider track the same length while the number of digits
    // changes, so the thumb does not shift during a drag.
    m_label->setFixedWidth(QFontMetrics(m_label->font()).horizontalAdvance(QStringLiteral("360°")) + 8);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(glyph(glyphs::remove, 18, QColor(255, 255, 255, 150), this));
    row->addWidget(m_slider, 1);
    row->addWidget(glyph(glyphs::add, 18, QColor(255, 255, 255, 150), this));
    row->addWidget(m_label);
}

// Zero divisions, or a negative number, means a fine slider. The result is never 0, which matters
// because `toValue` divides by it.
int EffectSliderRow::steps() const { return m_divisions > 0 ? m_divisions : kFineSteps; }

// Moves the thumb to the nearest position: with 7 divisions, 0.43 becomes 3.01 and then 3. The
// label comes from the caller and is not worked out from the rounded position, so the two must be
// given for the same value.
void EffectSliderRow::show(double value, const QString &label)
{
    // NaN and infinity become 0. `std::clamp` would let NaN through, and rounding it to an integer
    // has no defined result.
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    m_slider->showValue(int(std::lround(clamped * steps())));
    m_slider->setAccessibleName(label);
    if (m_label->text() != label)
        m_label->setText(label);
    if (m_followsHueOne)
        m_slider->setAccent(qcolor(zelvaneMagicZone().hueOneDisplayColor()));
}

// Lasts only for a row that was built with its own accent colour. In the others, the next `show`
// replaces it with the engine's colour.
void EffectSliderRow::setAccent(const QColor &accent) { m_slider->setAccent(accent); }

QString EffectSliderRow::label() const { return m_label->text(); }

// ---- The frame --------------------------------------------------------------------------

EffectCardFrame::EffectCardFrame(QWidget *parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(18, 16, 18, 16);
    m_column->setSpacing(8);
}

// Call it once per card, after the child widgets exist: a second call would add a second set of
// connections, and each signal would then refresh twice. A frame that never calls it has an empty
// `m_refresh`, which is why the callback is tested before use.
void EffectCardFrame::follow(MainScreenState &state, std::function<void()> refresh)
{
    m_refresh = std::move(refresh);
    // A folded card skips the work, and `showEvent` makes up for the signals it missed.
    auto whenVisible = [this] {
        if (isVisible() && m_refresh)
            m_refresh();
    };
    // The signals cover the separate sources that the cards' `refresh` methods read. A moving
    // border is worked out from the clock during a refresh, so it advances each time one of them
    // arrives. Passing `this` as context ends the connections with the frame.
    connect(&operationsOf(state).model, &MainScreenPart::changed, this, whenVisible);
    connect(&state, &MainScreenState::changed, this, whenVisible);
    connect(&state.effects, &MainScreenPart::changed, this, whenVisible);
    connect(&state.lightsModel, &MainScreenPart::changed, this, whenVisible);
    connect(&zelvaneMagicZone(), &ZelvaneMagicZoneController::changed, this, whenVisible);
    connect(&state.shell, &MainShellModel::repaint, this, whenVisible);
}

void EffectCardFrame::showEvent(QShowEvent *event)
{
    // Refreshing here brings a card up to date when it is unfolded, since it ignored all changes
    // while hidden.
    QWidget::showEvent(event);
    if (m_refresh)
        m_refresh();
}

// The colours are spread evenly around the frame. The list should end with its first colour, or a
// hard edge shows where the sweep closes.
void EffectCardFrame::setSweepBorder(const QList<QColor> &colors, double turnDegrees, double width)
{
    m_colors = colors;
    m_turn = turnDegrees;
    m_width = width;
    update();
}

void EffectCardFrame::setUniformBorder(const QColor &color, double width)
{
    // A list of one colour is how `paintEvent` recognises a uniform border; the turn has no effect
    // then.
    m_colors = {color};
    m_turn = 0;
    m_width = width;
    update();
}

void EffectCardFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = 18;
    QPainterPath outer;
    outer.addRoundedRect(box, radius, radius);
    // This faint white stays when the colour list is empty, so the card keeps a visible edge.
    QBrush border(QColor(255, 255, 255, 60));
    if (m_colors.size() == 1) {
        border = m_colors.first();
    } else if (m_colors.size() > 1) {
        // Qt measures the angle counter-clockwise from three o'clock. Starting at 90 puts the
        // first colour at the top, and subtracting the turn moves it clockwise: a turn of 90 gives
        // 0, which is three o'clock.
        QConicalGradient sweep(box.center(), 90 - m_turn);
        for (int i = 0; i < m_colors.size(); ++i)
            sweep.setColorAt(double(i) / (m_colors.size() - 1), m_colors[i]);
        border = sweep;
    }
    // The border is not stroked. The whole shape is filled with the border brush, then a smaller
    // one is filled over it, so a gradient can run around the ring. The inner corner radius
    // shrinks by the border width, for example from 18 to 16.4, to keep the ring even at the
    // corners.
    painter.fillPath(outer, border);
    QPainterPath inner;
    const QRectF innerBox = box.adjusted(m_width, m_width, -m_width, -m_width);
    inner.addRoundedRect(innerBox, radius - m_width, radius - m_width);
    painter.fillPath(inner, QColor(kCardFill));
}

// ---- MAGIC ZONE -------------------------------------------------------------------------

MagicZoneControlsCard::MagicZoneControlsCard(MainScreenState &state, QWidget *parent)
    : EffectCardFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("magicZoneControlsCard"));
    // The slider callbacks keep this reference, so the operations object behind `state` must
    // outlive the card.
    MainScreenEffectControls &controls = operationsOf(state).effects;
    column()->addWidget(frenchText(QStringLiteral("1. INTENSITÉ PRINCIPALE"), 13, QFont::Black, Qt::white, this));
    // The first callback runs on release and saves, the second runs on change and sets. The order
    // of these two arguments matters, as both have the same type and a swap would still compile.
    m_brightness = new EffectSliderRow([&controls](double x) { controls.saveMagicZoneBrightness(x); },
                                       [&controls](double x) { controls.setMagicZoneBrightness(x); },
                                       {.accentColor = QColor(Qt::white), .gradient = {QColor(0xFF303030), Qt::white}},
                                       this);
    m_brightness->setObjectName(QStringLiteral("magicZoneBrightnessSlider"));
    column()->addWidget(m_brightness);
    m_brightnessLine = plainText(13, QFont::Normal, QColor(255, 255, 255, 190), this);
    m_brightnessLine->setObjectName(QStringLiteral("magicZoneBrightnessLine"));
    column()->addWidget(m_brightnessLine);
    column()->addSpacing(6);
    column()->addWidget(frenchText(QStringLiteral("2. VITESSE DES COULEURS"), 13, QFont::Black, Qt::white, this));
    // Seven divisions leave eight speeds to choose from, so neighbouring positions are 1/7 apart.
    m_speed = new EffectSliderRow([&controls](double x) { controls.saveMagicZoneSpeed(x); },
                                  [&controls](double x) { controls.setMagicZoneSpeed(x); },
                                  {.accentColor = QColor(0xFFE040FB), .divisions = 7,
                                   .gradient = {QColor(0xFFF44336), QColor(0xFFFFEB3B), QColor(0xFF4CAF50),
                                                QColor(0xFF2196F3), QColor(0xFF9C27B0)}},
                                  this);
    m_speed->setObjectName(QStringLiteral("magicZoneSpeedSlider"));
    column()->addWidget(m_speed);
    m_speedLine = plainText(13, QFont::Normal, QColor(255, 255, 255, 190), this);
    column()->addWidget(m_speedLine);
    column()->addSpacing(6);
    m_button = wideButton(QStringLiteral("magicZoneToggleButton"), this);
    connect(m_button, &QAbstractButton::clicked, this, [this] { operationsOf(m_state).effects.toggleMagicZone(); });
    column()->addWidget(m_button);
    // Must come after the last child widget is created, because `refresh` writes to all of them.
    // The direct call below fills the card at once; a signal would be ignored while the card is
    // still hidden.
    follow(state, [this] { refresh(); });
    refresh();
}

void MagicZoneControlsCard::repaintBorder()
{
    // One time for both calls, so the colours and the turn of the border belong to the same
    // moment.
    const int64_t t = now();
    QList<QColor> colors;
    for (const ArgbColor &color : magicZoneAnimatedBorderColors(t))
        colors << qcolor(color);
    setSweepBorder(colors, magicZoneAnimatedBorderTurnDegrees(t));
}

void MagicZoneControlsCard::refresh()
{
    MainScreenEffectControls &controls = operationsOf(m_state).effects;
    const ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    const double brightness = m_state.effects.magicZoneBrightness;
    const GroupItemPtr group = controls.preferredMagicHueOneGroup();
    // Brightness is held in percent, the slider works from 0 to 1. 42.4 gives 0.424, position 424,
    // with the label "42%". The lower limit of 0.01 keeps the thumb at position 10 or above.
    m_brightness->show(std::clamp(brightness / 100.0, 0.01, 1.0), QString::number(std::lround(brightness)) + QStringLiteral("%"));
    // The group may be null when no lamp group can be used, so its name is read only after a test.
    setShown(m_brightnessLine, QString::number(std::lround(brightness)) + QStringLiteral("% · ")
                              + (group ? group->name : QStringLiteral("aucune lampe")));
    const QString seconds = QString::number(std::lround(engine.speedSeconds()));
    m_speed->show(engine.speedSlider(), seconds + QStringLiteral(" s"));
    setShown(m_speedLine, seconds + QStringLiteral(" seconde(s)"));
    const bool running = controls.isRandomMagicZoneRunning();
    m_button->setContent(running ? QStringLiteral("STOP MAGIC ZONE") : QStringLiteral("DÉMARRER MAGIC ZONE"),
                         buttonStyle(QColor(running ? kDeepPink : kCyan)), running ? glyphs::stop : glyphs::autoAwesome);
    m_button->setEnabled(bool(group));
    repaintBorder();
}

// ---- VOVIR ARU VID ----------------------------------------------------------------------

MagicHueOneControlsCard::MagicHueOneControlsCard(MainScreenState &state, QWidget *parent)
    : EffectCardFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("magicHueOneControlsCard"));
    MainScreenEffectControls &controls = operationsOf(state).effects;
    column()->addWidget(frenchText(QStringLiteral("1. SPECTRE DE LA COULEUR"), 13, QFont::Black, Qt::white, this));
    // No accent colour is given here or for the speed row below, so both thumbs take the engine's
    // colour on each refresh. The speed row has no gradient either, and gets the plain track.
    m_color = new EffectSliderRow([&controls](double x) { controls.saveMagicHueOneColor(x); },
                                  [&controls](double x) { controls.setMagicHueOneColor(x); },
                                  {.gradient = kRainbow}, this);
    m_color->setObjectName(QStringLiteral("magicHueOneColorSlider"));
    column()->addWidget(m_color);
    m_colorHint = frenchText(QStringLiteral("Le dégradé reste autour de cette couleur"), 13, QFont::Normal, Qt::white, this);
    column()->addWidget(m_colorHint);
    column()->addSpacing(6);
    column()->addWidget(frenchText(QStringLiteral("2. VITESSE DE LA COULEUR"), 13, QFont::Black, Qt::white, this));
    m_speed = new EffectSliderRow([&controls](double x) { controls.saveMagicHueOneSpeed(x); },
                                  [&controls](double x) { controls.setMagicHueOneSpeed(x); }, {.divisions = 7}, this);
    m_speed->setObjectName(QStringLiteral("magicHueOneSpeedSlider"));
    column()->addWidget(m_speed);
    m_speedLine = plainText(13, QFont::Normal, QColor(255, 255, 255, 190), this);
    column()->addWidget(m_speedLine);
    column()->addSpacing(6);
    m_button = wideButton(QStringLiteral("magicHueOneToggleButton"), this);
    connect(m_button, &QAbstractButton::clicked, this, [this] { operationsOf(m_state).effects.toggleMagicHueOne(); });
    column()->addWidget(m_button);
    follow(state, [this] { refresh(); });
    refresh();
}

void MagicHueOneControlsCard::refresh()
{
    const ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    // One colour read from the engine feeds the hint text, the button fill and the border, so the
    // whole card changes together.
    const QColor color = qcolor(engine.hueOneDisplayColor());
    const GroupItemPtr group = operationsOf(m_state).effects.preferredMagicHueOneGroup();
    // This label lets the right end read "360°", unlike the zone cards, where the same end reads
    // "0°".
    m_color->show(engine.hueOneColor(), zelvaneEffectDegreesLabel(engine.hueOneColor()));
    zelvaneSetTextColor(m_colorHint, color);
    const QString seconds = QString::number(std::lround(engine.hueOneSpeedSeconds()));
    m_speed->show(engine.hueOneSpeed(), seconds + QStringLiteral(" s"));
    setShown(m_speedLine, seconds + QStringLiteral(" seconde(s) · ") + (group ? group->name : QStringLiteral("aucune lampe")));
    const bool running = engine.isHueOneRunning();
    m_button->setContent(running ? QStringLiteral("STOP VOVIR ARU VID") : QStringLiteral("VOVIR ARU VID"),
                         buttonStyle(color), running ? glyphs::stop : glyphs::gradient);
    m_button->setEnabled(bool(group));
    setUniformBorder(color, 1.4);
}

// ---- ZADAZ AZIVA DIV --------------------------------------------------------------------

MultiMagicOneZoneCard::MultiMagicOneZoneCard(MainScreenState &state, GroupItemPtr group, QWidget *parent)
    : EffectCardFrame(parent), m_state(state), m_group(std::move(group))
{
    // The argument has been moved into `m_group`, so the body must use the member. The group must
    // not be null, as its name is read at once.
    setObjectName(QStringLiteral("multiMagicOneZoneCard:") + m_group->name);
    column()->setContentsMargins(14, 12, 14, 12);
    MainScreenEffectControls &controls = operationsOf(state).effects;
    // The slider callbacks capture the name by value. The settings are addressed by group name,
    // not by the group object.
    const QString name = m_group->name;
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_icon = glyph(glyphs::hub, 20, Qt::white, this);
    m_name = plainText(15, QFont::Bold, Qt::white, this);
    m_count = plainText(12, QFont::Normal, QColor(255, 255, 255, 170), this);
    // Undoes the ignored width set by `plainText`. The count keeps a fixed place at the right,
    // sized for "999 lampe(s)", and the name takes what is left.
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_count->setFixedWidth(QFontMetrics(m_count->font()).horizontalAdvance(QStringLiteral("999 lampe(s)")) + 4);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(m_icon);
    header->addWidget(m_name, 1);
    header->addWidget(m_count);
    column()->addLayout(header);
    m_colorTitle = frenchText(QStringLiteral("COULEUR DE CE GROUPE"), 12, QFont::Black, Qt::white, this);
    column()->addWidget(m_colorTitle);
    // The slider value is dropped on purpose: the change callbacks below pass it to the controls,
    // and the save call takes no value. Both sliders of the card share this callback.
    auto save = [&controls](double) {
        zelvaneSpawn(controls.saveMultiMagicOneToStorage(), "ZADAZ AZIVA DIV : enregistrement");
    };
    m_color = new EffectSliderRow(save, [&controls, name](double x) { controls.setMultiMagicOneColor(name, x); },
                                  {.accentColor = QColor(Qt::white), .gradient = kRainbow}, this);
    m_color->setObjectName(QStringLiteral("zoneColorSlider"));
    column()->addWidget(m_color);
    m_speedTitle = plainText(12, QFont::Black, Qt::white, this);
    column()->addWidget(m_speedTitle);
    m_speed = new EffectSliderRow(save, [&controls, name](double x) { controls.setMultiMagicOneSpeed(name, x); },
                                  {.accentColor = QColor(Qt::white), .divisions = 7}, this);
    m_speed->setObjectName(QStringLiteral("zoneSpeedSlider"));
    column()->addWidget(m_speed);
    // There is no `follow` here. `MultiMagicOneControlsCard::refresh` refreshes the zone cards, so
    // one signal does not refresh them twice.
    refresh();
}

void MultiMagicOneZoneCard::refresh()
{
    MainScreenAmbianceOperations &ops = operationsOf(m_state);
    const MultiMagicOneSelection &selection = ops.model.multiMagicOne;
    const double color = selection.colorOf(m_group->name);
    const double speed = selection.speedOf(m_group->name);
    // The remainder folds the right end back to the start: 0.5 gives a hue of 180, and 1.0 gives
    // 0, the same red as at the left end. The degrees label folds in the same way.
    const double h = std::fmod(color * 360.0, 360.0);
    // The same whole number of seconds goes into the title and the slider label, so the two agree.
    const int seconds = zelvaneMagicSecondsFromSlider(speed);
    const QColor hue = qcolor(zelvaneColorFromHsv(h, 0.88, 1.0));
    zelvaneSetTextColor(m_icon, hue);
    setShown(m_name, m_group->name);
    m_name->setToolTip(m_group->name);
    setShown(m_count, QString::number(ops.effects.loadedLampCount(*m_group)) + QStringLiteral(" lampe(s)"));
    zelvaneSetTextColor(m_colorTitle, hue);
    // The accent must be set separately after this call, because these rows were built with a
    // fixed white accent and `show` leaves it alone.
    m_color->show(color, zelvaneZoneDegreesLabel(color));
    m_color->setAccent(hue);
    setShown(m_speedTitle, QStringLiteral("VITESSE · ") + QString::number(seconds) + QStringLiteral(" SECONDE(S)"));
    m_speed->show(speed, QString::number(seconds) + QStringLiteral(" s"));
    m_speed->setAccent(hue);
    // A narrow sweep around the chosen hue. For 120 the hues are 104, 120, 136 and 104 again;
    // repeating the first closes the ring without a visible seam.
    setSweepBorder({qcolor(zelvaneColorFromHsv(h - 16, 0.88, 1)), hue, qcolor(zelvaneColorFromHsv(h + 16, 0.88, 1)),
                    qcolor(zelvaneColorFromHsv(h - 16, 0.88, 1))},
                   0, 1.6);
}

MultiMagicOneControlsCard::MultiMagicOneControlsCard(MainScreenState &state, QWidget *parent)
    : EffectCardFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("multiMagicOneControlsCard"));
    column()->addWidget(frenchText(QStringLiteral("1. CHOISIR AU MOINS 2 GROUPES"), 13, QFont::Black, Qt::white, this));
    column()->addWidget(frenchText(QStringLiteral("Chaque lampe ne peut appartenir qu’à une seule zone active."), 12,
                                   QFont::Normal, QColor(255, 255, 255, 180), this));
    m_chips = new QWidget(this);
    m_chips->setObjectName(QStringLiteral("multiMagicOneChips"));
    // The chips have no Qt layout, so a change of width must place them again. The watcher is a
    // child of `m_chips` and goes away with it.
    m_chips->installEventFilter(new ResizeWatcher(m_chips, [this] { layoutChips(); }));
    column()->addWidget(m_chips);
    m_noGroup = frenchText(QStringLiteral("Aucun groupe avec lampe disponible sur ce Hub."), 13, QFont::Bold,
                           QColor(0xFFFFAB40), this);
    column()->addWidget(m_noGroup);
    m_zonesTitle = frenchText(QStringLiteral("2. COULEUR ET VITESSE PAR GROUPE"), 13, QFont::Black, Qt::white, this);
    column()->addWidget(m_zonesTitle);
    // Starts empty. `rebuildGroups` fills it with one card per group that is both selected and
    // available.
    m_zones = new QVBoxLayout;
    m_zones->setSpacing(10);
    column()->addLayout(m_zones);
    column()->addSpacing(6);
    m_button = wideButton(QStringLiteral("multiMagicOneToggleButton"), this);
    connect(m_button, &QAbstractButton::clicked, this, [this] { operationsOf(m_state).effects.toggleMultiMagicOne(); });
    column()->addWidget(m_button);
    follow(state, [this] { refresh(); });
    refresh();
}

// Brings the chips and zone cards in line with the groups, but builds widgets only when a list of
// names has changed. Rebuilding on every refresh would destroy a slider while the user drags it
// and lose the keyboard focus.
void MultiMagicOneControlsCard::rebuildGroups()
{
    MainScreenAmbianceOperations &ops = operationsOf(m_state);
    const GroupList available = ops.effects.availableMultiMagicOneGroups();
    QStringList chipNames;
    QStringList zoneNames;
    for (const GroupItemPtr &group : available) {
        chipNames << group->name;
        // Both name lists follow the order of `available`, so a new order counts as a change too.
        // A selected group that is not available gets no card here, but it is not taken out of the
        // selection.
        if (ops.model.multiMagicOne.groups.contains(group->name))
            zoneNames << group->name;
    }
    if (chipNames != m_shownChips) {
        // The old chips are deleted at once rather than later, so none stays visible beside the
        // new ones. Both containers must then be cleared together.
        for (auto &[name, chip] : m_chipByName)
            delete chip.data();
        m_chipByName.clear();
        m_chipOrder.clear();
        for (const GroupItemPtr &group : available) {
            auto *chip = new GroupChip(group->name, m_chips);
            chip->setObjectName(QStringLiteral("multiMagicOneChip:") + group->name);
            const GroupItemPtr target = group;
            // Uses `clicked`, not `toggled`, so that `setChecked` in `refresh` does not come back
            // here as if the user had tapped the chip. `checked` is the state after the tap, thus
            // the one the user asks for.
            connect(chip, &QAbstractButton::clicked, this, [this, target](bool checked) {
                operationsOf(m_state).effects.toggleMultiMagicOneGroup(target, checked);
            });
            // Qt leaves a child hidden when it is created after its parent was shown, so each new
            // chip is shown explicitly.
            chip->show();
            m_chipByName[group->name] = chip;
            m_chipOrder << chip;
        }
        m_shownChips = chipNames;
        // New chips have no position yet, and a resize event may not follow if the row keeps its
        // size.
        layoutChips();
    }
    if (zoneNames != m_shownZones) {
        for (auto &[name, card] : m_zoneByName)
            delete card.data();
        m_zoneByName.clear();
        // Going through `available` again adds the cards in the same order as the chips. The
        // layout can simply append, because the old cards have been deleted and have left it.
        for (const GroupItemPtr &group : available) {
            if (!zoneNames.contains(group->name))
                continue;
            auto *card = new MultiMagicOneZoneCard(m_state, group, this);
            m_zones->addWidget(card);
            m_zoneByName[group->name] = card;
        }
        m_shownZones = zoneNames;
    }
}

// Places the chips from left to right and wraps like text. In a width of 300, chips of 146, 146
// and 100 go to x 0 and 154 on the first line, since 154 + 146 is not more than 300. The third
// starts a new line at y 46 (4 + 34 + 8), and the total height becomes 46 + 34 + 4 = 84.
void MultiMagicOneControlsCard::layoutChips()
{
    // The minimum of 120 gives usable positions before the widget has received its real width.
    const int width = std::max(120, m_chips->width());
    int x = 0;
    int y = 4;
    int rowHeight = 0;
    for (const QPointer<QWidget> &chip : std::as_const(m_chipOrder)) {
        if (!chip)
            continue;
        // A chip wider than the line is cut to the line's width, and its paint method then
        // shortens the name.
        const QSize size(std::min(width, chip->sizeHint().width()), chip->sizeHint().height());
        // The test on `x` keeps the first chip of a line where it is, so a chip as wide as the
        // line does not leave an empty line above it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + 8;
            rowHeight = 0;
        }
        chip->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + 8;
        rowHeight = std::max(rowHeight, size.height());
    }
    const int height = m_chipOrder.isEmpty() ? 0 : y + rowHeight + 4;
    // Setting the height can send a resize, which calls this method again through the watcher. The
    // second pass finds the same height and stops there.
    if (m_chips->minimumHeight() != height)
        m_chips->setFixedHeight(height);
}

void MultiMagicOneControlsCard::refresh()
{
    // Must come first: the steps below go through the chips and cards it creates, and use
    // `m_shownChips` and `m_shownZones`, which it updates.
    rebuildGroups();
    MainScreenAmbianceOperations &ops = operationsOf(m_state);
    const MultiMagicOneSelection &selection = ops.model.multiMagicOne;
    // The selection decides, not the last tap. A chip whose tap did not change the selection
    // returns to its former state here.
    for (auto &[name, chip] : m_chipByName)
        if (auto *button = qobject_cast<QAbstractButton *>(chip.data()))
            button->setChecked(selection.groups.contains(name));
    for (auto &[name, card] : m_zoneByName)
        if (card)
            card->refresh();
    // The row of chips and the "no group" message replace each other, so one of the two is visible
    // in the card.
    m_chips->setVisible(!m_shownChips.isEmpty());
    m_noGroup->setVisible(m_shownChips.isEmpty());
    m_zonesTitle->setVisible(!m_shownZones.isEmpty());
    const bool running = zelvaneMagicZone().isMultiHueOneRunning();
    m_button->setContent(running ? QStringLiteral("STOP ZADAZ AZIVA DIV") : QStringLiteral("DÉMARRER ZADAZ AZIVA DIV"),
                         buttonStyle(QColor(running ? kDeepPink : kCyan)), running ? glyphs::stop : glyphs::hub);
    // Starting needs two zones that are selected and available. A running effect keeps the button
    // enabled even with fewer, so that it can still be stopped.
    m_button->setEnabled(running || m_shownZones.size() >= 2);
    QList<QColor> colors;
    // The colours come from the whole selection, not only from the groups that have a card on
    // screen.
    for (const ArgbColor &color :
         multiMagicOneBorderColors(selection.groups.values(), [&](const QString &name) { return selection.colorOf(name); }))
        colors << qcolor(color);
    setSweepBorder(colors, 0);
}

// ---- The effect ambiances and their cards ---------------------------------------------

namespace {
// An effect ambiance: its icon, its name and a chevron, framed in its
// colours. A tap unfolds its card.
class EffectAmbianceTile : public QAbstractButton {
public:
    EffectAmbianceTile(AmbianceItemPtr ambiance, QWidget *parent) : QAbstractButton(parent), m_ambiance(std::move(ambiance))
    {
        setText(m_ambiance->name);
        setAccessibleName(m_ambiance->name);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(cardFont(16, QFont::Black));
        setMinimumHeight(64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Takes all that the tile paints in one call, then asks for a repaint. It hides
    // `QWidget::show()`, so a call without arguments does not compile on this type.
    void show(AmbianceItemPtr ambiance, const QList<QColor> &border, bool open, bool running)
    {
        m_ambiance = std::move(ambiance);
        m_border = border;
        m_open = open;
        m_running = running;
        update();
    }
    QSize sizeHint() const override { return {320, 64}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outer;
        outer.addRoundedRect(box, 16, 16);
        QBrush brush(QColor(255, 255, 255, 60));
        // The same rule as in the card frame: no colour leaves a faint edge, one fills it evenly,
        // and several are spread evenly. Here they run from left to right, not around the centre.
        if (m_border.size() == 1) {
            brush = m_border.first();
        } else if (m_border.size() > 1) {
            QLinearGradient line(box.topLeft(), box.topRight());
            for (int i = 0; i < m_border.size(); ++i)
                line.setColorAt(double(i) / (m_border.size() - 1), m_border[i]);
            brush = line;
        }
        painter.fillPath(outer, brush);
        // An open tile and a focused one share the thicker border. The inner shape depends on this
        // width, so the change eats inwards and the tile keeps its outer size.
        const double width = hasFocus() || m_open ? 2.4 : 1.4;
        QPainterPath inner;
        inner.addRoundedRect(box.adjusted(width, width, -width, -width), 16 - width, 16 - width);
        painter.fillPath(inner, QColor(underMouse() ? 0xFF1C1E26 : kCardFill));
        // The swatch of its colours with its icon.
        const QRectF swatch(box.left() + 12, box.center().y() - 19, 58, 38);
        QLinearGradient colors(swatch.topLeft(), swatch.topRight());
        // A single colour gets position 0 by a separate case, as dividing by the count less one
        // would be 0 / 0. Three colours land at 0, 0.5 and 1.
        for (size_t i = 0; i < m_ambiance->colors.size(); ++i)
            colors.setColorAt(m_ambiance->colors.size() == 1 ? 0 : double(i) / double(m_ambiance->colors.size() - 1),
                              qcolor(m_ambiance->colors[i]));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors);
        painter.drawRoundedRect(swatch, 10, 10);
        painter.setFont(iconFont(22));
        painter.setPen(Qt::white);
        painter.drawText(swatch, Qt::AlignCenter, QString(QChar(char16_t(m_ambiance->icon))));
        // Begins 14 pixels after the swatch and keeps room at the right for the chevron. In a tile
        // 320 wide the box is 319, which leaves 319 - 58 - 80 = 181 pixels for the name before it
        // is shortened.
        const QRectF textBox(swatch.right() + 14, box.top(), box.width() - swatch.width() - 80, box.height());
        painter.setFont(font());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font()).elidedText(m_ambiance->name, Qt::ElideRight, int(textBox.width())));
        if (m_running) {
            painter.setBrush(QColor(0xFF00E676));
            painter.drawEllipse(QPointF(box.right() - 52, box.center().y()), 5, 5);
        }
        painter.setFont(iconFont(26));
        painter.setPen(QColor(255, 255, 255, 200));
        painter.drawText(QRectF(box.right() - 40, box.top(), 30, box.height()), Qt::AlignCenter,
                         QString(QChar(char16_t(m_open ? 0xe5ce : 0xe5cf))));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Answers the keyboard in the same way as the group chips, so a tile can be unfolded
        // without a mouse.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            animateClick();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    AmbianceItemPtr m_ambiance;
    QList<QColor> m_border;
    bool m_open = false;
    bool m_running = false;
};

QList<QColor> qcolors(const QList<ArgbColor> &colors)
{
    QList<QColor> result;
    for (const ArgbColor &color : colors)
        result << qcolor(color);
    return result;
}
} // namespace

EffectAmbianceCards::EffectAmbianceCards(MainScreenState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("effectAmbianceCards"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    MainScreenAmbianceOperations &ops = operationsOf(state);
    // The tiles take the first three ambiances by position. That list must hold at least three, in
    // the same order as `cards`, `names` and the flags below; `refresh` relies on the same order.
    const AmbianceList effects = zelvaneAmbiances();
    m_magicZone = new MagicZoneControlsCard(state, this);
    m_hueOne = new MagicHueOneControlsCard(state, this);
    m_multi = new MultiMagicOneControlsCard(state, this);
    QWidget *cards[3] = {m_magicZone, m_hueOne, m_multi};
    const char *names[3] = {"effectTileMagicZone", "effectTileMagicHueOne", "effectTileMultiMagicOne"};
    for (int i = 0; i < 3; ++i) {
        auto *tile = new EffectAmbianceTile(effects[size_t(i)], this);
        tile->setObjectName(QString::fromLatin1(names[i]));
        connect(tile, &QAbstractButton::clicked, this, [this, i] {
            // The model and its flags are looked up at each tap, so the handler stores only the
            // index of its tile.
            AmbianceModel &model = operationsOf(m_state).model;
            bool *flags[3] = {&model.magicZoneControlsOpen, &model.magicLuxOneControlsOpen, &model.multiMagicLuxControlsOpen};
            // Read before the loop clears the flags, including this one. A tap on a closed tile
            // thus opens it and closes the others, and a tap on the open tile leaves all three
            // closed.
            const bool open = !*flags[i];
            // Clearing and setting happen inside one update, so the flags pass from one open card
            // to another as a single change.
            model.update([&] {
                for (bool *flag : flags)
                    *flag = false;
                *flags[i] = open;
            });
        });
        m_tiles << tile;
        column->addWidget(tile);
        // Each card sits directly below its tile, so making it visible unfolds it there and pushes
        // the following tiles down.
        column->addWidget(cards[i]);
    }
    auto refreshShown = [this] {
        if (isVisible())
            refresh();
    };
    connect(&ops.model, &MainScreenPart::changed, this, refreshShown);
    connect(&state, &MainScreenState::changed, this, refreshShown);
    connect(&state.effects, &MainScreenPart::changed, this, refreshShown);
    connect(&zelvaneMagicZone(), &ZelvaneMagicZoneController::changed, this, refreshShown);
    connect(&state.shell, &MainShellModel::repaint, this, refreshShown);
    // The direct call folds the closed cards before the first display. It cannot go through
    // `refreshShown`, which does nothing while the widget is hidden.
    refresh();
}

void EffectAmbianceCards::refresh()
{
    MainScreenAmbianceOperations &ops = operationsOf(m_state);
    const AmbianceModel &model = ops.model;
    const ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    const AmbianceList effects = zelvaneAmbiances();
    // One time for both animated borders, so the first two tiles show the same moment.
    const int64_t t = now();
    const MultiMagicOneSelection &selection = model.multiMagicOne;
    // The index ties the tile, its colours, its open flag and its running state together, so the
    // three arrays must keep one order. The middle entry holds a single colour, which the tile
    // paints as an even border.
    const QList<QColor> borders[3] = {
        qcolors(magicZoneAnimatedBorderColors(t)),
        {qcolor(magicHueOneAnimatedBorderColor(engine.hueOneColor(), t))},
        qcolors(multiMagicOneBorderColors(selection.groups.values(),
                                          [&](const QString &name) { return selection.colorOf(name); })),
    };
    const bool open[3] = {model.magicZoneControlsOpen, model.magicLuxOneControlsOpen, model.multiMagicLuxControlsOpen};
    const bool running[3] = {ops.effects.isRandomMagicZoneRunning(), engine.isHueOneRunning(),
                             engine.isMultiHueOneRunning()};
    for (int i = 0; i < 3; ++i)
        static_cast<EffectAmbianceTile *>(m_tiles[i])->show(effects[size_t(i)], borders[i], open[i], running[i]);
    // Showing a card sends it a show event, and that makes it refresh itself. No separate call is
    // needed for a card that has just been unfolded, and a folded one costs nothing on later
    // signals.
    m_magicZone->setVisible(open[0]);
    m_hueOne->setVisible(open[1]);
    m_multi->setVisible(open[2]);
}
