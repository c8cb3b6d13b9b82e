/*
 * Painted controls for the screens that act on a light: two kinds of button, a title row with a
 * close button, a colour orb and a rename/delete pair. The buttons share one pattern: the source
 * label stays stored, a translated copy of it is shown and measured, and a change in the published
 * texts refreshes that copy. Painting reads the live press, hover, focus and enabled state, so a
 * change of look needs only a repaint. Clicks reach callbacks handed in by the caller, and an
 * empty callback is tolerated throughout. The factory functions at the end of each section wire
 * these parts together and return widgets owned through their Qt parent.
 */
#include "widgets/lamp_action_widget.h"

#include "base/revision_notifier.h"
#include "localization/published_texts.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "main_state/main_navigation.h"
#include "pimp/pimp_colors.h"
#include "widgets/focus_ring.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace {

QFont textFont(int pixelSize, QFont::Weight weight)
{
    QFont font(kZelvaneFontFamily);
    // QFont rejects a pixel size of zero or less, so a computed size is held at 1 or more.
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(weight);
    return font;
}

QFont glyphFont(int pixelSize)
{
    QFont font(kZelvaneIconFontFamily);
    font.setPixelSize(std::max(1, pixelSize));
    // Without font merging, a code point the icon font lacks is not replaced by a glyph from some
    // other installed font.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    return font;
}

// The French source text serves both as the fallback argument and as the key from which its text
// id is looked up.
QString translated(const QString &french) { return zelvaneTranslatedText(french, {zelvaneTextId(french)}); }

void followTranslations(QObject *receiver, const std::function<void()> &refresh)
{
    // The receiver is the connection's context, so the refresh, which usually captures it, stops
    // with its destruction. Nothing is refreshed at connection time: callers fill their text once
    // themselves.
    QObject::connect(&PublishedTexts::instance().revision(), &RevisionNotifier::changed, receiver, refresh);
}

bool isActivationKey(const QKeyEvent *event)
{
    // Auto-repeat is refused so that holding the key down starts one click, not a series. Space is
    // not listed because QAbstractButton handles it itself.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat();
}

// The pixel size at which `text` fits `width` on one line, from `start` down.
int fittedPixelSize(const QString &text, QFont font, int start, int width, int smallest = 1)
{
    // Tries sizes from `start` downwards and stops at the first that fits. `smallest` itself is
    // returned without being measured, so at that size the text may still be wider than `width`. A
    // zero or negative width therefore ends at `smallest` for a visible text. The font is a copy,
    // so the caller's own stays as it was.
    int size = start;
    for (; size > smallest; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
    }
    return size;
}

} // namespace

void zelvaneDrawGlyph(QPainter &painter, const QRectF &rect, char16_t glyph, QColor color, int pixelSize)
{
    // Save and restore keep the glyph's font and pen from leaking into what the caller draws next.
    painter.save();
    painter.setFont(glyphFont(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(glyph)));
    painter.restore();
}

// ---- Button styles -----------------------------------------------------------------

ZelvaneButtonStyle zelvaneRenameButtonStyle()
{
    // The colour is read at the time of the call and copied into the style; a button keeps it
    // until it is given other content.
    const QColor fill = huePimpOnColor();
    return {fill, hueReadableTextColor(fill)};
}

ZelvaneButtonStyle zelvaneDeleteButtonStyle()
{
    const QColor fill = QColor::fromRgba(kZelvaneDeleteColor);
    return {fill, hueReadableTextColor(fill)};
}

ZelvaneStyledButton::ZelvaneStyledButton(const QString &label, ZelvaneButtonStyle style, Kind kind,
                                         std::optional<char16_t> glyph, QWidget *parent)
    : QAbstractButton(parent), m_label(label), m_style(style), m_kind(kind), m_glyph(glyph)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(textFont(14, QFont::Bold));
    setAccessibleName(label);
    // Later text revisions run the same path as the explicit call below, which fills the shown
    // text for the first time.
    followTranslations(this, [this] { retranslate(); });
    retranslate();
}

void ZelvaneStyledButton::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    retranslate();
}

void ZelvaneStyledButton::setTranslated(bool translatedLabel)
{
    m_translated = translatedLabel;
    retranslate();
}

