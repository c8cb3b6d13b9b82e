/*
 * Builds the page that lists groups and lights and keeps it in step with the shared
 * MainScreenState. A stack shows either a connect prompt or two tabs of cards, depending on the
 * bridge connection. Change signals from the state and its parts lead to refresh(), which updates
 * the fixed widgets and then lets refreshLists() keep or rebuild the cards. Cards hold the state's
 * own records and pass taps to page callbacks, which push a detail screen or await a picker. Such
 * a screen may stay open for long, so code resuming after it first checks that what it touches
 * still exists.
 */
#include "light_screens/lights_groups_page.h"

#include "base/async.h"
#include "base/clock.h"
#include "light_screens/light_detail_screen.h"
#include "light_screens/page_parts_widget.h"
#include "light_screens/group_detail_screen.h"
#include "lights/group_brightness_bar_widget.h"
#include "lights/light_commands.h"
#include "lights/light_model_line_widget.h"
#include "lights/light_upkeep.h"
#include "lights/lights_page_logic.h"
#include "localization/text_ids.h"
#include "main/screen_shell.h"
#include "main_state/bridge_link.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "widgets/animated_title_widget.h"
#include "widgets/lamp_action_dialog.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The last argument is alpha: 150 of 255 leaves the chevrons at about 59 % white, and 179 below
// gives the soft text about 70 %.
const QColor kChevron(255, 255, 255, 150);
const QColor kSoftText(255, 255, 255, 179);
// fromRgba() reads 0xAARRGGBB, so this is opaque with red 255, green 45 and blue 149. The group
// name label takes it while the blink is highlighted.
const QColor kWarning = QColor::fromRgba(0xFFFF2D95);

