/*
 * Builds and paints the disco's controls, from START/STOP and the source carousel to the LIVE
 * CONSOLE header and the large control panel. Data comes down through refresh(): each part reads
 * the model, compares it with what it shows and changes only what differs, so frequent calls stay
 * cheap. Clicks go the other way, into the disco operations or a model update, and the widgets
 * follow when the resulting change signal brings the next refresh. The sharing help is an
 * exception, as its open state lives in the widget. Glows are drawn inside the widgets, which
 * therefore keep a kGlow margin around their frames.
 */
#include "disco/disco_panel_widget.h"

#include "base/async.h"
#include "base/revision_notifier.h"
#include "disco/disco_background_widget.h"
#include "disco/disco_group_selector_widget.h"
#include "disco/disco_meter_widget.h"
#include "disco/disco_mixer_widget.h"
#include "disco/disco_modes_widget.h"
#include "disco/disco_operations.h"
#include "disco/disco_page_values.h"
#include "link/hue_http.h"
#include "localization/published_texts.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "main/screen_shell.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "widgets/focus_ring.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QCache>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

namespace glyphs {
inline constexpr char16_t mic = 0xe029;
inline constexpr char16_t devices = 0xe1b1;
inline constexpr char16_t stop = 0xe047;
inline constexpr char16_t record = 0xe061;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t chevronLeft = 0xe5cb;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t expandLess = 0xe5ce;
inline constexpr char16_t graphicEq = 0xe1b8;
inline constexpr char16_t lightbulb = 0xe0f0;
inline constexpr char16_t tune = 0xe429;
inline constexpr char16_t equalizer = 0xe01d;
} // namespace glyphs

constexpr QRgb kStartColor = 0xFF00F5F5;
constexpr QRgb kStopColor = 0xFFFF1493;
constexpr QRgb kRetryColor = 0xFF00E5FF;
constexpr QRgb kRecordColor = 0xFFFF2D95;
constexpr QRgb kOrange = 0xFFFF9800;
// Room kept around a glowing part for its glow.
constexpr int kGlow = 8;

// Replaces the alpha instead of scaling it: a colour that was already half transparent comes out
// with exactly `alpha`.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QFont discoFont(int pixelSize, bool bold)
{
    QFont font = zelvaneFont(pixelSize, bold ? QFont::Bold : QFont::Normal);
    return font;
}

QFont glyphFont(int pixelSize)
{
    QFont font(kZelvaneIconFontFamily);
    font.setPixelSize(pixelSize);
    // Without font merging a glyph absent from the icon font is not borrowed from another
    // installed font, which could draw an unrelated shape for the same code point.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    return font;
}

QLabel *glyphLabel(char16_t glyph, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(glyphFont(size));
    label->setAlignment(Qt::AlignCenter);
    // The box is 4 px larger than the glyph and fixed, so swapping one icon for another does not
    // move the neighbours in the row.
    label->setFixedSize(size + 4, size + 4);
    // Lets a press on the icon reach the widget beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setText(QString(QChar(glyph)));
    zelvaneSetTextColor(label, color);
    return label;
}

// Called at each refresh of the panel, so the text is set only when the glyph differs. The colour
// is passed on each time, because it may follow the live beat while the glyph stays the same.
void setGlyph(QLabel *label, char16_t glyph, const QColor &color)
{
    const QString text(QChar{glyph});
    if (label->text() != text)
        label->setText(text);
    zelvaneSetTextColor(label, color);
}

// A program text (translated through its id), centred and wrapped.
ZelvaneText *discoText(const QString &french, int size, bool bold, const QColor &color, QWidget *parent)
{
    // The French text doubles as the key of its translation id. Callers that need a single line or
    // left alignment override the wrapping and centring set below.
    auto *text = new ZelvaneText(french, {zelvaneTextId(french)}, parent);
    text->setFont(discoFont(size, bold));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    zelvaneSetTextColor(text, color);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    return text;
}

// Shows `french` unless it already does (no translation looked up again).
void setSource(ZelvaneText *text, const QString &french)
{
    if (text->sourceText() != french)
        text->setSourceText(french);
}

// For parts that paint their own text: it gives the translation as it stands at the moment of the
// call, so a caller that keeps the result keeps that wording.
QString translated(const QString &french) { return zelvaneTranslatedText(french, {zelvaneTextId(french)}); }

// Asks for a repaint when new translations are published; a widget that calls translated() while
// painting, such as DiscoLightChoiceButton, then draws the new wording. With the receiver as the
// connection's context, the link ends when the widget is destroyed.
void followTranslations(QWidget *receiver)
{
    QObject::connect(&PublishedTexts::instance().revision(), &RevisionNotifier::changed, receiver,
                     [receiver] { receiver->update(); });
}

bool activationKey(const QKeyEvent *event)
{
    // Auto-repeat is left out so that holding the key down triggers one click, not a series that
    // would start and stop the show in turn.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat();
}

// The largest pixel size from `start` at which `text` fits `width`.
int fittedSize(const QString &text, QFont font, int start, int width)
{
    // Steps down one pixel at a time. Size 8 is the floor and is returned without being measured,
    // so a very long text may still be wider than `width`; the caller has to cope with that.
    // `font` is a copy, so the caller's font keeps its size.
    int size = start;
    for (; size > 8; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
    }
    return size;
}

// Makes a bare container with a vertical layout and hands the layout back through `layout`. The
// container owns it, and hiding the container hides everything placed in it.
QWidget *column(QWidget *parent, QVBoxLayout **layout, int spacing = 10)
{
    auto *widget = new QWidget(parent);
    auto *box = new QVBoxLayout(widget);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    *layout = box;
    return widget;
}

} // namespace

// ---- Glow --------------------------------------------------------------------------------

