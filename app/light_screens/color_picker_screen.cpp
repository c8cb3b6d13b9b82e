/*
 * Shows the settings of one lamp and passes edits to a ColorPickerScreenState, which holds the
 * selected colour, warmth and brightness. User input calls into that state, and its changed signal
 * leads back to refresh(), which copies the values into the widgets. The constructor connects the
 * signals, then builds the page, then refreshes it. Commands that take time run as coroutines,
 * which hold a QPointer to the screen and test it after waiting. Whichever way the screen goes,
 * its result callback runs once, from closeWith() or else from the destructor.
 */
#include "light_screens/color_picker_screen.h"

#include "base/async.h"
#include "base/clock.h"
#include "lights/light_upkeep.h"
#include "link/color_conversions.h"
#include "main_state/main_screen_state.h"
#include "localization/text_ids.h"
#include "widgets/animated_title_widget.h"
#include "widgets/focus_ring.h"
#include "widgets/hue_sliders_widget.h"
#include "widgets/hue_wheel.h"
#include "widgets/dialog_wait.h"
#include "widgets/lamp_action_dialog.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/screen_column_widget.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {


// fromRgba keeps the alpha byte, whereas the QColor constructor that takes a QRgb would ignore it
// and give an opaque colour.
QColor qcolor(ArgbColor color) { return QColor::fromRgba(color.argb); }

QFont textFont(int pixelSize, QFont::Weight weight)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The French text is both what is displayed and the key for zelvaneTextId, so rewording a label
// here also changes which id is looked up. The parent owns the returned widget.
ZelvaneText *label(const QString &french, int size, QFont::Weight weight, QWidget *parent)
{
    auto *text = new ZelvaneText(french, {zelvaneTextId(french)}, parent);
    text->setFont(textFont(size, weight));
    zelvaneSetTextColor(text, Qt::white);
    return text;
}

// Auto-repeat is refused so that holding Enter down gives one click and not a stream of them.
bool activationKey(const QKeyEvent *event)
{
    // Space is the button's own (pressed, then clicked on release).
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat();
}

// kPreviewDisc sizes both discs beside the wheel, the preview and the confirm disc, and WheelRow's
// arithmetic counts it twice.
constexpr int kPreviewDisc = 54;
constexpr int kWhiteDisc = 140;
constexpr int kWheelRowMax = 390;
constexpr int kColumnMax = 560;

// The colour row: the preview disc, the wheel and the confirm disc, as wide
// as the column but at most 390; the wheel is the row's width less 128,
// within 80..230.
class WheelRow : public QWidget {
public:
    WheelRow(QWidget *preview, ColorWheelWidget *wheel, QWidget *confirm, QWidget *parent)
        : QWidget(parent), m_preview(preview), m_wheel(wheel), m_confirm(confirm)
    {
        setObjectName(QStringLiteral("colorPickerWheelRow"));
        // The row has no layout: it becomes the parent of the three widgets so that they are
        // placed in its own coordinates and deleted with it. The cast gives the braced list a
        // single element type, without which the loop would not compile.
        for (QWidget *child : {preview, static_cast<QWidget *>(wheel), confirm})
            child->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // 54 + 80 + 54 = 188 is the narrowest width at which the smallest wheel fits between the
        // discs without overlapping them.
        setMinimumWidth(2 * kPreviewDisc + 80);
        setMaximumWidth(kWheelRowMax);
        // Only a starting height; the first resize replaces it with the wheel's real diameter.
        setFixedHeight(230);
    }
    QSize sizeHint() const override { return {kWheelRowMax, 230}; }

protected:
    // The height follows the width, so setting it here can cause a second resize event. That one
    // has the same width, computes the same diameter and changes nothing more, which ends the
    // chain.
    void resizeEvent(QResizeEvent *) override
    {
        // The 128 is two discs of 54 plus a gap of 10 on each side. A row 300 wide gives a wheel
        // of 172 starting at x = 64, ten pixels after the preview ends at 54. At 390 the result
        // 262 is cut to 230, and at 188 the result 60 is raised to 80.
        const int wheel = std::clamp(width() - 128, 80, 230);
        m_wheel->setDiameter(wheel);
        setFixedHeight(wheel);
        m_preview->move(0, (wheel - kPreviewDisc) / 2);
        m_wheel->move((width() - wheel) / 2, 0);
        m_confirm->move(width() - kPreviewDisc, (wheel - kPreviewDisc) / 2);
    }

private:
    QWidget *m_preview;
    ColorWheelWidget *m_wheel;
    QWidget *m_confirm;
};

} // namespace

