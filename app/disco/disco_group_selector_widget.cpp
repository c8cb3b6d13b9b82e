/*
 * Draws and runs the panel where the disco's lights or groups are chosen. Clicks on tabs and chips
 * go to functions that take the screen's state; the panel listens to the models' changed signals
 * and refresh() then rereads the state into the header, tabs and chips. Signals that come close
 * together are merged into one refresh, and those that come while the panel is hidden are made up
 * for when it is shown. Name chips are kept in a pool and reused by position, so the name and kind
 * of a chip can change during its life.
 */
#include "disco/disco_group_selector_widget.h"

#include "base/revision_notifier.h"
#include "disco/disco_operations.h"
#include "disco/disco_target_selection.h"
#include "localization/published_texts.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "widgets/focus_ring.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_flow_layout.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

namespace {

namespace glyphs {
// Code points of the private use area: they give these pictures only in the icon font, so they
// must be drawn with it.
inline constexpr char16_t lightbulb = 0xe0f0;
inline constexpr char16_t group = 0xe7ef;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t emptyCircle = 0xe836;
} // namespace glyphs

// Written as alpha, red, green, blue; fromRgba() is used to read them because building a QColor
// straight from a QRgb ignores the alpha.
constexpr QRgb kAllLightsPink = 0xFFFF1493;
constexpr QRgb kIdleChipFill = 0xFF202020;
constexpr int kChipHeight = 34;
constexpr int kChipGlyph = 18;
// Left padding, the icon and its gap; the right padding.
constexpr int kChipLead = 10 + kChipGlyph + 6;
constexpr int kChipTail = 12;

// The French text is the source from which the id is made. Callers translate when they measure or
// paint, so a change of language needs no new text in the widget.
QString translated(const QString &french) { return zelvaneTranslatedText(french, {zelvaneTextId(french)}); }

QFont chipFont() { return zelvaneFont(13, QFont::Bold); }

// Repaints (and re-measures) `widget` when the published texts change.
void followTranslations(QWidget *widget)
{
    // `widget` is also the connection's context, which ends the connection with the widget and
    // keeps the captured pointer valid. The geometry is updated first because a translation can
    // change the width asked for.
    QObject::connect(&PublishedTexts::instance().revision(), &RevisionNotifier::changed, widget, [widget] {
        widget->updateGeometry();
        widget->update();
    });
}

} // namespace

// ---- Tabs --------------------------------------------------------------------------------------------