QFont pageFont(int pixelSize, bool bold)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// A round button on a disc of `color` with a glyph that reads on it.
class RoundGlyphButton : public QAbstractButton {
public:
    // A fixed square keeps the disc round in whatever layout holds it. StrongFocus accepts focus
    // by Tab as well as by click, which the key handling below depends on.
    RoundGlyphButton(char16_t glyph, int size, QWidget *parent) : QAbstractButton(parent), m_glyph(glyph)
    {
        setFixedSize(size, size);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    // A ring with alpha 0, the default, counts as no ring. A visible ring also changes the glyph,
    // which then takes the ring's colour instead of one chosen to contrast with the disc.
    void setDisc(const QColor &color, const QColor &ring = Qt::transparent)
    {
        m_disc = color;
        m_ring = ring;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the ring, whose 1.5 pen is centred on the ellipse and so
        // reaches 0.75 beyond it. A 40 pixel button gets a box of 37 and a glyph of int(37 * 0.55)
        // = 20.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(m_ring.alpha() ? QPen(m_ring, 1.5) : Qt::NoPen);
        painter.setBrush(m_disc);
        painter.drawEllipse(box);
        // With a ring, the disc may be fully transparent, as on the add button, and then gives no
        // background to contrast with; the ring colour is used instead.
        const QColor glyph = m_ring.alpha() ? m_ring : hueReadableTextColor(m_disc);
        zelvaneDrawGlyph(painter, box, m_glyph, underMouse() ? glyph.lighter(130) : glyph, int(box.height() * 0.55));
        // The focus ring is drawn last and further out than the disc: a 1.5 pen centred 0.75 from
        // the edge fills the outermost 1.5 pixels, so it stays visible around a coloured disc.
        if (hasFocus()) {
            painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        }
    }
    // Return and Enter click at once and stop here, so the key doesn't travel on to the parent
    // card, which is a button too. Other keys, Space among them, keep the base class handling.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    char16_t m_glyph;
    QColor m_disc = Qt::black;
    QColor m_ring = Qt::transparent;
};

// The summary's bulbs, wrapped.
class SummaryBulbs : public QWidget {
public:
    explicit SummaryBulbs(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Mouse events pass through to the card beneath, so a tap on a bulb opens the group like a
        // tap elsewhere on the card.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColors(std::vector<QColor> colors)
    {
        // Page refreshes are frequent and often leave the colours as they were; equal lists skip
        // both the relayout and the repaint.
        if (colors == m_colors)
            return;
        m_colors = std::move(colors);
        // The height depends on the number of bulbs, so the layout has to ask again; a repaint
        // alone could leave a new row cut off.
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    // Rounds the row count up. At width 130 a row holds 130 / 20 = 6 bulbs, so 14 bulbs need (14 +
    // 5) / 6 = 3 rows, or 60 pixels. The lower bounds avoid a division by zero below 20 pixels and
    // keep one row's height for an empty group.
    int heightForWidth(int width) const override
    {
        const int perRow = std::max(1, width / kStep);
        const int rows = std::max<int>(1, (int(m_colors.size()) + perRow - 1) / perRow);
        return rows * kStep;
    }
    // Asks for one unwrapped row; a narrower width is accepted down to a single bulb, and
    // heightForWidth() then supplies the extra rows.
    QSize sizeHint() const override { return {int(m_colors.size()) * kStep, kStep}; }
    QSize minimumSizeHint() const override { return {kStep, kStep}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Must match the calculation in heightForWidth(), or the bulbs would be painted outside
        // the height reserved for them.
        const int perRow = std::max(1, width() / kStep);
        for (int i = 0; i < int(m_colors.size()); ++i) {
            // Fills rows from left to right: with 6 per row, bulb 7 (counted from 0) lands in
            // column 1 of row 1, at x 20, y 20.
            const QRectF box((i % perRow) * kStep, (i / perRow) * kStep, kStep, kStep);
            zelvaneDrawGlyph(painter, box, page_glyphs::lightbulb, m_colors[size_t(i)], 16);
        }
    }

private:
    static constexpr int kStep = 20;
    std::vector<QColor> m_colors;
};

// A small colour disc (the light's display colour) that opens the picker.
class ColorDot : public QAbstractButton {
public:
    explicit ColorDot(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline doubles as the focus mark: its alpha rises from 90 to 220 when the dot has
        // keyboard focus.
        painter.setPen(QPen(QColor(255, 255, 255, hasFocus() ? 220 : 90), 1.5));
        painter.setBrush(m_color);
        // The 3 pixel inset makes the disc 20 pixels wide inside the 26 pixel button, leaving a
        // slightly larger area to hit.
        painter.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
    }
    // Same rule as in RoundGlyphButton: Return and Enter are consumed here, so the picker opens
    // and the card around the dot isn't activated.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    QColor m_color = Qt::white;
};

// A page column in a scroll area on black.
QVBoxLayout *scrollColumn(QWidget *holder, QScrollArea **scrollOut = nullptr)
{
    // Returns the layout of the scrolled content, not of the holder. Callers reach the content
    // widget with column->parentWidget() and use it as the parent for their rows.
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(holder);
    // Lets the content follow the width of the view. Without it the content would keep its own
    // size, and with the horizontal bar off its right side could become unreachable.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    // Created without a parent because setWidget() on the next line hands it to the scroll area,
    // which then owns it.
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    if (scrollOut)
        *scrollOut = scroll;
    return column;
}

// Call this after the last row of a column. The closing stretch collects spare height at the
// bottom, so short lists stay packed at the top instead of being spread out.
void addPageFoot(QVBoxLayout *column, QWidget *content, const std::function<void()> &onHome)
{
    auto *slogan = new AnimatedSlogan(14, 8, content);
    column->addWidget(slogan, 0, Qt::AlignHCenter);
    column->addWidget(retourHomeButtons(content, {}, onHome));
    column->addStretch(1);
}

// The on flag decides first: a light that is off reads "OFF" even if its record still holds a
// brightness. The stored value is already a percentage and is just rounded for display.
QString levelText(const LightItem &light)
{
    return light.on ? QString::number(hueRoundToInt(light.brightness)) + QStringLiteral("%") : QStringLiteral("OFF");
}

} // namespace

// ---- Light card ------------------------------------------------------------------------

LightsPageLightCard::LightsPageLightCard(MainScreenState &state, LightItemPtr light,
                                         std::function<void(LightItemPtr)> onOpen,
                                         std::function<void(LightItemPtr)> onColor, QWidget *parent)
    : QWidget(parent), m_state(state), m_light(std::move(light))
{
    // The parameter was moved into m_light by the initialiser list, so the body reads the member.
    // The light must not be null, as it is dereferenced here without a check.
    setObjectName(QStringLiteral("lightCard-") + m_light->id);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ZelvaneTapCard(this);
    card->setObjectName(QStringLiteral("lightCardTap"));
    card->setOutline(QColor(255, 255, 255, 40), 1);
    outer->addWidget(card);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 10, 10);
    row->setSpacing(12);
    auto *power = new RoundGlyphButton(page_glyphs::power, 40, card);
    power->setObjectName(QStringLiteral("lightPowerButton"));
    power->setToolTip(QStringLiteral("ON / OFF"));
    // RoundGlyphButton is local to this source file, so the member holds a more general pointer
    // and refresh() casts it back. Anything else stored here would make that static_cast invalid.
    m_power = power;
    row->addWidget(power);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = zelvaneNameText(m_light->name, 15, true, Qt::white, card);
    m_name->setObjectName(QStringLiteral("lightCardName"));
    texts->addWidget(m_name);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    m_specs = new ZelvaneLightSpecifications(*m_light, false, card);
    // The specifications cover much of the card; letting the mouse through keeps that area part of
    // the tap target.
    m_specs->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Ignored drops the text's own width from the layout, so a long model line can't push the
    // level or the colour dot off the card; it takes whatever space is left.
    m_specs->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(m_specs, 1);
    m_level = new QLabel(card);
    m_level->setObjectName(QStringLiteral("lightCardLevel"));
    m_level->setFont(pageFont(13, true));
    zelvaneSetTextColor(m_level, kSoftText);
    line->addWidget(m_level);
    texts->addLayout(line);
    row->addLayout(texts, 1);
    auto *dot = new ColorDot(card);
    dot->setObjectName(QStringLiteral("lightColorDot"));
    dot->setToolTip(QStringLiteral("Changer la couleur"));
    m_dot = dot;
    row->addWidget(dot);
    row->addWidget(zelvaneGlyphLabel(page_glyphs::chevronRight, 22, kChevron, card));

