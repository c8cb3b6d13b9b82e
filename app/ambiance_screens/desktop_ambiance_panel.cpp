/*
 * Builds the wide home's three ambiance views as Qt widgets that mirror a shared MainScreenState.
 * User actions start ambiance operations or change the shell state, and the widgets redraw when a
 * model or the magic zone controller reports a change, which leads back into their refresh().
 * Refreshes caused by the magic zone are skipped while a view is hidden, so showEvent() refreshes
 * again to catch up. The scene and personal menus are rebuilt on a change of the keys computed
 * from their lists, and the details view swaps its content by a similar key. The state is held by
 * reference and must outlive the widgets.
 */
#include "ambiance_screens/desktop_ambiance_panel.h"

#include "ambiance_screens/ambiance_orb_widget.h"
#include "ambiance_screens/ambiances_page.h"
#include "ambiance_screens/random_ambiance_button_widget.h"
#include "ambiance_screens/effect_cards_widget.h"
#include "ambiances/active_ambiance.h"
#include "ambiances/ambiance_operations.h"
#include "ambiances/desktop_ambiance.h"
#include "base/async.h"
#include "light_screens/page_parts_widget.h"
#include "localization/text_ids.h"
#include "magic_zone/magic_zone_controller.h"
#include "main/screen_shell.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "widgets/box_look.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QWidgetAction>