QPixmap discoGlowPixmap(QSize size, int radius, QColor color, int blur)
{
    // At most 8 MB of glows (counted in KB): a window being resized makes a
    // new size at every step, and the old ones go first.
    static QCache<QString, QPixmap> cache(8 * 1024);
    // Everything that changes the picture is part of the key, alpha included: the same shape at
    // 0.18 and at 0.45 opacity makes two entries.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(color.rgba(), 0, 16)
                            .arg(blur);
    if (QPixmap *kept = cache.object(key))
        return *kept;
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Rings from the outside in, each a little stronger: a soft edge.
    for (int ring = blur; ring >= 1; --ring) {
        // The strength grows with the square of the distance from the edge. With a blur of 8, the
        // outermost ring gets about 0.6 % of the colour's alpha and the innermost about 40 %.
        const double t = 1.0 - double(ring) / double(blur + 1);
        painter.setPen(QPen(withAlpha(color, color.alphaF() * t * t * 0.5), 1.0));
        // Ring `blur` lies half a pixel inside the pixmap's edge and ring 1 lies blur - 1 pixels
        // further in. The glow thus fills a band `blur` wide within `size`, and the caller's frame
        // has to start where that band ends.
        const QRectF area = QRectF(0, 0, size.width(), size.height()).adjusted(blur - ring + 0.5, blur - ring + 0.5,
                                                                               -(blur - ring) - 0.5, -(blur - ring) - 0.5);
        painter.drawRoundedRect(area, radius + ring, radius + ring);
    }
    painter.end();
    // The cost is the size in KB at 4 bytes a pixel: 100 x 100 counts as 39. The minimum of 1
    // keeps tiny glows from being free. QCache deletes at once an object that costs more than the
    // whole cache, so the local pixmap is returned and not the one handed to the cache.
    cache.insert(key, new QPixmap(pixmap), std::max<qsizetype>(1, qsizetype(size.width()) * size.height() * 4 / 1024));
    return pixmap;
}

// Draws the glow in eight pieces cut from one small pixmap, so the cache entry depends on radius,
// colour and blur but not on the widget's size. Resizing a large panel then reuses the same
// picture. The middle is left untouched, as the rings do not reach it.
void discoDrawGlow(QPainter &painter, QSize size, int radius, QColor color, int blur)
{
    // The corner piece has to hold the whole curve: radius plus blur, and 2 px to spare so that
    // the cut falls on the straight part. For radius 22 and blur 8 that is 32, and the small
    // pixmap is 65 px wide with one middle line at index 32.
    const int corner = radius + blur + 2;
    const int piece = 2 * corner + 1;
    const int w = size.width();
    const int h = size.height();
    // In a widget this small the corner pieces would leave no side to stretch, or would overlap,
    // so the glow is made at its exact size instead.
    if (w <= piece || h <= piece) {
        painter.drawPixmap(0, 0, discoGlowPixmap(size, radius, color, blur));
        return;
    }
    const QPixmap small = discoGlowPixmap(QSize(piece, piece), radius, color, blur);
    // Where the right and bottom corner pieces start in the small pixmap: 33 in the example of 65
    // px, just after the middle line.
    const int far = piece - corner;
    painter.drawPixmap(QRect(0, 0, corner, corner), small, QRect(0, 0, corner, corner));
    painter.drawPixmap(QRect(w - corner, 0, corner, corner), small, QRect(far, 0, corner, corner));
    painter.drawPixmap(QRect(0, h - corner, corner, corner), small, QRect(0, far, corner, corner));
    painter.drawPixmap(QRect(w - corner, h - corner, corner, corner), small, QRect(far, far, corner, corner));
    // The sides: the small glow's middle line, stretched.
    painter.drawPixmap(QRect(corner, 0, w - 2 * corner, corner), small, QRect(corner, 0, 1, corner));
    painter.drawPixmap(QRect(corner, h - corner, w - 2 * corner, corner), small, QRect(corner, far, 1, corner));
    painter.drawPixmap(QRect(0, corner, corner, h - 2 * corner), small, QRect(0, corner, corner, 1));
    painter.drawPixmap(QRect(w - corner, corner, corner, h - 2 * corner), small, QRect(far, corner, corner, 1));
}

// ---- Painted buttons ---------------------------------------------------------------------

DiscoPaintedButton::DiscoPaintedButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

// Adds Return and Enter to the keys QAbstractButton handles itself. animateClick shows the pressed
// state before it emits clicked, so a key press looks like a mouse press. The early return keeps
// the base class from handling the same event again.
void DiscoPaintedButton::keyPressEvent(QKeyEvent *event)
{
    if (activationKey(event)) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- START / STOP ---------------------------------------------------------------------------

DiscoStartStopButton::DiscoStartStopButton(QWidget *parent) : DiscoPaintedButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(discoFont(20, true));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTranslations(this);
    // Gives the button its first label; setStop lets this call through because m_shown is still
    // empty.
    setStop(false);
}

void DiscoStartStopButton::setStop(bool stop)
{
    const QString label = stop ? QStringLiteral("STOP DISCO") : QStringLiteral("START DISCO");
    // Refreshes repeat the same state often, and this skips the translation lookup and the
    // repaint. The test on m_shown matters for the first call, when the state may already match
    // but no label has been set.
    if (stop == m_stop && !m_shown.isEmpty())
        return;
    m_stop = stop;
    // Only the painted text is translated; text() and the accessible name keep the French label.
    m_shown = translated(label);
    setText(label);
    setAccessibleName(label);
    update();
}

QColor DiscoStartStopButton::fill() const { return QColor::fromRgba(m_stop ? kStopColor : kStartColor); }

// 64 px of button plus 8 px of glow above and below make 80. The horizontal policy is Expanding,
// so 240 is a preference and the layout may give more.
QSize DiscoStartStopButton::sizeHint() const { return {240, 64 + 2 * kGlow}; }
QSize DiscoStartStopButton::minimumSizeHint() const { return {160, 64 + 2 * kGlow}; }

void DiscoStartStopButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Grey stands for disabled, which DiscoStartStop sets while a start is on its way. The glow,
    // the border and the text colour are all derived from this one value.
    const QColor colour = isEnabled() ? fill() : QColor(90, 90, 90);
    // The glow takes the whole widget, while the frame below is inset by kGlow on each side to
    // leave its band visible.
    painter.drawPixmap(0, 0, discoGlowPixmap(size(), 18, withAlpha(colour, 0.6), kGlow));
    const QRectF frame = QRectF(rect()).adjusted(kGlow, kGlow, -kGlow, -kGlow);
    // The black frame with its 2-pixel border, the fill inside it.
    painter.setPen(QPen(colour, 2.0));
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 18, 18);
    const QRectF inner = frame.adjusted(5, 5, -5, -5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? colour.darker(115) : colour);
    painter.drawRoundedRect(inner, 14, 14);
    const QColor text = hueReadableTextColor(colour);
    QFont font = this->font();
    const int glyphSize = 26;
    // The room left for the text after the glyph and 40 px for the gap and the side margins. At
    // the minimum width of 160, the frame is 144 wide, the inner fill 134, and 68 remain. The
    // lower bound of 40 keeps the fitting width positive in a narrower widget.
    const int room = int(inner.width()) - glyphSize - 40;
    font.setPixelSize(fittedSize(m_shown, font, 20, std::max(40, room)));
    const int textWidth = QFontMetrics(font).horizontalAdvance(m_shown);
    // Centres glyph, 10 px gap and text as one block. With an inner width of 134 and a text of 68,
    // the block is 104 wide and starts 15 px from the inner edge.
    const double start = inner.center().x() - (glyphSize + 10 + textWidth) / 2.0;
    painter.setFont(glyphFont(glyphSize));
    painter.setPen(text);
    painter.drawText(QRectF(start, inner.top(), glyphSize, inner.height()), Qt::AlignCenter,
                     QString(QChar(m_stop ? glyphs::stop : glyphs::mic)));
    painter.setFont(font);
    // The 2 extra pixels leave slack for rounding, since the measured advance is a whole number
    // and the start may be fractional.
    painter.drawText(QRectF(start + glyphSize + 10, inner.top(), textWidth + 2, inner.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, m_shown);
    if (hasFocus())
        zelvaneDrawFocusRing(painter, frame, 18);
}

void DiscoStartStopButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

namespace {
// The orange card that takes START DISCO's place while a remote connection
// is in use: its tinted ground and border are painted here.
class DiscoLocalConnectionCard : public QWidget {
public:
    explicit DiscoLocalConnectionCard(MainScreenState &state, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("discoLocalConnectionCard"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 16);
        layout->setSpacing(10);
        const QColor orange = QColor::fromRgba(kOrange);
        auto *title = discoText(QStringLiteral("ZELVANE DISCO NÉCESSITE UNE CONNEXION LOCALE"), 15, true, orange, this);
        title->setObjectName(QStringLiteral("discoLocalConnectionTitle"));
        layout->addWidget(title);
        auto *line = discoText(QStringLiteral("La connexion distante ajoute un délai aux changements de lumière. Connecte "
                                              "cet appareil au réseau de la maison et utilise une connexion locale au "
                                              "Bridge."),
                               13, false, QColor(255, 255, 255, 220), this);
        layout->addWidget(line);
        auto *choose = new ZelvaneStyledButton(QStringLiteral("CHOISIR LA CONNEXION LOCALE"),
                                               {QColor::fromRgba(kStartColor), Qt::black},
                                               ZelvaneStyledButton::Kind::filled, std::nullopt, this);
        choose->setObjectName(QStringLiteral("discoChooseLocalConnection"));
        layout->addWidget(choose, 0, Qt::AlignHCenter);
        // The connection dialog's task is spawned and can still be running after the click handler
        // returns, so the model and the window are handed over as guarded pointers that become
        // null if their object is destroyed.
        QPointer<MainScreenState> model(&state);
        connect(choose, &QAbstractButton::clicked, this, [this, model] {
            zelvaneSpawn(chooseConnectionMode(model, QPointer<QWidget>(window())), "DISCO : mode de connexion");
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor orange = QColor::fromRgba(kOrange);
        painter.setPen(QPen(withAlpha(orange, 0.85), 1.2));
        painter.setBrush(withAlpha(orange, 0.08));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};
} // namespace

DiscoStartStop::DiscoStartStop(MainScreenState &state, const QString &name, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    // The container takes the name with a suffix, so the plain name finds the button itself. The
    // name also tells apart the two instances, the one inside the panel and the one below it.
    setObjectName(name + QStringLiteral("Place"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_button = new DiscoStartStopButton(this);
    m_button->setObjectName(name);
    layout->addWidget(m_button);
    m_card = new DiscoLocalConnectionCard(state, this);
    // Hidden from the start, which matches the visible button; refresh switches both together, so
    // exactly one of them is shown afterwards.
    m_card->hide();
    layout->addWidget(m_card);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        // The same call serves START and STOP, because the operation itself looks at whether a
        // disco is running. The arguments mean a real show, not a preview, and a user gesture.
        zelvaneSpawn(zelvaneDiscoOperations(m_state).toggleDiscoBpm(false, true), "DISCO : START/STOP");
    });
    refresh();
}

void DiscoStartStop::refresh()
{
    const MainEffectsModel &effects = m_state.effects;
    // The connection is read only when the card may show (a running show
    // keeps STOP): it reads the stored key.
    const bool active = effects.discoRunning && !effects.discoPreview;
    // The `&&` stops before hueDiscoRequiresLocal() when a real show runs, which is what keeps the
    // stored key from being read on each beat's refresh. The form is `stop` in that case whatever
    // the third argument says.
    const DiscoStartStopForm form =
        discoStartStopForm(effects.discoRunning, effects.discoPreview, !active && hueDiscoRequiresLocal());
    const bool card = form == DiscoStartStopForm::localConnectionCard;
    // isVisibleTo tells whether the card would show if this container did. isVisible would be
    // false whenever the page is hidden, and the comparison would then set the visibility again
    // for no reason.
    if (m_card->isVisibleTo(this) != card) {
        m_card->setVisible(card);
        m_button->setVisible(!card);
    }
    m_button->setStop(form == DiscoStartStopForm::stop);
    // A toggle that arrives while another is still on its way is refused, so the button is greyed
    // out for that time instead of taking a press without effect.
    m_button->setEnabled(!zelvaneDiscoOperations(m_state).model.discoStarting);
}

// ---- The audio source carousel ----------------------------------------------------------------

DiscoSourceNavigationButton::DiscoSourceNavigationButton(int direction, QColor accent, QWidget *parent)
    : DiscoPaintedButton(parent), m_direction(direction), m_accent(accent)
{
    // The sign of `direction` chooses the object name, the tip and the chevron; the step itself is
    // given by the selector that connects the button.
    const bool previous = direction < 0;
    setObjectName(previous ? QStringLiteral("discoSourcePrevious") : QStringLiteral("discoSourceNext"));
    const QString tip = previous ? QStringLiteral("Source précédente") : QStringLiteral("Source suivante");
    setAccessibleName(tip);
    auto *tooltip = new ZelvaneTooltip(this, tip);
    Q_UNUSED(tooltip);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
}

void DiscoSourceNavigationButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(withAlpha(m_accent, 0.6), 1.2));
    painter.setBrush(isDown() ? withAlpha(m_accent, 0.25) : withAlpha(m_accent, 0.10));
    painter.drawRoundedRect(area, 8, 8);
    zelvaneDrawGlyph(painter, area, m_direction < 0 ? glyphs::chevronLeft : glyphs::chevronRight, m_accent, 26);
    if (hasFocus())
        zelvaneDrawFocusRing(painter, area, 8);
}

DiscoAudioSourceSelector::DiscoAudioSourceSelector(MainScreenState &state, QColor accent, QWidget *parent)
    : QWidget(parent), m_state(state), m_accent(accent)
{
    setObjectName(QStringLiteral("discoAudioSourceSelector"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    auto *previous = new DiscoSourceNavigationButton(-1, accent, this);
    auto *next = new DiscoSourceNavigationButton(1, accent, this);
    m_icon = glyphLabel(glyphs::devices, 24, accent, this);
    m_icon->setObjectName(QStringLiteral("discoSourceIcon"));
    m_label = new ZelvaneText(QString(), zelvaneSharedTextIds(), this);
    m_label->setObjectName(QStringLiteral("discoSourceLabel"));
    m_label->setFont(discoFont(16, true));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setOverflow(ZelvaneText::Overflow::Ellipsis);
    m_label->setMaxLines(1);
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    zelvaneSetTextColor(m_label, accent);
    row->addWidget(previous);
    // This stretch and its twin after the label share the free width, which keeps the icon and
    // label centred between the two arrows as the label's length changes.
    row->addStretch(1);
    row->addWidget(m_icon);
    row->addWidget(m_label, 0);
    row->addStretch(1);
    row->addWidget(next);
    // Changes the model alone; the icon and label follow when the change signal leads to
    // refresh(). The small lambda is copied into both connections, so it may go out of scope when
    // the constructor ends.
    const auto select = [this](int step) { zelvaneDiscoOperations(m_state).select(step); };
    connect(previous, &QAbstractButton::clicked, this, [select] { select(-1); });
    connect(next, &QAbstractButton::clicked, this, [select] { select(1); });
    refresh();
}

void DiscoAudioSourceSelector::refresh()
{
    const int position = discoAudioSourcePosition(zelvaneDiscoOperations(m_state).model.discoAudioSource);
    // Compares positions, not ids. An unknown id counts as position 0 and is shown as the
    // microphone, and the change signals of a running show leave the icon and text alone.
    if (position == m_shown)
        return;
    m_shown = position;
    const DiscoAudioSourceEntry &entry = discoAudioSourceEntries()[size_t(position)];
    setGlyph(m_icon, entry.icon, m_accent);
    m_label->setSourceText(entry.label);
}

void DiscoAudioSourceSelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_accent, 1.4));
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
}