// ---- The wheel -------------------------------------------------------------------

ColorWheelWidget::ColorWheelWidget(ColorPickerScreenState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("color-selection-wheel"));
    // The wheel needs focus for the arrow keys, and StrongFocus lets it come by Tab or by click.
    // Losing it is also what ends an interrupted gesture.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setAccessibleName(QStringLiteral("Couleurs"));
    setFixedSize(m_diameter, m_diameter);
}

void ColorWheelWidget::setDiameter(int diameter)
{
    // The row calls this on each of its resizes, so an unchanged diameter returns before any
    // relayout or repaint.
    if (diameter == m_diameter)
        return;
    m_diameter = diameter;
    // The widget stays exactly as large as the disc, so size() can be handed to pickFromCircle as
    // the size of the circle.
    setFixedSize(diameter, diameter);
    update();
}

// The order of painting matters: the hue sweep goes first, the white fade is blended over it, and
// the focus circle comes last so that neither covers it.
void ColorWheelWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is taken off each side so that the smoothed edge is not cut by the widget's
    // border: 230 pixels give a disc 229 wide.
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPointF centre = disc.center();
    QList<QColor> stops;
    for (ArgbColor stop : kColorWheelStops)
        stops << qcolor(stop);
    zelvanePaintHueSweep(painter, disc, stops);
    // Saturation: white at the centre fading out at the rim.
    QRadialGradient fade(centre, disc.width() / 2);
    // Both stops are white and differ only in alpha. Halfway to the rim the alpha is about 128, so
    // the hue shows through at roughly half strength.
    fade.setColorAt(0, QColor(255, 255, 255, 255));
    fade.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setBrush(fade);
    painter.drawEllipse(disc);
    if (hasFocus())
        zelvaneDrawFocusCircle(painter, centre, disc.width() / 2);
}

void ColorWheelWidget::mousePressEvent(QMouseEvent *event)
{
    // Other buttons go to the base class, which ignores the event so that a parent may handle it.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Qt keeps sending moves to the pressed widget until the button is released, so later
    // positions may lie outside the disc. They are passed on as they are, together with the size.
    m_dragging = true;
    m_state.pickFromCircle(event->position(), QSizeF(size()));
}

void ColorWheelWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Moves also arrive while another button is held; the flag keeps those from changing the
    // colour.
    if (m_dragging)
        m_state.pickFromCircle(event->position(), QSizeF(size()));
}

void ColorWheelWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging)
        endGesture();
}

// If focus goes away while a key is held, its release may reach another widget and the final
// colour would stay unsent. Ending the gesture here also clears the flags, so a release that still
// arrives does not send a second time.
void ColorWheelWidget::focusOutEvent(QFocusEvent *event)
{
    // A gesture cut short (a dialog, another window) ends like a release.
    if (m_dragging || m_keyGesture)
        endGesture();
    QWidget::focusOutEvent(event);
}

// Mouse and keyboard gestures share this end. The picks along the way only go through
// pickFromCircle, and the single final send happens here.
void ColorWheelWidget::endGesture()
{
    // Both flags drop before the send starts, so an event that arrives during the send finds no
    // gesture left to end.
    m_dragging = false;
    m_keyGesture = false;
    zelvaneSpawn(m_state.sendFinalHueColor(), "colour wheel");
}