    // The power button and the dot are children of the card but accept their own mouse presses, so
    // using them doesn't also open the light.
    connect(power, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(toggleLightFromPage(m_state, m_light), "toggleLightFromPage"); });
    connect(dot, &QAbstractButton::clicked, this, [this, onColor] { onColor(m_light); });
    connect(card, &QAbstractButton::clicked, this, [this, onOpen] { onOpen(m_light); });
    // The level text, power disc and dot colour have not been set up to here; the first refresh
    // fills them from the light.
    refresh();
}

// Reads the record again without creating widgets. The card shares the light with the state, so
// changes made elsewhere show up once this runs.
void LightsPageLightCard::refresh()
{
    static_cast<RoundGlyphButton *>(m_power)->setDisc(m_light->on ? huePimpOnColor() : huePimpOffColor());
    m_name->setSourceText(m_light->name);
    m_level->setText(levelText(*m_light));
    // fromRgba() keeps the alpha byte of the stored value, whereas the QColor constructor taking a
    // QRgb would drop it.
    static_cast<ColorDot *>(m_dot)->setColor(QColor::fromRgba(m_light->color.argb));
}

// ---- Group card ------------------------------------------------------------------------

LightsPageGroupCard::LightsPageGroupCard(MainScreenState &state, GroupItemPtr group,
                                         std::function<void(GroupItemPtr, Start)> onOpen, QWidget *parent)
    : QWidget(parent), m_state(state), m_group(std::move(group))
{
    // As on the light card, the parameter has been moved from and m_group must not be null. The
    // object name is set once, so it keeps the name the group had when the card was built.
    setObjectName(QStringLiteral("groupCard-") + m_group->name);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new ZelvaneTapCard(this);
    m_card->setObjectName(QStringLiteral("groupCardTap"));
    outer->addWidget(m_card);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(14, 12, 12, 12);
    column->setSpacing(8);

    m_name = zelvaneNameText(m_group->name, 17, true, Qt::white, m_card);
    m_name->setObjectName(QStringLiteral("groupCardName"));
    column->addWidget(m_name);

    auto *second = new QHBoxLayout;
    second->setSpacing(10);
    auto *power = new RoundGlyphButton(page_glyphs::power, 40, m_card);
    power->setObjectName(QStringLiteral("groupPowerButton"));
    power->setToolTip(QStringLiteral("ON / OFF"));
    m_power = power;
    second->addWidget(power);
    m_count = new QLabel(m_card);
    m_count->setObjectName(QStringLiteral("groupMemberCount"));
    m_count->setFont(pageFont(14, true));
    zelvaneSetTextColor(m_count, Qt::white);
    second->addWidget(m_count);
    m_bulbs = new SummaryBulbs(m_card);
    m_bulbs->setObjectName(QStringLiteral("groupSummaryBulbs"));
    // The stretch factor gives the bulbs the width left by the button, the count and the chevron;
    // that width decides how they wrap.
    second->addWidget(m_bulbs, 1);
    second->addWidget(zelvaneGlyphLabel(page_glyphs::chevronRight, 22, kChevron, m_card));
    column->addLayout(second);

    column->addWidget(groupsBrightnessBar(m_state, m_group, m_card));

    auto *fourth = new QHBoxLayout;
    fourth->setSpacing(10);
    auto *label = zelvanePageText(QStringLiteral("AMBIANCES\nZELVANE"), 11, true, kSoftText, m_card);
    label->setWordWrap(false);
    fourth->addWidget(label);
    fourth->addStretch(1);
    // One row per shortcut button: tooltip, accent colour as 0xAARRGGBB, glyph, the start value
    // passed to onOpen, and the object name. Adding a shortcut here also needs its Start value
    // handled in openGroupScreen().
    const struct {
        const char *label;
        QRgb accent;
        char16_t glyph;
        Start start;
        const char *name;
    } shortcuts[] = {
        {"MAGIC ZONE", 0xFFFF4081, page_glyphs::sparkles, Start::magicZone, "groupShortcutMagicZone"},
        {"VOVIR ARU VID", 0xFF448AFF, page_glyphs::gradient, Start::magicLuxOne, "groupShortcutMagicLuxOne"},
        {"ZELVANE DISCO", 0xFF18FFFF, page_glyphs::equalizer, Start::disco, "groupShortcutDisco"},
        {"AMBIANCES", 0xFF7C4DFF, page_glyphs::palette, Start::ambiances, "groupShortcutAmbiances"},
    };
    for (const auto &shortcut : shortcuts) {
        auto *button = new RoundGlyphButton(shortcut.glyph, 38, m_card);
        button->setObjectName(QString::fromUtf8(shortcut.name));
        QColor ring = QColor::fromRgba(shortcut.accent);
        // Softens the accent to about 184 of 255. The alpha must stay above 0, since
        // RoundGlyphButton takes 0 as "no ring" and would then colour the glyph from the disc.
        ring.setAlphaF(0.72f);
        button->setDisc(QColor(0x12, 0x12, 0x12), ring);
        button->setToolTip(QString::fromUtf8(shortcut.label));
        button->setAccessibleName(QString::fromUtf8(shortcut.label));
        // Copied because the table is local to this constructor, while the click handler runs long
        // after it has returned.
        const Start start = shortcut.start;
        connect(button, &QAbstractButton::clicked, this, [this, onOpen, start] {
            // The pointer rests on the button when it is clicked, so its tooltip could otherwise
            // remain over the screen that opens.
            QToolTip::hideText();
            onOpen(m_group, start);
        });
        fourth->addWidget(button);
    }
    column->addLayout(fourth);

    connect(power, &QAbstractButton::clicked, this, [this] { zelvaneLightOperations(m_state).toggleGroup(m_group); });
    // A tap outside the inner buttons opens the group with Start::none, so no effect or picker is
    // started along with it.
    connect(m_card, &QAbstractButton::clicked, this, [this, onOpen] { onOpen(m_group, Start::none); });
    refresh();
}