// ---- LIVE CONSOLE -----------------------------------------------------------------------------------

DiscoSectionHeader::DiscoSectionHeader(MainScreenState &state, QColor accent, QWidget *parent)
    : QWidget(parent), m_state(state), m_accent(accent)
{
    setObjectName(QStringLiteral("discoSectionHeader"));
    setFixedHeight(34 + 2 * kGlow);
    m_disc = new QWidget(this);
    m_disc->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A transparent holder laid exactly over the disc that paintEvent draws, so the meter appears
    // on top of it. Both use kGlow as origin and 34 as size and have to be changed together.
    m_disc->setGeometry(kGlow, kGlow, 34, 34);
    m_meter = new DiscoLiveConsoleMeter(m_disc);
    m_meter->move(7, 7);
    m_title = discoText(QStringLiteral("LIVE CONSOLE"), 15, true, Qt::white, this);
    m_title->setObjectName(QStringLiteral("discoLiveConsoleTitle"));
    m_title->setWordWrap(false);
    refresh();
}

void DiscoSectionHeader::refresh()
{
    const MainEffectsModel &effects = m_state.effects;
    const DiscoModel &model = zelvaneDiscoOperations(m_state).model;
    // A preview does not count as running here, so the meter stays in its resting shape during an
    // audio test. The tempo passed on is the base tempo times the speed: 120 BPM at speed 1.5
    // gives 180.
    m_meter->configure(effects.discoRunning && !effects.discoPreview, model.discoManualRhythm, model.discoAudioLevel,
                       model.discoBpm * model.discoSpeed, Qt::black);
}

// The header has no layout, so the title is placed by hand: 8 px of glow, the 34 px disc and a 12
// px gap put it at x = 54, centred in the height. paintEvent starts its line from this geometry.
void DiscoSectionHeader::resizeEvent(QResizeEvent *)
{
    const int x = kGlow + 34 + 12;
    const QSize title = m_title->sizeHint();
    m_title->setGeometry(x, (height() - title.height()) / 2, title.width(), title.height());
}

void DiscoSectionHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect disc(kGlow, kGlow, 34, 34);
    painter.drawPixmap(0, 0, discoGlowPixmap(QSize(34 + 2 * kGlow, 34 + 2 * kGlow), 17, withAlpha(m_accent, 0.32), kGlow));
    QLinearGradient fill(disc.topLeft(), disc.bottomRight());
    fill.setColorAt(0, m_accent);
    fill.setColorAt(1, QColor::fromRgba(kRecordColor));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    // The line fading from the accent after the title.
    const int from = m_title->geometry().right() + 12;
    // When the title reaches almost to the right edge there is no room for the line, and the width
    // computed below could even be negative.
    if (from < width() - 4) {
        QLinearGradient line(from, 0, width(), 0);
        line.setColorAt(0, m_accent);
        line.setColorAt(1, Qt::transparent);
        painter.fillRect(QRectF(from, height() / 2.0 - 1, width() - from, 2), line);
    }
}

// ---- The control panel's own parts -----------------------------------------------------------------