DiscoTargetTab::DiscoTargetTab(bool lights, QColor accent, QWidget *parent)
    : DiscoPaintedButton(parent), m_lights(lights), m_accent(accent)
{
    setObjectName(lights ? QStringLiteral("discoTargetTabLights") : QStringLiteral("discoTargetTabGroups"));
    // Stays French for the tab's whole life; sizeHint() and paintEvent() translate it on each
    // call.
    setText(lights ? QStringLiteral("LAMPES") : QStringLiteral("GROUPES"));
    setAccessibleName(text());
    setFont(zelvaneFont(13, QFont::Bold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTranslations(this);
}

// "Shown" here means that this tab's list is the one on display, not that the tab is visible: it
// decides between the filled and the outlined look.
void DiscoTargetTab::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    update();
}

// The 64 covers more than paintEvent() takes away: a text 70 wide asks for 134, which leaves room
// for 86, so at this width nothing is elided.
QSize DiscoTargetTab::sizeHint() const { return {fontMetrics().horizontalAdvance(translated(text())) + 64, 40}; }
QSize DiscoTargetTab::minimumSizeHint() const { return {60, 40}; }

void DiscoTargetTab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 1.5 wide and reaches 0.75 beyond the box; the inset keeps the outline from being
    // cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(m_accent, 1.5));
    painter.setBrush(m_shown ? (isDown() ? m_accent.darker(115) : m_accent) : QColor(Qt::transparent));
    painter.drawRoundedRect(box, 12, 12);
    const QColor ink = m_shown ? QColor(Qt::black) : m_accent;
    const QString shown = translated(text());
    const QFontMetrics metrics(font());
    // Takes the margins, the gap and the icon from the box. At the minimum width of 60 the box is
    // 58 and the text gets 12; below that the limit at 0 keeps the width from going negative.
    const int room = int(box.width()) - 24 - 6 - 16;
    const QString fitted = metrics.elidedText(shown, Qt::ElideRight, std::max(0, room));
    const int textWidth = metrics.horizontalAdvance(fitted);
    // Icon, gap and text are centred as one block: in a tab 134 wide the centre is 67, so a text
    // 70 wide puts the icon at 19 and the text at 45, the 26 added below.
    const double start = box.center().x() - (20 + 6 + textWidth) / 2.0;
    zelvaneDrawGlyph(painter, QRectF(start, box.top(), 20, box.height()), m_lights ? glyphs::lightbulb : glyphs::group,
                     ink, 18);
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(QRectF(start + 26, box.top(), textWidth + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     fitted);
    if (hasFocus())
        zelvaneDrawFocusRing(painter, QRectF(rect()), 13);
}

// ---- Chips -------------------------------------------------------------------------------------------

DiscoTargetChip::DiscoTargetChip(QColor accent, QWidget *parent) : DiscoPaintedButton(parent), m_accent(accent)
{
    setFont(chipFont());
    setCheckable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followTranslations(this);
}

void DiscoTargetChip::display(Kind kind, const QString &name, bool selected)
{
    // An empty object name marks a chip never displayed before: its first call must go through
    // even if the values equal the initial members.
    if (kind == m_kind && name == m_name && selected == m_selected && !objectName().isEmpty())
        return;
    // Worked out before the members are overwritten. Selection alone does not change the width,
    // since both states draw an icon of the same size, so it needs a repaint but no new layout.
    const bool resized = kind != m_kind || name != m_name;
    if (kind != m_kind || objectName().isEmpty())
        setObjectName(kind == Kind::allLights ? QStringLiteral("discoAllLightsChip")
                      : kind == Kind::light   ? QStringLiteral("discoLightChip")
                                              : QStringLiteral("discoGroupChip"));
    m_kind = kind;
    m_name = name;
    m_selected = selected;
    setAccessibleName(label());
    setChecked(selected);
    if (resized)
        updateGeometry();
    update();
}

// The chip for all lights keeps its own colour whatever accent the panel was given.
QColor DiscoTargetChip::selectedFill() const
{
    return m_kind == Kind::allLights ? QColor::fromRgba(kAllLightsPink) : m_accent;
}

// Only the fixed "ALL LIGHTS" label is translated; the names of lights and groups are shown as
// they are.
QString DiscoTargetChip::label() const { return m_kind == Kind::allLights ? translated(m_name) : m_name; }

QRectF DiscoTargetChip::textArea() const
{
    // A chip 120 wide leaves 120 - 34 - 12 = 74 for the name; one narrower than its paddings gives
    // an empty area rather than a negative one.
    return QRectF(kChipLead, 0, std::max(0, width() - kChipLead - kChipTail), height());
}

QString DiscoTargetChip::shownText() const
{
    return QFontMetrics(font()).elidedText(label(), Qt::ElideRight, int(textArea().width()));
}

QSize DiscoTargetChip::sizeHint() const
{
    // The extra pixel leaves the text area wider than the name, so a chip at this width is not
    // elided: a name 100 wide asks for 147 and gets an area of 101.
    return {kChipLead + QFontMetrics(font()).horizontalAdvance(label()) + kChipTail + 1, kChipHeight};
}

// Leaves 24 for the name, so in a narrow panel a long name is elided instead of forcing the row
// wider.
QSize DiscoTargetChip::minimumSizeHint() const { return {kChipLead + kChipTail + 24, kChipHeight}; }

void DiscoTargetChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the pen's width on each side, so the outline stays inside the widget; a radius of half
    // the box's height then makes the ends fully round.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const double radius = box.height() / 2;
    QColor fill, border, icon, ink;
    if (m_selected) {
        fill = selectedFill();
        border = fill;
        // Chosen from the fill, as the accent comes from outside and may be light or dark.
        ink = hueReadableTextColor(fill);
        icon = ink;
    } else {
        fill = QColor::fromRgba(kIdleChipFill);
        border = QColor(255, 255, 255, 61);
        icon = QColor(255, 255, 255, 138);
        ink = QColor(255, 255, 255, 179);
    }
    // Comes after the border and ink are chosen, so pressing the chip darkens its fill alone.
    if (isDown())
        fill = fill.darker(115);
    painter.setPen(QPen(border, 1.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    // A beat repaints the page under the chips: the icon's face and the
    // elided name are kept between paints.
    static const QFont glyphFont = [] {
        // Built at the first paint and shared by all chips. Without font merging, a glyph the icon
        // font lacks is not borrowed from another font.
        QFont font(kZelvaneIconFontFamily);
        font.setPixelSize(kChipGlyph);
        font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
        return font;
    }();
    painter.setFont(glyphFont);
    painter.setPen(icon);
    painter.drawText(QRectF(10, 0, kChipGlyph, height()), Qt::AlignCenter,
                     QString(QChar(m_selected ? glyphs::checkCircle : glyphs::emptyCircle)));
    // The name as plain text, never wider than the chip.
    const QPair<QString, int> shownFor(label(), width());
    // The key holds the label already translated, so a new language renews the elided text as a
    // new name or width does. The font is not in the key: it is set once, in the constructor, and
    // changing it later would need more than a repaint.
    if (m_shownFor != shownFor) {
        m_shownFor = shownFor;
        m_shown = shownText();
    }
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(textArea(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_shown);
    if (hasFocus())
        zelvaneDrawFocusRing(painter, QRectF(rect()), radius);
}

// ---- The selector ------------------------------------------------------------------------------------

DiscoGroupSelector::DiscoGroupSelector(MainScreenState &state, QColor accent, QWidget *tabAfter, QWidget *parent)
    : QWidget(parent), m_state(state), m_model(zelvaneDiscoOperations(state).model), m_accent(accent)
{
    // The state and its disco model are held by reference and must outlive the panel. The parts
    // below are built mostly empty; the refresh() at the end fills them.
    setObjectName(QStringLiteral("discoGroupSelector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 14);
    column->setSpacing(12);

    // The header: icon, title, and the count on the right.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("discoGroupSelectorIcon"));
    QFont glyphFont(kZelvaneIconFontFamily);
    glyphFont.setPixelSize(20);
    m_icon->setFont(glyphFont);
    m_icon->setFixedSize(24, 24);
    m_icon->setAlignment(Qt::AlignCenter);
    zelvaneSetTextColor(m_icon, accent);
    header->addWidget(m_icon);
    // The ids of both titles the label can bear, made once; refresh() switches between these same
    // two texts, so a title changed there must change here as well.
    static const QStringList titleIds = zelvaneTextIds({u"Lampes DISCO", u"Groupes DISCO"});
    m_title = new ZelvaneText(QString(), titleIds, this);
    m_title->setObjectName(QStringLiteral("discoGroupSelectorTitle"));
    m_title->setFont(zelvaneFont(14, QFont::Bold));
    m_title->setOverflow(ZelvaneText::Overflow::Ellipsis);
    m_title->setMaxLines(1);
    // The title's own width is ignored: it takes what the icon and the count leave and is elided
    // there, so a long translation does not widen the panel.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    zelvaneSetTextColor(m_title, Qt::white);
    header->addWidget(m_title, 1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("discoGroupSelectorCount"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(zelvaneFont(14, QFont::Bold));
    zelvaneSetTextColor(m_count, accent);
    header->addWidget(m_count);
    column->addLayout(header);

    // The two tabs, of equal width.
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(10);
    m_lightsTab = new DiscoTargetTab(true, accent, this);
    m_groupsTab = new DiscoTargetTab(false, accent, this);
    tabs->addWidget(m_lightsTab, 1);
    tabs->addWidget(m_groupsTab, 1);
    column->addLayout(tabs);
    connect(m_lightsTab, &QAbstractButton::clicked, this, [this] { showDiscoTargetTab(m_state, true); });
    connect(m_groupsTab, &QAbstractButton::clicked, this, [this] { showDiscoTargetTab(m_state, false); });

    // The chips, or the line saying there is nothing to choose.
    m_chipArea = new QWidget(this);
    m_chipArea->setObjectName(QStringLiteral("discoGroupSelectorChips"));
    m_flow = new ZelvaneFlowLayout(m_chipArea, 8, 8);
    // Kept out of the pool: it stays first in the row whichever tab is on, and neither chips() nor
    // m_shownChips counts it.
    m_allChip = new DiscoTargetChip(accent, m_chipArea);
    m_allChip->display(DiscoTargetChip::Kind::allLights, QStringLiteral("ALL LIGHTS"), m_model.discoAllLights);
    m_flow->addWidget(m_allChip);
    connect(m_allChip, &QAbstractButton::clicked, this, [this] { selectDiscoAllLightsChip(m_state); });
    column->addWidget(m_chipArea);
    static const QStringList emptyIds =
        zelvaneTextIds({u"Aucune lampe disponible pour la DISCO.", u"Aucun groupe disponible pour la DISCO."});
    m_empty = new ZelvaneText(QString(), emptyIds, this);
    m_empty->setObjectName(QStringLiteral("discoGroupSelectorEmpty"));
    m_empty->setFont(zelvaneFont(13, QFont::Normal));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    zelvaneSetTextColor(m_empty, QColor(255, 255, 255, 179));
    m_empty->hide();
    column->addWidget(m_empty);

    // In the keyboard order right after the light choice's button.
    if (tabAfter) {
        // Each call places its second widget right after its first, so the chain has to be built
        // from front to back. refresh() continues it from the chip for all lights.
        setTabOrder(tabAfter, m_lightsTab);
        setTabOrder(m_lightsTab, m_groupsTab);
        setTabOrder(m_groupsTab, m_allChip);
    }

    connect(&m_model, &MainScreenPart::changed, this, &DiscoGroupSelector::queueRefresh);
    connect(&state.lightsModel, &MainScreenPart::changed, this, &DiscoGroupSelector::queueRefresh);
    // Called directly, because the panel is not visible yet and queueRefresh() would return
    // without doing anything.
    refresh();
}

// The pool may hold more chips than are in use: after a list of 8 shrinks to 5, the last three are
// hidden, still bear old names and are left out here.
QList<DiscoTargetChip *> DiscoGroupSelector::chips() const { return m_pool.mid(0, m_shownChips); }

void DiscoGroupSelector::queueRefresh()
{
    // While a refresh is waiting, further signals add none, so three changes in a row cost one
    // pass. A hidden panel can skip them because showEvent() rereads everything.
    if (m_queued || !isVisible())
        return;
    m_queued = true;
    // Runs from the event loop, and not at all if the panel is destroyed first. The flag is
    // cleared before refresh(), so a change raised during it can queue another; visibility is
    // tested again as the panel may have been hidden meanwhile.
    QMetaObject::invokeMethod(this, [this] {
        m_queued = false;
        if (isVisible())
            refresh();
    }, Qt::QueuedConnection);
}

void DiscoGroupSelector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

// Safe to repeat: values are compared before they are written, here or inside display() and
// setShown(), so a change that does not concern the panel causes no new layout.
void DiscoGroupSelector::refresh()
{
    const bool lightsShown = m_model.discoTargetTabLights;
    QStringList names;
    if (lightsShown) {
        names.reserve(qsizetype(m_state.lights.size()));
        for (const LightItemPtr &light : m_state.lights)
            names << light->name;
    } else {
        names.reserve(qsizetype(m_state.groups.size()));
        for (const GroupItemPtr &group : m_state.groups)
            names << group->name;
    }
    // Lights and groups have separate choices; the set must belong to the same tab as the names
    // gathered above.
    const HueNameSet &chosen = lightsShown ? m_model.discoLightNames : m_model.discoGroupNames;

    const QString glyph(QChar(lightsShown ? glyphs::lightbulb : glyphs::group));
    if (m_icon->text() != glyph)
        m_icon->setText(glyph);
    const QString title = lightsShown ? QStringLiteral("Lampes DISCO") : QStringLiteral("Groupes DISCO");
    if (m_title->sourceText() != title)
        m_title->setSourceText(title);
    const QString count = discoGroupSelectorCount(m_model.discoAllLights, chosen, names.size());
    if (m_count->text() != count)
        m_count->setText(count);
    m_lightsTab->setShown(lightsShown);
    m_groupsTab->setShown(!lightsShown);

    const bool none = names.isEmpty();
    // Asked relative to the panel, so the answer also holds while the panel itself is hidden, as
    // in the constructor; isVisible() would be false then in either case.
    if (m_chipArea->isVisibleTo(this) == none)
        m_chipArea->setVisible(!none);
    if (m_empty->isVisibleTo(this) != none)
        m_empty->setVisible(none);
    if (none) {
        const QString line = lightsShown ? QStringLiteral("Aucune lampe disponible pour la DISCO.")
                                         : QStringLiteral("Aucun groupe disponible pour la DISCO.");
        if (m_empty->sourceText() != line)
            m_empty->setSourceText(line);
    }
    m_allChip->display(DiscoTargetChip::Kind::allLights, QStringLiteral("ALL LIGHTS"), m_model.discoAllLights);

    // The chips made once and kept: new ones only for a longer list, each
    // placed after the last in the keyboard order.
    while (m_pool.size() < names.size()) {
        auto *chip = new DiscoTargetChip(m_accent, m_chipArea);
        // The first name chip follows the one for all lights, later ones the last in the pool, so
        // the keyboard order matches the order in the row.
        setTabOrder(m_pool.isEmpty() ? static_cast<QWidget *>(m_allChip) : m_pool.last(), chip);
        m_flow->addWidget(chip);
        // Kind and name are read at the click, not captured, because the same chip may stand for a
        // light now and for a group after a change of tab.
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            if (chip->kind() == DiscoTargetChip::Kind::light)
                selectDiscoLightChip(m_state, chip->name());
            else
                selectDiscoGroupChip(m_state, chip->name());
        });
        m_pool.append(chip);
    }
    const DiscoTargetChip::Kind kind = lightsShown ? DiscoTargetChip::Kind::light : DiscoTargetChip::Kind::group;
    // The loop above made the pool at least as long as the names, so the index is in range. The
    // choice goes by name: two lights with the same name appear selected together.
    for (qsizetype i = 0; i < names.size(); ++i)
        m_pool[i]->display(kind, names[i], chosen.contains(names[i]));
    const int shown = int(names.size());
    // Going from 5 names to 9 hides the row for one pass, while 5 to 6 shows the single chip
    // directly. With an equal count the chips were only relabelled and their visibility is left
    // alone.
    if (shown != m_shownChips) {
        // Each chip shown in a shown row would lay the whole page out again:
        // many at once go while the row is hidden, in one pass.
        const bool batch = std::abs(shown - m_shownChips) > 1 && m_chipArea->isVisible();
        // Hiding the row takes the keyboard focus from a chip inside it, so the holder is
        // remembered first.
        QPointer<QWidget> focused = m_chipArea->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget()
                                                                                          : nullptr;
        if (batch)
            m_chipArea->hide();
        for (qsizetype i = 0; i < m_pool.size(); ++i)
            if (m_pool[i]->isVisibleTo(m_chipArea) != (i < shown))
                m_pool[i]->setVisible(i < shown);
        if (batch) {
            m_chipArea->show();
            // The focus goes back only to a chip that is still on display; one that fell out of
            // the list does not get it.
            if (focused && focused->isVisible())
                focused->setFocus(Qt::OtherFocusReason);
        }
        m_shownChips = shown;
    }
}

void DiscoGroupSelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
    painter.setBrush(Qt::black);
    // The half pixel inset centres the one pixel outline on the pixels, so its straight sides are
    // sharp and not cut off at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