// Besides the group's own values this reads the current target, so a card may need a refresh when
// another group is selected, even though its own group did not change.
void LightsPageGroupCard::refresh()
{
    const bool targeted = hueGroupIsTargeted(m_state, m_group);
    m_card->setOutline(targeted ? huePimpOnColor() : QColor(255, 255, 255, 40), targeted ? 2 : 1);
    m_name->setSourceText(m_group->name);
    static_cast<RoundGlyphButton *>(m_power)->setDisc(m_group->anyOn ? huePimpOnColor() : huePimpOffColor());
    // The number counts the names stored in the group, while the bulbs below come from the light
    // records found for its summary; the two are not taken from the same list.
    m_count->setText(QString::number(m_group->lightNames.size()));
    std::vector<QColor> colors;
    for (const LightItemPtr &light : lightsForGroupSummary(m_state, m_group))
        colors.push_back(hueSummaryBulbColor(light));
    // setColors() compares the lists first, so handing over the same colours on each refresh costs
    // no relayout.
    static_cast<SummaryBulbs *>(m_bulbs)->setColors(std::move(colors));
}

// ---- The page --------------------------------------------------------------------------

LightsGroupsPage::LightsGroupsPage(MainScreenState &state, std::function<void()> onHome, QWidget *parent)
    : QWidget(parent), m_state(state), m_blink(std::make_unique<GroupNameBlink>())
{
    setObjectName(QStringLiteral("lightsGroupsPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *headerBox = new QWidget(this);
    auto *headerRow = new QVBoxLayout(headerBox);
    headerRow->setContentsMargins(16, 12, 16, 4);
    headerRow->addWidget(functionPageHeader(page_glyphs::lightbulb, QStringLiteral("LIGHTS / GROUPES"), onHome,
                                            headerBox));
    outer->addWidget(headerBox);

    m_mode = new QStackedWidget(this);
    outer->addWidget(m_mode, 1);
    // Must be added first: refresh() selects the stack pages by number, 0 for the prompt and 1 for
    // the tabs added further down.
    m_mode->addWidget(buildConnectPrompt());

    auto *tabsPage = new QWidget;
    auto *tabsColumn = new QVBoxLayout(tabsPage);
    tabsColumn->setContentsMargins(0, 0, 0, 0);
    tabsColumn->setSpacing(0);
    m_tabs = new QTabBar(tabsPage);
    m_tabs->setObjectName(QStringLiteral("lightsTabBar"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->addTab(zelvaneMaterialIcon(page_glyphs::room, Qt::white), QStringLiteral("Groupes / Pièces"));
    m_tabs->addTab(zelvaneMaterialIcon(page_glyphs::lightbulb, Qt::white), QStringLiteral("Lumières"));
    m_tabs->setFont(pageFont(14, true));
    tabsColumn->addWidget(m_tabs);
    m_tabViews = new QStackedWidget(tabsPage);
    // The views go in the same order as the tabs above, because the tab bar's index is passed
    // straight to this stack. Swapping one pair without the other would show the wrong list.
    m_tabViews->addWidget(buildGroupsTab(onHome));
    m_tabViews->addWidget(buildLightsTab(onHome));
    tabsColumn->addWidget(m_tabViews, 1);
    connect(m_tabs, &QTabBar::currentChanged, m_tabViews, &QStackedWidget::setCurrentIndex);
    m_mode->addWidget(tabsPage);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("lightsPageMessage"));
    m_message->setFont(pageFont(14, false));
    m_message->setWordWrap(true);
    m_message->setContentsMargins(16, 10, 16, 10);
    // A QLabel leaves its background unpainted by default; without this the dark Window colour set
    // in the palette below would not appear.
    m_message->setAutoFillBackground(true);
    QPalette bar = m_message->palette();
    bar.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
    bar.setColor(QPalette::WindowText, Qt::white);
    m_message->setPalette(bar);
    m_message->hide();
    outer->addWidget(m_message);

    // The members have different types, so the list type is spelled out to turn their addresses
    // into MainScreenPart pointers. A part whose changes should redraw this page has to be listed
    // here.
    for (MainScreenPart *part : std::initializer_list<MainScreenPart *>{&m_state.lightsModel, &m_state.target,
                                                                         &m_state.status, &m_state.connection})
        connect(part, &MainScreenPart::changed, this, &LightsGroupsPage::refresh);
    connect(&m_state, &MainScreenState::changed, this, &LightsGroupsPage::refresh);
    // This notifier is not owned by the page. Naming the page as receiver ends the connection when
    // the page is destroyed.
    connect(&hueBridgeDisplayRevision(), &RevisionNotifier::changed, this, &LightsGroupsPage::refresh);
    // Both colour and weight follow the blink, and both branches are set, so the label returns to
    // its normal look when the highlight goes off.
    connect(m_blink.get(), &GroupNameBlink::changed, this, [this] {
        zelvaneSetTextColor(m_groupNameLabel, m_blink->highlighted() ? kWarning : kSoftText);
        QFont font = m_groupNameLabel->font();
        font.setBold(m_blink->highlighted());
        m_groupNameLabel->setFont(font);
    });
    // Has to come last: refresh() touches widgets created by the build functions above and would
    // use unset pointers if called sooner.
    refresh();
}

// Defined here, where GroupNameBlink is a complete type, as the unique_ptr in m_blink needs that
// to delete it.
LightsGroupsPage::~LightsGroupsPage() = default;

// Returned without a parent; the stack takes ownership when the constructor adds it. The same
// holds for the two tab builders below.
QWidget *LightsGroupsPage::buildConnectPrompt()
{
    auto *prompt = new QWidget;
    prompt->setObjectName(QStringLiteral("connectZelvaneEmptyState"));
    auto *column = new QVBoxLayout(prompt);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    // Together with the stretch of 2 at the end, this puts a third of the spare height above the
    // content and two thirds below, so the prompt sits a little above the middle.
    column->addStretch(1);
    column->addWidget(zelvaneGlyphLabel(page_glyphs::router, 64, huePimpOnColor(), prompt), 0, Qt::AlignHCenter);
    auto *title = zelvanePageText(QStringLiteral("CONNECT ZELVANE"), 22, true, Qt::white, prompt);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *line = zelvanePageText(
        QStringLiteral("Connectez votre Bridge Hue pour afficher vos groupes et vos lumières."), 14, false, kSoftText,
        prompt);
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    const QColor on = huePimpOnColor();
    auto *connectButton = new ZelvanePillButton(QStringLiteral("CONNECTER LE BRIDGE"), page_glyphs::link, on,
                                                hueReadableTextColor(on), prompt);
    connectButton->setObjectName(QStringLiteral("connectBridgeButton"));
    column->addWidget(connectButton, 0, Qt::AlignHCenter);
    column->addStretch(2);
    // The builder may return no screen, in which case the click does nothing. The page itself
    // changes later, when a refresh finds the bridge connected.
    connect(connectButton, &QAbstractButton::clicked, this, [this] {
        if (QWidget *screen = zelvaneBuildScreen(ZelvaneScreenId::bridgeMenu, {}))
            zelvanePushFullScreen(this, screen);
    });
    return prompt;
}

// Besides building the tab, this sets the members that refresh(), refreshLists(), addGroup() and
// the blink handler use, so the constructor must call it before its first refresh.
QWidget *LightsGroupsPage::buildGroupsTab(const std::function<void()> &onHome)
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("groupsList"));
    QVBoxLayout *column = scrollColumn(tab);
    QWidget *content = column->parentWidget();

    m_allLights = new ZelvaneTapCard(content);
    m_allLights->setObjectName(QStringLiteral("allLightsCard"));
    auto *row = new QHBoxLayout(m_allLights);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    m_allLightsDisc = zelvaneGlyphLabel(page_glyphs::lightbulb, 30, Qt::white, m_allLights);
    row->addWidget(m_allLightsDisc);
    auto *texts = new QVBoxLayout;
    texts->addWidget(zelvanePageText(QStringLiteral("ALL LIGHTS"), 16, true, Qt::white, m_allLights));
    // Starts empty, as do the disc's final colour and the trailing glyph's state; refresh() sets
    // them from the selection and the number of lights.
    m_allLightsCount = zelvanePageText(QString(), 13, false, kSoftText, m_allLights);
    m_allLightsCount->setComposite(true);
    m_allLightsCount->setObjectName(QStringLiteral("allLightsCount"));
    texts->addWidget(m_allLightsCount);
    row->addLayout(texts, 1);
    m_allLightsTrail = zelvaneGlyphLabel(page_glyphs::chevronRight, 24, kChevron, m_allLights);
    row->addWidget(m_allLightsTrail);
    column->addWidget(m_allLights);
    connect(m_allLights, &QAbstractButton::clicked, this, [this] {
        zelvaneSpawn(zelvaneLightOperations(m_state).toggleAllLightsFromGroupsHeader(), "toggleAllLights");
    });
    // No group is passed here, unlike the bar on a group card, where the card's own group is
    // given.
    column->addWidget(groupsBrightnessBar(m_state, nullptr, content));

    column->addWidget(zelvanePageText(QStringLiteral("Groupes créés existants"), 17, true, Qt::white, content));
    auto *groupsBox = new QWidget(content);
    // Stays empty here and is filled by refreshLists(). The separate box keeps the cards in this
    // place in the column, between the two headings, however often they are rebuilt.
    m_groupCards = new QVBoxLayout(groupsBox);
    m_groupCards->setContentsMargins(0, 0, 0, 0);
    m_groupCards->setSpacing(10);
    column->addWidget(groupsBox);

    column->addWidget(zelvanePageText(QStringLiteral("Créer un groupe ou une pièce"), 17, true, Qt::white, content));
    m_groupNameLabel = zelvanePageText(QStringLiteral("Nom du groupe"), 13, false, kSoftText, content);
    m_groupNameLabel->setObjectName(QStringLiteral("groupNameLabel"));
    column->addWidget(m_groupNameLabel);
    auto *fieldRow = new QHBoxLayout;
    m_groupName = new QLineEdit(content);
    m_groupName->setObjectName(QStringLiteral("groupNameField"));
    m_groupName->setFont(pageFont(15, false));
    m_groupName->setAccessibleName(QStringLiteral("Nom du groupe"));
    fieldRow->addWidget(m_groupName, 1);
    auto *add = new RoundGlyphButton(page_glyphs::addCircle, 40, content);
    add->setObjectName(QStringLiteral("groupAddButton"));
    // A transparent disc with a coloured ring makes RoundGlyphButton draw the plus in the ring's
    // colour.
    add->setDisc(Qt::transparent, huePimpOnColor());
    add->setToolTip(QStringLiteral("Ajouter"));
    fieldRow->addWidget(add);
    column->addLayout(fieldRow);
    auto *help = new QLabel(content);
    help->setWordWrap(true);
    help->setTextFormat(Qt::PlainText);
    // U+2295 is the circled plus sign, so the sentence refers to the add button by its shape.
    help->setText(QStringLiteral("Cliquez ") + QChar(u'\u2295')
                  + QStringLiteral(" pour ajouter un nouveau groupe. Allez ensuite sur ce nouveau groupe pour y "
                                   "ajouter des lumières."));
    help->setFont(pageFont(12, false));
    zelvaneSetTextColor(help, kSoftText);
    column->addWidget(help);
    connect(add, &QAbstractButton::clicked, this, &LightsGroupsPage::addGroup);
    connect(m_groupName, &QLineEdit::returnPressed, this, &LightsGroupsPage::addGroup);
    // textEdited reports typing by the user but not changes made by code, so the clear() in
    // addGroup() doesn't count as typing.
    connect(m_groupName, &QLineEdit::textEdited, this, [this] { m_blink->typed(); });

    addPageFoot(column, content, onHome);
    return tab;
}

QWidget *LightsGroupsPage::buildLightsTab(const std::function<void()> &onHome)
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("lightsList"));
    QVBoxLayout *column = scrollColumn(tab);
    QWidget *content = column->parentWidget();

    m_searchCard = new ZelvaneTapCard(content);
    m_searchCard->setObjectName(QStringLiteral("lightSearchCard"));
    m_searchCard->setOutline(QColor(255, 255, 255, 50), 1);
    auto *row = new QHBoxLayout(m_searchCard);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    // The ring and the search icon share the leading place in the row; refresh() shows one and
    // hides the other according to bridgeBusy.
    m_searchRing = new ZelvaneBusyRing(Qt::white, 28, m_searchCard);
    row->addWidget(m_searchRing);
    m_searchIcon = zelvaneGlyphLabel(page_glyphs::search, 26, Qt::white, m_searchCard);
    row->addWidget(m_searchIcon);
    auto *texts = new QVBoxLayout;
    texts->addWidget(zelvanePageText(QStringLiteral("RECHERCHER UNE LAMPE"), 15, true, Qt::white, m_searchCard));
    m_searchSubtitle = zelvanePageText(QString(), 13, false, kSoftText, m_searchCard);
    m_searchSubtitle->setObjectName(QStringLiteral("lightSearchSubtitle"));
    m_searchSubtitle->setComposite(true);
    // Status texts vary in length; beyond two lines they end in an ellipsis, which limits how far
    // the card can grow during a search.
    m_searchSubtitle->setMaxLines(2);
    m_searchSubtitle->setOverflow(ZelvaneText::Overflow::Ellipsis);
    texts->addWidget(m_searchSubtitle);
    row->addLayout(texts, 1);
    row->addWidget(zelvaneGlyphLabel(page_glyphs::chevronRight, 22, kChevron, m_searchCard));
    column->addWidget(m_searchCard);
    // The card is disabled while the bridge is busy, but that takes effect with a refresh; reading
    // the flag again at the click covers the time before it.
    connect(m_searchCard, &QAbstractButton::clicked, this, [this] {
        if (!m_state.connection.bridgeBusy)
            zelvaneSpawn(searchHueNewLight(m_state), "searchHueNewLight");
    });

    column->addWidget(zelvanePageText(QStringLiteral("Lampes existantes"), 17, true, Qt::white, content));
    auto *lightsBox = new QWidget(content);
    // Filled by refreshLists(), like the group box on the other tab.
    m_lightCards = new QVBoxLayout(lightsBox);
    m_lightCards->setContentsMargins(0, 0, 0, 0);
    m_lightCards->setSpacing(8);
    column->addWidget(lightsBox);
    addPageFoot(column, content, onHome);
    return tab;
}