// The large tempo line, scaled down to fit; a tap freezes or frees its blink.
class DiscoTempoDisplay : public DiscoPaintedButton {
public:
    explicit DiscoTempoDisplay(QWidget *parent) : DiscoPaintedButton(parent)
    {
        setObjectName(QStringLiteral("discoTempoDisplay"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFont(discoFont(44, true));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(60);
    }
    // Text and colour are compared together because the blink changes the colour alone. On odd
    // beats of a show the colour equals the panel's ground: the digits vanish while the widget
    // keeps its place, its focus and its click.
    void display(const QString &text, QColor color)
    {
        if (text == m_text && color == m_color)
            return;
        m_text = text;
        m_color = color;
        setText(text);
        setAccessibleName(text);
        update();
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QFont font = this->font();
        // Long texts shrink from 44 px until they fit with 4 px free on each side. The widget's
        // height is fixed at 60, so the parts below do not move when the size changes.
        font.setPixelSize(fittedSize(m_text, font, 44, width() - 8));
        painter.setFont(font);
        painter.setPen(m_color);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
        if (hasFocus())
            zelvaneDrawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 10);
    }

private:
    QString m_text;
    QColor m_color = Qt::white;
};

// The sound level, 0..1, in the accent.
class DiscoLevelBar : public QWidget {
public:
    DiscoLevelBar(QColor accent, QWidget *parent) : QWidget(parent), m_accent(accent)
    {
        setObjectName(QStringLiteral("discoLevelBar"));
        setFixedHeight(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Niveau audio DISCO"));
    }
    // The old width is measured before the new value is stored. On a bar 200 px wide, going from
    // 0.500 to 0.502 keeps 100 px filled and asks for no repaint, though value() already returns
    // 0.502.
    void setValue(double value)
    {
        if (value == m_value)
            return;
        // Repaints only when the filled width moves by a pixel.
        const int before = filled(m_value);
        m_value = value;
        if (filled(value) != before)
            update();
    }
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 30));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        const int w = filled(m_value);
        if (w > 0) {
            painter.setBrush(m_accent);
            painter.drawRoundedRect(QRectF(0, 0, w, height()), 5, 5);
        }
    }

private:
    // Clamps here as well, so a value outside 0..1 cannot paint beyond the bar; setValue and
    // paintEvent share this rounding and agree on what counts as a change.
    int filled(double value) const { return int(std::round(std::clamp(value, 0.0, 1.0) * width())); }
    QColor m_accent;
    double m_value = 0;
};

// The target chips, centred and wrapped; each name elided with "…".
class DiscoTargetChips : public QWidget {
public:
    explicit DiscoTargetChips(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("discoTargetChips"));
        setFont(discoFont(12, true));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    void setChips(const QStringList &chips)
    {
        if (chips == m_chips)
            return;
        m_chips = chips;
        setAccessibleName(chips.join(QStringLiteral(", ")));
        // New names can need more or fewer rows, so the parent layout has to ask heightForWidth
        // again; a repaint alone would draw the new rows within the old height.
        updateGeometry();
        update();
    }
    const QStringList &chips() const { return m_chips; }
    bool hasHeightForWidth() const override { return true; }
    // Each row takes 30 px: a chip of 24 and a gap of 6. paintEvent advances by the same 30, so
    // the two numbers belong together.
    int heightForWidth(int width) const override { return layoutRows(width).size() * 30; }
    QSize sizeHint() const override { return {200, heightForWidth(std::max(width(), 200))}; }
    QSize minimumSizeHint() const override { return {60, 30}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font());
        const auto rows = layoutRows(width());
        int y = 2;
        for (const QList<QPair<QString, int>> &row : rows) {
            // Starts at -6 to cancel the gap counted after the last chip. Chips of 60 and 80 px
            // give -6 + 66 + 86 = 146, the true width of the row, which is then centred.
            int total = -6;
            for (const auto &chip : row)
                total += chip.second + 6;
            int x = (width() - total) / 2;
            for (const auto &chip : row) {
                const QRectF box(x, y, chip.second, 24);
                painter.setPen(QPen(QColor(255, 255, 255, 80), 1));
                painter.setBrush(QColor(255, 255, 255, 20));
                painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
                painter.setPen(Qt::white);
                painter.drawText(box.adjusted(10, 0, -10, 0), Qt::AlignCenter, chip.first);
                x += chip.second + 6;
            }
            y += 30;
        }
    }

private:
    // Rows of (elided text, chip width) that fit `width`.
    QList<QList<QPair<QString, int>>> layoutRows(int width) const
    {
        const QFontMetrics metrics(font());
        QList<QList<QPair<QString, int>>> rows;
        int used = 0;
        for (const QString &chip : m_chips) {
            // The name is elided to the width less 20, the chip's padding of 10 on each side, so
            // one long name still fits a row by itself. The bound of 20 keeps the elision width
            // positive in a very narrow widget.
            const QString text = metrics.elidedText(chip, Qt::ElideRight, std::max(20, width - 20));
            const int w = metrics.horizontalAdvance(text) + 20;
            // `used` is the row's width so far. It starts at -6 so that the first chip brings no
            // gap: 60 gives 60, and a chip of 80 after it needs 146. In a width of 140 that second
            // chip opens a new row.
            if (rows.isEmpty() || used + 6 + w > width) {
                rows.append(QList<QPair<QString, int>>());
                used = -6;
            }
            rows.last().append({text, w});
            used += 6 + w;
        }
        // An empty list still yields one empty row, which keeps the height at 30 instead of 0.
        if (rows.isEmpty())
            rows.append(QList<QPair<QString, int>>());
        return rows;
    }
    QStringList m_chips;
};

// "CHOIX DES LUMIÈRES" / "FERMER LE CHOIX DES LUMIÈRES" with the bulb, the
// chevron and the target type under the title.
class DiscoLightChoiceButton : public DiscoPaintedButton {
public:
    DiscoLightChoiceButton(QColor accent, QWidget *parent) : DiscoPaintedButton(parent), m_accent(accent)
    {
        setObjectName(QStringLiteral("discoLightChoiceButton"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(62);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        followTranslations(this);
    }
    // `type` arrives as the French label and is translated while painting, so the comparison with
    // the stored value does not depend on the language in use.
    void display(bool open, const QString &type)
    {
        if (open == m_open && type == m_type)
            return;
        m_open = open;
        m_type = type;
        setAccessibleName(title());
        update();
    }
    QString title() const
    {
        return m_open ? QStringLiteral("FERMER LE CHOIX DES LUMIÈRES") : QStringLiteral("CHOIX DES LUMIÈRES");
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(withAlpha(m_accent, 0.5), 1));
        painter.setBrush(isDown() ? withAlpha(m_accent, 0.2) : QColor(255, 255, 255, 14));
        painter.drawRoundedRect(area, 12, 12);
        zelvaneDrawGlyph(painter, QRectF(10, 0, 30, height()), glyphs::lightbulb, m_accent, 24);
        zelvaneDrawGlyph(painter, QRectF(width() - 40, 0, 30, height()), m_open ? glyphs::expandLess : glyphs::expandMore,
                         Qt::white, 26);
        const QString shown = translated(title());
        QFont font = discoFont(15, true);
        // Fitted to 4 px less than the rectangle it is drawn in. The 48 px kept on each side are
        // for the bulb and the chevron, so a long translation shrinks instead of running under
        // them.
        font.setPixelSize(fittedSize(shown, font, 15, width() - 100));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(48, 8, width() - 96, 26), Qt::AlignCenter, shown);
        painter.setFont(discoFont(11, true));
        painter.setPen(withAlpha(m_accent, 0.9));
        painter.drawText(QRectF(48, 34, width() - 96, 20), Qt::AlignCenter, translated(m_type));
        if (hasFocus())
            zelvaneDrawFocusRing(painter, area, 12);
    }

private:
    QColor m_accent;
    bool m_open = false;
    QString m_type;
};