namespace {

// These values are written as 0xAARRGGBB, so the leading FF makes them opaque. Translucent
// versions are derived from them with withAlpha() where they are used.
const QColor kPinkAccent = QColor::fromRgba(0xFFFF4081);
const QColor kDeepPurpleAccent = QColor::fromRgba(0xFF7C4DFF);
const QColor kCyanAccent = QColor::fromRgba(0xFF18FFFF);
const QColor kLightGreenAccent = QColor::fromRgba(0xFFB2FF59);
const QColor kPanelFill = QColor::fromRgba(0xFF101116);
const QColor kDimmed(255, 255, 255, 150);
// The glyph constants are private use code points: they have a shape in the icon font alone and
// must go through the glyph helpers, not through ordinary text.
constexpr char16_t kArrowDown = 0xe5cf;
constexpr char16_t kStop = 0xe047;
constexpr char16_t kPlay = 0xe037;
constexpr char16_t kHeart = 0xe87d;
constexpr char16_t kHub = 0xe9f4;

// Takes the colour by value, so the shared constants stay as they are. Alpha runs from 0
// (transparent) to 1 (opaque).
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor accentFor(bool active) { return active ? kPinkAccent : kDeepPurpleAccent; }

// Shared by the three button classes here, so that Return and Enter work like Space on each of
// them.
bool activationKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

// The scene ambiances, or the personal ones (no scene id), in list order.
AmbianceList ambiancesOf(const MainScreenState &state, bool scenes)
{
    AmbianceList out;
    for (const AmbianceItemPtr &ambiance : state.lightsModel.ambiances) {
        if (!ambiance)
            continue;
        // A scene id decides first: a custom ambiance that also has one counts as a scene. An
        // ambiance that is neither custom nor tied to a scene appears in neither list.
        if (scenes ? ambiance->hueSceneId.has_value() : (ambiance->custom && !ambiance->hueSceneId))
            out.push_back(ambiance);
    }
    return out;
}

// Sums up what a menu entry shows (name, icon, first colour), one string per ambiance, so that
// comparing two lists tells whether a menu must be rebuilt. The parts are split by the control
// character 0x1F, which keeps a name ending in digits from running into the icon number. Without
// colours the last part is 0. An entry that shows more of the ambiance needs that added here too,
// or its menu goes stale.
QStringList keysOf(const AmbianceList &ambiances)
{
    QStringList keys;
    for (const AmbianceItemPtr &ambiance : ambiances)
        keys << ambiance->name + QLatin1Char('\x1f') + QString::number(ambiance->icon) + QLatin1Char('\x1f')
                    + QString::number(ambiance->colors.empty() ? 0u : ambiance->colors.front().argb);
    return keys;
}

// One entry of the pickers' menus, 48 high: a tinted glyph and a name on
// one line (cut with "…"). A click, Return, Enter or Space chooses it.
class MenuEntry : public QAbstractButton {
public:
    MenuEntry(char16_t glyph, const QColor &tint, const QString &name, QWidget *parent)
        : QAbstractButton(parent), m_glyph(glyph), m_tint(tint)
    {
        setText(name);
        setAccessibleName(name);
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setFont(zelvanePageFont(14, true));
        setFixedHeight(48);
        setMinimumWidth(240);
    }
    // The 64 is the room around the name: 52 on the left for the glyph and 12 on the right, as in
    // paintEvent(). A name 200 wide asks for 264; one 400 wide would ask for 464, is held to 360
    // and gets cut to the 296 left for it.
    QSize sizeHint() const override { return {std::min(360, 64 + fontMetrics().horizontalAdvance(text())), 48}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Mouse and keyboard share one highlight. The enter and leave handlers ask for a repaint
        // because this test reads the pointer's position at paint time.
        if (underMouse() || hasFocus())
            painter.fillRect(rect(), QColor(255, 255, 255, 26));
        zelvaneDrawGlyph(painter, QRectF(12, 0, 28, height()), m_glyph, m_tint, 24);
        painter.setPen(Qt::white);
        painter.setFont(font());
        const QRect textBox = rect().adjusted(52, 0, -12, 0);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Clicks on the press, and ignores auto-repeat so that a held key chooses once. Other keys
        // go on to the base class, which leaves the menu its own navigation.
        if (activationKey(event) && !event->isAutoRepeat())
            click();
        else
            QAbstractButton::keyPressEvent(event);
    }

private:
    char16_t m_glyph;
    QColor m_tint;
};

// Adds an entry to `menu`; choosing it (its action triggered) runs `chosen`
// and closes the menu.
void addMenuEntry(QMenu *menu, char16_t glyph, const QColor &tint, const QString &name, const QString &objectName,
                  std::function<void()> chosen)
{
    // The menu is the action's parent, and the action takes over the entry as its default widget,
    // so deleting the menu frees both.
    auto *action = new QWidgetAction(menu);
    action->setObjectName(objectName);
    action->setText(name);
    auto *entry = new MenuEntry(glyph, tint, name, menu);
    action->setDefaultWidget(entry);
    // A button inside a QWidgetAction neither closes the menu nor triggers the action by itself,
    // so both are done here. The menu is closed first, so it is already gone from the screen when
    // the handler runs.
    QObject::connect(entry, &QAbstractButton::clicked, action, [action, menu] {
        menu->close();
        action->trigger();
    });
    // The handler hangs on the action and not on the entry, so triggering the action from code has
    // the same effect as a click. With the menu as context, the connection ends when the menu is
    // deleted.
    QObject::connect(action, &QAction::triggered, menu, std::move(chosen));
    menu->addAction(action);
}

// A menu of ambiances under a picker: each entry shows the ambiance's icon
// in its first colour (`fallback` without one) and its name; choosing one
// applies it directly.
QMenu *ambianceMenu(MainScreenState &state, const AmbianceList &ambiances, const QColor &fallback,
                    const QString &name, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(name);
    for (const AmbianceItemPtr &ambiance : ambiances) {
        // An ambiance may have no colours, and front() on an empty list is undefined, hence the
        // test before it.
        const QColor tint =
            ambiance->colors.empty() ? fallback : QColor::fromRgba(ambiance->colors.front().argb);
        // The handler captures its own copy of the list's pointer, since the loop variable is gone
        // by the time an entry is chosen. The state is captured by reference.
        addMenuEntry(menu, char16_t(ambiance->icon), tint, ambiance->name,
                     QStringLiteral("ambianceEntry:") + ambiance->name, [&state, ambiance] {
                         zelvaneSpawn(applyDesktopDirectAmbiance(state, ambiance), "ambiance directe grand écran");
                     });
    }
    return menu;
}

ZelvaneText *translated(const QString &french, int pixelSize, bool bold, const QColor &color, QWidget *parent)
{
    ZelvaneText *text = zelvanePageText(french, pixelSize, bold, color, parent);
    // Lets clicks pass through the label to the widget under it. On a picker face the text covers
    // much of the button, which would otherwise miss those clicks.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    return text;
}

void openAmbiancesPage(MainScreenState &state) { MainScreenNavigation(state).openDesktopPage(main_pages::ambiances); }

// The short pink-to-deep-purple bar under the name.
class GradientBar : public QWidget {
public:
    explicit GradientBar(QWidget *parent) : QWidget(parent) { setFixedSize(64, 4); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setColorAt(0, kPinkAccent);
        gradient.setColorAt(1, kDeepPurpleAccent);
        QPainterPath path;
        // The radius is half the bar's height of 4, which gives fully round ends.
        path.addRoundedRect(QRectF(rect()), 2, 2);
        painter.fillPath(path, gradient);
    }
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // handler returns.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(255, 255, 255, 30)); }
};

} // namespace

// ---- Stop / relaunch ---------------------------------------------------------------