// Safe to call repeatedly: it derives everything from the current state and keeps no record of
// what changed. The tabs are updated even while the connect prompt is showing, so they are current
// once the bridge connects.
void LightsGroupsPage::refresh()
{
    const bool connected = m_state.bridgeLink().isHueConnected();
    m_mode->setCurrentIndex(connected ? 1 : 0);

    const bool all = m_state.allLightsSelected;
    // The empty check is needed because std::all_of returns true for an empty range, which would
    // make a list without lights count as fully on.
    const bool allOn = !m_state.lights.empty()
        && std::all_of(m_state.lights.begin(), m_state.lights.end(), [](const LightItemPtr &l) { return l->on; });
    m_allLights->setOutline(all ? huePimpOnColor() : QColor(255, 255, 255, 40), all ? 2 : 1);
    // The lit colour needs both conditions. With five lights on but a single group selected, all
    // is false and the bulb keeps the off colour.
    zelvaneSetGlyph(m_allLightsDisc, page_glyphs::lightbulb, all && allOn ? huePimpOnColor() : huePimpOffColor());
    m_allLightsCount->setSourceText(QString::number(m_state.lights.size()) + QStringLiteral(" lumière(s)"));
    zelvaneSetGlyph(m_allLightsTrail, all ? page_glyphs::check : page_glyphs::chevronRight,
                    all ? huePimpOnColor() : kChevron);

    const bool loading = m_state.connection.bridgeBusy;
    m_searchRing->setVisible(loading);
    m_searchIcon->setVisible(!loading);
    const QString status = m_state.status.statusText;
    // The status text is shared state and can hold something at other times too, so the subtitle
    // appears just while the bridge is busy and there is text to show.
    m_searchSubtitle->setVisible(loading && !status.isEmpty());
    m_searchSubtitle->setSourceText(status);
    m_searchCard->setEnabled(!loading);
    refreshLists();
}