namespace {
// A full-width strip with a bar in the colour on its left, the icon and the
// title in the colour.
QWidget *discoConsoleLabel(char16_t icon, const QString &title, QColor color, const QString &name, QWidget *parent)
{
    auto *strip = new QWidget(parent);
    strip->setObjectName(name);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    auto *bar = new ZelvanePanel(color, 2, strip);
    bar->setFixedSize(4, 22);
    row->addWidget(bar);
    row->addWidget(glyphLabel(icon, 20, color, strip));
    auto *text = discoText(title, 14, true, color, strip);
    // Overrides the centring and wrapping of discoText: a strip title stays on one line, right
    // after its icon.
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text->setWordWrap(false);
    row->addWidget(text, 1);
    return strip;
}
} // namespace

// ---- The control panel ----------------------------------------------------------------------------------

DiscoBpmMicroPanel::DiscoBpmMicroPanel(MainScreenState &state, QColor accent, QWidget *parent)
    : QWidget(parent), m_state(state), m_ops(zelvaneDiscoOperations(state)), m_accent(accent)
{
    setObjectName(QStringLiteral("discoBpmMicroPanel"));
    auto *layout = new QVBoxLayout(this);
    // The painted box begins kGlow inside the widget, so the margins add the glow to the inner
    // padding; with 14 alone the content would sit 6 px from the border.
    layout->setContentsMargins(kGlow + 14, kGlow + 14, kGlow + 14, kGlow + 16);
    layout->setSpacing(12);

    // 1. The source.
    auto *heading = discoText(QStringLiteral("AUDIO SOURCE"), 13, true, QColor(255, 255, 255, 190), this);
    heading->setObjectName(QStringLiteral("discoAudioSourceHeading"));
    heading->setWordWrap(false);
    layout->addWidget(heading);
    auto *sourceRow = new QHBoxLayout;
    sourceRow->setSpacing(8);
    sourceRow->addStretch(1);
    m_sourceIcon = glyphLabel(glyphs::devices, 24, accent, this);
    m_sourceIcon->setObjectName(QStringLiteral("discoPanelSourceIcon"));
    sourceRow->addWidget(m_sourceIcon);
    m_sourceLabel = discoText(QStringLiteral("INTERNE"), 20, true, accent, this);
    m_sourceLabel->setObjectName(QStringLiteral("discoPanelSourceLabel"));
    m_sourceLabel->setWordWrap(false);
    sourceRow->addWidget(m_sourceLabel);
    sourceRow->addStretch(1);
    layout->addLayout(sourceRow);

    // 2. The tempo; 3. the active selection; 4. START/STOP.
    m_tempo = new DiscoTempoDisplay(this);
    layout->addWidget(m_tempo);
    connect(m_tempo, &QAbstractButton::clicked, this, [this] {
        // Flips the flag through model.update, so the change is signalled and the next refresh
        // passes the frozen state to the line's colour. The running beat is not touched.
        m_ops.model.update([this] { m_ops.model.discoTempoFrozen = !m_ops.model.discoTempoFrozen; });
    });
    m_selection = new ZelvaneText(QString(), zelvaneSharedTextIds(), this);
    m_selection->setObjectName(QStringLiteral("discoActiveSelection"));
    // The line can contain a favourite's name typed by the user, so it is shown as plain text and
    // any markup in it appears literally.
    m_selection->setTextFormat(Qt::PlainText);
    m_selection->setFont(discoFont(14, true));
    m_selection->setAlignment(Qt::AlignCenter);
    m_selection->setOverflow(ZelvaneText::Overflow::Ellipsis);
    m_selection->setMaxLines(1);
    // With the Ignored policy a long favourite name does not widen the panel; it gets the width
    // there is and ends in an ellipsis.
    m_selection->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    zelvaneSetTextColor(m_selection, accent);
    layout->addWidget(m_selection);
    m_startStop = new DiscoStartStop(state, QStringLiteral("discoPanelStartStopButton"), this);
    layout->addWidget(m_startStop);

    // 5. The sound rhythm's area.
    QVBoxLayout *autoColumn = nullptr;
    m_autoArea = column(this, &autoColumn, 10);
    m_autoArea->setObjectName(QStringLiteral("discoAutoArea"));
    auto *levelRow = new QHBoxLayout;
    levelRow->setSpacing(10);
    m_levelIcon = glyphLabel(glyphs::graphicEq, 22, accent, m_autoArea);
    m_levelIcon->setObjectName(QStringLiteral("discoLevelIcon"));
    levelRow->addWidget(m_levelIcon);
    m_level = new DiscoLevelBar(accent, m_autoArea);
    levelRow->addWidget(m_level, 1);
    autoColumn->addLayout(levelRow);

    QVBoxLayout *failureColumn = nullptr;
    m_failure = column(m_autoArea, &failureColumn, 8);
    m_failure->setObjectName(QStringLiteral("discoAudioFailure"));
    m_status = new ZelvaneText(QString(), zelvaneSharedTextIds(), m_failure);
    m_status->setObjectName(QStringLiteral("discoStatusText"));
    m_status->setComposite(true);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(discoFont(13, false));
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    zelvaneSetTextColor(m_status, QColor(255, 255, 255, 225));
    failureColumn->addWidget(m_status);
    m_retry = new ZelvaneStyledButton(QStringLiteral("RÉESSAYER L’AUDIO"), {QColor::fromRgba(kRetryColor), Qt::black},
                                      ZelvaneStyledButton::Kind::filled, glyphs::refresh, m_failure);
    m_retry->setObjectName(QStringLiteral("discoRetryAudioButton"));
    failureColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    // Starts an audio test, not a show: the first argument asks for a preview and the second marks
    // the press as a user gesture.
    connect(m_retry, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(m_ops.toggleDiscoBpm(true, true), "DISCO : réessayer l’audio"); });
    autoColumn->addWidget(m_failure);

    QVBoxLayout *helpColumn = nullptr;
    m_sharingHelp = column(m_autoArea, &helpColumn, 8);
    m_sharingHelp->setObjectName(QStringLiteral("disco-audio-sharing-help"));
    auto *toggle = new ZelvaneStyledButton(QStringLiteral("PARTAGE AUDIO"), {Qt::transparent, accent},
                                           ZelvaneStyledButton::Kind::text, glyphs::expandMore, m_sharingHelp);
    toggle->setObjectName(QStringLiteral("discoSharingHelpToggle"));
    m_sharingToggle = toggle;
    helpColumn->addWidget(toggle, 0, Qt::AlignHCenter);
    QVBoxLayout *textsColumn = nullptr;
    m_sharingTexts = column(m_sharingHelp, &textsColumn, 8);
    m_sharingTexts->setObjectName(QStringLiteral("discoSharingHelpTexts"));
    const QColor soft(255, 255, 255, 200);
    textsColumn->addWidget(discoText(
        QStringLiteral("Fais réagir tes lumières au son de ton téléphone, de ta tablette ou de ton ordinateur."), 13, false,
        soft, m_sharingTexts));
    textsColumn->addWidget(discoText(QStringLiteral("Autorise le partage audio si demandé. Ton appareil va te demander une "
                                                    "autorisation pour accéder à l’audio de ton téléphone, ta tablette ou "
                                                    "ton ordinateur."),
                                     13, true, Qt::white, m_sharingTexts));
    textsColumn->addWidget(discoText(
        QStringLiteral("Sur Android, cette demande peut s’appeler « Enregistrement/projection d’écran ». ZELVANE analyse "
                       "uniquement le son en direct : aucun fichier audio ou vidéo n’est enregistré. La capture du son "
                       "dépend de ton appareil et de l’application utilisée. ZELVANE DISCO fonctionne en connexion locale "
                       "avec ton Bridge Hue."),
        12, false, soft, m_sharingTexts));
    m_sharingTexts->hide();
    helpColumn->addWidget(m_sharingTexts);
    // Whether the help is open is read from the texts' own visibility. refresh() shows or hides
    // the whole help block but not these texts, so the user's choice survives a switch to the
    // microphone and back.
    connect(toggle, &QAbstractButton::clicked, this, [this, toggle] {
        const bool open = !m_sharingTexts->isVisibleTo(m_sharingHelp);
        m_sharingTexts->setVisible(open);
        toggle->setContent(toggle->label(), toggle->buttonStyle(), open ? glyphs::expandLess : glyphs::expandMore);
    });
    autoColumn->addWidget(m_sharingHelp);
    m_microLine = discoText(QStringLiteral("Pour une chaîne stéréo, un DJ ou une source externe. Micro analysé sur cet "
                                           "appareil, sans enregistrement."),
                            13, false, soft, m_autoArea);
    m_microLine->setObjectName(QStringLiteral("discoMicroLine"));
    autoColumn->addWidget(m_microLine);
    layout->addWidget(m_autoArea);

    // 6. The light choice.
    auto *lightBox = new ZelvanePanel(QColor(0, 0, 0, 110), 14, this);
    lightBox->setObjectName(QStringLiteral("discoLightChoiceBox"));
    auto *lightColumn = new QVBoxLayout(lightBox);
    lightColumn->setContentsMargins(8, 8, 8, 10);
    lightColumn->setSpacing(8);
    m_lightChoice = new DiscoLightChoiceButton(accent, lightBox);
    lightColumn->addWidget(m_lightChoice);
    connect(m_lightChoice, &QAbstractButton::clicked, this, [this] {
        // The open state is kept in the model, not in this button, so both the button's title and
        // the selector's visibility follow from one flag at the next refresh.
        m_ops.model.update([this] { m_ops.model.discoLightChoiceOpen = !m_ops.model.discoLightChoiceOpen; });
    });
    m_chips = new DiscoTargetChips(lightBox);
    lightColumn->addWidget(m_chips);
    // Only the empty slot is made here. refresh() fills it the first time the choice is opened,
    // which spares building the selector for users who leave it closed.
    m_groupSelector = column(lightBox, &m_groupSelectorSlot, 8);
    m_groupSelector->setObjectName(QStringLiteral("discoGroupSelectorSlot"));
    m_groupSelector->hide();
    lightColumn->addWidget(m_groupSelector);
    layout->addWidget(lightBox);

    // 7. Modes and favourites, the record button, the backgrounds.
    layout->addWidget(discoConsoleLabel(glyphs::tune, QStringLiteral("MODE & FAVORIS"), accent,
                                        QStringLiteral("discoModeFavoritesLabel"), this));
    QWidget *modes = column(this, &m_modesFavoritesSlot, 10);
    modes->setObjectName(QStringLiteral("discoModesFavoritesSlot"));
    layout->addWidget(modes);
    m_modesFavorites = new DiscoModesFavoritesSection(state, accent, modes);
    m_modesFavoritesSlot->addWidget(m_modesFavorites);
    m_record = new ZelvaneStyledButton(QStringLiteral("ENREGISTRE CES RÉGLAGES"), {QColor::fromRgba(kRecordColor), Qt::white},
                                       ZelvaneStyledButton::Kind::filled, glyphs::record, this);
    m_record->setObjectName(QStringLiteral("discoRecordFavoriteButton"));
    m_record->setMinimumHeight(64);
    m_record->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_record);
    connect(m_record, &QAbstractButton::clicked, this, [this] { m_ops.recordCurrentDiscoFavorite(); });
    m_savedLine = discoText(QStringLiteral("Enregistrés dans les modes favoris"), 13, true, accent, this);
    m_savedLine->setObjectName(QStringLiteral("discoFavoriteSavedLine"));
    // Follows model.discoFavoriteSaved: the recording operation raises the flag for a short time,
    // and refresh() shows and hides the line with it.
    m_savedLine->hide();
    layout->addWidget(m_savedLine);
    layout->addWidget(discoModeSectionDivider(this));
    QWidget *backgrounds = column(this, &m_backgroundsSlot, 10);
    backgrounds->setObjectName(QStringLiteral("discoBackgroundsSlot"));
    layout->addWidget(backgrounds);
    m_backgrounds = new DiscoBackgroundsSection(state, accent, backgrounds);
    m_backgroundsSlot->addWidget(m_backgrounds);

    // 8. The rhythm and light mixer.
    layout->addWidget(discoConsoleLabel(glyphs::equalizer, QStringLiteral("RHYTHM & LIGHT MIXER"), accent,
                                        QStringLiteral("discoMixerLabel"), this));
    QWidget *mixer = column(this, &m_mixerSlot, 10);
    mixer->setObjectName(QStringLiteral("discoMixerSlot"));
    layout->addWidget(mixer);
    m_mixer = new DiscoMixer(state, accent, mixer);
    m_mixerSlot->addWidget(m_mixer);

    // Has to stay last: refresh() uses the parts without null checks, so each of them must exist
    // by now.
    refresh();
}

