/*
 * Full-screen editor in which an ambiance is created, changed, duplicated or deleted, along with
 * the coroutine that opens it and three entry cards that start related operations. The edited data
 * lives in one AmbianceEditor: taps write to it and the refresh methods copy it back into the
 * widgets, so a light shown in the lights tab and again under an unfolded group reads the same in
 * both rows. Group cards, their rows and the icon discs are deleted and built anew when their set
 * changes, after which the tab order must be set again. Save, duplicate, delete, cancel and RETOUR
 * all end in closeWith, which hands over the result and then closes the screen. The opener waits
 * for the screen's destruction before it returns that result.
 */
#include "ambiance_screens/create_ambiance_screen.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/shared_result.h"
#include "localization/text_ids.h"
#include "main_state/main_screen_state.h"
#include "main_state/main_navigation.h"
#include "pimp/pimp_colors.h"
#include "widgets/animated_title_widget.h"
#include "widgets/dialog_wait.h"
#include "widgets/focus_ring.h"
#include "widgets/hue_sliders_widget.h"
#include "widgets/hue_wheel.h"
#include "widgets/lamp_action_dialog.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/screen_column_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_pointer_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kColumnMax = 560;
// Disc and gap together give the grid's pitch of 58 pixels, which both the height calculation and
// the placing of the discs use.
constexpr int kIconDisc = 48;
constexpr int kIconGap = 10;
constexpr QRgb kDuplicateAccent = 0xFF40C4FF;
constexpr QRgb kDeleteAccent = 0xFFFF5252;
constexpr QRgb kRowFill = 0xFF15161C;
// These code points lie in Unicode's private use area, so they have a picture only in the icon
// font they are drawn with.
constexpr char16_t kGlyphLightbulb = 0xe0f0;
constexpr char16_t kGlyphRoom = 0xeb4f;
constexpr char16_t kGlyphCopy = 0xe14d;
constexpr char16_t kGlyphDelete = 0xe872;
constexpr char16_t kGlyphAdd = 0xe145;
constexpr char16_t kGlyphCheck = 0xe5ca;
constexpr char16_t kGlyphArrowDown = 0xe5cf;
constexpr char16_t kGlyphChevronRight = 0xe5cc;
constexpr char16_t kGlyphCasino = 0xeb40;
constexpr char16_t kGlyphPalette = 0xe40a;
constexpr char16_t kGlyphFavorite = 0xe87d;


// fromRgba keeps the alpha byte, which the plain QColor constructor from a QRgb would drop.
QColor qcolor(ArgbColor color) { return QColor::fromRgba(color.argb); }

// Sizes are in pixels, like the fixed margins and heights of the widgets here, so text and boxes
// keep their proportions whatever the font resolution.
QFont textFont(int pixelSize, QFont::Weight weight)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// A fixed French text, translated.
ZelvaneText *frenchText(const QString &french, int size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    // The text id is computed from the French wording itself, so rewording a literal also changes
    // the id it is looked up by.
    auto *text = new ZelvaneText(french, {zelvaneTextId(french)}, parent);
    text->setFont(textFont(size, weight));
    text->setWordWrap(true);
    zelvaneSetTextColor(text, color);
    return text;
}

// A name shown as given: one line cut with "…".
ZelvaneText *nameText(const QString &name, int size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    // The empty id list marks the text as a name, which has no translation to look up.
    auto *text = new ZelvaneText(name, {}, parent);
    text->setFont(textFont(size, weight));
    text->setMaxLines(1);
    text->setOverflow(ZelvaneText::Overflow::Ellipsis);
    // With an ignored width hint a long name cannot widen its row; it takes the width that is left
    // and is cut there.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Plain text keeps a name such as "<b>x</b>" from being read as markup.
    text->setTextFormat(Qt::PlainText);
    zelvaneSetTextColor(text, color);
    return text;
}

bool isActivationKey(const QKeyEvent *event)
{
    // Auto-repeat is left out so that a held key gives one click and not a stream of them.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat();
}

// A painted button run by a click, Return, Enter or Space, with one focus ring.
class PaintedButton : public QAbstractButton {
public:
    explicit PaintedButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        ZelvanePointer::apply(this, true);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and Enter click at once on the press; Space goes on to QAbstractButton, which
        // clicks when the key is released.
        if (isActivationKey(event)) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

// A disc of a colour (a row's colour) or of an icon (the icon grid).
class DiscButton : public PaintedButton {
public:
    DiscButton(int diameter, QWidget *parent) : PaintedButton(parent), m_diameter(diameter)
    {
        setFixedSize(diameter, diameter);
    }
    void setLook(QColor fill, std::optional<char16_t> glyph, QColor glyphColor)
    {
        // Rows are refreshed together after a change to one of them, so an unchanged disc returns
        // here and is not repainted.
        if (fill == m_fill && glyph == m_glyph && glyphColor == m_glyphColor)
            return;
        m_fill = fill;
        m_glyph = glyph;
        m_glyphColor = glyphColor;
        update();
    }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the outline, half of which falls outside the ellipse, so that
        // it is not cut at the widget's edge.
        const QRectF disc = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(QPen(QColor(255, 255, 255, 70), 1.2));
        painter.setBrush(m_fill);
        painter.drawEllipse(disc);
        // A row's disc has no glyph and shows its colour alone. A glyph gets half the diameter, so
        // 24 pixels in a disc of 48.
        if (m_glyph)
            zelvaneDrawGlyph(painter, disc, *m_glyph, m_glyphColor, int(m_diameter * 0.5));
        if (hasFocus())
            zelvaneDrawFocusCircle(painter, disc.center(), disc.width() / 2);
    }
    bool hitButton(const QPoint &pos) const override
    {
        // Only the circle takes clicks, not the square around it. For a disc of 48 the corner lies
        // about 34 from the centre, beyond the radius of 24, so a press there is ignored and
        // passed to the parent widget.
        const QPointF d = QPointF(pos) - QRectF(rect()).center();
        return std::hypot(d.x(), d.y()) <= m_diameter / 2.0;
    }

private:
    int m_diameter;
    QColor m_fill = Qt::white;
    std::optional<char16_t> m_glyph;
    QColor m_glyphColor = Qt::white;
};