DesktopAmbiancePlaybackButton::DesktopAmbiancePlaybackButton(MainScreenState &state, int size, QWidget *parent)
    : QAbstractButton(parent), m_state(state), m_size(size)
{
    setObjectName(QStringLiteral("desktopAmbiancePlayback"));
    setFixedSize(size, size);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The ring is a child placed by hand at the centre, as the button has no layout. Its size
    // steps with the button's: 24 from 52 up, 20 below, for instance in the 40 wide button of the
    // pickers' row.
    m_ring = new ZelvaneBusyRing(Qt::white, size >= 52 ? 24 : 20, this);
    m_ring->move((size - m_ring->width()) / 2, (size - m_ring->height()) / 2);
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tooltip = new ZelvaneTooltip(this, std::nullopt);
    connect(this, &QAbstractButton::clicked, this, [this] {
        zelvaneSpawn(toggleDesktopAmbiancePlayback(m_state), "stop / relance grand écran");
    });
    // The button does not listen to the model itself. The view that holds it must call refresh()
    // when the playback state changes, as both views here do.
    refresh();
}

QString DesktopAmbiancePlaybackButton::tooltipText() const
{
    // Relies on m_active as refresh() last stored it, while the paused state is read live. Active
    // wins over paused, in the same order as in paintEvent().
    if (m_active)
        return QStringLiteral("STOPPER L'AMBIANCE ACTIVE");
    if (desktopAmbiancePaused(m_state))
        return QStringLiteral("RELANCER L'AMBIANCE");
    return QStringLiteral("AUCUNE AMBIANCE À RELANCER");
}

void DesktopAmbiancePlaybackButton::refresh()
{
    // Must come before tooltipText(), which reads m_active.
    m_active = desktopAmbianceActive(m_state);
    const bool busy = zelvaneAmbianceOperations(m_state).model.desktopPlaybackBusy;
    // With nothing running and nothing to relaunch the button is disabled, and so it is during a
    // stop or relaunch, which keeps a second toggle from starting before the first has finished.
    setEnabled(!busy && (m_active || desktopAmbiancePaused(m_state)));
    m_ring->setVisible(busy);
    const QString tip = tooltipText();
    m_tooltip->setMessage(tip);
    // The button paints a glyph and has no text, so the tooltip's message also serves as its name
    // for screen readers.
    setAccessibleName(tip);
    update();
}

void DesktopAmbiancePlaybackButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentFor(m_active);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Focus shows as a thicker outline and a disabled button as a fainter fill. The circle is
    // inset by 1 so that the outline is not cut at the widget's edge.
    painter.setPen(QPen(withAlpha(accent, 0.75), hasFocus() ? 2.5 : 1.5));
    painter.setBrush(withAlpha(accent, isEnabled() ? 0.22 : 0.08));
    painter.drawEllipse(circle);
    // While busy the ring takes the glyph's place, so only the circle is painted.
    if (m_ring->isVisible())
        return;
    const bool paused = !m_active && desktopAmbiancePaused(m_state);
    const QColor icon = m_active || paused ? QColor(Qt::white) : QColor(255, 255, 255, 90);
    zelvaneDrawGlyph(painter, QRectF(rect()), m_active ? kStop : kPlay, icon, m_size >= 52 ? 30 : 25);
}

void DesktopAmbiancePlaybackButton::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is kept out because each click toggles: a held key would otherwise keep asking
    // for stop and relaunch in turn.
    if (activationKey(event) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- A picker face -----------------------------------------------------------------

DesktopAmbiancePickerButton::DesktopAmbiancePickerButton(char16_t glyph, const QColor &accent, const QString &title,
                                                         QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 10, 6);
    row->setSpacing(12);
    QLabel *icon = zelvaneGlyphLabel(glyph, 24, accent, this);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    ZelvaneText *titleText = translated(title, 14, true, Qt::white, this);
    titleText->setMaxLines(1);
    titleText->setOverflow(ZelvaneText::Overflow::Ellipsis);
    // An ignored horizontal policy lets the layout make the text narrower than its natural width.
    // The ellipsis then takes over, and a long title does not widen the picker.
    titleText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(titleText);
    m_line = translated(QString(), 12, false, kDimmed, this);
    m_line->setComposite(true);
    m_line->setMaxLines(1);
    m_line->setOverflow(ZelvaneText::Overflow::Ellipsis);
    m_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_line->hide();
    texts->addWidget(m_line);
    row->addLayout(texts, 1);
    m_arrow = zelvaneGlyphLabel(kArrowDown, 22, Qt::white, this);
    m_arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_arrow);
    // The menu opens at the button's lower left corner. A missing menu and one without entries are
    // treated alike: the tap runs onEmpty, or does nothing if none was set.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_menu && !m_menu->isEmpty())
            m_menu->popup(mapToGlobal(QPoint(0, height())));
        else if (onEmpty)
            onEmpty();
    });
}