// Brings each part in line with the model. It may run on each beat and each audio reading, so
// visibility is changed only on a difference and the parts ignore values they already show.
// Visibility is compared through isVisibleTo, which gives the right answer even while the panel
// itself is not on screen.
void DiscoBpmMicroPanel::refresh()
{
    const MainEffectsModel &effects = m_state.effects;
    const DiscoModel &model = m_ops.model;
    const bool running = effects.discoRunning;
    const bool micro = model.discoAudioSource == QStringLiteral("micro");
    const QColor live = discoLiveColor(model.discoBeatIndex);

    // `running` includes an audio test, so the icon takes the live colour during a preview too,
    // although START/STOP treats a preview as not running.
    setGlyph(m_sourceIcon, micro ? glyphs::mic : glyphs::devices, running ? live : m_accent);
    setSource(m_sourceLabel, discoSourceShortLabel(model.discoAudioSource));

    const bool tempoShown = discoTempoShown(model.discoManualRhythm, model.discoTapTempoSet);
    if (m_tempo->isVisibleTo(this) != tempoShown)
        m_tempo->setVisible(tempoShown);
    // A hidden tempo line is not updated. That leaves nothing stale on screen, because the refresh
    // that shows it again also comes through here with current values.
    if (tempoShown)
        m_tempo->display(discoTempoText(model.discoManualRhythm, model.discoBpm, model.discoDetectedBpm),
                      discoTempoLineColor(running, model.discoTempoFrozen, model.discoBeatIndex));

    const DiscoFavoritePtr &favorite = model.discoActiveFavorite;
    // Without an active favourite the pointer is null; it becomes an empty optional and the line
    // names the mode instead. A renamed favourite is picked up here, since the name is read anew
    // each time.
    setSource(m_selection,
              discoActiveSelectionText(favorite ? std::optional<QString>(favorite->name) : std::nullopt, effects.discoMode));
    m_startStop->refresh();
    m_mixer->refresh();

    const bool autoRhythm = !model.discoManualRhythm;
    if (m_autoArea->isVisibleTo(this) != autoRhythm)
        m_autoArea->setVisible(autoRhythm);
    // In the manual rhythm the whole area is hidden, so its parts are skipped and catch up at the
    // first refresh after the return to the sound rhythm.
    if (autoRhythm) {
        setGlyph(m_levelIcon, micro ? glyphs::mic : glyphs::graphicEq, m_accent);
        m_level->setValue(discoLevelBarValue(model.discoAudioLevel));
        const bool failure = discoAudioFailureShown(model.discoStatusText);
        if (m_failure->isVisibleTo(m_autoArea) != failure)
            m_failure->setVisible(failure);
        // The status text is written only when it reports a failure. Other status messages leave
        // the old text in place, out of sight in the hidden block.
        if (failure)
            setSource(m_status, model.discoStatusText);
        // A start already on its way would refuse this press, so the button is disabled until it
        // has ended.
        m_retry->setEnabled(!model.discoStarting);
        // The help belongs to the computer's own sound. Being visible while `micro` is true, or
        // hidden while it is false, is the wrong state, so equality is the case that needs a
        // change.
        if (m_sharingHelp->isVisibleTo(m_autoArea) == micro)
            m_sharingHelp->setVisible(!micro);
        if (m_microLine->isVisibleTo(m_autoArea) != micro)
            m_microLine->setVisible(micro);
    }

    m_lightChoice->display(model.discoLightChoiceOpen, discoTargetTypeLabel(model.discoAllLights, model.discoLightNames));
    m_chips->setChips(discoTargetChips(model.discoAllLights, model.discoGroupNames, model.discoLightNames));
    // The light choice's selector is built when first unfolded, then kept.
    if (model.discoLightChoiceOpen && m_groupSelectorSlot->isEmpty())
        m_groupSelectorSlot->addWidget(new DiscoGroupSelector(m_state, m_accent, m_lightChoice, m_groupSelector));
    // Runs after the selector has been built, so the slot is not shown empty on the first opening.
    // Closing hides the selector and keeps it, along with whatever state it holds.
    if (m_groupSelector->isVisibleTo(this) != model.discoLightChoiceOpen)
        m_groupSelector->setVisible(model.discoLightChoiceOpen);
    if (m_savedLine->isVisibleTo(this) != model.discoFavoriteSaved)
        m_savedLine->setVisible(model.discoFavoriteSaved);
    m_backgrounds->refresh();
    m_modesFavorites->refresh();

    // The optional is empty before the first refresh and so differs from both states, which makes
    // that refresh ask for a repaint. Later only a start or a stop changes the glow; a beat does
    // not repaint the panel's ground.
    if (m_glowRunning != running) {
        m_glowRunning = running;
        update();
    }
}

void DiscoBpmMicroPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool running = m_glowRunning.value_or(false);
    // The panel's height changes as its sections open and close, so the glow is assembled from
    // pieces instead of being rendered and cached at each new size. Running raises its opacity
    // from 0.18 to 0.45.
    discoDrawGlow(painter, size(), 22, withAlpha(m_accent, running ? 0.45 : 0.18), kGlow);
    // The half pixel puts the thin border on pixel centres so that it stays crisp. The box is
    // filled with kDiscoPanelColor, the colour the tempo line takes to vanish, so both have to
    // keep using the same constant.
    const QRectF box = QRectF(rect()).adjusted(kGlow + 0.5, kGlow + 0.5, -kGlow - 0.5, -kGlow - 0.5);
    painter.setPen(QPen(withAlpha(m_accent, 0.45), 1.2));
    painter.setBrush(QColor::fromRgba(kDiscoPanelColor));
    painter.drawRoundedRect(box, 22, 22);
}