// Cards are kept as long as the state lists the same records in the same order, compared by
// pointer. A renamed or switched light keeps its card and is redrawn; an added, removed, replaced
// or reordered one causes that list to be rebuilt.
void LightsGroupsPage::refreshLists()
{
    // The size is compared first, which also keeps the index loop within both lists. With 3 groups
    // and 2 cards the loop doesn't run at all.
    bool sameGroups = m_state.groups.size() == m_groupWidgets.size();
    for (size_t i = 0; sameGroups && i < m_state.groups.size(); ++i)
        sameGroups = m_groupWidgets[i]->group() == m_state.groups[i];
    if (!sameGroups) {
        // Deletion is deferred because a click on one of these cards may be what led here, and its
        // handler must be able to return. The pointers are dropped right away so that no later
        // refresh uses them.
        for (LightsPageGroupCard *card : m_groupWidgets)
            card->deleteLater();
        m_groupWidgets.clear();
        for (const GroupItemPtr &group : m_state.groups) {
            auto *card = new LightsPageGroupCard(
                m_state, group,
                [this](GroupItemPtr g, LightsPageGroupCard::Start start) {
                    zelvaneSpawn(openGroupScreen(std::move(g), start), "openGroupScreen");
                },
                m_groupCards->parentWidget());
            m_groupCards->addWidget(card);
            m_groupWidgets.push_back(card);
        }
    } else {
        for (LightsPageGroupCard *card : m_groupWidgets)
            card->refresh();
    }

    // The same test as for the groups, done separately so that a change in one list leaves the
    // other list's cards alone.
    bool sameLights = m_state.lights.size() == m_lightWidgets.size();
    for (size_t i = 0; sameLights && i < m_state.lights.size(); ++i)
        sameLights = m_lightWidgets[i]->light() == m_state.lights[i];
    if (!sameLights) {
        for (LightsPageLightCard *card : m_lightWidgets)
            card->deleteLater();
        m_lightWidgets.clear();
        for (const LightItemPtr &light : m_state.lights) {
            // The card calls back with its light. Both callbacks capture the page, which is fine
            // because the cards are its descendants and are destroyed with it.
            auto *card = new LightsPageLightCard(
                m_state, light, [this](LightItemPtr l) { openLightDetail(std::move(l)); },
                [this](LightItemPtr l) { zelvaneSpawn(openLightColorPicker(std::move(l)), "openLightColorPicker"); },
                m_lightCards->parentWidget());
            m_lightCards->addWidget(card);
            m_lightWidgets.push_back(card);
        }
    } else {
        for (LightsPageLightCard *card : m_lightWidgets)
            card->refresh();
    }
}