void DesktopAmbiancePickerButton::setLine(const QString &french)
{
    // The text is replaced only when it differs, but the visibility is set on each call: an empty
    // line is hidden, so the title takes the height alone.
    if (m_line->sourceText() != french) {
        m_line->setTextIds(zelvaneSharedTextIds());
        m_line->setSourceText(french);
    }
    m_line->setVisible(!french.isEmpty());
}

void DesktopAmbiancePickerButton::setArrow(bool menu)
{
    // The down arrow announces a menu; the right chevron, used when there is none, announces that
    // the tap leads to a page.
    zelvaneSetGlyph(m_arrow, menu ? kArrowDown : page_glyphs::chevronRight, Qt::white);
}

void DesktopAmbiancePickerButton::setAccent(const QColor &outline, const QColor &fill)
{
    m_outline = outline;
    m_fill = fill;
    update();
}

void DesktopAmbiancePickerButton::setMenu(QMenu *menu)
{
    // The picker disposes of the menu it replaces, so callers must not keep a pointer to the old
    // one. Deletion is deferred to the event loop, which allows a replacement made while the old
    // menu is still handling a choice. Passing the current menu again leaves it alone.
    if (m_menu && m_menu != menu)
        m_menu->deleteLater();
    m_menu = menu;
}

// The height follows the layout, so it grows when the second line shows, but it never falls below
// 42.
QSize DesktopAmbiancePickerButton::sizeHint() const { return {260, std::max(42, layout()->sizeHint().height())}; }

void DesktopAmbiancePickerButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_fill;
    // A transparent fill has no colour to lighten and would show no hover, so it gets a faint
    // white instead. A coloured fill is made 30% brighter.
    if (isDown() || underMouse())
        fill = fill.alpha() ? fill.lighter(130) : QColor(255, 255, 255, 14);
    painter.setBrush(fill);
    // Focus comes before the accent outline, and a transparent outline means no pen at all. The
    // pen is centred on a rectangle inset by 1, so the focus pen of width 2 covers pixels 0 to 2
    // and stays inside the widget.
    painter.setPen(hasFocus() ? QPen(Qt::white, 2) : m_outline.alpha() ? QPen(m_outline, 1.2) : Qt::NoPen);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
}