void ColorWheelWidget::keyPressEvent(QKeyEvent *event)
{
    // The key is turned into a point on the disc, starting from the selected colour, so the
    // keyboard takes the same pickFromCircle path as the mouse. The last argument is the radius,
    // 115 for a wheel of 230.
    const std::optional<QPointF> at = zelvaneWheelKeyPoint(qcolor(m_state.selected()), event->key(), m_diameter / 2.0);
    // Keys that give no point go on to the base class and so remain available to the parent
    // widgets.
    if (!at) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A held key comes back here with each repeat and steps on from the colour just picked. The
    // flag simply stays set, and nothing final is sent before the release.
    m_keyGesture = true;
    m_state.pickFromCircle(*at, QSizeF(size()));
    event->accept();
}

void ColorWheelWidget::keyReleaseEvent(QKeyEvent *event)
{
    // A held key can produce repeated releases as well as presses. Skipping those marked as
    // auto-repeat makes the whole hold one gesture with one send.
    if (m_keyGesture && !event->isAutoRepeat()) {
        endGesture();
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// ---- Colour discs -------------------------------------------------------------------

ColorDiscButton::ColorDiscButton(int diameter, QColor color, Mark mark, QWidget *parent)
    : QAbstractButton(parent), m_diameter(diameter), m_color(color), m_mark(mark)
{
    setFixedSize(diameter, diameter);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ColorDiscButton::setColor(QColor color)
{
    // The screen sets the colour again on each refresh, even when only the brightness moved; an
    // equal colour costs no repaint.
    if (color == m_color)
        return;
    m_color = color;
    update();
}

// Qt asks this for mouse presses and releases, so the corners of the square widget do not react.
// On a disc of 54 the centre is (27, 27): a click at (2, 2) is about 35 away, beyond the radius of
// 27, and misses.
bool ColorDiscButton::hitButton(const QPoint &pos) const
{
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return std::hypot(d.x(), d.y()) <= m_diameter / 2.0;
}

void ColorDiscButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is 1.5 wide and centred on the edge, so 0.75 of it falls outside the disc; the
    // inset leaves room for that.
    const QRectF disc = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(QColor(255, 255, 255, isDown() ? 200 : 90), 1.5));
    painter.setBrush(m_color);
    painter.drawEllipse(disc);
    // The check mark's colour is worked out from the fill, because that fill follows the selected
    // colour. The plus is always drawn white.
    const ArgbColor argb(m_color.rgba());
    if (m_mark == Mark::check)
        zelvaneDrawGlyph(painter, disc, lamp_icons::check, qcolor(zelvaneCheckMarkColor(argb)), int(disc.width() * 0.5));
    else if (m_mark == Mark::plus)
        zelvaneDrawGlyph(painter, disc, lamp_icons::add, Qt::white, int(disc.width() * 0.55));
    if (hasFocus())
        zelvaneDrawFocusCircle(painter, disc.center(), disc.width() / 2 + 0.5);
}

void ColorDiscButton::keyPressEvent(QKeyEvent *event)
{
    if (activationKey(event)) {
        // animateClick shows the disc pressed for a moment and then emits clicked, so Enter runs
        // the same slot as the mouse.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- The screen -------------------------------------------------------------------

ColorPickerScreen::ColorPickerScreen(ZelvaneLightScreenArguments arguments,
                                     std::function<void(const ZelvaneLightScreenResult &)> onResult, QWidget *parent)
    : QWidget(parent),
      m_state(std::make_unique<ColorPickerScreenState>(arguments.initialColor, arguments.light,
                                                       std::move(arguments.renameLight),
                                                       std::move(arguments.deleteLight))),
      m_onResult(std::move(onResult))
{
    setObjectName(QStringLiteral("colorPickerScreen"));
    setAutoFillBackground(false);
    // The state asks through this callback before it deletes. The QPointer covers a call made
    // after the screen has gone, which then counts as a refusal. Captures live in the lambda and
    // not in the coroutine's frame, and none of them is read after the wait.
    m_state->confirmDelete = [self = QPointer<ColorPickerScreen>(this)](LightItemPtr light) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        // Over the window: a confirmed delete closes this screen.
        co_return co_await confirmZelvaneDeleteLight(self->window(), light);
    };
    // The screen is the context object of these connections, so Qt drops them when it is
    // destroyed.
    connect(m_state.get(), &ColorPickerScreenState::changed, this, [this] { refresh(); });
    connect(m_state.get(), &ColorPickerScreenState::hueError, this, [this](const QString &text) { showHueError(text); });
    connect(m_state.get(), &ColorPickerScreenState::lightDeleted, this, [this] {
        closeWith({.action = ZelvaneLampActionResult::deleted});
    });
    // build() has to come first: refresh() uses the title, the intensity text and the intensity
    // slider without testing them for null.
    build();
    refresh();
}

// closeWith() empties m_onResult before calling it, so a callback still present here means that no
// result was reported yet.
ColorPickerScreen::~ColorPickerScreen()
{
    // Closed any other way: no result.
    if (m_onResult)
        m_onResult({});
}

// A living object is not enough, since a screen can have left the navigator before it is deleted.
// Without a navigator around it, the screen counts as shown until it starts closing.
bool ColorPickerScreen::stillShown() const
{
    if (m_closing)
        return false;
    ZelvaneNavigator *navigator = ZelvaneNavigator::of(this);
    return !navigator || navigator->contains(this);
}

void ColorPickerScreen::closeWith(const ZelvaneLightScreenResult &result)
{
    // A second request to close ends here. If the screen had already left the navigator,
    // m_onResult stays set and the destructor reports the empty result.
    if (!stillShown())
        return;
    // The flag is set before the callback runs, so a callback that leads back here finds the
    // screen closing and returns. Taking the function out with exchange is what keeps the
    // destructor from reporting again.
    m_closing = true;
    if (auto onResult = std::exchange(m_onResult, {}))
        onResult(result);
    // No live colour leaves once the screen goes.
    m_state->release();
    // This comes last because closing may end the screen's life; no member is touched after it.
    zelvaneCloseScreen(this);
}

// Adds the sections from top to bottom. A widget the lamp has no use for is not created and its
// pointer stays null, which refresh() tests for.
void ColorPickerScreen::build()
{
    // Four cases follow from these two flags. A lamp with both gets the tab labels, the wheel, the
    // warmth and the palette; colour alone drops the labels and the warmth; white alone gets the
    // white disc and the warmth; neither gets a line of text. Blink and intensity are there in all
    // four.
    const bool colorLight = m_state->isColorLight();
    const bool whiteLight = m_state->isWhiteLight();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Home does not go through closeWith(), so the result callback is left to the destructor.
    outer->addWidget(zelvaneScreenHeader(this, [this] { goHome(this); }));

    const ZelvaneScreenColumn frame = zelvaneScreenColumn(this, QStringLiteral("colorPickerScroll"),
                                                          QStringLiteral("colorPickerColumn"), kColumnMax);
    QWidget *body = frame.body;
    QVBoxLayout *column = frame.column;
    // The stretch gives the scroll area all the height left between the header and the bottom bar.
    outer->addWidget(frame.scroll, 1);

    // 1. Title, actions, close.
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        m_title = new ZelvaneText(QString(), zelvaneSharedTextIds(), body);
        m_title->setObjectName(QStringLiteral("colorPickerTitle"));
        m_title->setComposite(true);
        m_title->setMaxLines(1);
        m_title->setOverflow(ZelvaneText::Overflow::Ellipsis);
        m_title->setFont(textFont(20, QFont::Bold));
        // With the Ignored policy a long lamp name does not widen the page: the title takes the
        // width left by the two buttons and ends in an ellipsis.
        m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(m_title, 1);
        auto *actions = new ZelvaneIconButton(QStringLiteral("Actions lampe"), body);
        actions->setObjectName(QStringLiteral("colorPickerActions"));
        actions->setAccessibleName(QStringLiteral("Actions lampe"));
        // The button's text is a single character of the icon font, so it depends on the font set
        // just below.
        actions->setText(QString(QChar(lamp_icons::settings)));
        QFont glyph(kZelvaneIconFontFamily);
        glyph.setPixelSize(24);
        actions->setFont(glyph);
        actions->setAutoRaise(true);
        actions->setFixedSize(40, 40);
        actions->setCursor(Qt::PointingHandCursor);
        zelvaneSetTextColor(actions, QColor(255, 255, 255, 200));
        connect(actions, &QAbstractButton::clicked, this,
                [this] { zelvaneSpawn(showSelectedLightActions(), "light actions"); });
        row->addWidget(actions);
        row->addWidget(localCloseButton(body, [this] { closeWith({}); }));
        column->addLayout(row);
    }

    // 2. The two tab labels of a light that is both.
    if (colorLight && whiteLight) {
        auto *tabs = new QHBoxLayout;
        tabs->setSpacing(18);
        // Both labels are plain text without a click handler; the wheel and the warmth slider are
        // on the page at the same time.
        ZelvaneText *colours = label(QStringLiteral("Couleurs"), 15, QFont::Bold, body);
        colours->setObjectName(QStringLiteral("colorPickerTabColors"));
        ZelvaneText *whites = label(QStringLiteral("Blancs"), 15, QFont::Bold, body);
        whites->setObjectName(QStringLiteral("colorPickerTabWhites"));
        zelvaneSetTextColor(whites, QColor(255, 255, 255, 110));
        tabs->addWidget(colours);
        tabs->addWidget(whites);
        tabs->addStretch(1);
        column->addLayout(tabs);
    }

    // 3. The colour area.
    if (colorLight) {
        // A disc button used purely for display: it takes neither focus nor mouse events. Its
        // white is replaced by the selected colour at the first refresh.
        m_preview = new ColorDiscButton(kPreviewDisc, Qt::white, ColorDiscButton::Mark::none, body);
        m_preview->setObjectName(QStringLiteral("color-preview-left"));
        m_preview->setFocusPolicy(Qt::NoFocus);
        m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_wheel = new ColorWheelWidget(*m_state, body);
        m_confirm = new ColorDiscButton(kPreviewDisc, Qt::white, ColorDiscButton::Mark::check, body);
        m_confirm->setObjectName(QStringLiteral("color-confirm-right"));
        m_confirm->setAccessibleName(QStringLiteral("OK — revenir à la lumière"));
        new ZelvaneTooltip(m_confirm, QStringLiteral("OK — revenir à la lumière"));
        connect(m_confirm, &QAbstractButton::clicked, this, [this] { zelvaneSpawn(confirmAndClose(), "confirm colour"); });
        m_wheelRow = new WheelRow(m_preview, m_wheel, m_confirm, body);
        // Tab goes preview-less: the wheel, then the confirm disc.
        QWidget::setTabOrder(m_wheel, m_confirm);
        column->addWidget(m_wheelRow);
        column->setAlignment(m_wheelRow, Qt::AlignHCenter);
    } else if (whiteLight) {
        // Without a wheel, this one large disc both shows the colour and confirms it.
        m_whiteDisc = new ColorDiscButton(kWhiteDisc, Qt::white, ColorDiscButton::Mark::check, body);
        m_whiteDisc->setObjectName(QStringLiteral("color-confirm-white"));
        m_whiteDisc->setAccessibleName(QStringLiteral("OK — revenir à la lumière"));
        new ZelvaneTooltip(m_whiteDisc, QStringLiteral("OK — revenir à la lumière"));
        connect(m_whiteDisc, &QAbstractButton::clicked, this,
                [this] { zelvaneSpawn(confirmAndClose(), "confirm white"); });
        column->addWidget(m_whiteDisc, 0, Qt::AlignHCenter);
    } else {
        ZelvaneText *only = label(QStringLiteral("Luminosité uniquement"), 16, QFont::Medium, body);
        only->setObjectName(QStringLiteral("colorPickerBrightnessOnly"));
        only->setAlignment(Qt::AlignCenter);
        column->addWidget(only);
    }

    // 4. Warmth.
    if (whiteLight) {
        ZelvaneText *warmth = label(QStringLiteral("Blanc chaud / froid"), 15, QFont::Bold, body);
        warmth->setObjectName(QStringLiteral("colorPickerWarmthLabel"));
        column->addWidget(warmth);
        // The first callback gives the new value to the state. The second ignores its argument,
        // because sendFinalHueColor works from what the state already holds.
        m_warmthSlider = thinHueSlider(
            qcolor(m_state->selected()), m_state->warmth(), 0, [this](int value) { m_state->updateWhiteWarmth(value); },
            [this](int) { zelvaneSpawn(m_state->sendFinalHueColor(), "warmth"); }, body);
        m_warmthSlider->setObjectName(QStringLiteral("colorPickerWarmth"));
        m_warmthSlider->setAccessibleName(QStringLiteral("Blanc chaud / froid"));
        column->addWidget(m_warmthSlider);
    }

    // 5. Blink.
    {
        auto *blink = new ZelvaneStyledButton(QStringLiteral("Faire clignoter cette lumière"),
                                              {Qt::transparent, QColor(Qt::white)}, ZelvaneStyledButton::Kind::text,
                                              lamp_icons::flash, body);
        blink->setObjectName(QStringLiteral("colorPickerBlink"));
        connect(blink, &QAbstractButton::clicked, this,
                [this] { zelvaneSpawn(m_state->blinkSelectedLight(), "blink"); });
        column->addWidget(blink, 0, Qt::AlignLeft);
    }

    // 6. Intensity.
    {
        // Made for every kind of lamp, which is why refresh() can use the text and the slider
        // without a null test.
        m_intensityText = new ZelvaneText(QString(), zelvaneSharedTextIds(), body);
        m_intensityText->setObjectName(QStringLiteral("colorPickerIntensityText"));
        m_intensityText->setComposite(true);
        m_intensityText->setFont(textFont(15, QFont::Bold));
        zelvaneSetTextColor(m_intensityText, Qt::white);
        column->addWidget(m_intensityText);
        m_intensitySlider = thinHueSlider(
            qcolor(m_state->selected()), m_state->brightness(), 10, [this](int value) { m_state->setBrightness(value); },
            [this](int) { zelvaneSpawn(m_state->sendFinalHueColor(), "intensity"); }, body);
        m_intensitySlider->setObjectName(QStringLiteral("colorPickerIntensity"));
        m_intensitySlider->setAccessibleName(QStringLiteral("Intensité"));
        // The value is rounded to a whole percent before it is put into words: 54.6 becomes "55
        // %".
        m_intensitySlider->setSemanticFormatter(
            [](double value) { return QString::number(std::lround(value)) + QStringLiteral(" %"); });
        column->addWidget(m_intensitySlider);
    }

    // 7. The palette.
    if (colorLight) {
        ZelvaneText *recent = label(QStringLiteral("Couleurs récentes"), 15, QFont::Bold, body);
        recent->setObjectName(QStringLiteral("colorPickerRecentLabel"));
        column->addWidget(recent);
        auto *palette = new QWidget(body);
        palette->setObjectName(QStringLiteral("colorPickerPalette"));
        auto *grid = new QGridLayout(palette);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(10);
        const int perRow = 7;
        int index = 0;
        for (ArgbColor color : kColorPickerPalette) {
            auto *disc = new ColorDiscButton(36, qcolor(color), ColorDiscButton::Mark::none, palette);
            disc->setObjectName(QStringLiteral("colorPickerPalette%1").arg(index));
            disc->setAccessibleName(color.toHexString());
            // The colour is captured by value, so each disc keeps its own after the loop has moved
            // on.
            connect(disc, &QAbstractButton::clicked, this,
                    [this, color] { zelvaneSpawn(m_state->choosePaletteColor(color), "palette colour"); });
            // Index 9 lands in row 1, column 2.
            grid->addWidget(disc, index / perRow, index % perRow);
            ++index;
        }
        auto *plus = new ColorDiscButton(36, QColor(0x61, 0x61, 0x61), ColorDiscButton::Mark::plus, palette);
        plus->setObjectName(QStringLiteral("colorPickerPaletteAdd"));
        // It does nothing: out of the keyboard's way.
        plus->setFocusPolicy(Qt::NoFocus);
        // After the loop the index equals the number of colours, so the plus takes the next free
        // cell, or opens a new row when the last one is full.
        grid->addWidget(plus, index / perRow, index % perRow);
        // Column 7 lies just past the seven discs and stays empty. It absorbs the spare width,
        // which keeps the discs packed to the left.
        grid->setColumnStretch(perRow, 1);
        column->addWidget(palette);
    }

    // 8. Rename and delete.
    if (colorLight || whiteLight) {
        column->addSpacing(6);
        // The delete callback comes first and the rename callback second. Both have the same type,
        // so the compiler would not notice a swap.
        column->addWidget(zelvaneLampActionButtons(
            [this] { zelvaneSpawn(m_state->deleteSelectedLight(), "delete light"); },
            [this] { zelvaneSpawn(renameFlow(), "rename light"); }, body));
    }

    // 9. Slogan, RETOUR / HOME.
    column->addSpacing(8);
    column->addWidget(new AnimatedSlogan(14, 8, body), 0, Qt::AlignHCenter);
    column->addWidget(retourHomeButtons(body, [this] { closeWith({}); }));
    column->addStretch(1);

    // The message bar, over the bottom of the page.
    m_message = new ZelvaneFootMessage(kColumnMax, this);
    m_message->setObjectName(QStringLiteral("colorPickerMessage"));

    outer->addWidget(zelvaneScreenBottomBar(this, 1));
    zelvaneAddScreenDrawer(this);
}

// Copies in one direction, from the state to the widgets, and does not work out which value
// changed. It runs once from the constructor and then on each changed signal.
void ColorPickerScreen::refresh()
{
    const QColor selected = qcolor(m_state->selected());
    const LightItemPtr &light = m_state->light();
    // Without a light the title reads "COULEUR ()".
    m_title->setSourceText(QStringLiteral("COULEUR (") + (light ? light->name : QString()) + QStringLiteral(")"));
    zelvaneSetTextColor(m_title, selected);
    // At most two of these exist: the preview and the confirm disc belong to colour lamps, the
    // white disc to lamps that only do white.
    for (ColorDiscButton *disc : {m_preview, m_confirm, m_whiteDisc})
        if (disc)
            disc->setColor(selected);
    for (ThinHueSlider *slider : {m_warmthSlider, m_intensitySlider})
        if (slider)
            slider->setTrackColor(selected);
    if (m_warmthSlider)
        m_warmthSlider->showValue(int(std::lround(m_state->warmth())));
    // The slider and the text below round the same number in the same way, so they agree: 49.6
    // shows as 50 in both.
    m_intensitySlider->showValue(int(std::lround(m_state->brightness())));
    m_intensityText->setSourceText(QStringLiteral("Intensité ") + QString::number(std::lround(m_state->brightness()))
                                   + QStringLiteral("%"));
}

void ColorPickerScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Automatic background filling is off for this widget, so the black behind the sections comes
    // from here.
    painter.fillRect(rect(), Qt::black);
}