void ZelvaneStyledButton::retranslate()
{
    // Single place where the shown text is derived. The size hint and the painting both measure
    // `m_shown`, so a change needs a new layout pass as well as a repaint.
    m_shown = m_translated ? translated(m_label) : m_label;
    setText(m_shown);
    updateGeometry();
    update();
}

void ZelvaneStyledButton::setContent(const QString &label, ZelvaneButtonStyle style, std::optional<char16_t> glyph)
{
    // Callers may repeat the current content freely: an unchanged set costs no layout and no
    // repaint.
    if (label == m_label && style.background == m_style.background && style.text == m_style.text && glyph == m_glyph)
        return;
    m_label = label;
    m_style = style;
    m_glyph = glyph;
    setAccessibleName(label);
    retranslate();
}

QSize ZelvaneStyledButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // 20 for the glyph and 8 for the gap. The painting uses the sum, 28, and the two must stay
    // equal.
    const int glyph = m_glyph ? 20 + 8 : 0;
    const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_shown)));
    // The 40 covers the insets the painting takes off, 2 for the area and 24 for the room, and
    // leaves 14 spare. A text 80 wide with a glyph asks for 148; the painting then has 122 of room
    // for 108 of content, so nothing is elided at the hinted size.
    return {text + glyph + 40, std::max(40, metrics.height() + 20)};
}

// Layouts that honour the minimum never squeeze the label; elision is left for a parent that sets
// a narrower geometry directly.
QSize ZelvaneStyledButton::minimumSizeHint() const { return sizeHint(); }

void ZelvaneStyledButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Half the height as corner radius gives fully round ends.
    const double radius = area.height() / 2.0;
    QColor text = m_style.text;
    // The states are ranked: disabled hides the press and hover looks, and a press outranks hover.
    if (m_kind == Kind::filled) {
        QColor fill = m_style.background;
        if (!isEnabled()) {
            fill = QColor(255, 255, 255, 0x33);
            text = QColor(255, 255, 255, 0x61);
        } else if (isDown()) {
            fill = fill.darker(115);
        } else if (underMouse()) {
            fill = fill.lighter(110);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(area, radius, radius);
    } else {
        if (!isEnabled())
            text.setAlphaF(0.38f);
        if (underMouse() || isDown()) {
            // The wash is the text colour at low opacity, so a text button's hover matches
            // whatever colour its style carries.
            QColor wash = text;
            wash.setAlpha(isDown() ? 46 : 24);
            painter.setPen(Qt::NoPen);
            painter.setBrush(wash);
            painter.drawRoundedRect(area, radius, radius);
        }
    }
    const QFontMetrics metrics(font());
    // The text's exact width, rounded up: a width rounded down would cut a
    // text that fits.
    const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_shown)));
    const int glyphWidth = m_glyph ? 28 : 0;
    const int room = int(area.width()) - 24;
    // Glyph and label are centred as one block, no wider than the room. At width 148 with a text
    // of 80 and a glyph, the block is 108 wide and starts at 74 - 54 = 20, the label at 48.
    const int total = std::min(room, textWidth + glyphWidth);
    double x = area.center().x() - total / 2.0;
    if (m_glyph) {
        zelvaneDrawGlyph(painter, QRectF(x, area.top(), 20, area.height()), *m_glyph, text, 20);
        x += glyphWidth;
    }
    painter.setFont(font());
    painter.setPen(text);
    // A label that fits is drawn whole: the elision's own measure may differ
    // from the advance by a pixel and would cut it.
    const bool fits = textWidth + glyphWidth <= room;
    painter.drawText(QRectF(x, area.top(), total - glyphWidth + (fits ? 2 : 0), area.height()),
                     Qt::AlignVCenter | Qt::AlignLeft,
                     fits ? m_shown : metrics.elidedText(m_shown, Qt::ElideRight, total - glyphWidth));
    // Drawn last to lie over the fill; the radius grows by 1 because the ring follows the full
    // widget, 1 pixel outside the painted area.
    if (hasFocus())
        zelvaneDrawFocusRing(painter, QRectF(rect()), radius + 1);
}