// Serves both the add button and Return in the field. It adds no card itself; cards are created in
// refreshLists().
void LightsGroupsPage::addGroup()
{
    switch (addGroupFromPage(m_state, m_groupName->text())) {
    case HueAddGroupOutcome::blankName:
        // A blank name is answered on the page itself, by blinking the field's label.
        m_blink->start();
        return;
    case HueAddGroupOutcome::exists:
    case HueAddGroupOutcome::refused:
        // The typed name stays in the field, so it can be corrected or tried again without being
        // entered anew.
        return;
    case HueAddGroupOutcome::created:
        m_groupName->clear();
        return;
    }
}

// Replaces the text of a message still showing, as there is one bar and no queue.
void LightsGroupsPage::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->show();
    // The timer can fire after the page is gone, so the callback holds the label weakly. The
    // queued call runs the hiding in the label's own thread and tests the pointer again, as the
    // label may vanish in between.
    QPointer<QLabel> message(m_message);
    m_messageTimer = zelvaneClock().startTimer(4000, [message] {
        QMetaObject::invokeMethod(
            message, [message] { if (message) message->hide(); }, Qt::QueuedConnection);
    });
}

// isVisible() also needs visible parents, so a message on a page that isn't on screen is reported
// as empty too.
QString LightsGroupsPage::shownMessage() const { return m_message->isVisible() ? m_message->text() : QString(); }