void DesktopAmbiancePickerButton::keyPressEvent(QKeyEvent *event)
{
    if (activationKey(event) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- The "AMBIANCE ACTIVE" panel ------------------------------------------------------

DesktopActiveAmbiancePanel::DesktopActiveAmbiancePanel(MainScreenState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("desktopActiveAmbianceContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_icon = zelvaneGlyphLabel(page_glyphs::palette, 28, kDeepPurpleAccent, this);
    header->addWidget(m_icon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(translated(QStringLiteral("AMBIANCE ACTIVE"), 17, true, Qt::white, this));
    ZelvaneText *line = translated(QStringLiteral("Ambiance en cours sur la maison"), 12, false, kDimmed, this);
    line->setWordWrap(true);
    titles->addWidget(line);
    header->addLayout(titles, 1);
    m_random = new ZelvaneRandomButton(false, this);
    m_random->setObjectName(QStringLiteral("desktopRandomButton"));
    m_random->setGround(kPanelFill);
    // The chosen shortcut is cleared before the random ambiance starts. Otherwise the details
    // view, which prefers the choice to what really runs, would go on showing that shortcut's
    // controls.
    connect(m_random, &ZelvaneRandomButton::tapped, this, [this] {
        m_state.update([this] { m_state.shell.desktopSelectedEffect.reset(); });
        zelvaneSpawn(m_state.ambiancesGroup().randomHueAmbiance(), "ambiance aléatoire grand écran");
    });
    header->addWidget(m_random, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *body = new QHBoxLayout;
    body->setSpacing(12);
    // Room on the left for most of the glow (the panel clips what passes it).
    body->setContentsMargins(16, 0, 0, 0);
    // The orb's glow spreads under its neighbours: the layout keeps room
    // for the disc and a little glow, the orb sits centred on that room,
    // below the texts.
    m_orbPlace = new QWidget(this);
    m_orbPlace->setFixedSize(DesktopAmbianceOrb::kDiscSize + 24, DesktopAmbianceOrb::kDiscSize + 24);
    m_orbPlace->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The orb is in no layout: it follows this placeholder through eventFilter(), which uses
    // m_orb. Nothing may move or resize the placeholder between this line and the orb's creation
    // below.
    m_orbPlace->installEventFilter(this);
    body->addWidget(m_orbPlace, 0, Qt::AlignVCenter);
    m_orb = new DesktopAmbianceOrb({}, this);
    m_orb->setObjectName(QStringLiteral("desktopAmbianceOrb"));
    m_orb->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Puts the orb at the bottom of the stacking order, so that its glow is painted under the
    // texts and buttons beside it.
    m_orb->lower();
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    m_name = new ZelvaneText(QString(), {}, this);
    m_name->setObjectName(QStringLiteral("desktopActiveAmbianceName"));
    m_name->setFont(zelvanePageFont(18, true));
    zelvaneSetTextColor(m_name, Qt::white);
    m_name->setMaxLines(3);
    m_name->setOverflow(ZelvaneText::Overflow::Ellipsis);
    m_name->setWordWrap(true);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    nameRow->addWidget(m_name, 1);
    m_playback = new DesktopAmbiancePlaybackButton(state, 52, this);
    nameRow->addWidget(m_playback, 0, Qt::AlignTop);
    texts->addLayout(nameRow);
    texts->addWidget(new GradientBar(this));
    m_description = new ZelvaneText(QString(), zelvaneSharedTextIds(), this);
    m_description->setObjectName(QStringLiteral("desktopActiveAmbianceDescription"));
    m_description->setComposite(true);
    m_description->setFont(zelvanePageFont(13, false));
    zelvaneSetTextColor(m_description, QColor(255, 255, 255, 190));
    m_description->setMaxLines(3);
    m_description->setOverflow(ZelvaneText::Overflow::Ellipsis);
    m_description->setWordWrap(true);
    m_description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_description->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_description);
    texts->addStretch(1);
    body->addLayout(texts, 1);
    column->addLayout(body, 1);

    column->addWidget(new Divider(this));
    m_personal = new DesktopAmbiancePickerButton(kHeart, kPinkAccent, QStringLiteral("AMBIANCES PERSONNELLES"), this);
    m_personal->setObjectName(QStringLiteral("desktopPersonalAmbiances"));
    m_personal->setAccessibleName(QStringLiteral("AMBIANCES PERSONNELLES"));
    m_personal->setFixedHeight(42);
    m_personal->setAccent(withAlpha(kPinkAccent, 0.7), withAlpha(kPinkAccent, 0.08));
    // Without personal ambiances the picker has no menu, and a tap leads to the ambiances page
    // instead.
    m_personal->onEmpty = [this] { openAmbiancesPage(m_state); };
    column->addWidget(m_personal);

    // These are the sources refresh() depends on; a value read there from another model would need
    // that model in this list to stay current.
    zelvaneRefreshOnModelChanges(this, state, {&zelvaneAmbianceOperations(state).model, &state.effects,
                                               &state.target, &state.lightsModel},
                                 [this] { refresh(); });
    // The magic zone reports its changes by a signal of its own, so it is followed separately.
    // With the panel as context, the connection ends with the panel.
    connect(&zelvaneMagicZone(), &ZelvaneMagicZoneController::changed, this, [this] {
        if (isVisible())
            refresh();
    });
    // Fills the texts at once, so shownName() and shownDescription() are usable before the panel
    // is first shown.
    refresh();
}

// Reads back the widget's text, so the name comes in the capitals that refresh() gave it.
QString DesktopActiveAmbiancePanel::shownName() const { return m_name->sourceText(); }
QString DesktopActiveAmbiancePanel::shownDescription() const { return m_description->sourceText(); }

void DesktopActiveAmbiancePanel::rebuildPersonalMenu()
{
    const AmbianceList personal = ambiancesOf(m_state, false);
    const QStringList keys = keysOf(personal);
    // Set before the early return below, so the arrow is right even when the menu is kept.
    m_personal->setArrow(!personal.empty());
    // The menu is kept while the keys are the same, so a refresh for some other reason does not
    // close it under the user's pointer. With equal keys it is still built if the picker has lost
    // its menu. When the list goes from three entries to none, the keys differ and the menu is
    // removed.
    if (keys == m_personalKeys && (m_personal->menu() || personal.empty()))
        return;
    m_personalKeys = keys;
    m_personal->setMenu(personal.empty() ? nullptr
                                         : ambianceMenu(m_state, personal, kPinkAccent,
                                                        QStringLiteral("desktopPersonalMenu"), m_personal));
    m_personal->setToolTip(personal.empty() ? QString()
                                            : zelvanePlainToolTip(QStringLiteral("Choisir une ambiance personnelle")));
}

bool DesktopActiveAmbiancePanel::eventFilter(QObject *watched, QEvent *event)
{
    // Centres the orb on the placeholder; both are children of the panel, so they share
    // coordinates. With an orb of 200 by 200 and a placeholder of 124 by 124 at (16, 60), the
    // centres are (99, 99) and (77, 121), and the orb goes to (-22, 22), its glow passing the
    // panel's left edge.
    if (watched == m_orbPlace && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const QSize size = m_orb->sizeHint();
        m_orb->setGeometry(QRect(QPoint(0, 0), size).translated(m_orbPlace->geometry().center()
                                                                 - QRect(QPoint(0, 0), size).center()));
    }
    // The event is passed on and not consumed, so the placeholder still handles its own move or
    // resize.
    return QWidget::eventFilter(watched, event);
}

// Changes while hidden were not followed.
void DesktopActiveAmbiancePanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void DesktopActiveAmbiancePanel::refresh()
{
    const bool active = desktopAmbianceActive(m_state);
    zelvaneSetGlyph(m_icon, page_glyphs::palette, accentFor(active));
    const QString name = desktopActiveAmbianceName(m_state);
    const bool paused = desktopAmbiancePaused(m_state);
    // The button lights up by the ambiance's name, which may be either of two. A paused random
    // ambiance does not count as running.
    m_random->setActive(!paused
                        && (name == QStringLiteral("Random Hue") || name == QStringLiteral("Ambiance aléatoire")));
    // The orb takes the lit lamps' colours; another name starts it afresh
    // at the first colour.
    m_orb->setColors(desktopActiveAmbianceColors(m_state));
    // The colours are set above before the start, so the orb begins on the new ambiance's first
    // colour. With the same name it keeps its course and just takes the new colours, so frequent
    // refreshes do not restart it.
    if (name != m_orbName) {
        m_orbName = name;
        m_orb->start();
    }
    m_name->setSourceText(name.toUpper());
    m_description->setSourceText(desktopActiveAmbianceDescription(m_state));
    m_playback->refresh();
    rebuildPersonalMenu();
}

// ---- The pickers' row ------------------------------------------------------------------

DesktopWebAmbianceSelectors::DesktopWebAmbianceSelectors(MainScreenState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("desktopAmbianceSelectors"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_row = new QBoxLayout(QBoxLayout::LeftToRight);
    m_row->setSpacing(14);

    // Wraps a picker in an outlined box. Adding the picker to the layout makes it a child of the
    // box, and the box's layout stays open for more widgets, such as the playback button added
    // below.
    const auto outlined = [this](QWidget *child, const QString &name) {
        auto *panel = new QWidget(this);
        panel->setObjectName(name);
        auto *layout = new QHBoxLayout(panel);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(10);
        layout->addWidget(child, 1);
        zelvaneSetBoxLook(panel, {kPanelFill, withAlpha(kDeepPurpleAccent, 0.82), 1, 16, {}});
        return panel;
    };

    m_effects = new DesktopAmbiancePickerButton(page_glyphs::sparkles, kDeepPurpleAccent,
                                                QStringLiteral("AMBIANCES ZELVANE"), this);
    m_effects->setObjectName(QStringLiteral("desktopZelvaneAmbiancePicker"));
    m_effects->setAccessibleName(QStringLiteral("AMBIANCES ZELVANE"));
    m_effects->setToolTip(zelvanePlainToolTip(QStringLiteral("Choisir une ambiance Zelvane")));
    m_effects->setLine(QStringLiteral("4 disponibles · choisir et appliquer"));
    auto *effectMenu = new QMenu(m_effects);
    effectMenu->setObjectName(QStringLiteral("desktopZelvaneMenu"));
    // Paired with the shortcuts by position: the first look goes to the first shortcut. The table
    // must hold at least as many entries as there are shortcuts, and reordering one means
    // reordering the other.
    const struct {
        char16_t glyph;
        QColor accent;
    } looks[] = {{page_glyphs::sparkles, kCyanAccent},
                 {page_glyphs::gradient, kPinkAccent},
                 {kHub, kDeepPurpleAccent},
                 {page_glyphs::equalizer, kLightGreenAccent}};
    for (int i = 0; i < desktopAmbianceShortcuts().size(); ++i) {
        const QString name = desktopAmbianceShortcuts()[i];
        addMenuEntry(effectMenu, looks[i].glyph, looks[i].accent, name, QStringLiteral("shortcut:") + name,
                     [this, name] { selectDesktopZelvaneAmbiance(m_state, name); });
    }
    // The shortcuts are fixed, so this menu is built once here and refresh() leaves it alone,
    // unlike the scenes' menu.
    m_effects->setMenu(effectMenu);
    auto *effectsPanel = outlined(m_effects, QStringLiteral("desktopZelvaneAmbianceSelector"));
    // No member keeps this button; refresh() finds it by its type among the children.
    effectsPanel->layout()->addWidget(new DesktopAmbiancePlaybackButton(state, 40, effectsPanel));
    m_row->addWidget(effectsPanel, 1);

    m_scenes = new DesktopAmbiancePickerButton(kHub, kDeepPurpleAccent, QStringLiteral("SCÈNES DU BRIDGE HUE"), this);
    m_scenes->setObjectName(QStringLiteral("desktopScenePicker"));
    m_scenes->setAccessibleName(QStringLiteral("SCÈNES DU BRIDGE HUE"));
    m_scenes->onEmpty = [this] { openAmbiancesPage(m_state); };
    m_row->addWidget(outlined(m_scenes, QStringLiteral("desktopDirectAmbianceSelector")), 1);
    column->addLayout(m_row);

    m_message = new ZelvaneMessageBar(this);
    m_message->setObjectName(QStringLiteral("desktopAmbianceMessage"));
    column->addWidget(m_message);
    AmbianceModel &model = zelvaneAmbianceOperations(state).model;
    // A message that arrives while the row is hidden is dropped, not kept for the next show. The
    // signal's second value is not used.
    connect(&model, &AmbianceModel::message, this, [this](const QString &text, int) {
        if (isVisible())
            m_message->showMessage(text, QColor::fromRgba(0xFF323232));
    });
    zelvaneRefreshOnModelChanges(this, state, {&state.lightsModel, &state.effects, &model}, [this] { refresh(); });
    connect(&zelvaneMagicZone(), &ZelvaneMagicZoneController::changed, this, [this] {
        if (isVisible())
            refresh();
    });
    refresh();
}

void DesktopWebAmbianceSelectors::refresh()
{
    // The search is recursive, so it reaches the button inside its outlined box.
    for (DesktopAmbiancePlaybackButton *button : findChildren<DesktopAmbiancePlaybackButton *>())
        button->refresh();
    const AmbianceList scenes = ambiancesOf(m_state, true);
    m_scenes->setArrow(!scenes.empty());
    m_scenes->setLine(scenes.empty() ? QStringLiteral("Aucune scène chargée · ouvrir Ambiances")
                                     : QString::number(scenes.size())
                                           + QStringLiteral(" disponible(s) · choisir et appliquer"));
    const QStringList keys = keysOf(scenes);
    // The arrow and the line are already up to date here; what follows concerns the menu alone. It
    // is left as it is while the same scenes are listed, so an open menu survives the refresh.
    if (keys == m_sceneKeys && (m_scenes->menu() || scenes.empty()))
        return;
    m_sceneKeys = keys;
    m_scenes->setMenu(scenes.empty() ? nullptr
                                     : ambianceMenu(m_state, scenes, kDeepPurpleAccent,
                                                    QStringLiteral("desktopSceneMenu"), m_scenes));
    m_scenes->setToolTip(scenes.empty() ? QString() : zelvanePlainToolTip(QStringLiteral("SCÈNES DU BRIDGE HUE")));
}

void DesktopWebAmbianceSelectors::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void DesktopWebAmbianceSelectors::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Decided again on each resize: at 660 the pickers stand side by side, at 659 they are
    // stacked.
    m_row->setDirection(width() >= 660 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// ---- The details of what runs -------------------------------------------------------------

DesktopCurrentAmbianceDetails::DesktopCurrentAmbianceDetails(MainScreenState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("desktopAmbianceDetailsContent"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_icon = zelvaneGlyphLabel(page_glyphs::palette, 26, kDeepPurpleAccent, this);
    row->addWidget(m_icon);
    m_title = translated(QStringLiteral("AUCUNE AMBIANCE EN COURS"), 17, true, Qt::white, this);
    m_title->setObjectName(QStringLiteral("desktopAmbianceDetailsTitle"));
    row->addWidget(m_title, 1);
    auto *back = new ZelvaneStyledButton(QStringLiteral("GROUPES / PIÈCES"), {Qt::transparent, kCyanAccent},
                                         ZelvaneStyledButton::Kind::text, std::nullopt, this);
    back->setObjectName(QStringLiteral("desktopDetailsGroupsButton"));
    // Only the open flag is cleared. The chosen effect stays in the shell, so opening the details
    // again brings back the same controls.
    connect(back, &QAbstractButton::clicked, this,
            [this] { m_state.update([this] { m_state.shell.desktopAmbianceDetailsOpen = false; }); });
    row->addWidget(back);
    m_column->addLayout(row);

    MainScreenAmbianceOperations &operations = zelvaneAmbianceOperations(state);
    // The shell is followed here because it holds the chosen effect, which decides the content.
    zelvaneRefreshOnModelChanges(this, state, {&operations.model, &state.effects, &state.shell}, [this] { refresh(); });
    connect(&zelvaneMagicZone(), &ZelvaneMagicZoneController::changed, this, [this] {
        if (isVisible())
            refresh();
    });
    refresh();
}

void DesktopCurrentAmbianceDetails::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

// The content is built when the details show, from the model as it is
// then, and goes when they hide.
void DesktopCurrentAmbianceDetails::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Deleting the content also takes it out of the layout. The key must be cleared with it: if it
    // still matched at the next show, refresh() would build nothing and the details would stay
    // empty.
    delete m_content;
    m_content = nullptr;
    m_key.clear();
}

void DesktopCurrentAmbianceDetails::refresh()
{
    // Keeps content from being built while hidden, which includes the call made by the
    // constructor. The first build therefore comes from showEvent(), when the widget already
    // counts as visible.
    if (!isVisible())
        return;
    const bool active = desktopAmbianceActive(m_state);
    zelvaneSetGlyph(m_icon, page_glyphs::palette, accentFor(active));
    const QString title = active ? QStringLiteral("AMBIANCE EN COURS") : QStringLiteral("AUCUNE AMBIANCE EN COURS");
    m_title->setTextIds({zelvaneTextId(title)});
    m_title->setSourceText(title);

    const std::optional<QString> &effect = m_state.shell.desktopSelectedEffect;
    const ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    const MainScreenEffectControls &controls = zelvaneAmbianceOperations(m_state).effects;
    // A chosen effect decides alone, whatever runs; without a choice, what runs decides. With
    // "ZELVANE DISCO" chosen while a magic zone runs, the first three tests fail and the kind is
    // "disco".
    const auto chosen = [&](const char *name, bool runs) {
        return effect ? *effect == QLatin1String(name) : runs;
    };
    QString kind;
    // The order sets the priority when nothing is chosen and several engines run: the first match
    // wins. A chosen name that matches none of the four falls through to the list.
    if (chosen("MAGIC ZONE", controls.isRandomMagicZoneRunning()))
        kind = QStringLiteral("magicZone");
    else if (chosen("VOVIR ARU VID", engine.isHueOneRunning()))
        kind = QStringLiteral("hueOne");
    else if (chosen("ZADAZ AZIVA DIV", engine.isMultiHueOneRunning()))
        kind = QStringLiteral("multi");
    else if (chosen("ZELVANE DISCO", desktopActiveAmbianceName(m_state) == QStringLiteral("ZELVANE DISCO")))
        kind = QStringLiteral("disco");
    else
        kind = QStringLiteral("list");
    // A chosen shortcut gets its content afresh when another is chosen.
    const QString key = effect ? QStringLiteral("desktop-zelvane-options-") + *effect + QLatin1Char('/') + kind : kind;
    // An unchanged key keeps the widgets, and with them what the user has set or scrolled to,
    // across refreshes from the model. On the first build there is nothing to delete, and deleting
    // null is harmless.
    if (key != m_key) {
        m_key = key;
        delete m_content;
        QWidget *content = nullptr;
        if (kind == QStringLiteral("magicZone"))
            content = new MagicZoneControlsCard(m_state, this);
        else if (kind == QStringLiteral("hueOne"))
            content = new MagicHueOneControlsCard(m_state, this);
        else if (kind == QStringLiteral("multi"))
            content = new MultiMagicOneControlsCard(m_state, this);
        else if (kind == QStringLiteral("disco"))
            content = zelvaneBuildScreen(ZelvaneScreenId::discoInlinePanel, {.state = &m_state});
        // Reached for the list, and also when the disco screen could not be built. In that second
        // case the content is an empty widget, so m_content is set in either case.
        if (!content) {
            content = new QWidget(this);
            auto *list = new QVBoxLayout(content);
            list->setContentsMargins(0, 0, 0, 0);
            list->setSpacing(12);
            if (kind == QStringLiteral("list")) {
                list->addWidget(new ActiveAmbianceStatusCard(m_state, content));
                list->addWidget(ambianceScrollableContent(m_state, true, {}, content));
            }
        }
        content->setObjectName(QStringLiteral("desktopAmbianceDetailsContent:") + kind);
        m_content = content;
        // The layout makes the content a child of this view, which matters for the disco screen,
        // as it was built without a parent.
        m_column->addWidget(content);
    }
    // The control cards are refreshed here on each pass, including the one that has just created
    // them. The disco and list contents match none of the casts and get no call.
    if (auto *card = qobject_cast<MagicZoneControlsCard *>(m_content))
        card->refresh();
    else if (auto *card = qobject_cast<MagicHueOneControlsCard *>(m_content))
        card->refresh();
    else if (auto *card = qobject_cast<MultiMagicOneControlsCard *>(m_content))
        card->refresh();
}
