/*
 * Builds and paints the foldable block of disco modes and favourites. A click on a toggle flips a
 * flag in the model, and a click on a tile or card calls a disco operation; neither changes the
 * look directly. The section's `refresh()` reads the model, creates a panel the first time its
 * flag is set, shows or hides it and passes the values down to the open ones. The `display()`
 * methods compare these with what they already show and return early when nothing changed, so
 * refreshing on a beat is cheap. The section does not subscribe to the model itself: its owner has
 * to call `refresh()` after a change.
 */
#include "disco/disco_modes_widget.h"

#include "base/async.h"
#include "base/clock.h"
#include "disco/disco_background_patterns_widget.h"
#include "disco/disco_meter_widget.h"
#include "disco/disco_modes_values.h"
#include "disco/disco_operations.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "main_state/main_screen_state.h"
#include "widgets/focus_ring.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

namespace glyphs {
inline constexpr char16_t modes = 0xe030;
inline constexpr char16_t foldUp = 0xe5ce;
inline constexpr char16_t heart = 0xe87d;
inline constexpr char16_t emptyHeart = 0xe87e;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t edit = 0xe3c9;
} // namespace glyphs

constexpr QRgb kViolet = 0xFF7C4DFF;
constexpr QRgb kPink = 0xFFFF1493;
constexpr QRgb kIdleCard = 0xFF111111;
constexpr QRgb kSelectedCard = 0xFF3A3A3A;
// The pace of the fade's repaints, about 30 a second. The fade's progress comes from the clock and
// not from a count of frames, so late frames do not make it longer.
constexpr int64_t kFrameMs = 33;
const QColor kFaintBorder(255, 255, 255, 31);
const QColor kLightGrey(255, 255, 255, 190);

// The French text serves twice: as the source to translate and as what the text id is made from.
QString translated(const QString &french) { return zelvaneTranslatedText(french, {zelvaneTextId(french)}); }

QFont glyphFont(int pixelSize) { return discoIconFont(pixelSize); }