QString ColorPickerScreen::shownMessage() const { return m_message->shownText(); }

void ColorPickerScreen::showHueError(const QString &text)
{
    // An error can arrive while the screen is closing or after it has left the navigator; it is
    // then dropped.
    if (stillShown())
        m_message->showText(text);
}

QCoro::Task<> ColorPickerScreen::confirmAndClose()
{
    // The lamp's answer may come after the screen is destroyed, so members are reached through
    // this pointer once the wait is over.
    QPointer<ColorPickerScreen> self(this);
    const std::optional<ArgbColor> taken = co_await m_state->confirmSelection();
    // No value means the colour was not confirmed, and the screen stays open. Whether it is still
    // shown is tested inside closeWith().
    if (!self || !taken)
        co_return;
    self->closeWith({.color = *taken});
}

QCoro::Task<> ColorPickerScreen::renameFlow()
{
    QPointer<ColorPickerScreen> self(this);
    const std::optional<QString> name = co_await showZelvaneRenameLightDialog(this, m_state->light());
    // Three reasons to stop: the screen was destroyed, the dialog gave no name, or the screen
    // closed while the dialog was open.
    if (!self || !name || !self->stillShown())
        co_return;
    co_await self->m_state->renameSelectedLight(*name);
}

QCoro::Task<> ColorPickerScreen::showSelectedLightActions()
{
    QPointer<ColorPickerScreen> self(this);
    QPointer<ZelvaneLampDialog> dialog = new ZelvaneLampDialog(QStringLiteral("Actions lampe"), this);
    dialog->setObjectName(QStringLiteral("lampActionsDialog"));
    enum class Chosen { none, rename, remove };
    // The choice is shared with the button callbacks so that it can still be read once the dialog
    // is gone. Closing the dialog in another way leaves it at none, and nothing happens.
    auto chosen = std::make_shared<Chosen>(Chosen::none);
    // The buttons only record a choice and close the dialog. The action starts after the wait
    // below, so a rename or delete dialog does not open on top of this one.
    QWidget *buttons = zelvaneLampActionButtons(
        [dialog, chosen] {
            *chosen = Chosen::remove;
            if (dialog)
                dialog->accept();
        },
        [dialog, chosen] {
            *chosen = Chosen::rename;
            if (dialog)
                dialog->accept();
        },
        dialog);
    dialog->setContent(buttons);
    // The content already holds the buttons, so the dialog's own row of actions would be empty.
    dialog->actionRow()->hide();
    dialog->open();
    // open() returns at once, and the coroutine is suspended here until the dialog closes.
    co_await zelvaneDialogClosed(QPointer<QDialog>(dialog.data()));
    // The dialog is a child of the screen and may have been destroyed with it, in which case the
    // pointer is null.
    if (dialog)
        dialog->deleteLater();
    if (!self || !self->stillShown())
        co_return;
    if (*chosen == Chosen::rename)
        co_await self->renameFlow();
    else if (*chosen == Chosen::remove)
        co_await self->m_state->deleteSelectedLight();
}