QCoro::Task<> LightsGroupsPage::openLightColorPicker(LightItemPtr light)
{
    if (!light)
        co_return;
    // One of the two abilities is enough: a light with white temperature but no colour still gets
    // the picker, and one with neither gets the message.
    if (!light->supportsColor && !light->supportsCt) {
        showMessage(QStringLiteral("Cette lampe ne supporte pas le réglage couleur"));
        co_return;
    }
    // The function is suspended while the picker is open, and page or state may be destroyed
    // meanwhile. These become null then, whereas `this` and m_state would dangle.
    QPointer<LightsGroupsPage> self(this);
    QPointer<MainScreenState> state(&m_state);
    ZelvaneLightScreenArguments arguments;
    arguments.light = light;
    arguments.initialColor = light->color;
    // Called from the picker, possibly after the state has gone; the rename is then dropped
    // without an error.
    arguments.renameLight = [state](LightItemPtr l, QString name) -> QCoro::Task<> {
        if (state)
            co_await renameLightFromMain(*state, l, name);
    };
    // Gives false when the state is gone, as nothing was deleted. Otherwise the result of
    // deleteLightFromMain() is passed on.
    arguments.deleteLight = [state, self](LightItemPtr l) -> QCoro::Task<bool> {
        if (!state)
            co_return false;
        // The confirmation is shown over the page's window and gets a null parent if the page no
        // longer exists. It is held weakly because the window too may close before the question is
        // asked.
        QPointer<QWidget> context(self ? self->window() : nullptr);
        co_return co_await deleteLightFromMain(*state, l, [context](LightItemPtr target) {
            return confirmZelvaneDeleteLight(context, target);
        });
    };
    const ZelvaneLightScreenResult result =
        co_await zelvaneOpenLightScreen(this, ZelvaneScreenId::colorPicker, std::move(arguments));
    // First statement after the wait, before any member is used. If either object is gone, the
    // picker's result is discarded.
    if (!self || !state)
        co_return;
    // The light was deleted from within the picker, so a colour must not be written to its record.
    if (result.action == ZelvaneLampActionResult::deleted)
        co_return;
    if (result.color) {
        // The colour, the on flag and the target's summary are changed within one update() call,
        // so that they belong to a single change of the state.
        state->update([&] {
            light->color = *result.color;
            light->on = true;
            // Recounted after the light is marked on. If it was the one light in the list and was
            // off, anyLightOn goes from false to true here.
            state->target.anyLightOn = std::any_of(state->lights.begin(), state->lights.end(),
                                                   [](const LightItemPtr &l) { return l->on; });
        });
        co_return;
    }
    // No colour was chosen, but the light may have been renamed from the picker, so its card is
    // redrawn.
    refresh();
}

void LightsGroupsPage::openLightDetail(LightItemPtr light)
{
    auto *screen = new LightDetailScreen(m_state, light);
    QPointer<LightsGroupsPage> self(this);
    // The detail screen edits the shared records and returns no result, so its destruction is the
    // cue to redraw. Its derived parts are already gone when destroyed is emitted, so the handler
    // uses the page and not the screen.
    connect(screen, &QObject::destroyed, this, [self] {
        if (self)
            self->refresh();
    });
    zelvanePushFullScreen(this, screen);
}

// Called with Start::none for a tap on the card and with another value for a shortcut. Disco is
// handed over directly; the other cases go through the group detail screen.
QCoro::Task<> LightsGroupsPage::openGroupScreen(GroupItemPtr group, LightsPageGroupCard::Start start)
{
    if (!group)
        co_return;
    if (start == LightsPageGroupCard::Start::disco) {
        m_state.discoGroup().openDiscoForGroup(group);
        co_return;
    }
    // A plain tap makes the group the current target before its screen opens. Shortcuts skip this
    // and leave the target to be settled after the screen closes.
    if (start == LightsPageGroupCard::Start::none)
        m_state.selectGroupTarget(group);
    QPointer<LightsGroupsPage> self(this);
    QPointer<MainScreenState> state(&m_state);
    GroupDetailOptions options;
    // At most one of the three options becomes true: Start::ambiances gives false, false, true,
    // and Start::none leaves them all false.
    options.autoStartMagicZone = start == LightsPageGroupCard::Start::magicZone;
    options.autoStartMagicLuxOne = start == LightsPageGroupCard::Start::magicLuxOne;
    options.openAmbiancePicker = start == LightsPageGroupCard::Start::ambiances;
    const GroupItemPtr deleted = co_await openGroupDetailScreen(this, m_state, group, std::move(options));
    // Just the state is checked here: the clean-up after the group screen works on the state and
    // has to run even if this page has been closed.
    if (!state)
        co_return;
    // The group the screen deleted (whichever it showed last) goes; else the
    // target follows an effect started there.
    afterGroupScreen(*state, deleted);
    // The page is checked separately, since refresh() needs its widgets.
    if (self)
        refresh();
}