// The include box of a row: a rounded square, filled in the ON colour with a
// check mark while ticked.
class IncludeBox : public PaintedButton {
public:
    explicit IncludeBox(QWidget *parent) : PaintedButton(parent)
    {
        // A checkable button flips its own state before clicked is emitted, so the handler
        // receives the new state and not the one before the click.
        setCheckable(true);
        setFixedSize(26, 26);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The box shrinks to 19 of the 26 pixels, which leaves a margin in which the focus ring
        // fits around it.
        const QRectF box = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
        const QColor on = huePimpOnColor();
        painter.setPen(QPen(isChecked() ? on : QColor(255, 255, 255, 190), 2));
        painter.setBrush(isChecked() ? on : Qt::transparent);
        painter.drawRoundedRect(box, 4, 4);
        if (isChecked())
            zelvaneDrawGlyph(painter, box, kGlyphCheck, hueReadableTextColor(on), 16);
        if (hasFocus())
            zelvaneDrawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 6);
    }
};

// The icon grid: discs laid out left to right, as many per line as fit.
class IconGrid : public QWidget {
public:
    explicit IconGrid(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("ambianceIconGrid"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The height depends on how many discs fit on a line, so the layout has to ask
        // heightForWidth and cannot rely on a fixed hint.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Only direct children count, and each of them takes one cell.
        const int count = int(findChildren<DiscButton *>(Qt::FindDirectChildrenOnly).size());
        // One gap is added to the width because the last disc of a line needs none after it. A
        // width of 400 gives 410 / 58 = 7 discs. The floor of 1 covers widths below one disc and
        // keeps the next division from dividing by zero.
        const int perLine = std::max(1, (width + kIconGap) / (kIconDisc + kIconGap));
        // Rounds up so that a part-filled line counts: 20 discs at 7 per line give 26 / 7 = 3
        // lines.
        const int lines = (count + perLine - 1) / perLine;
        // The gap below the last line is taken off, so 3 lines need 3 * 58 - 10 = 164 pixels. An
        // empty grid would come to -10 and is held at 0.
        return std::max(0, lines * (kIconDisc + kIconGap) - kIconGap);
    }
    // The preferred width is eight cells.
    QSize sizeHint() const override { return {8 * (kIconDisc + kIconGap), heightForWidth(8 * (kIconDisc + kIconGap))}; }
    // The minimum height follows the current width, so the column cannot squeeze the grid and cut
    // off its lower lines.
    QSize minimumSizeHint() const override { return {kIconDisc, heightForWidth(width())}; }
    // Places the discs by hand, as the grid has no QLayout. It runs on each resize and must also
    // be called after discs are added or removed, since a new child causes no resize event.
    void relayout()
    {
        // Children come back in the order they were created, and that order is the one shown.
        const QList<DiscButton *> discs = findChildren<DiscButton *>(Qt::FindDirectChildrenOnly);
        const int perLine = std::max(1, (width() + kIconGap) / (kIconDisc + kIconGap));
        int i = 0;
        for (DiscButton *disc : discs) {
            disc->move((i % perLine) * (kIconDisc + kIconGap), (i / perLine) * (kIconDisc + kIconGap));
            ++i;
        }
        // Tells the parent layout to ask for the height again, which changes with the number of
        // discs as well as with the width.
        updateGeometry();
    }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }
};

// A card-shaped tab or group header: rounded fill, optional outline.
void paintCard(QPainter &painter, const QRectF &rect, QColor fill, QColor outline, double radius)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // An outline with alpha 0 means no pen at all, so callers pass a transparent colour to get a
    // card without a border.
    painter.setPen(outline.alpha() ? QPen(outline, 1.2) : Qt::NoPen);
    painter.setBrush(fill);
    // The inset is half the pen's width of 1.2, so the whole outline stays inside the given
    // rectangle.
    painter.drawRoundedRect(rect.adjusted(0.6, 0.6, -0.6, -0.6), radius, radius);
}

// The AMBIANCES page's entry card.
class AmbianceMenuCard : public PaintedButton {
public:
    AmbianceMenuCard(char16_t icon, QColor iconColor, const QString &title, QWidget *parent)
        : PaintedButton(parent), m_icon(icon), m_iconColor(iconColor)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(title);
        auto *row = new QHBoxLayout(this);
        // The wide side margins keep the title clear of the icon, painted from x 16 to 48, and of
        // the chevron in the last 38 pixels. Moving either glyph means changing these too.
        row->setContentsMargins(62, 12, 44, 12);
        auto *text = frenchText(title, 16, QFont::Bold, Qt::white, this);
        text->setObjectName(QStringLiteral("ambianceMenuCardTitle"));
        text->setMaxLines(2);
        text->setOverflow(ZelvaneText::Overflow::Ellipsis);
        // The title lets mouse events through, so the card below it takes the click.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text, 1);
    }
    // The card is 60 high at least and grows when a title wraps to its second line; the fixed
    // vertical policy makes this hint the real height.
    QSize sizeHint() const override { return {320, std::max(60, layout()->sizeHint().height())}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintCard(painter, rect(), QColor::fromRgba(0xFF1E1F26), underMouse() ? QColor(255, 255, 255, 60) : Qt::transparent,
                  16);
        zelvaneDrawGlyph(painter, QRectF(16, 0, 32, height()), m_icon, m_iconColor, 28);
        zelvaneDrawGlyph(painter, QRectF(width() - 38, 0, 24, height()), kGlyphChevronRight, Qt::white, 24);
        if (hasFocus())
            zelvaneDrawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 16);
    }
    // The outline depends on underMouse, which paintEvent reads, so entering and leaving each need
    // a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    char16_t m_icon;
    QColor m_iconColor;
};