// The largest pixel size up to `start` at which `text` fits `width`.
QFont fitted(QFont font, const QString &text, int start, double width)
{
    font.setPixelSize(start);
    // Shrinking ends at 9 pixels even if the text is still too wide, so callers elide the result
    // as well.
    while (font.pixelSize() > 9 && QFontMetricsF(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// A raised button's body: a soft shadow under a rounded fill.
void paintRaised(QPainter &painter, const QRectF &box, double radius, QColor fill, bool down, const QPen &border)
{
    // The shadow lies 2 pixels lower than the box and is drawn without a pen. Callers therefore
    // keep the box 3 pixels above the widget's bottom edge; with less room the shadow would be cut
    // off.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawRoundedRect(box.translated(0, 2), radius, radius);
    painter.setBrush(down ? fill.darker(115) : fill);
    painter.setPen(border);
    painter.drawRoundedRect(box, radius, radius);
}

// The icon and the title, centred as one line in `line`.
void paintTitleLine(QPainter &painter, const QRectF &line, char16_t icon, const QString &title, int size)
{
    // The 40 pixels held back are the icon's 26, a gap of 6 and 8 to spare. A title 100 pixels
    // wide makes a block of 132, which starts 66 pixels left of the centre.
    const QFont font = fitted(zelvaneFont(size, QFont::Bold), title, size, line.width() - 40);
    const double textWidth = std::min(line.width() - 40, QFontMetricsF(font).horizontalAdvance(title));
    const double left = line.center().x() - (textWidth + 32) / 2;
    painter.setPen(Qt::white);
    painter.setFont(glyphFont(24));
    painter.drawText(QRectF(left, line.top(), 26, line.height()), Qt::AlignCenter, QString(QChar(icon)));
    painter.setFont(font);
    // The extra pixels leave room for rounding, so a title that just fits is not elided.
    painter.drawText(QRectF(left + 32, line.top(), textWidth + 2, line.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(title, Qt::ElideRight, textWidth + 1));
}

// Blends channel by channel, alpha included: `t` = 0 gives `from` and 1 gives `to`. A channel
// going from 17 to 255 is at 136 halfway.
QColor mixed(const QColor &from, const QColor &to, double t)
{
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}

// A thin-bordered black panel with rounded corners.
void paintBlackPanel(QWidget *widget, QColor border)
{
    // Opens its own painter on the widget, so it has to be called from the widget's `paintEvent`
    // with no other painter active there. The half-pixel inset keeps the 1-pixel border whole at
    // the edges.
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

} // namespace

// Opening one panel closes the other two, while closing one leaves the others alone. With the
// modes open, a click on the favourites sets their flag and clears the modes' and the backgrounds'
// flags. It all happens in one update, so the model is not announced with two panels open in
// between.
void discoToggleFoldOut(DiscoModel &model, bool DiscoModel::*flag)
{
    model.update([&model, flag] {
        model.*flag = !(model.*flag);
        // Read after the flip: true means the panel has just been opened.
        if (model.*flag)
            for (bool DiscoModel::*other :
                 {&DiscoModel::discoModesOpen, &DiscoModel::discoFavoritesOpen, &DiscoModel::discoBackgroundsOpen})
                if (other != flag)
                    model.*other = false;
    });
}

QWidget *discoModeSectionDivider(QWidget *parent)
{
    auto *line = new ZelvanePanel(QColor(255, 255, 255, 36), 0, parent);
    line->setObjectName(QStringLiteral("discoModeSectionDivider"));
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return line;
}

// ---- A stored name --------------------------------------------------------------------------------------

DiscoNameLabel::DiscoNameLabel(QWidget *parent) : QLabel(parent)
{
    // A stored name is shown as typed: without this, QLabel would guess the format and could read
    // a name containing tags as rich text.
    setTextFormat(Qt::PlainText);
    // The ignored width lets the layout make the label narrower than its name, so a long name is
    // elided and does not widen the card.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Clicks on the name go through to the card underneath, which is the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DiscoNameLabel::setName(const QString &name)
{
    // The same name is laid out again while the shown text is empty, so a first call always gets
    // through to the elision.
    if (name == m_name && !text().isEmpty())
        return;
    m_name = name;
    // The full name stays available to screen readers even when the label shows a shortened one.
    setAccessibleName(name);
    applyElision();
}

void DiscoNameLabel::applyElision()
{
    // The label has one line, so line breaks become spaces in the shown text; `m_name` keeps them.
    QString oneLine = m_name;
    oneLine.replace(u'\n', u' ');
    const QString shown = fontMetrics().elidedText(oneLine, Qt::ElideRight, std::max(0, contentsRect().width()));
    // `setText` makes QLabel ask for a new layout, and this also runs from `resizeEvent`, so an
    // unchanged text is not set again.
    if (text() != shown)
        setText(shown);
}

QSize DiscoNameLabel::sizeHint() const
{
    // Measured on the full name, not on the shown text: otherwise an elided label would ask for
    // its shortened width and have no reason to grow back.
    return {fontMetrics().horizontalAdvance(m_name), fontMetrics().height()};
}

QSize DiscoNameLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 2, fontMetrics().height()};
}

void DiscoNameLabel::resizeEvent(QResizeEvent *event)
{
    // The elision depends on the new width, so it is done again after the base class has handled
    // the resize.
    QLabel::resizeEvent(event);
    applyElision();
}

// ---- The modes button -----------------------------------------------------------------------------------

DiscoModeToggleButton::DiscoModeToggleButton(QWidget *parent) : DiscoPaintedButton(parent)
{
    setObjectName(QStringLiteral("discoModeToggleButton"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(80);
    setAccessibleName(QStringLiteral("CHOIX DES MODES DISCO"));
}

// `favoriteName` is empty when no favourite is active; the button then shows the mode's label on
// its second line. The section passes the current values at each refresh, and the comparison
// avoids repainting for equal ones.
void DiscoModeToggleButton::display(bool open, const std::optional<QString> &favoriteName, const QString &modeLabel)
{
    if (open == m_open && favoriteName == m_favoriteName && modeLabel == m_modeLabel)
        return;
    m_open = open;
    m_favoriteName = favoriteName;
    m_modeLabel = modeLabel;
    setAccessibleName(open ? QStringLiteral("FERMER LES MODES DISCO") : QStringLiteral("CHOIX DES MODES DISCO"));
    update();
}

// A favourite's name is the user's own text and is shown as it is; the mode's label goes through
// the translation.
QString DiscoModeToggleButton::secondLine() const { return m_favoriteName ? *m_favoriteName : translated(m_modeLabel); }

void DiscoModeToggleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -3);
    paintRaised(painter, box, 16, QColor::fromRgba(kViolet), isDown(), Qt::NoPen);
    const QString title =
        translated(m_open ? QStringLiteral("FERMER LES MODES DISCO") : QStringLiteral("CHOIX DES MODES DISCO"));
    paintTitleLine(painter, QRectF(box.left() + 12, box.top() + 10, box.width() - 24, 32),
                   m_open ? glyphs::foldUp : glyphs::modes, title, 16);
    const QFont small = zelvaneFont(13, QFont::Medium);
    painter.setFont(small);
    painter.setPen(kLightGrey);
    QString second = secondLine();
    second.replace(u'\n', u' ');
    const QRectF line(box.left() + 16, box.top() + 44, box.width() - 32, 22);
    painter.drawText(line, Qt::AlignCenter, QFontMetricsF(small).elidedText(second, Qt::ElideRight, line.width()));
    if (hasFocus())
        zelvaneDrawFocusRing(painter, box, 16);
}

// ---- A mode tile ----------------------------------------------------------------------------------------

namespace {
// `heightForWidth()` and `paintEvent()` both lay out with these values and the two fonts below. If
// one used other sizes, the description would be cut or leave a gap.
constexpr int kTilePad = 10;
constexpr int kTileIcon = 24;
const QFont &tileTitleFont()
{
    static const QFont font = zelvaneFont(15, QFont::Bold);
    return font;
}
const QFont &tileDescriptionFont()
{
    static const QFont font = zelvaneFont(12, QFont::Normal);
    return font;
}
} // namespace

// The starting background is that of an idle tile, so there is a valid colour to paint or fade
// from before the first `display()`. It is computed from `m_liveColor`, which therefore has to be
// declared before `m_background` in the class.
DiscoModeChoiceTile::DiscoModeChoiceTile(char16_t icon, const QString &title, const QString &mode, QColor accent,
                                         QWidget *parent)
    : DiscoPaintedButton(parent), m_icon(icon), m_title(title), m_mode(mode), m_accent(accent),
      m_liveColor(QColor::fromRgba(0xFF111111)), m_background(discoModeTileLook(false, false, m_liveColor, accent).background)
{
    setObjectName(QStringLiteral("discoModeTile-") + mode);
    setAccessibleName(title);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag the layout would not ask for `heightForWidth()`, and a description that
    // wraps onto more lines would not get a taller tile.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

DiscoModeChoiceTile::~DiscoModeChoiceTile() = default;

// The colour the tile is heading for, as opposed to `m_background`, the one painted now. They
// differ while a fade runs.
QColor DiscoModeChoiceTile::targetBackground() const
{
    return discoModeTileLook(m_selected, m_live, m_liveColor, m_accent).background;
}

void DiscoModeChoiceTile::display(bool selected, bool live, const QColor &liveColor)
{
    if (selected == m_selected && live == m_live && liveColor == m_liveColor)
        return;
    // The target is taken before and after the members change, because `targetBackground()` reads
    // them. Selecting a stopped mode moves it from 0xFF111111 to 0xFF3A3A3A and starts a fade; a
    // new live colour on a tile that is not live moves nothing.
    const QColor before = targetBackground();
    m_selected = selected;
    m_live = live;
    m_liveColor = liveColor;
    const QColor after = targetBackground();
    if (after != before) {
        if (isVisible() && !zelvaneReducedMotion()) {
            // The fade starts from the colour on screen, not from the old target, so a beat that
            // arrives in mid-fade carries on without a jump. A timer already running is kept and
            // just gets a new start time.
            m_fadeFrom = m_background;
            m_fadeStartMs = zelvaneClock().monotonicMillis();
            if (!m_fade)
                m_fade = zelvaneClock().startTimer(kFrameMs, [this] { stepFade(); }, true);
        } else {
            // A hidden tile, or one with reduced motion, takes the new colour at once, and a fade
            // still running is dropped so that it cannot paint over it.
            m_fade.reset();
            m_background = after;
        }
    }
    update();
}

void DiscoModeChoiceTile::stepFade()
{
    const double t = std::clamp(double(zelvaneClock().monotonicMillis() - m_fadeStartMs) / kFadeMs, 0.0, 1.0);
    // Read again at each step, so the fade ends on the tile's present state. At `t` = 1 the target
    // is taken as it is, without the rounding of a blend.
    const QColor target = targetBackground();
    m_background = t >= 1 ? target : mixed(m_fadeFrom, target, t);
    if (t >= 1)
        m_fade.reset();
    update();
}

int DiscoModeChoiceTile::heightForWidth(int width) const
{
    // Layouts ask often for the same width: the text is measured once.
    const QString text = translated(discoModeDescription(m_mode));
    // The text is part of the key along with the width, because a change of language alters its
    // length and so its height.
    if (width == m_measuredWidth && text == m_measuredText)
        return m_measuredHeight;
    // What is left beside the glow margins, the paddings, the icon and the 12-pixel gap: at a
    // width of 320 that is 264 less both glow margins. The floor of 40 keeps the wrapping usable
    // on a very narrow tile.
    const int textWidth = std::max(40, width - 2 * kGlowRoom - 2 * kTilePad - kTileIcon - 12);
    const int title = QFontMetrics(tileTitleFont()).height();
    const QRect description =
        QFontMetrics(tileDescriptionFont()).boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, text);
    m_measuredWidth = width;
    m_measuredText = text;
    m_measuredHeight = 2 * kGlowRoom + 2 * kTilePad + title + 2 + description.height();
    return m_measuredHeight;
}

QSize DiscoModeChoiceTile::sizeHint() const { return {320, heightForWidth(320)}; }
// The height is the one at 320, since at 120 the text would wrap onto far more lines and ask for a
// needlessly tall minimum. The real height comes from `heightForWidth()`.
QSize DiscoModeChoiceTile::minimumSizeHint() const { return {120, heightForWidth(320)}; }

void DiscoModeChoiceTile::paintEvent(QPaintEvent *)
{
    ++m_paints;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    DiscoModeTileLook look = discoModeTileLook(m_selected, m_live, m_liveColor, m_accent);
    // While it fades, the border of a live tile follows the background.
    if (look.glow)
        look.border = m_background;
    // The box is inset by the glow's room on all sides, as a widget cannot paint outside its own
    // rectangle.
    const QRectF box = QRectF(rect()).adjusted(kGlowRoom, kGlowRoom, -kGlowRoom, -kGlowRoom);
    if (look.glow)
        discoDrawGlow(painter, size(), 14, discoWithAlpha(m_background, 0.55), kGlowRoom);
    painter.setPen(QPen(look.border, 1.4));
    // Filled with the fading colour and not with `look.background`, which is already the target.
    // The text colours do not fade: they switch at once.
    painter.setBrush(m_background);
    painter.drawRoundedRect(box.adjusted(0.7, 0.7, -0.7, -0.7), 14, 14);

    const QRectF inner = box.adjusted(kTilePad, kTilePad, -kTilePad, -kTilePad);
    painter.setFont(glyphFont(kTileIcon));
    // The current mode shows a check mark in the text colour in place of its own icon, as the
    // accent could be hard to see on a live background.
    painter.setPen(m_selected ? look.text : m_accent);
    const double titleHeight = QFontMetricsF(tileTitleFont()).height();
    painter.drawText(QRectF(inner.left(), inner.top(), kTileIcon, titleHeight), Qt::AlignCenter,
                     QString(QChar(m_selected ? glyphs::check : m_icon)));
    const QRectF text = inner.adjusted(kTileIcon + 12, 0, 0, 0);
    painter.setFont(tileTitleFont());
    painter.setPen(look.text);
    painter.drawText(QRectF(text.left(), text.top(), text.width(), titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(tileTitleFont()).elidedText(translated(m_title), Qt::ElideRight, text.width()));
    painter.setFont(tileDescriptionFont());
    painter.setPen(look.description);
    painter.drawText(text.adjusted(0, titleHeight + 2, 0, 0), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap,
                     translated(discoModeDescription(m_mode)));
    if (hasFocus())
        zelvaneDrawFocusRing(painter, box.adjusted(-3, -3, 3, 3), 16);
}

// ---- The modes panel ------------------------------------------------------------------------------------

DiscoModesPanel::DiscoModesPanel(MainScreenState &state, QColor accent, QWidget *parent)
    : QWidget(parent), m_state(state), m_ops(zelvaneDiscoOperations(state))
{
    setObjectName(QStringLiteral("discoModesPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(0);
    for (const DiscoModeEntry &entry : discoModes()) {
        auto *tile = new DiscoModeChoiceTile(entry.icon, entry.title, entry.id, accent, this);
        column->addWidget(tile);
        m_tiles.append(tile);
        // The handler outlives the loop, so it captures its own copy of the id.
        const QString mode = entry.id;
        connect(tile, &QAbstractButton::clicked, this, [this, mode] { m_ops.selectDiscoMode(mode); });
    }
}

// Tiles of the other modes are handed the same idle colour at each beat, so their `display()`
// returns early and a beat repaints just the current mode's tile. `live` also needs the disco to
// be running.
void DiscoModesPanel::refresh()
{
    const QString &current = m_state.effects.discoMode;
    const bool running = m_state.effects.discoRunning;
    const DiscoModel &model = m_ops.model;
    for (DiscoModeChoiceTile *tile : std::as_const(m_tiles)) {
        const bool selected = tile->mode() == current;
        tile->display(selected, selected && running,
                      discoModeLiveColor(tile->mode(), current, model.discoBeatIndex, model.discoColorPower));
    }
}

void DiscoModesPanel::paintEvent(QPaintEvent *) { paintBlackPanel(this, kFaintBorder); }

// ---- The favourites button ------------------------------------------------------------------------------

DiscoFavoriteToggleButton::DiscoFavoriteToggleButton(QWidget *parent) : DiscoPaintedButton(parent)
{
    setObjectName(QStringLiteral("discoFavoriteToggleButton"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(64);
    setAccessibleName(QStringLiteral("MES MODES FAVORIS"));
}

// Kept apart from the click: the button changes when the section reads the flag back from the
// model, so it follows a panel closed by another toggle too.
void DiscoFavoriteToggleButton::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    setAccessibleName(open ? QStringLiteral("FERMER MES MODES FAVORIS") : QStringLiteral("MES MODES FAVORIS"));
    update();
}

void DiscoFavoriteToggleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -3);
    paintRaised(painter, box, 16, QColor::fromRgba(kPink), isDown(), QPen(QColor(255, 255, 255, 200), 1));
    const QString title =
        translated(m_open ? QStringLiteral("FERMER MES MODES FAVORIS") : QStringLiteral("MES MODES FAVORIS"));
    paintTitleLine(painter, box.adjusted(12, 0, -12, 0), m_open ? glyphs::foldUp : glyphs::heart, title, 16);
    if (hasFocus())
        zelvaneDrawFocusRing(painter, box, 16);
}

// ---- A favourite card -----------------------------------------------------------------------------------

DiscoGlyphButton::DiscoGlyphButton(char16_t glyph, const QString &tooltip, QColor color, QWidget *parent)
    : DiscoPaintedButton(parent), m_glyph(glyph), m_color(color)
{
    setAccessibleName(tooltip);
    new ZelvaneTooltip(this, tooltip);
    setFixedSize(40, 40);
}

void DiscoGlyphButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    // The button has no body of its own; a faint patch behind the glyph appears while it is
    // pressed.
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 40));
        painter.drawRoundedRect(area, 10, 10);
    }
    painter.setFont(glyphFont(22));
    painter.setPen(m_color);
    painter.drawText(area, Qt::AlignCenter, QString(QChar(m_glyph)));
    if (hasFocus())
        zelvaneDrawFocusRing(painter, area, 10);
}

DiscoFavoriteCard::DiscoFavoriteCard(DiscoFavoritePtr favorite, QColor accent, QWidget *parent)
    : DiscoPaintedButton(parent), m_favorite(std::move(favorite)), m_accent(accent)
{
    setObjectName(QStringLiteral("discoFavoriteCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    // The left margin of 50 is for the heart or check mark that `paintEvent()` draws: it ends at
    // 41, which leaves 9 pixels before the texts.
    row->setContentsMargins(50, 10, 6, 10);
    row->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new DiscoNameLabel(this);
    m_title->setObjectName(QStringLiteral("discoFavoriteName"));
    m_title->setFont(zelvaneFont(15, QFont::Bold));
    zelvaneSetTextColor(m_title, Qt::white);
    texts->addWidget(m_title);
    m_summary = new ZelvaneText(QString(), zelvaneSharedTextIds(), this);
    m_summary->setObjectName(QStringLiteral("discoFavoriteSummary"));
    m_summary->setComposite(true);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setFont(zelvaneFont(12, QFont::Normal));
    // Out-of-range numbers of a synced favourite wrap rather than widen.
    m_summary->setWordWrap(true);
    // As with the name, the width is ignored and the height follows from it, so a long summary
    // makes the card taller and not wider.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    m_summary->setSizePolicy(policy);
    m_summary->setAttribute(Qt::WA_TransparentForMouseEvents);
    zelvaneSetTextColor(m_summary, QColor(255, 255, 255, 179));
    texts->addWidget(m_summary);
    row->addLayout(texts, 1);
    m_edit = new DiscoGlyphButton(glyphs::edit, QStringLiteral("Renommer le favori"), Qt::white, this);
    m_edit->setObjectName(QStringLiteral("discoFavoriteEditButton"));
    row->addWidget(m_edit, 0, Qt::AlignVCenter);
    // Fills in the texts: `m_shown` is still empty, so this call counts as a change. It comes last
    // because it needs the labels and their fonts.
    display(false);
}

void DiscoFavoriteCard::display(bool selected)
{
    // Compared by value with a copy of what was last shown. A favourite can be altered in place,
    // for example renamed, and its pointer would then still be the same.
    const bool changed = !m_shown || *m_shown != *m_favorite;
    if (!changed && selected == m_selected)
        return;
    if (changed) {
        m_shown = *m_favorite;
        m_title->setName(m_favorite->name);
        setAccessibleName(m_favorite->name);
        const QString summary = discoFavoriteSummary(*m_favorite);
        if (m_summary->sourceText() != summary)
            m_summary->setSourceText(summary);
    }
    m_selected = selected;
    update();
}

void DiscoFavoriteCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(m_selected ? m_accent : kFaintBorder, 1.2));
    painter.setBrush(QColor::fromRgba(m_selected ? kSelectedCard : kIdleCard));
    painter.drawRoundedRect(box, 12, 12);
    painter.setFont(glyphFont(24));
    painter.setPen(m_accent);
    painter.drawText(QRectF(box.left() + 10, box.top(), 30, box.height()), Qt::AlignCenter,
                     QString(QChar(m_selected ? glyphs::check : glyphs::emptyHeart)));
    if (hasFocus())
        zelvaneDrawFocusRing(painter, box, 12);
}

// ---- The favourites panel -------------------------------------------------------------------------------

DiscoFavoritesPanel::DiscoFavoritesPanel(MainScreenState &state, QColor accent, QWidget *tabLead, QWidget *parent)
    : QWidget(parent), m_ops(zelvaneDiscoOperations(state)), m_accent(accent), m_tabLead(tabLead)
{
    setObjectName(QStringLiteral("discoFavoritesPanel"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(10, 10, 10, 10);
    m_column->setSpacing(8);
    m_empty = new ZelvaneText(QStringLiteral("Aucun favori enregistre"),
                              {zelvaneTextId(QStringLiteral("Aucun favori enregistre"))}, this);
    m_empty->setObjectName(QStringLiteral("discoFavoritesEmpty"));
    m_empty->setFont(zelvaneFont(14, QFont::Normal));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    zelvaneSetTextColor(m_empty, QColor(255, 255, 255, 179));
    // The empty line stays at index 0 of the column; `refresh()` inserts the cards from index 1 on
    // that account.
    m_column->addWidget(m_empty);
}

QList<DiscoFavoriteCard *> DiscoFavoritesPanel::cards() const { return m_cards; }

// Gives back the existing card of this favourite, matched by pointer, or makes a new one. It
// searches `m_cards`, so `refresh()` has to call it before replacing that list.
DiscoFavoriteCard *DiscoFavoritesPanel::card(const DiscoFavoritePtr &favorite)
{
    for (DiscoFavoriteCard *card : std::as_const(m_cards))
        if (card->favorite() == favorite)
            return card;
    auto *card = new DiscoFavoriteCard(favorite, m_accent, this);
    // The click handlers hold the favourite weakly, so they do not prolong its life. `lock()`
    // gives them a shared hold for the call, and a click does nothing if the favourite is gone.
    const std::weak_ptr<DiscoFavorite> weak = favorite;
    connect(card, &QAbstractButton::clicked, this, [this, weak] {
        if (DiscoFavoritePtr kept = weak.lock())
            m_ops.applyDiscoFavorite(kept);
    });
    connect(card->editButton(), &QAbstractButton::clicked, this, [this, weak] {
        if (DiscoFavoritePtr kept = weak.lock())
            zelvaneSpawn(m_ops.renameDiscoFavorite(kept), "DISCO : renommer un favori");
    });
    return card;
}

void DiscoFavoritesPanel::refresh()
{
    const DiscoModel &model = m_ops.model;
    // The list counts as unchanged when the same favourites stand in the same order. An empty list
    // at the start is "unchanged" too, which leaves the empty line in view as it was created.
    bool sameList = m_cards.size() == model.discoFavorites.size();
    for (qsizetype i = 0; sameList && i < m_cards.size(); ++i)
        sameList = m_cards.at(i)->favorite() == model.discoFavorites.at(i);
    if (!sameList) {
        QList<DiscoFavoriteCard *> cards;
        // Cards that stay are reused: going from A, B, C to A, C keeps the cards of A and C and
        // drops B's.
        for (const DiscoFavoritePtr &favorite : model.discoFavorites)
            cards.append(card(favorite));
        for (DiscoFavoriteCard *old : std::as_const(m_cards))
            if (!cards.contains(old)) {
                // Deletion waits for the event loop, because this refresh may come from a click on
                // that very card. Hiding it takes it off the screen meanwhile.
                old->hide();
                old->deleteLater();
            }
        // The cards in stored order, after the empty line.
        for (qsizetype i = 0; i < cards.size(); ++i) {
            // Taking the card out first prevents a reused one from standing in the column twice;
            // for a new card the removal does nothing.
            m_column->removeWidget(cards.at(i));
            m_column->insertWidget(int(i) + 1, cards.at(i));
        }
        m_cards = cards;
        // `isVisibleTo` asks about the line itself within this panel. `isVisible` would also be
        // false when the panel or its window is hidden.
        if (m_empty->isVisibleTo(this) != m_cards.isEmpty())
            m_empty->setVisible(m_cards.isEmpty());
        // Tab goes from the favourites button through the cards in order.
        QWidget *previous = m_tabLead;
        // A card's rename button comes right after it: favourites button, card A, rename A, card
        // B, rename B.
        for (DiscoFavoriteCard *card : std::as_const(m_cards)) {
            setTabOrder(previous, card);
            setTabOrder(card, card->editButton());
            previous = card->editButton();
        }
    }
    // Done even when the list is the same, as this is where a rename or a new active favourite
    // shows up. With no active favourite, no card is selected.
    for (DiscoFavoriteCard *card : std::as_const(m_cards))
        card->display(card->favorite() == model.discoActiveFavorite);
}

void DiscoFavoritesPanel::paintEvent(QPaintEvent *) { paintBlackPanel(this, QColor(255, 255, 255, 60)); }

// ---- The section ----------------------------------------------------------------------------------------

DiscoModesFavoritesSection::DiscoModesFavoritesSection(MainScreenState &state, QColor accent, QWidget *parent)
    : QWidget(parent), m_state(state), m_ops(zelvaneDiscoOperations(state)), m_accent(accent)
{
    setObjectName(QStringLiteral("discoModesFavoritesSection"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    m_modeToggle = new DiscoModeToggleButton(this);
    m_column->addWidget(m_modeToggle);
    m_column->addWidget(discoModeSectionDivider(this));
    m_favoriteToggle = new DiscoFavoriteToggleButton(this);
    m_column->addWidget(m_favoriteToggle);
    connect(m_modeToggle, &QAbstractButton::clicked, this,
            [this] { discoToggleFoldOut(m_ops.model, &DiscoModel::discoModesOpen); });
    connect(m_favoriteToggle, &QAbstractButton::clicked, this,
            [this] { discoToggleFoldOut(m_ops.model, &DiscoModel::discoFavoritesOpen); });
    // The toggles take their first values here, and a panel whose flag is already set is built
    // straight away.
    refresh();
}

void DiscoModesFavoritesSection::refresh()
{
    const DiscoModel &model = m_ops.model;
    const DiscoFavoritePtr &active = model.discoActiveFavorite;
    m_modeToggle->display(model.discoModesOpen, active ? std::optional<QString>(active->name) : std::nullopt,
                          discoModeLabel(m_state.effects.discoMode));
    m_favoriteToggle->setOpen(model.discoFavoritesOpen);

    // The panel is made at its first opening and then kept, hidden while folded. Its place is
    // looked up from the toggle, which puts it right below its button and above the divider.
    if (model.discoModesOpen && !m_modesPanel) {
        m_modesPanel = new DiscoModesPanel(m_state, m_accent, this);
        m_column->insertWidget(m_column->indexOf(m_modeToggle) + 1, m_modesPanel);
        // Set once, since the tiles stay the same for the panel's life. The favourites panel
        // redoes its own tab order whenever its cards change.
        QWidget *previous = m_modeToggle;
        for (DiscoModeChoiceTile *tile : m_modesPanel->tiles()) {
            setTabOrder(previous, tile);
            previous = tile;
        }
    }
    if (m_modesPanel) {
        // A child created under a visible parent starts hidden, so this also shows a new panel. It
        // comes before the panel's refresh because a tile fades only while it is visible.
        if (m_modesPanel->isVisibleTo(this) != model.discoModesOpen)
            m_modesPanel->setVisible(model.discoModesOpen);
        // A folded panel is left out of date, which spares the work at each beat; the refresh that
        // opens it brings it up to date in the same call.
        if (model.discoModesOpen)
            m_modesPanel->refresh();
    }

    // The button is passed along as the start of the tab order for the cards.
    if (model.discoFavoritesOpen && !m_favoritesPanel) {
        m_favoritesPanel = new DiscoFavoritesPanel(m_state, m_accent, m_favoriteToggle, this);
        m_column->insertWidget(m_column->indexOf(m_favoriteToggle) + 1, m_favoritesPanel);
    }
    if (m_favoritesPanel) {
        if (m_favoritesPanel->isVisibleTo(this) != model.discoFavoritesOpen)
            m_favoritesPanel->setVisible(model.discoFavoritesOpen);
        if (model.discoFavoritesOpen)
            m_favoritesPanel->refresh();
    }
}