void ZelvaneStyledButton::keyPressEvent(QKeyEvent *event)
{
    if (isActivationKey(event)) {
        // The click shows the pressed look briefly before `clicked` is emitted. Returning here
        // keeps the base class from handling the same key too.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ZelvaneStyledButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

// ---- The wide action button -----------------------------------------------------------

ZelvaneDetailActionButton::ZelvaneDetailActionButton(QColor accent, char16_t icon, const QString &label,
                                                     std::function<void()> action, ZelvaneDetailActionOptions options,
                                                     QWidget *parent)
    : QAbstractButton(parent), m_accent(accent), m_icon(icon), m_label(label), m_busy(options.busy),
      m_textColor(options.textColor), m_translated(options.translated)
{
    if (!options.key.isEmpty())
        setObjectName(options.key);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setFont(textFont(16, QFont::Bold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The stored action is looked up at click time, so `setAction` can replace it without touching
    // this connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    // Goes through the setter so that the enabled state and the focus policy are derived from the
    // action; it overrides the focus policy set above when the action is empty.
    setAction(std::move(action));
    followTranslations(this, [this] {
        m_shown = m_translated ? translated(m_label) : m_label;
        setText(m_shown);
        update();
    });
    m_shown = m_translated ? translated(m_label) : m_label;
    setText(m_shown);
}

ZelvaneDetailActionButton::~ZelvaneDetailActionButton() = default;

ZelvaneDetailActionButton *zelvaneDetailActionButton(QColor accent, char16_t icon, const QString &label,
                                                     std::function<void()> action, ZelvaneDetailActionOptions options,
                                                     QWidget *parent)
{
    return new ZelvaneDetailActionButton(accent, icon, label, std::move(action), std::move(options), parent);
}

void ZelvaneDetailActionButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    // Having an action is what enables the button, so an enabled state set from outside lasts only
    // until the next call. An empty action also takes the button out of the Tab order.
    setEnabled(bool(m_action));
    if (!m_action)
        setFocusPolicy(Qt::NoFocus);
    else
        setFocusPolicy(Qt::StrongFocus);
    update();
}

void ZelvaneDetailActionButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    updateSpinner();
    update();
}

void ZelvaneDetailActionButton::updateSpinner()
{
    // The ring turns only while it is shown (about 30 steps a second).
    const bool turning = m_busy && isVisible();
    // Timer id 0 stands for "not running", and testing it prevents a second timer. Being busy
    // while hidden starts none; the show event calls this again, which also covers a button
    // constructed busy.
    if (turning && !m_spinnerTimer)
        m_spinnerTimer = startTimer(33);
    else if (!turning && m_spinnerTimer) {
        killTimer(m_spinnerTimer);
        m_spinnerTimer = 0;
    }
}

void ZelvaneDetailActionButton::timerEvent(QTimerEvent *event)
{
    // QAbstractButton runs timers of its own, among them the one that ends `animateClick`;
    // swallowing their events would leave the button pressed.
    if (event->timerId() != m_spinnerTimer) {
        QAbstractButton::timerEvent(event);
        return;
    }
    // Thirty steps of 12 degrees make one full turn, so wrapping to 0 shows no jump.
    m_spinnerStep = (m_spinnerStep + 1) % 30;
    // Only the left strip is repainted at each step: the icon box runs from x = 18 to 46, well
    // inside 64, and the label need not change.
    update(QRect(0, 0, 64, height()));
}

void ZelvaneDetailActionButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    updateSpinner();
}

void ZelvaneDetailActionButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    updateSpinner();
}

void ZelvaneDetailActionButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        QAccessible::State disabled;
        // The state in this event marks which flag changed, not its new value, so it is set both
        // on enabling and on disabling.
        disabled.disabled = true;
        QAccessibleStateChangeEvent changed(this, disabled);
        QAccessible::updateAccessibility(&changed);
    }
}

int ZelvaneDetailActionButton::fittedLabelSize() const
{
    // 56 at each side is the frame's inset of 6 plus the 50 the painting keeps clear at each end.
    // A width of 300 leaves 188 for the label. Changing one of these numbers means changing the
    // others.
    const int room = std::max(1, width() - 2 * 56);
    return fittedPixelSize(m_shown, font(), font().pixelSize(), room);
}

QSize ZelvaneDetailActionButton::sizeHint() const
{
    return {std::max(200, QFontMetrics(font()).horizontalAdvance(m_shown) + 2 * 56), 56};
}

QSize ZelvaneDetailActionButton::minimumSizeHint() const { return {140, 56}; }

void ZelvaneDetailActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QColor accent = enabled ? m_accent : QColor(255, 255, 255, 77);
    // The 6 pixel inset leaves room for the glow and the focus ring inside the widget, where they
    // are not clipped.
    const QRectF frame = QRectF(rect()).adjusted(6, 6, -6, -6);
    const double radius = 16;
    if (enabled) {
        // The glow: the frame's colour fading outwards.
        for (int ring = 5; ring >= 1; --ring) {
            QColor glow = m_accent;
            // The widest stroke is drawn first and faintest: ring 5 has a 10 pixel pen at alpha
            // 10, ring 1 a 2 pixel pen at alpha 34. The strokes overlap, so the glow is strongest
            // at the frame. Half of the widest pen, 5 pixels, stays within the inset.
            glow.setAlpha(10 + (5 - ring) * 6);
            painter.setPen(QPen(glow, ring * 2.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(frame, radius, radius);
        }
    }
    QColor fill = accent;
    // This replaces the accent's own alpha, including that of the disabled colour.
    fill.setAlpha(enabled ? (isDown() ? 70 : underMouse() ? 48 : 30) : 12);
    painter.setBrush(fill);
    painter.setPen(QPen(accent, 2));
    painter.drawRoundedRect(frame, radius, radius);

    const QRectF iconBox(frame.left() + 12, frame.top(), 28, frame.height());
    if (m_busy) {
        const QRectF ring(iconBox.center().x() - 9, iconBox.center().y() - 9, 18, 18);
        painter.setPen(QPen(accent, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree and anticlockwise, so the negative start
        // turns the ring clockwise. At step 10 it starts at -120 degrees; the span is three
        // quarters of a circle.
        painter.drawArc(ring, -m_spinnerStep * 12 * 16, 270 * 16);
    } else {
        zelvaneDrawGlyph(painter, iconBox, m_icon, accent, 24);
    }
    QFont label = font();
    label.setPixelSize(fittedLabelSize());
    painter.setFont(label);
    // The caller's text colour applies only while enabled; a disabled label takes the same faded
    // white as the frame.
    const QColor textColor = enabled ? m_textColor.value_or(m_accent) : accent;
    painter.setPen(textColor);
    // The margin is equal on both sides although only the left holds an icon, so the label is
    // centred on the whole button.
    painter.drawText(frame.adjusted(50, 0, -50, 0), Qt::AlignCenter, m_shown);
    if (hasFocus())
        zelvaneDrawFocusRing(painter, frame.adjusted(-3, -3, 3, 3), radius + 3);
}

void ZelvaneDetailActionButton::keyPressEvent(QKeyEvent *event)
{
    if (isActivationKey(event)) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- The title row and its close button -------------------------------------------------

namespace {

class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("local-close-button"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Retour"));
        setFixedSize(36, 36);
        new ZelvaneTooltip(this, QStringLiteral("Retour"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, isDown() ? 46 : 24));
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        zelvaneDrawGlyph(painter, QRectF(rect()), lamp_icons::close, QColor(255, 255, 255, 179), 22);
        if (hasFocus())
            zelvaneDrawFocusCircle(painter, QRectF(rect()).center(), width() / 2.0 - 1);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (isActivationKey(event)) {
            animateClick();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

} // namespace

// A one-line text scaled down to fit its width, never cut.
class ZelvaneFitText : public ZelvaneText {
public:
    ZelvaneFitText(const QString &text, int pixelSize, QWidget *parent)
        : ZelvaneText(text, {zelvaneTextId(text)}, parent), m_pixelSize(pixelSize)
    {
        // The size is fitted here, so the base class must not shorten the text. With the ignored
        // width policy, the width comes from the layout rather than from the text.
        setOverflow(Overflow::Visible);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ZelvaneText::resizeEvent(event);
        fit();
    }
    void changeEvent(QEvent *event) override
    {
        ZelvaneText::changeEvent(event);
        // `fit` sets the font and so causes this very event; the flag stops it from calling
        // itself. A font set from outside is refitted, keeping its family and weight but not its
        // pixel size.
        if (event->type() == QEvent::FontChange && !m_fitting)
            fit();
    }
    void paintEvent(QPaintEvent *event) override
    {
        // The text may have changed (a translation) since the last fit.
        if (fittedPixelSize(text(), font(), m_pixelSize, contentsRect().width()) != font().pixelSize()) {
            // Nothing is drawn at the outdated size: `fit` ends with a repaint request, and by
            // then both sides of this comparison agree, so the widget does not keep refitting.
            fit();
            return;
        }
        ZelvaneText::paintEvent(event);
    }

private:
    void fit()
    {
        m_fitting = true;
        QFont fitted = font();
        // Fitting starts from the wanted size, not the current one, so the text grows back when
        // the width does.
        fitted.setPixelSize(fittedPixelSize(text(), font(), m_pixelSize, contentsRect().width()));
        if (fitted.pixelSize() != font().pixelSize())
            setFont(fitted);
        m_fitting = false;
        update();
    }
    int m_pixelSize;
    bool m_fitting = false;
};

QAbstractButton *localCloseButton(QWidget *context, std::function<void()> onClose)
{
    auto *button = new CloseButton(context);
    // The callback is moved into the connection and lives no longer than the button.
    QObject::connect(button, &QAbstractButton::clicked, button, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    return button;
}

QWidget *localPageTitleRow(QWidget *context, const QString &title, std::function<void()> onClose,
                           LocalPageTitleOptions options)
{
    auto *row = new QWidget(context);
    row->setObjectName(QStringLiteral("localPageTitleRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *leading = new QWidget(row);
    leading->setFixedWidth(options.sideWidth);
    auto *leadingLayout = new QHBoxLayout(leading);
    leadingLayout->setContentsMargins(0, 0, 0, 0);
    leadingLayout->setSpacing(4);
    // Adding an action to the layout makes it a child of the row, which then owns it.
    for (QWidget *action : options.leadingActions)
        leadingLayout->addWidget(action);
    leadingLayout->addStretch(1);
    layout->addWidget(leading);

    ZelvaneText *label = nullptr;
    if (options.fitTitle) {
        label = new ZelvaneFitText(title, options.fontSize, row);
    } else {
        label = new ZelvaneText(title, {zelvaneTextId(title)}, row);
        label->setMaxLines(1);
        label->setOverflow(ZelvaneText::Overflow::Ellipsis);
        // The title's own width is ignored and the stretch below gives it all that the side boxes
        // leave, so a long title cannot push the close button out.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    label->setObjectName(QStringLiteral("localPageTitle"));
    label->setAlignment(Qt::AlignCenter);
    // On a fitting title this font change triggers a refit; the size is the same one passed to its
    // constructor as the upper limit.
    label->setFont(textFont(options.fontSize, QFont::Bold));
    zelvaneSetTextColor(label, options.titleColor.value_or(QColor(Qt::white)));
    layout->addWidget(label, 1);

    auto *trailing = new QWidget(row);
    // Equal side boxes centre the title on the whole row. Another trailing width shifts it: in a
    // row 400 wide with 96 and 36, the title spans 96 to 364 and centres at 230 instead of 200.
    trailing->setFixedWidth(options.trailingWidth.value_or(options.sideWidth));
    auto *trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    trailingLayout->addStretch(1);
    trailingLayout->addWidget(localCloseButton(trailing, std::move(onClose)));
    layout->addWidget(trailing);
    return row;
}

// ---- The colour orb ----------------------------------------------------------------

ZelvaneColorOrb::ZelvaneColorOrb(std::optional<char16_t> icon, QColor color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_color(color)
{
    setObjectName(QStringLiteral("zelvaneColorOrb"));
    // The minimum also keeps the orb's outer radius above zero, which the painting divides by.
    setMinimumSize(72, 72);
}

void ZelvaneColorOrb::setColor(QColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ZelvaneColorOrb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double outer = std::min(width(), height()) / 2.0;
    const double radius = outer * 0.72;
    QRadialGradient glow(centre, outer);
    QColor inner = m_color;
    inner.setAlpha(150);
    QColor edge = m_color;
    edge.setAlpha(0);
    // The fade begins at the solid disc's rim, 0.72 of the way out, and reaches full transparency
    // at the widget's edge. At 120 by 120 the outer radius is 60 and the disc's 43.2.
    glow.setColorAt(radius / outer, inner);
    glow.setColorAt(1.0, edge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, outer, outer);
    painter.setBrush(m_color);
    painter.drawEllipse(centre, radius, radius);
    if (m_icon) {
        const double luminance = 0.2126 * m_color.redF() + 0.7152 * m_color.greenF() + 0.0722 * m_color.blueF();
        // Dark ink on light colours, white on the rest. Pure yellow gives 0.2126 + 0.7152 = 0.9278
        // and gets dark ink; pure red gives 0.2126 and gets white.
        const QColor ink = luminance > 0.6 ? QColor(0x15, 0x15, 0x15) : QColor(Qt::white);
        zelvaneDrawGlyph(painter, QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), *m_icon, ink,
                         int(radius));
    }
}

QWidget *zelvaneCurrentColorOrb(std::optional<char16_t> icon, QColor color, QWidget *parent)
{
    return new ZelvaneColorOrb(icon, color, parent);
}

// ---- The lamp action pair ----------------------------------------------------------------

namespace {

// Two buttons of one width side by side, centred; one under the other when
// the width is short.
class LampActionPair : public QWidget {
public:
    LampActionPair(QAbstractButton *first, QAbstractButton *second, QWidget *parent)
        : QWidget(parent), m_first(first), m_second(second)
    {
        setObjectName(QStringLiteral("lampActionButtons"));
        // The pair takes ownership of both buttons and positions them itself, without a layout.
        first->setParent(this);
        second->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Tells the parent's layout to ask `heightForWidth`, since stacking the buttons needs more
        // height.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QSize sizeHint() const override { return {2 * buttonWidth() + kGap, buttonHeight()}; }
    QSize minimumSizeHint() const override { return {buttonWidth(), 2 * buttonHeight() + kGap}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Uses the same test as `place`, so the height asked for matches the arrangement made.
        // With buttons 40 high it is 40 side by side and 92 stacked.
        return sideBySide(width) ? buttonHeight() : 2 * buttonHeight() + kGap;
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    // Placing again on show picks up the buttons' current size hints even when the pair's size has
    // not changed.
    void showEvent(QShowEvent *) override { place(); }

private:
    static constexpr int kGap = 12;
    int buttonWidth() const
    {
        return std::max({m_first->sizeHint().width(), m_second->sizeHint().width(), 150});
    }
    int buttonHeight() const { return std::max(m_first->sizeHint().height(), m_second->sizeHint().height()); }
    // With both buttons at the 150 minimum, they stand side by side from a width of 312.
    bool sideBySide(int width) const { return 2 * buttonWidth() + kGap <= width; }
    void place()
    {
        // On a pair narrower than one button the width is capped, and the button then elides its
        // label.
        const int w = std::min(buttonWidth(), width());
        const int h = buttonHeight();
        if (sideBySide(width())) {
            // At width 400 with buttons of 150, the first starts at 44 and the second at 206,
            // leaving 44 free at both ends.
            const int left = (width() - 2 * w - kGap) / 2;
            m_first->setGeometry(left, 0, w, h);
            m_second->setGeometry(left + w + kGap, 0, w, h);
        } else {
            const int left = (width() - w) / 2;
            m_first->setGeometry(left, 0, w, h);
            m_second->setGeometry(left, h + kGap, w, h);
        }
    }
    QAbstractButton *m_first;
    QAbstractButton *m_second;
};

} // namespace

QWidget *zelvaneLampActionButtons(std::function<void()> deleteAction, std::function<void()> renameAction,
                                  QWidget *parent)
{
    auto *rename = new ZelvaneStyledButton(QStringLiteral("RENOMMER"), zelvaneRenameButtonStyle(),
                                           ZelvaneStyledButton::Kind::filled, lamp_icons::edit);
    rename->setObjectName(QStringLiteral("lampRenameButton"));
    auto *remove = new ZelvaneStyledButton(QStringLiteral("SUPPRIMER"), zelvaneDeleteButtonStyle(),
                                           ZelvaneStyledButton::Kind::filled, lamp_icons::deleteForever);
    remove->setObjectName(QStringLiteral("lampDeleteButton"));
    // The buttons are created without a parent and get one here, in visual order: rename first,
    // delete second.
    auto *pair = new LampActionPair(rename, remove, parent);
    QObject::connect(rename, &QAbstractButton::clicked, pair, [renameAction = std::move(renameAction)] {
        if (renameAction)
            renameAction();
    });
    QObject::connect(remove, &QAbstractButton::clicked, pair, [deleteAction = std::move(deleteAction)] {
        if (deleteAction)
            deleteAction();
    });
    return pair;
}