// Shared maker of the three entry cards at the end. The object name sets them apart, as they are
// otherwise the same class.
QAbstractButton *menuCard(const char *name, char16_t icon, QColor iconColor, const QString &title,
                          std::function<void()> onTap, QWidget *parent)
{
    auto *card = new AmbianceMenuCard(icon, iconColor, title, parent);
    card->setObjectName(QString::fromLatin1(name));
    // The card is also the connection's context, so the callback lives and ends with the card.
    QObject::connect(card, &QAbstractButton::clicked, card, std::move(onTap));
    return card;
}

} // namespace

// ---- Pieces of the screen ---------------------------------------------------------------

// The header tile: 130 × 90, radius 18, the fixed gradient, the icon in white.
class AmbianceHeaderTile : public QWidget {
public:
    explicit AmbianceHeaderTile(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("ambianceHeaderTile"));
        setFixedSize(130, 90);
    }
    void setIcon(uint32_t glyph)
    {
        // The grid rebuild and a tap on an icon both set the glyph, often to the one already
        // shown, and only a real change repaints.
        if (glyph != m_glyph) {
            m_glyph = glyph;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor::fromRgba(0xFF673AB7));
        gradient.setColorAt(0.5, QColor::fromRgba(0xFF448AFF));
        gradient.setColorAt(1, QColor::fromRgba(0xFFFF4081));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(rect(), 18, 18);
        // The glyph is narrowed to a single UTF-16 unit, so an icon's code point must not exceed
        // 0xFFFF.
        zelvaneDrawGlyph(painter, rect(), char16_t(m_glyph), Qt::white, 56);
    }

private:
    // Stays 0 until the first rebuildIconGrid, which build calls before the screen can be shown.
    uint32_t m_glyph = 0;
};

// A tab: its icon and label, underlined in the ON colour when selected.
class AmbianceTabButton : public PaintedButton {
public:
    AmbianceTabButton(char16_t icon, const QString &label, QWidget *parent) : PaintedButton(parent), m_icon(icon)
    {
        setAccessibleName(label);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        // The left margin leaves room for the icon, painted from x 6 to 30, and the bottom one for
        // the underline of 3 pixels.
        row->setContentsMargins(34, 10, 6, 12);
        m_text = frenchText(label, 15, QFont::Bold, Qt::white, this);
        m_text->setWordWrap(false);
        m_text->setMaxLines(1);
        m_text->setOverflow(ZelvaneText::Overflow::Ellipsis);
        // The label's own length is ignored, so the two tabs, added with equal stretch, do not get
        // different widths from their texts.
        m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_text, 1);
    }
    // Changes only the look and the spoken description. Which tab's content is visible is decided
    // in refreshTabs, which calls this on both buttons so that they never disagree.
    void setSelected(bool selected)
    {
        m_selected = selected;
        setAccessibleDescription(selected ? QStringLiteral("sélectionné") : QString());
        zelvaneSetTextColor(m_text, selected ? Qt::white : QColor(255, 255, 255, 140));
        update();
    }
    QSize sizeHint() const override { return {160, 46}; }
    QSize minimumSizeHint() const override { return {90, 46}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor on = huePimpOnColor();
        zelvaneDrawGlyph(painter, QRectF(6, 0, 24, height() - 3), m_icon, m_selected ? on : QColor(255, 255, 255, 140),
                         22);
        // The line is drawn on both tabs, faint on the one not selected, so together they form a
        // continuous base.
        painter.fillRect(QRectF(0, height() - 3, width(), 3), m_selected ? on : QColor(255, 255, 255, 30));
        if (hasFocus())
            zelvaneDrawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -4), 8);
    }

private:
    char16_t m_icon;
    ZelvaneText *m_text;
    bool m_selected = false;
};