ZelvaneLightScreenArguments zelvaneColorPickerArgumentsFromMain(MainScreenState &state, LightItemPtr light,
                                                                QWidget *dialogParent)
{
    // The callbacks below are kept by the picker and may run when the main state or the dialog's
    // parent no longer exists; these pointers then read as null.
    QPointer<MainScreenState> model(&state);
    QPointer<QWidget> parent(dialogParent);
    ZelvaneLightScreenArguments arguments;
    // The colour has to be read before the next statement moves the light away.
    arguments.initialColor = light ? light->color : kArgbWhite;
    arguments.light = std::move(light);
    arguments.renameLight = [model](LightItemPtr target, QString name) -> QCoro::Task<> {
        if (model)
            co_await renameLightFromMain(*model, target, name);
    };
    arguments.deleteLight = [model, parent](LightItemPtr target) -> QCoro::Task<bool> {
        // With the main state gone nothing can be deleted, and the caller is told so.
        if (!model)
            co_return false;
        // Keeping the confirmation in a named variable places it in the coroutine's frame, where
        // it lives until the delete has finished.
        HueConfirmLightDelete confirm = [parent](LightItemPtr asked) { return confirmZelvaneDeleteLight(parent, asked); };
        co_return co_await deleteLightFromMain(*model, target, confirm);
    };
    return arguments;
}