// One light row (`lightSettingRow`): the include box, the name, "Incluse •
// N%" or "Non incluse", and the colour disc that opens the dialog. A click
// elsewhere on the row flips the box.
class AmbianceLightRow : public QAbstractButton {
public:
    // The row argument is an index into the editor's light settings, not a position on the screen.
    // The same index can be in use by a row of the lights tab and one below a group.
    AmbianceLightRow(size_t row, std::function<void(size_t, bool)> onInclude, std::function<void(size_t)> onColor,
                     QWidget *parent)
        : QAbstractButton(parent), m_row(row), m_onInclude(std::move(onInclude))
    {
        // orderFocus recognises rows by this prefix and finds the box and the disc by their object
        // names, so these names must change together.
        setObjectName(QStringLiteral("lightSettingRow:%1").arg(row));
        // The box and the disc are the row's tab stops.
        setFocusPolicy(Qt::NoFocus);
        ZelvanePointer::apply(this, true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 8, 12, 8);
        layout->setSpacing(10);
        m_box = new IncludeBox(this);
        m_box->setObjectName(QStringLiteral("lightSettingInclude"));
        // The box has already flipped itself by now, so the state it passes is the wanted one.
        connect(m_box, &QAbstractButton::clicked, this, [this](bool on) { m_onInclude(m_row, on); });
        layout->addWidget(m_box);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_name = nameText(QString(), 15, QFont::Bold, Qt::white, this);
        m_name->setObjectName(QStringLiteral("lightSettingName"));
        m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(m_name);
        m_status = new ZelvaneText(QString(), zelvaneSharedTextIds(), this);
        m_status->setObjectName(QStringLiteral("lightSettingStatus"));
        m_status->setComposite(true);
        m_status->setFont(textFont(13, QFont::Normal));
        m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_status->setAttribute(Qt::WA_TransparentForMouseEvents);
        zelvaneSetTextColor(m_status, QColor(255, 255, 255, 170));
        texts->addWidget(m_status);
        layout->addLayout(texts, 1);
        m_disc = new DiscButton(36, this);
        m_disc->setObjectName(QStringLiteral("lightSettingColor"));
        connect(m_disc, &QAbstractButton::clicked, this, [this, onColor = std::move(onColor)] { onColor(m_row); });
        layout->addWidget(m_disc);
        // A click on the row itself leaves the box untouched, so the opposite of its state is
        // sent. The box changes only when the refresh that follows calls showSetting.
        connect(this, &QAbstractButton::clicked, this, [this] { m_onInclude(m_row, !m_box->isChecked()); });
    }
    size_t row() const { return m_row; }
    // Copies one setting into the row. The row starts blank, so a new one shows nothing useful
    // until this has run.
    void showSetting(const AmbianceLightSetting &setting)
    {
        // Name, spoken names and tooltip all come from the same string, so they are replaced
        // together and only when it differs.
        if (m_name->sourceText() != setting.name) {
            m_name->setSourceText(setting.name);
            m_box->setAccessibleName(setting.name);
            m_disc->setAccessibleName(QStringLiteral("Couleur de ") + setting.name);
            m_disc->setToolTip(zelvanePlainToolTip(setting.name));
        }
        // setChecked does not emit clicked, so refreshing the box cannot call back into the
        // include handler and start a loop.
        m_box->setChecked(setting.included);
        // The brightness is a floating-point number rounded to the nearest whole one, halves away
        // from zero: 54.5 shows as "Incluse • 55%". A light that is left out shows no number.
        const QString status = setting.included ? QStringLiteral("Incluse • ")
                + QString::number(std::lround(setting.brightness)) + QStringLiteral("%")
                                                : QStringLiteral("Non incluse");
        if (m_status->sourceText() != status)
            m_status->setSourceText(status);
        m_disc->setLook(qcolor(setting.color), std::nullopt, Qt::white);
        // Kept for paintEvent, which gives an included row an outline in the ON colour.
        m_included = setting.included;
        update();
    }
    QSize sizeHint() const override { return {320, std::max(56, layout()->sizeHint().height())}; }
    // The minimum height equals the preferred one, so a crowded column scrolls and does not press
    // the rows flat.
    QSize minimumSizeHint() const override { return {160, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintCard(painter, rect(), QColor::fromRgba(kRowFill),
                  m_included ? QColor(huePimpOnColor().red(), huePimpOnColor().green(), huePimpOnColor().blue(), 110)
                             : QColor(255, 255, 255, 25),
                  12);
    }

private:
    size_t m_row;
    std::function<void(size_t, bool)> m_onInclude;
    IncludeBox *m_box;
    ZelvaneText *m_name;
    ZelvaneText *m_status;
    DiscButton *m_disc;
    bool m_included = true;
};

// A group's card in the groups tab: its name, "N lumière(s)" and the arrow.
class AmbianceGroupCard : public PaintedButton {
public:
    // Whether the card is unfolded is fixed for its lifetime. Unfolding or folding a group
    // therefore replaces its card by way of rebuildGroupsTab.
    AmbianceGroupCard(const QString &name, int count, bool expanded, QWidget *parent)
        : PaintedButton(parent), m_expanded(expanded)
    {
        // The name carries the group's name so that the new card can be found and focused after a
        // rebuild has deleted the old one.
        setObjectName(QStringLiteral("ambianceGroupCard:") + name);
        setAccessibleName(name);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 10, 44, 10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        ZelvaneText *title = nameText(name, 16, QFont::Bold, Qt::white, this);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(title);
        auto *countText = new ZelvaneText(QString::number(count) + QStringLiteral(" lumière(s)"),
                                          zelvaneSharedTextIds(), this);
        countText->setObjectName(QStringLiteral("ambianceGroupCount"));
        countText->setComposite(true);
        countText->setFont(textFont(13, QFont::Normal));
        countText->setAttribute(Qt::WA_TransparentForMouseEvents);
        zelvaneSetTextColor(countText, QColor(255, 255, 255, 170));
        texts->addWidget(countText);
        layout->addLayout(texts, 1);
    }
    bool expanded() const { return m_expanded; }
    QSize sizeHint() const override { return {320, std::max(56, layout()->sizeHint().height())}; }
    QSize minimumSizeHint() const override { return {160, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintCard(painter, rect(), QColor::fromRgba(0xFF1E1F26), m_expanded ? huePimpOnColor() : QColor(255, 255, 255, 30),
                  14);
        zelvaneDrawGlyph(painter, QRectF(width() - 38, 0, 26, height()),
                         m_expanded ? kGlyphArrowDown : kGlyphChevronRight, Qt::white, 26);
        if (hasFocus())
            zelvaneDrawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 14);
    }

private:
    bool m_expanded;
};

// ---- The screen ---------------------------------------------------------------------------

CreateAmbianceScreen::CreateAmbianceScreen(AmbianceEditorRequest request, const LightList &lights,
                                           const GroupList &groups,
                                           std::function<void(std::optional<AmbianceEditResult>)> onResult,
                                           QWidget *parent)
    : QWidget(parent),
      m_editor(std::make_unique<AmbianceEditor>(request.initialName, request.initialColors, request.initialIcon,
                                                request.isEditing, lights, groups)),
      m_title(request.isEditing ? QStringLiteral("MODIFIER AMBIANCE") : QStringLiteral("CRÉER AMBIANCE")),
      m_onResult(std::move(onResult))
{
    setObjectName(QStringLiteral("createAmbianceScreen"));
    // build has to come first, since it makes the widgets. The rows it adds are still blank and
    // both tabs' contents are in the column, so refreshRows then fills the rows and refreshTabs
    // hides one tab.
    build();
    refreshRows();
    refreshTabs();
}

CreateAmbianceScreen::~CreateAmbianceScreen() = default;

QString CreateAmbianceScreen::title() const { return m_title; }

QString CreateAmbianceScreen::shownMessage() const { return m_message->shownText(); }

void CreateAmbianceScreen::build()
{
    const bool editing = m_editor->isEditing();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The header's way home calls goHome directly and not closeWith, so it hands over no result.
    outer->addWidget(zelvaneScreenHeader(this, [this] { goHome(this); }));

    const ZelvaneScreenColumn frame = zelvaneScreenColumn(this, QStringLiteral("createAmbianceScroll"),
                                                          QStringLiteral("createAmbianceColumn"), kColumnMax);
    QWidget *body = frame.body;
    QVBoxLayout *column = frame.column;
    outer->addWidget(frame.scroll, 1);

    // 1. Title row.
    LocalPageTitleOptions titleOptions;
    titleOptions.titleColor = zelvaneTitleColor();
    titleOptions.sideWidth = 48;
    column->addWidget(localPageTitleRow(body, m_title, [this] { closeWith(std::nullopt); }, titleOptions));

    // 2. The header tile.
    m_header = new AmbianceHeaderTile(body);
    column->addWidget(m_header, 0, Qt::AlignHCenter);

    // 3. The tabs.
    {
        auto *tabs = new QHBoxLayout;
        tabs->setSpacing(8);
        m_lightsTabButton = new AmbianceTabButton(kGlyphLightbulb, QStringLiteral("Lumières"), body);
        m_lightsTabButton->setObjectName(QStringLiteral("lightsTabButton"));
        m_groupsTabButton = new AmbianceTabButton(kGlyphRoom, QStringLiteral("Groupes / Pièces"), body);
        m_groupsTabButton->setObjectName(QStringLiteral("groupsTabButton"));
        connect(m_lightsTabButton, &QAbstractButton::clicked, this, [this] { showTab(0); });
        connect(m_groupsTabButton, &QAbstractButton::clicked, this, [this] { showTab(1); });
        tabs->addWidget(m_lightsTabButton, 1);
        tabs->addWidget(m_groupsTabButton, 1);
        column->addLayout(tabs);
    }

    // 4. The tabs' content.
    m_lightsTab = buildLightsTab(body);
    column->addWidget(m_lightsTab);
    m_groupsTab = new QWidget(body);
    m_groupsTab->setObjectName(QStringLiteral("groupsTab"));
    {
        auto *groupsColumn = new QVBoxLayout(m_groupsTab);
        groupsColumn->setContentsMargins(0, 0, 0, 0);
        groupsColumn->setSpacing(10);
        groupsColumn->addWidget(frenchText(QStringLiteral("Choisir un groupe, puis régler ses lumières"), 14,
                                           QFont::Medium, QColor(255, 255, 255, 200), m_groupsTab));
        // The cards and rows get a container of their own, so a rebuild can empty it without
        // touching the prompt above.
        m_groupsList = new QWidget(m_groupsTab);
        m_groupsList->setObjectName(QStringLiteral("ambianceGroupsList"));
        auto *list = new QVBoxLayout(m_groupsList);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(8);
        groupsColumn->addWidget(m_groupsList);
    }
    column->addWidget(m_groupsTab);

    // 5. The icons.
    column->addWidget(frenchText(QStringLiteral("Icône de l’ambiance"), 15, QFont::Bold, Qt::white, body));
    m_iconGrid = new IconGrid(body);
    column->addWidget(m_iconGrid);

    // 6. The name.
    m_nameField = new QLineEdit(body);
    m_nameField->setObjectName(QStringLiteral("ambianceNameField"));
    m_nameField->setText(m_editor->name);
    m_nameField->setAccessibleName(QStringLiteral("Nom de l’ambiance"));
    m_nameField->setFont(textFont(15, QFont::Normal));
    // Connected after the first setText, so filling the field does not write back to the editor.
    // From then on each keystroke reaches the editor, and save need not read the field.
    connect(m_nameField, &QLineEdit::textChanged, this, [this](const QString &text) { m_editor->name = text; });
    auto *decoration = new ZelvaneInputDecoration(m_nameField, body);
    decoration->setLabelText(QStringLiteral("Nom de l’ambiance"));
    column->addWidget(decoration);

    // 7. Save.
    auto *saveButton = new ZelvaneStyledButton(
        editing ? QStringLiteral("ENREGISTRER LES MODIFS") : QStringLiteral("SAUVER L’AMBIANCE"),
        zelvaneRenameButtonStyle(), ZelvaneStyledButton::Kind::filled, std::nullopt, body);
    saveButton->setObjectName(QStringLiteral("ambianceSaveButton"));
    saveButton->setMinimumHeight(44);
    connect(saveButton, &QAbstractButton::clicked, this, [this] { save(); });
    column->addWidget(saveButton);
    // Return in the name field presses the save button, so both ways run the same code.
    connect(m_nameField, &QLineEdit::returnPressed, saveButton, &QAbstractButton::click);

    // 8. Duplicate and delete.
    if (editing) {
        auto *actions = new QHBoxLayout;
        actions->setSpacing(10);
        ZelvaneDetailActionButton *duplicateButton = zelvaneDetailActionButton(
            QColor::fromRgba(kDuplicateAccent), kGlyphCopy, QStringLiteral("DUPLIQUER"), [this] { duplicate(); }, {},
            body);
        duplicateButton->setObjectName(QStringLiteral("ambianceDuplicateButton"));
        ZelvaneDetailActionButton *deleteButton = zelvaneDetailActionButton(
            QColor::fromRgba(kDeleteAccent), kGlyphDelete, QStringLiteral("EFFACER"),
            [this] { zelvaneSpawn(deleteAmbiance(), "delete ambiance"); }, {}, body);
        deleteButton->setObjectName(QStringLiteral("ambianceDeleteButton"));
        actions->addWidget(duplicateButton, 1);
        actions->addWidget(deleteButton, 1);
        column->addLayout(actions);
    }

    // 9. Cancel.
    auto *cancel = new ZelvaneStyledButton(QStringLiteral("ANNULER"), {Qt::transparent, QColor::fromRgba(kZelvaneCancelTextColor)},
                                           ZelvaneStyledButton::Kind::text, std::nullopt, body);
    cancel->setObjectName(QStringLiteral("ambianceCancelButton"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { closeWith(std::nullopt); });
    column->addWidget(cancel, 0, Qt::AlignHCenter);

    // 10. Slogan, RETOUR / HOME.
    column->addSpacing(8);
    column->addWidget(new AnimatedSlogan(14, 8, body), 0, Qt::AlignHCenter);
    column->addWidget(retourHomeButtons(body, [this] { closeWith(std::nullopt); }));
    column->addStretch(1);

    // The message bar, over the bottom of the page.
    m_message = new ZelvaneFootMessage(kColumnMax, this);
    m_message->setObjectName(QStringLiteral("createAmbianceMessage"));

    outer->addWidget(zelvaneScreenBottomBar(this, 2));
    zelvaneAddScreenDrawer(this);
    // These three come last because they use what was made above: the grid, the header tile and
    // the group list. orderFocus must follow both rebuilds, as it collects the widgets they make.
    rebuildIconGrid();
    rebuildGroupsTab();
    orderFocus();
}

QWidget *CreateAmbianceScreen::buildLightsTab(QWidget *parent)
{
    auto *tab = new QWidget(parent);
    tab->setObjectName(QStringLiteral("lightsTab"));
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(frenchText(QStringLiteral("Choisir les lumières de l’ambiance"), 14, QFont::Medium,
                                 QColor(255, 255, 255, 200), tab));
    // The lights tab gets one row for each setting, in the editor's order, and is not rebuilt
    // later.
    for (size_t i = 0; i < m_editor->lightSettings().size(); ++i)
        layout->addWidget(makeRow(i, tab));
    return tab;
}

// Makes a row and records it in m_rows, which refreshRows walks. The Qt parent owns the row and
// the list only points to it, so a row must leave the list before it is deleted.
AmbianceLightRow *CreateAmbianceScreen::makeRow(size_t index, QWidget *parent)
{
    auto *row = new AmbianceLightRow(
        index,
        [this](size_t r, bool on) {
            // All rows are refreshed, not just the one tapped, because the same light may also be
            // shown in the other tab.
            m_editor->setIncluded(r, on);
            refreshRows();
        },
        [this](size_t r) { zelvaneSpawn(openColorIntensityPopup(r), "ambiance colour"); }, parent);
    m_rows.push_back(row);
    return row;
}

// Empties the group list and fills it from the editor. The old rows leave m_rows first, while they
// still exist; after their deletion the ancestor test would read dangling pointers.
void CreateAmbianceScreen::rebuildGroupsTab()
{
    // The rows of the unfolded group go with its card: the old ones leave.
    std::erase_if(m_rows, [this](AmbianceLightRow *row) { return m_groupsList->isAncestorOf(row); });
    QLayout *list = m_groupsList->layout();
    // takeAt hands over the layout item but does not delete its widget, so both are deleted here.
    while (QLayoutItem *item = list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const AmbianceEditorGroup &group : m_editor->visibleGroups()) {
        const std::vector<size_t> rows = m_editor->groupRows(group);
        // The unfolded group is kept by name, so it stays unfolded across a rebuild that makes new
        // cards.
        const bool expanded = m_editor->expandedGroupName == group.name;
        auto *card = new AmbianceGroupCard(group.name, int(rows.size()), expanded, m_groupsList);
        // The handler runs long after this loop, so it captures a copy of the name and not the
        // group reference.
        const QString name = group.name;
        connect(card, &QAbstractButton::clicked, this, [this, name] {
            m_editor->tapGroup(name);
            // Rebuilt once the click has finished with the card.
            QMetaObject::invokeMethod(
                this,
                [this, name] {
                    // New rows are blank and outside the tab order, so the rebuild must be
                    // followed by refreshRows and then orderFocus.
                    rebuildGroupsTab();
                    refreshRows();
                    orderFocus();
                    // The card that had the focus is gone, so its replacement is found by name;
                    // without this the keyboard user would lose their place.
                    if (auto *again = m_groupsList->findChild<QWidget *>(QStringLiteral("ambianceGroupCard:") + name))
                        again->setFocus();
                },
                Qt::QueuedConnection);
        });
        list->addWidget(card);
        if (!expanded)
            continue;
        // An unfolded group without lights shows a line of text in place of rows.
        if (rows.empty()) {
            auto *none = frenchText(QStringLiteral("Aucune lumière dans ce groupe"), 14, QFont::Normal,
                                    QColor(255, 255, 255, 170), m_groupsList);
            none->setObjectName(QStringLiteral("ambianceGroupEmpty"));
            list->addWidget(none);
            continue;
        }
        for (size_t r : rows)
            list->addWidget(makeRow(r, m_groupsList));
    }
}

// Deletes all discs and makes them again. It must not run directly inside a disc's click, since it
// would delete the disc that is still emitting.
void CreateAmbianceScreen::rebuildIconGrid()
{
    for (QWidget *old : m_iconGrid->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete old;
    std::vector<uint32_t> icons = ambianceQuickIcons();
    if (m_editor->showAllIcons)
        icons.insert(icons.end(), ambianceExtraIcons().begin(), ambianceExtraIcons().end());
    const QColor on = huePimpOnColor();
    for (uint32_t glyph : icons) {
        auto *disc = new DiscButton(kIconDisc, m_iconGrid);
        // The glyph is written as four hex digits, for example "ambianceIcon:e40a", and selectIcon
        // reads it back from there.
        disc->setObjectName(QStringLiteral("ambianceIcon:%1").arg(glyph, 4, 16, QLatin1Char('0')));
        const bool selected = glyph == m_editor->selectedIcon;
        disc->setLook(selected ? on : QColor::fromRgba(0xFF303030), char16_t(glyph),
                      selected ? hueReadableTextColor(on) : QColor(Qt::white));
        disc->setAccessibleName(QStringLiteral("Icône"));
        connect(disc, &QAbstractButton::clicked, this, [this, glyph] { selectIcon(glyph); });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly, which matters when the grid is rebuilt on an open screen.
        disc->show();
    }
    // The "+" disc is created last and so lands after the icons. Once the extra icons are shown it
    // is not made again.
    if (!m_editor->showAllIcons) {
        auto *more = new DiscButton(kIconDisc, m_iconGrid);
        more->setObjectName(QStringLiteral("ambianceIconMore"));
        more->setLook(QColor::fromRgba(0xFF303030), kGlyphAdd, Qt::white);
        more->setAccessibleName(QStringLiteral("Plus d’icônes"));
        more->setToolTip(zelvanePlainToolTip(QStringLiteral("Plus d’icônes")));
        connect(more, &QAbstractButton::clicked, this, [this] {
            // The flag is set at once but the rebuild is queued, because the rebuild deletes this
            // very disc.
            m_editor->showAllIcons = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    rebuildIconGrid();
                    orderFocus();
                },
                Qt::QueuedConnection);
        });
        more->show();
    }
    // New children trigger no resize, so they would all stay at the top left corner without this
    // call.
    static_cast<IconGrid *>(m_iconGrid)->relayout();
    m_header->setIcon(m_editor->selectedIcon);
}

void CreateAmbianceScreen::orderFocus()
{
    // Rows and icons made after the screen was built follow the order shown.
    QList<QWidget *> order{m_lightsTabButton, m_groupsTabButton};
    // The row itself takes no focus, so its box and disc stand in for it, in the order they are
    // laid out.
    auto addRow = [&order](QWidget *row) {
        order << row->findChild<QWidget *>(QStringLiteral("lightSettingInclude"))
              << row->findChild<QWidget *>(QStringLiteral("lightSettingColor"));
    };
    // m_rows also holds the rows of an unfolded group. Those are skipped here and added below from
    // the list's layout, where they stand right after their card.
    for (AmbianceLightRow *row : m_rows)
        if (row->parentWidget() == m_lightsTab)
            addRow(row);
    QLayout *list = m_groupsList->layout();
    for (int i = 0; i < list->count(); ++i) {
        // A card goes in through its focus policy. The line shown for an empty group takes no
        // focus and is passed over.
        QWidget *item = list->itemAt(i)->widget();
        if (item && item->objectName().startsWith(QStringLiteral("lightSettingRow:")))
            addRow(item);
        else if (item && item->focusPolicy() != Qt::NoFocus)
            order << item;
    }
    for (QWidget *disc : m_iconGrid->findChildren<DiscButton *>(Qt::FindDirectChildrenOnly))
        order << disc;
    order << m_nameField;
    // The duplicate and delete buttons exist only while editing, and names that are not found are
    // left out.
    for (const char *name : {"ambianceSaveButton", "ambianceDuplicateButton", "ambianceDeleteButton", "ambianceCancelButton"})
        if (QWidget *button = findChild<QWidget *>(QString::fromLatin1(name)))
            order << button;
    // A failed lookup of a box or disc leaves a null entry, which setTabOrder could not use.
    order.removeAll(nullptr);
    // Each call links one pair, so A, B, C become A to B and then B to C.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Recolours the existing discs and does not rebuild them. It can therefore run inside a disc's own
// click, and the tapped disc keeps the focus.
void CreateAmbianceScreen::selectIcon(uint32_t glyph)
{
    m_editor->selectedIcon = glyph;
    const QColor on = huePimpOnColor();
    for (DiscButton *disc : m_iconGrid->findChildren<DiscButton *>(Qt::FindDirectChildrenOnly)) {
        // The "+" disc has no code point in its name to read back, and its look does not depend on
        // the selection.
        if (disc->objectName() == QStringLiteral("ambianceIconMore"))
            continue;
        const bool selected = disc->objectName() == QStringLiteral("ambianceIcon:%1").arg(glyph, 4, 16, QLatin1Char('0'));
        // Each disc's glyph is recovered from its name: the part after the colon, "e40a", read as
        // base 16 gives 0xe40a.
        const uint32_t own = disc->objectName().section(QLatin1Char(':'), 1).toUInt(nullptr, 16);
        disc->setLook(selected ? on : QColor::fromRgba(0xFF303030), char16_t(own),
                      selected ? hueReadableTextColor(on) : QColor(Qt::white));
    }
    m_header->setIcon(glyph);
}

// Copies the editor's settings into all rows, those of the hidden tab included, so switching tabs
// needs no refresh. A row whose index is past the end of the settings is left as it is.
void CreateAmbianceScreen::refreshRows()
{
    const std::vector<AmbianceLightSetting> &settings = m_editor->lightSettings();
    for (AmbianceLightRow *row : m_rows)
        if (row->row() < settings.size())
            row->showSetting(settings[row->row()]);
}

// Brings buttons and contents in line with the editor's tab index, where 0 is the lights tab and 1
// the groups tab.
void CreateAmbianceScreen::refreshTabs()
{
    const int index = m_editor->tabIndex;
    m_lightsTabButton->setSelected(index == 0);
    m_groupsTabButton->setSelected(index == 1);
    m_lightsTab->setVisible(index == 0);
    m_groupsTab->setVisible(index == 1);
}

void CreateAmbianceScreen::showTab(int index)
{
    // The chosen tab is stored in the editor; both contents stay built and only their visibility
    // changes.
    m_editor->tabIndex = index;
    refreshTabs();
}

QCoro::Task<> CreateAmbianceScreen::openColorIntensityPopup(size_t row)
{
    // The task may begin with an index that no longer fits or on a screen that is closing, and
    // then does nothing.
    if (row >= m_editor->lightSettings().size() || m_closing)
        co_return;
    // The screen can be destroyed while the dialog is open, so after the wait it is reached only
    // once this pointer has been checked.
    QPointer<CreateAmbianceScreen> self(this);
    auto *dialog = new AmbianceColorDialog(m_editor->lightSettings()[row], window());
    struct Choice {
        bool confirmed = false;
        ArgbColor color;
        double brightness = 0;
    };
    // The reader copies the values out of the dialog, so the code below works on the copy and
    // never touches the dialog again.
    const Choice choice = co_await zelvaneRunDialog(dialog, [](AmbianceColorDialog &d) {
        return Choice{d.confirmed(), d.color(), d.brightness()};
    });
    // The pointer is tested first, because m_closing is a member and must not be read once the
    // screen is gone.
    if (!self || m_closing || !choice.confirmed)
        co_return;
    // An error may be reported after the screen has gone, so the callback holds the guarded
    // pointer and not a bare this.
    auto onError = [self](const QString &text) {
        if (self)
            self->showMessage(text);
    };
    // A QCoro task starts running as soon as it is called, up to its first wait. The refresh right
    // after it shows what the editor has changed by then, and the one after the wait shows how it
    // ended.
    QCoro::Task<bool> sending = m_editor->applyRowColor(row, choice.color, choice.brightness, onError);
    refreshRows();
    co_await std::move(sending);
    if (self)
        refreshRows();
}

QCoro::Task<> CreateAmbianceScreen::deleteAmbiance()
{
    if (m_closing)
        co_return;
    QPointer<CreateAmbianceScreen> self(this);
    // The question names the ambiance as it stands in the field now, including edits not yet
    // saved.
    auto *dialog = new AmbianceDeleteDialog(m_nameField->text(), window());
    const bool yes = co_await zelvaneRunDialog(dialog, [](AmbianceDeleteDialog &d) { return d.confirmed(); });
    // m_closing needs no test here, because closeWith makes it and does nothing on a screen that
    // is already closing.
    if (!self || !yes)
        co_return;
    // No ambiance is passed along, so whoever receives the result must look at the deleted flag
    // before using the pointer.
    closeWith(AmbianceEditResult{.ambiance = nullptr, .deleted = true, .duplicate = false});
}

void CreateAmbianceScreen::save()
{
    closeWith(AmbianceEditResult{.ambiance = m_editor->currentAmbiance(), .deleted = false, .duplicate = false});
}

void CreateAmbianceScreen::duplicate()
{
    // Carries the same data as save, unsaved edits included; only the flag tells the receiver to
    // treat it as a copy.
    closeWith(AmbianceEditResult{.ambiance = m_editor->currentAmbiance(), .deleted = false, .duplicate = true});
}

void CreateAmbianceScreen::closeWith(std::optional<AmbianceEditResult> result)
{
    // A second tap, or a button pressed while the screen is going away, ends here.
    if (m_closing)
        return;
    // Set before the callback runs, so a call back into closeWith from there returns at once.
    m_closing = true;
    // The callback is moved out before it is called, so it can run only once. It runs before the
    // close because the opener reads the result as soon as the screen is destroyed.
    if (auto onResult = std::exchange(m_onResult, {}))
        onResult(std::move(result));
    if (!zelvaneCloseScreen(this))
        m_closing = false;
}

void CreateAmbianceScreen::showMessage(const QString &text)
{
    // A screen on its way out shows no more messages, such as a late error from sending a colour.
    if (!m_closing)
        m_message->showText(text);
}

void CreateAmbianceScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A plain QWidget subclass paints no background of its own here, so the black behind the
    // column is filled in by hand.
    painter.fillRect(rect(), Qt::black);
}

// ---- Opening it, and the entry cards ----------------------------------------------------------

QCoro::Task<std::optional<AmbianceEditResult>> openCreateAmbianceScreen(MainScreenState &state,
                                                                         AmbianceEditorRequest request)
{
    // Without a window, a navigator or a current page there is nowhere to open the screen, and the
    // caller gets the same empty result as for a cancel.
    QWidget *window = zelvaneMainScreenWindow(state);
    ZelvaneNavigator *navigator = window ? window->findChild<ZelvaneNavigator *>() : nullptr;
    QPointer<QWidget> context = navigator ? navigator->currentPage() : nullptr;
    if (!context)
        co_return std::nullopt;
    // The screen's callback and this coroutine share the value, so it outlives whichever ends
    // first. It starts empty, so a screen that goes away without calling back counts as cancelled.
    auto result = std::make_shared<std::optional<AmbianceEditResult>>();
    auto *screen = new CreateAmbianceScreen(std::move(request), state.lights, state.groups,
                                            [result](std::optional<AmbianceEditResult> value) { *result = std::move(value); });
    // Resumed from the event loop once the screen is destroyed.
    SharedResult<bool> gone;
    // Waiting for destroyed covers every way out, including those that bypass closeWith. The
    // connection is made before the screen is pushed, so its end cannot be missed.
    QObject::connect(screen, &QObject::destroyed, [gone] { gone.complete(true); });
    zelvanePushFullScreen(context, screen);
    co_await gone;
    co_return *result;
}

QAbstractButton *randomAmbianceMenuCard(MainScreenState &state, QWidget *parent)
{
    // The tap only starts the task and does not wait for it. The card keeps a reference to the
    // state, which must outlive the card.
    return menuCard("randomAmbianceMenuCard", kGlyphCasino, Qt::white, QStringLiteral("Ambiance aléatoire"),
                    [&state] { zelvaneSpawn(zelvaneAmbianceOperations(state).randomHueAmbiance(), "random hue"); },
                    parent);
}

QAbstractButton *createAmbianceMenuCard(MainScreenState &state, QWidget *parent)
{
    // Starts the whole create operation, not just this editor, as a task of its own that runs on
    // after the click.
    return menuCard("createAmbianceMenuCard", kGlyphPalette, QColor::fromRgba(0xFF00E5FF),
                    QStringLiteral("+ Créer une ambiance"),
                    [&state] { zelvaneSpawn(zelvaneAmbianceOperations(state).createAmbiance(), "create ambiance"); },
                    parent);
}

QAbstractButton *saveCurrentAmbianceMenuCard(MainScreenState &state, QWidget *parent)
{
    // Unlike the two cards above, this one makes a plain call with no task to spawn.
    return menuCard("saveCurrentAmbianceMenuCard", kGlyphFavorite, QColor::fromRgba(0xFFFF5252),
                    QStringLiteral("Sauver ambiance actuelle"),
                    [&state] { zelvaneAmbianceOperations(state).saveCurrentAmbiance(); }, parent);
}
