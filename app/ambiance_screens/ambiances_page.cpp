/*
 * Builds the ambiances page: the card of what runs now, the scrolling list of ambiances, and the
 * actions behind a tap. The widgets read the shared MainScreenState and its AmbianceModel whenever
 * they refresh or paint, so that state must outlive them. Clicks change the model inside update()
 * or spawn a coroutine, and the watchers set by zelvaneRefreshOnModelChanges() lead back to
 * refresh() or rebuildLists(). Those two decide which parts show, and the cards work out their
 * text and right-hand control from the model each time.
 */
#include "ambiance_screens/ambiances_page.h"

#include "ambiance_screens/create_ambiance_screen.h"
#include "ambiance_screens/effect_cards_widget.h"
#include "ambiance_screens/hybrid_amby_menu_widget.h"
#include "ambiances/ambiance_model.h"
#include "ambiances/ambiance_operations.h"
#include "base/async.h"
#include "base/clock.h"
#include "light_screens/page_parts_widget.h"
#include "link/argb_color.h"
#include "magic_zone/effect_borders.h"
#include "magic_zone/magic_zone_controller.h"
#include "main/screen_shell.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "widgets/animated_title_widget.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"
#include "localization/translated_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// fromRgba() keeps the alpha byte of 0xAARRGGBB, which the QColor constructor taking a QRgb would
// ignore.
const QColor kCyanAccent = QColor::fromRgba(0xFF18FFFF);
const QColor kPinkAccent = QColor::fromRgba(0xFFFF4081);
const QColor kOrangeAccent = QColor::fromRgba(0xFFFFAB40);
const QColor kCardFill = QColor::fromRgba(0xFF15161C);
const QColor kDimmed(255, 255, 255, 150);
// These code points lie in Unicode's private use area, so they show as icons only when drawn with
// an icon font.
constexpr char16_t kArrowDown = 0xe5cf;
constexpr char16_t kArrowUp = 0xe5ce;
constexpr char16_t kInfo = 0xe88e;
constexpr char16_t kAutoAwesome = 0xe65f;

MainScreenAmbianceOperations &ops(MainScreenState &state) { return zelvaneAmbianceOperations(state); }
const AmbianceModel &model(const MainScreenState &state)
{
    // The lookup takes a mutable state, hence the cast. The result is handed out as const, so
    // readers cannot change the model through it.
    return zelvaneAmbianceOperations(const_cast<MainScreenState &>(state)).model;
}

bool isScene(const AmbianceItem &ambiance) { return ambiance.hueSceneId.has_value(); }

QFont iconFont(int pixelSize)
{
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(pixelSize);
    return font;
}

void paintCard(QPainter &painter, const QRectF &box, const QColor &outline, double width, bool focus)
{
    QPainterPath path;
    // The half-pixel inset keeps a thin outline inside the box, where the widget's edge would
    // otherwise cut it.
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(path, kCardFill);
    // Without this test a width of 0 would still draw a line, since Qt treats such a pen as one
    // pixel wide.
    if (width > 0 || focus) {
        // Focus replaces the given outline with a white one 2 pixels wide, so it shows on cards
        // that have no outline too.
        painter.setPen(QPen(focus ? QColor(Qt::white) : outline, focus ? 2.0 : width));
        painter.drawPath(path);
    }
}

QWidget *heading(const QString &french, QWidget *parent)
{
    ZelvaneText *text = zelvanePageText(french, 14, true, kDimmed, parent);
    text->setContentsMargins(4, 10, 0, 0);
    return text;
}

} // namespace

// ---- What runs ---------------------------------------------------------------------

bool hasStoppableAmbiance(const MainScreenState &state) { return state.hasRunningLightProcess(); }

QCoro::Task<> stopActiveAmbiance(MainScreenState &state)
{
    // The screen can go away while the coroutine waits. The pointer then turns null, whereas the
    // `state` reference would dangle.
    QPointer<MainScreenState> alive(&state);
    HueGeneralOffOptions options;
    options.reason = QStringLiteral("STOP général depuis ambiance active");
    co_await state.stopAllRunningLightProcesses(options);
    // Nothing of the state may be touched after the wait until this test has passed. A state that
    // exists but is no longer mounted is left as it is.
    if (!alive || !state.mounted())
        co_return;
    AmbianceModel &ambiances = ops(state).model;
    // The ambiance is cleared only once the stop has finished, so the card goes on naming it until
    // then. The question closes in the same step.
    state.update([&] {
        state.effects.activeAmbiance = nullptr;
        state.currentState.modeLabel = QStringLiteral("Normal");
        ambiances.confirmStopActiveAmbiance = false;
    });
    // The question's flag belongs to the ambiance model but was cleared inside the state's update.
    // The model gets an update of its own, with nothing left to change, because the status card
    // and the list watch it.
    ambiances.update([] {});
}

// ---- One ambiance's card -------------------------------------------------------------

QString ambianceCardSecondLine(const MainScreenState &state, const AmbianceItem &ambiance, bool compact)
{
    // The first match wins. A scene being applied comes before everything else, and the three
    // effect names come before the scene and personal tests, so an item with such a name gets the
    // effect's line whatever its kind.
    const AmbianceModel &ambiances = model(state);
    // Matched by name, so two ambiances of the same name would both show the progress text.
    if (ambiances.hueSceneApplying && ambiances.hueSceneApplyingName == ambiance.name)
        return QStringLiteral("Application en cours…");
    if (ambiance.name == QStringLiteral("MAGIC ZONE"))
        return QStringLiteral("Couleurs aléatoires · délai %1 secondes")
            .arg(qint64(std::round(zelvaneMagicZone().speedSeconds())));
    if (ambiance.name == QStringLiteral("VOVIR ARU VID"))
        return QStringLiteral("Dégradé une couleur");
    if (ambiance.name == QStringLiteral("ZADAZ AZIVA DIV"))
        return QStringLiteral("Une couleur différente par groupe");
    if (isScene(ambiance))
        return QStringLiteral("SCÈNE HUE • ENREGISTRÉE DANS LE BRIDGE");
    if (ambiance.custom)
        return compact ? QStringLiteral("PERSONNELLE") : QStringLiteral("AMBIANCE PERSONNELLE");
    return QStringLiteral("AMBIANCE ZELVANE");
}

AmbianceCardControl ambianceCardControl(const MainScreenState &state, const AmbianceItem &ambiance)
{
    // Picks what stands at the card's right edge. The order differs from ambianceCardSecondLine():
    // the personal test precedes the effect names, so a personal ambiance called "MAGIC ZONE"
    // keeps its edit button while its second line is the effect's.
    const AmbianceModel &ambiances = model(state);
    if (ambiances.hueSceneApplying && ambiances.hueSceneApplyingName == ambiance.name)
        return AmbianceCardControl::progress;
    // A bridge scene gets no edit button, even when it is marked as custom.
    if (ambiance.custom && !isScene(ambiance))
        return AmbianceCardControl::edit;
    const auto arrow = [](bool open) { return open ? AmbianceCardControl::arrowUp : AmbianceCardControl::arrowDown; };
    if (ambiance.name == QStringLiteral("MAGIC ZONE"))
        return arrow(ambiances.magicZoneControlsOpen);
    if (ambiance.name == QStringLiteral("VOVIR ARU VID"))
        return arrow(ambiances.magicLuxOneControlsOpen);
    if (ambiance.name == QStringLiteral("ZADAZ AZIVA DIV"))
        return arrow(ambiances.multiMagicLuxControlsOpen);
    return AmbianceCardControl::chevron;
}

void tapAmbianceCard(MainScreenState &state, const AmbianceItemPtr &ambiance)
{
    AmbianceModel &ambiances = ops(state).model;
    // One scene is applied at a time: taps are ignored until it is done. A null ambiance is
    // ignored as well.
    if (ambiances.hueSceneApplying || !ambiance)
        return;
    // `flags` and `names` are parallel: entry i of one belongs to entry i of the other, so keep
    // them in the same order.
    bool *flags[3] = {&ambiances.magicZoneControlsOpen, &ambiances.magicLuxOneControlsOpen,
                      &ambiances.multiMagicLuxControlsOpen};
    const QString names[3] = {QStringLiteral("MAGIC ZONE"), QStringLiteral("VOVIR ARU VID"),
                              QStringLiteral("ZADAZ AZIVA DIV")};
    for (int i = 0; i < 3; ++i) {
        if (ambiance->name != names[i])
            continue;
        // Worked out before the update, which may reset this very flag.
        const bool open = !*flags[i];
        // At most one panel is left open after an opening tap. With the first one open, a tap on
        // the second gives false, true, false; a second tap on it closes it and leaves the others
        // alone.
        ambiances.update([&] {
            if (open)
                for (bool *flag : flags)
                    *flag = false;
            *flags[i] = open;
        });
        // A tap on an effect only opens or closes its controls and never reaches applyAmbiance().
        return;
    }
    zelvaneSpawn(ops(state).applyAmbiance(ambiance), "applyAmbiance");
}

QColor ambianceAnimatedIntensityAt(const QColor &color, int index, int64_t wallMillis)
{
    // QColor::rgba() and ArgbColor are both used here as one 0xAARRGGBB number, so alpha travels
    // along with the colour.
    return QColor::fromRgba(zelvaneAmbianceAnimatedIntensity(ArgbColor(uint32_t(color.rgba())), index, wallMillis).argb);
}

QColor ambianceAnimatedIntensity(const QColor &color, int index)
{
    // Uses the wall clock, not the monotonic one, so the result depends on the time of day. A
    // caller that needs a repeatable colour passes its own time to ambianceAnimatedIntensityAt().
    return ambianceAnimatedIntensityAt(color, index, zelvaneClock().nowMillis());
}

QColor ambianceRandomColor(int64_t seed) { return QColor::fromRgba(zelvaneAmbianceRandomColor(seed).argb); }

namespace {

// A card with an icon, a title and a chevron that acts as one button. Its labels are child widgets
// placed by a layout, and the background and outline are painted beneath them.
class MenuCard : public QAbstractButton {
public:
    MenuCard(char16_t icon, const QString &title, std::optional<QColor> iconColor, QWidget *parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 12, 12);
        row->setSpacing(14);
        // A card without an icon colour of its own takes huePimpOnColor().
        row->addWidget(zelvaneGlyphLabel(icon, 26, iconColor.value_or(huePimpOnColor()), this));
        ZelvaneText *text = zelvanePageText(title, 15, true, Qt::white, this);
        row->addWidget(text, 1);
        row->addWidget(zelvaneGlyphLabel(page_glyphs::chevronRight, 22, kDimmed, this));
        // Must come after the children are added. Mouse events then fall through them to the card,
        // so a press on the icon or the title clicks it.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return {320, 58}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCard(painter, rect(), QColor(255, 255, 255, 40), 1, hasFocus());
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and Enter click the card. Other keys go to the base class, which handles Space.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            click();
        else
            QAbstractButton::keyPressEvent(event);
    }
};

} // namespace

QAbstractButton *menuCard(char16_t icon, const QString &title, std::function<void()> onTap,
                          std::optional<QColor> iconColor, QWidget *parent)
{
    auto *card = new MenuCard(icon, title, iconColor, parent);
    // An empty `onTap` is allowed: calling it untested would throw. With the card as context, the
    // connection ends when the card is deleted.
    QObject::connect(card, &QAbstractButton::clicked, card, [onTap] {
        if (onTap)
            onTap();
    });
    return card;
}

AmbianceCard::AmbianceCard(MainScreenState &state, AmbianceItemPtr ambiance, QWidget *parent)
    : QAbstractButton(parent), m_state(state), m_ambiance(std::move(ambiance))
{
    // The ambiance must not be null: it is dereferenced from here on and in each paint.
    setObjectName(QStringLiteral("ambianceCard:") + m_ambiance->name);
    setAccessibleName(m_ambiance->name);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // paintEvent() takes the name's font from here.
    setFont(zelvanePageFont(15, true));
    // A button of its own on top of the card, so a press on it opens the editor and does not count
    // as a tap on the card.
    m_edit = new ZelvaneIconButton(QStringLiteral("Modifier l’ambiance"), this);
    m_edit->setObjectName(QStringLiteral("ambianceEdit"));
    m_edit->setAutoRaise(true);
    m_edit->setCursor(Qt::PointingHandCursor);
    m_edit->setFont(iconFont(22));
    m_edit->setText(QString(QChar(page_glyphs::edit)));
    m_edit->setFixedSize(40, 40);
    zelvaneSetTextColor(m_edit, Qt::white);
    m_ring = new ZelvaneBusyRing(kCyanAccent, 22, this);
    connect(m_edit, &QAbstractButton::clicked, this, [this] {
        zelvaneSpawn(ops(m_state).editCustomAmbiance(m_ambiance), "editCustomAmbiance");
    });
    connect(this, &QAbstractButton::clicked, this, [this] { tapAmbianceCard(m_state, m_ambiance); });
    // Last, because it shows or hides the button and the ring made above.
    refresh();
}

bool AmbianceCard::compact() const
{
    const QWidget *top = window();
    // Judged by the window's width, not the card's: 429 is compact and 430 is not.
    return top && top->width() < 430;
}

QString AmbianceCard::secondLine() const { return ambianceCardSecondLine(m_state, *m_ambiance, compact()); }

AmbianceCardControl AmbianceCard::control() const { return ambianceCardControl(m_state, *m_ambiance); }

QSize AmbianceCard::sizeHint() const { return {320, 66}; }

void AmbianceCard::refresh()
{
    const AmbianceCardControl shown = control();
    // The button and the ring share the right edge, and a card has a single control at a time, so
    // they never show together.
    m_edit->setVisible(shown == AmbianceCardControl::edit);
    m_ring->setVisible(shown == AmbianceCardControl::progress);
    // Any scene being applied disables all the cards, not just its own, in line with the guard in
    // tapAmbianceCard().
    setEnabled(!model(m_state).hueSceneApplying);
    m_edit->setEnabled(true);
    update();
}

void AmbianceCard::resizeEvent(QResizeEvent *event)
{
    // The card has no layout, so its two children are placed by hand whenever its size changes.
    QAbstractButton::resizeEvent(event);
    const QSize edit = m_edit->sizeHint();
    m_edit->setGeometry(width() - edit.width() - 8, (height() - edit.height()) / 2, edit.width(), edit.height());
    // The ring is 22 wide and starts 36 from the right, which leaves 14 pixels after it.
    m_ring->setGeometry(width() - 36, (height() - 22) / 2, 22, 22);
}

void AmbianceCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        click();
    else
        QAbstractButton::keyPressEvent(event);
}

void AmbianceCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    paintCard(painter, box, QColor(255, 255, 255, 30), 1, hasFocus());
    // The swatch: its colours left to right, its icon in white.
    const QRectF swatch(box.left() + 12, box.center().y() - 19, 58, 38);
    QLinearGradient fill(swatch.topLeft(), swatch.topRight());
    const auto &colors = m_ambiance->colors;
    // A gradient without stops would not show the intended swatch, so an empty palette gets a
    // single dark grey one.
    if (colors.empty())
        fill.setColorAt(0, QColor(60, 60, 60));
    // Stops are spread evenly: three colours sit at 0, 0.5 and 1. One colour is set at 0 directly,
    // as the division would be 0 by 0.
    for (size_t i = 0; i < colors.size(); ++i)
        fill.setColorAt(colors.size() == 1 ? 0 : double(i) / double(colors.size() - 1), QColor::fromRgba(colors[i].argb));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(swatch, 6, 6);
    painter.setFont(iconFont(20));
    painter.setPen(Qt::white);
    // The icon is narrowed to 16 bits, so its code point must fit in a single UTF-16 unit.
    painter.drawText(swatch, Qt::AlignCenter, QString(QChar(char16_t(m_ambiance->icon))));
    // Name (two lines at most) and second line.
    const double left = swatch.right() + 14;
    // The 52 pixels held back on the right belong to the control. On a card 320 wide the texts
    // start at 84 and end at 268, and the arrow's box begins at 280.
    const QRectF texts(left, box.top() + 8, box.width() - left - 52, box.height() - 16);
    const QFont nameFont = font();
    const QFont lineFont = zelvanePageFont(12, false);
    const QFontMetrics nameMetrics(nameFont);
    // Cut to one line of the available width, so a long name ends in an ellipsis before it reaches
    // the control.
    const QString name = nameMetrics.elidedText(m_ambiance->name, Qt::ElideRight, int(texts.width()));
    painter.setFont(nameFont);
    painter.drawText(QRectF(texts.left(), texts.top(), texts.width(), nameMetrics.height() + 2),
                     Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.setFont(lineFont);
    painter.setPen(kDimmed);
    // Translated first and shortened afterwards, since the translation may be longer than the
    // French text.
    const QString line = QFontMetrics(lineFont).elidedText(zelvaneTranslatedText(secondLine(), {}), Qt::ElideRight,
                                                          int(texts.width()));
    painter.drawText(QRectF(texts.left(), texts.top() + nameMetrics.height() + 4, texts.width(), 18),
                     Qt::AlignLeft | Qt::AlignVCenter, line);
    const AmbianceCardControl shown = control();
    // Only the three glyphs are painted here. The edit button and the progress ring are child
    // widgets that draw themselves.
    if (shown == AmbianceCardControl::chevron || shown == AmbianceCardControl::arrowUp
        || shown == AmbianceCardControl::arrowDown) {
        const char16_t glyph = shown == AmbianceCardControl::chevron ? page_glyphs::chevronRight
                               : shown == AmbianceCardControl::arrowUp ? kArrowUp
                                                                      : kArrowDown;
        painter.setFont(iconFont(22));
        // Cyan marks a card whose controls fold open, and the dim chevron marks one that is
        // applied by a tap.
        painter.setPen(shown == AmbianceCardControl::chevron ? kDimmed : kCyanAccent);
        painter.drawText(QRectF(box.right() - 40, box.top(), 30, box.height()), Qt::AlignCenter,
                         QString(QChar(glyph)));
    }
}

// ---- The active-ambiance card ------------------------------------------------------

ActiveAmbianceStatusCard::ActiveAmbianceStatusCard(MainScreenState &state, QWidget *parent)
    : QAbstractButton(parent), m_state(state)
{
    setObjectName(QStringLiteral("activeAmbianceStatusCard"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(14);
    row->addWidget(zelvaneGlyphLabel(kAutoAwesome, 26, kCyanAccent, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = zelvanePageText(QString(), 15, true, Qt::white, this);
    m_title->setObjectName(QStringLiteral("activeAmbianceTitle"));
    m_title->setComposite(true);
    m_description = zelvanePageText(QString(), 13, false, kDimmed, this);
    m_description->setObjectName(QStringLiteral("activeAmbianceDescription"));
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
    // A holder for both answers, so refresh() shows or hides them in one call.
    m_buttons = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_yes = new ZelvaneStyledButton(QStringLiteral("OUI"), {Qt::transparent, kCyanAccent},
                                    ZelvaneStyledButton::Kind::text, std::nullopt, m_buttons);
    m_yes->setObjectName(QStringLiteral("activeAmbianceStopYes"));
    m_no = new ZelvaneStyledButton(QStringLiteral("NON"), {Qt::transparent, kPinkAccent},
                                   ZelvaneStyledButton::Kind::text, std::nullopt, m_buttons);
    m_no->setObjectName(QStringLiteral("activeAmbianceStopNo"));
    buttons->addWidget(m_yes);
    buttons->addWidget(m_no);
    row->addWidget(m_buttons);
    connect(this, &QAbstractButton::clicked, this, [this] {
        AmbianceModel &ambiances = ops(m_state).model;
        // The question opens only when something can be stopped, and a further click while it is
        // open changes nothing.
        if (ambiances.confirmStopActiveAmbiance || !hasStoppableAmbiance(m_state))
            return;
        ambiances.update([&] { ambiances.confirmStopActiveAmbiance = true; });
    });
    // The question stays open while the stop runs; stopActiveAmbiance() closes it at the end.
    connect(m_yes, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(stopActiveAmbiance(m_state), "stopActiveAmbiance"); });
    connect(m_no, &QAbstractButton::clicked, this, [this] {
        AmbianceModel &ambiances = ops(m_state).model;
        ambiances.update([&] { ambiances.confirmStopActiveAmbiance = false; });
    });
    // A click handler changes only the model. The new title and buttons come from this watcher,
    // which also follows the effects.
    zelvaneRefreshOnModelChanges(this, state, {&ops(state).model, &state.effects}, [this] { refresh(); });
    refresh();
}

QString ActiveAmbianceStatusCard::title() const { return m_title->sourceText(); }
QString ActiveAmbianceStatusCard::description() const
{
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false as
    // long as the window is not shown, and would give an empty text then.
    return m_description->isHidden() ? QString() : m_description->sourceText();
}

void ActiveAmbianceStatusCard::refresh()
{
    const bool asking = model(m_state).confirmStopActiveAmbiance;
    // The card has two states. Normally it names the ambiance above its description; while asking,
    // the question replaces the title and the two answers replace the description.
    m_title->setSourceText(asking ? QStringLiteral("Eteindre l'ambiance active ?")
                                  : QStringLiteral("Ambiance active : ") + activeAmbianceName(m_state));
    m_description->setSourceText(activeAmbianceDescription(m_state));
    m_description->setVisible(!asking);
    m_buttons->setVisible(asking);
    // The hand cursor follows the same conditions as the click handler, so it shows only when a
    // click would do something.
    setCursor(!asking && hasStoppableAmbiance(m_state) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ActiveAmbianceStatusCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, rect(), huePimpOnColor(), 1.4, hasFocus());
}

// ---- The list ------------------------------------------------------------------------

AmbianceScrollableContent::AmbianceScrollableContent(MainScreenState &state, bool embeddedInHome,
                                                     std::function<void()> onHome, QWidget *parent)
    : QWidget(parent), m_state(state), m_embedded(embeddedInHome)
{
    // The fixed sections are built once, here. The personal, built-in and scene sections are empty
    // layouts that rebuildLists() fills, so they keep their place among the others when their
    // cards change.
    setObjectName(QStringLiteral("ambianceScrollableContent"));
    // The list stands on its holder's own background.
    setAutoFillBackground(false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(10);
    // 1. No light on this hub.
    m_noLight = new QWidget(this);
    m_noLight->setObjectName(QStringLiteral("ambiancesNoLight"));
    {
        auto *row = new QHBoxLayout(m_noLight);
        row->setContentsMargins(14, 10, 14, 10);
        row->addWidget(zelvaneGlyphLabel(kInfo, 24, kOrangeAccent, m_noLight), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->addWidget(zelvanePageText(QStringLiteral("AUCUNE LUMIÈRE SUR CE HUB"), 14, true, kOrangeAccent, m_noLight));
        ZelvaneText *line = zelvanePageText(
            QStringLiteral("Les menus restent disponibles. Ajoute une lampe au Hub piloté pour appliquer ou lancer une ambiance."),
            13, false, kDimmed, m_noLight);
        // Wrapping makes the height depend on the width, which is why minimumSizeHint() is
        // overridden below.
        line->setWordWrap(true);
        texts->addWidget(line);
        row->addLayout(texts, 1);
    }
    column->addWidget(m_noLight);
    // 2–4. The editors' and the random ambiance's cards.
    column->addWidget(createAmbianceMenuCard(state, this));
    column->addWidget(randomAmbianceMenuCard(state, this));
    column->addWidget(saveCurrentAmbianceMenuCard(state, this));
    // 5. Personal ambiances.
    column->addWidget(heading(QStringLiteral("AMBIANCES PERSONNELLES"), this));
    m_personal = new QVBoxLayout;
    m_personal->setSpacing(10);
    column->addLayout(m_personal);
    // 6. The effects with their control cards, then the built-in palettes.
    column->addWidget(heading(QStringLiteral("AMBIANCES ZELVANE"), this));
    auto *effects = new EffectAmbianceCards(state, this);
    column->addWidget(effects);
    zelvaneRepaintWhileSeen(effects, state.shell, [] {});
    m_builtin = new QVBoxLayout;
    m_builtin->setSpacing(10);
    column->addLayout(m_builtin);
    // 7. HYBRID AMBY.
    column->addWidget(new HybridAmbyMenu(state, this));
    // 8. The bridge's scenes.
    column->addWidget(heading(QStringLiteral("SCÈNES DU BRIDGE HUE"), this));
    m_scenesStatus = zelvanePageText(QString(), 13, false, kDimmed, this);
    m_scenesStatus->setObjectName(QStringLiteral("ambiancesScenesStatus"));
    m_scenesStatus->setComposite(true);
    column->addWidget(m_scenesStatus);
    m_scenes = new QVBoxLayout;
    m_scenes->setSpacing(10);
    column->addLayout(m_scenes);
    // 9. Read the scenes again.
    auto *sync = new ZelvaneTapCard(this);
    sync->setObjectName(QStringLiteral("ambiancesSyncScenes"));
    sync->setFill(kCardFill);
    sync->setOutline(QColor(255, 255, 255, 40), 1);
    {
        auto *row = new QHBoxLayout(sync);
        row->setContentsMargins(16, 12, 12, 12);
        row->setSpacing(14);
        // The icon and the ring take turns in the same place: rebuildLists() shows the ring while
        // the scenes load and the icon otherwise.
        m_syncIcon = zelvaneGlyphLabel(page_glyphs::sync, 26, kCyanAccent, sync);
        m_syncRing = new ZelvaneBusyRing(kCyanAccent, 26, sync);
        row->addWidget(m_syncIcon);
        row->addWidget(m_syncRing);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(zelvanePageText(QStringLiteral("SYNCHRONISER LES AMBIANCES HUE"), 15, true, Qt::white, sync));
        m_syncLine = zelvanePageText(QString(), 13, false, kDimmed, sync);
        m_syncLine->setComposite(true);
        texts->addWidget(m_syncLine);
        row->addLayout(texts, 1);
    }
    m_syncCard = sync;
    connect(sync, &QAbstractButton::clicked, this, [this] {
        // A second read is not started while one is under way.
        if (!ops(m_state).model.hueScenesLoading)
            zelvaneSpawn(ops(m_state).refreshHueScenes(), "refreshHueScenes");
    });
    column->addWidget(sync);
    // 10. Slogan and RETOUR / HOME, on the page only.
    if (!embeddedInHome) {
        auto *slogan = new AnimatedSlogan(14, 8, this);
        column->addWidget(slogan, 0, Qt::AlignHCenter);
        column->addWidget(retourHomeButtons(this, {}, onHome));
    }
    // Takes up spare height, so a short list stays at the top instead of spreading out.
    column->addStretch(1);

    zelvaneRefreshOnModelChanges(this, state, {&state.lightsModel, &ops(state).model, &state.effects},
                                 [this] { rebuildLists(); });
    // The watcher reports later changes only, so the first filling is done by hand.
    rebuildLists();
}

QSize AmbianceScrollableContent::minimumSizeHint() const
{
    // The wrapped texts' own least sizes are those of a narrow column; the
    // list needs only the height of its present width.
    QSize least = QWidget::minimumSizeHint();
    // Before the first layout the width is 0 and says nothing about the height, so the default is
    // kept. Otherwise the smaller height wins, which avoids empty scrolling space below the list.
    if (layout() && layout()->hasHeightForWidth() && width() > 0)
        least.setHeight(std::min(least.height(), layout()->totalHeightForWidth(width())));
    return least;
}

AmbianceScrollableContent *ambianceScrollableContent(MainScreenState &state, bool embeddedInHome,
                                                     std::function<void()> onHome, QWidget *parent)
{
    return new AmbianceScrollableContent(state, embeddedInHome, std::move(onHome), parent);
}

QScrollArea *ambianceScrollList(MainScreenState &state, bool embeddedInHome, std::function<void()> onHome,
                                QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("ambiancesScroll"));
    // The list takes the viewport's width, so its texts wrap instead of needing a horizontal bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The scroll area becomes the owner of the list.
    scroll->setWidget(ambianceScrollableContent(state, embeddedInHome, std::move(onHome)));
    // The position is kept in the state and given back to the next list as
    // soon as its length allows it.
    QScrollBar *bar = scroll->verticalScrollBar();
    const QString key = QString::fromLatin1(kAmbiancesScrollKey);
    // Shared by the two handlers below, which outlive this function. It starts true only if there
    // is a stored position to go back to.
    auto restoring = std::make_shared<bool>(ops(state).model.storedScrollOffsets.value(key) > 0);
    // With 900 stored and a first range of 400, the bar goes to 400 and the restoring goes on.
    // Once the range reaches 1200 it goes to 900 and the restoring ends. A list that stays too
    // short leaves the stored 900 as it was.
    QObject::connect(bar, &QScrollBar::rangeChanged, scroll, [&state, bar, key, restoring](int, int maximum) {
        if (!*restoring)
            return;
        const int wanted = ops(state).model.storedScrollOffsets.value(key);
        bar->setValue(std::min(wanted, maximum));
        if (maximum >= wanted)
            *restoring = false;
    });
    QObject::connect(bar, &QScrollBar::valueChanged, scroll, [&state, key, restoring](int value) {
        // The bar's own moves while the list grows are not the user's.
        if (*restoring && value < ops(state).model.storedScrollOffsets.value(key))
            return;
        *restoring = false;
        // Reached by a move outside restoring, or by one that has got to the stored position.
        ops(state).model.storedScrollOffsets.insert(key, value);
    });
    return scroll;
}

// ---- The page ------------------------------------------------------------------------

AmbiancesPage::AmbiancesPage(MainScreenState &state, std::function<void()> onHome, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ambiancesPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 0);
    outer->setSpacing(12);
    outer->addWidget(functionPageHeader(page_glyphs::palette, QStringLiteral("AMBIANCES"), onHome, this));
    m_status = new ActiveAmbianceStatusCard(state, this);
    outer->addWidget(m_status);
    QScrollArea *scroll = ambianceScrollList(state, false, onHome, this);
    // The cast holds because ambianceScrollList() puts exactly this type into its scroll area.
    m_content = static_cast<AmbianceScrollableContent *>(scroll->widget());
    outer->addWidget(scroll, 1);

    m_message = new ZelvaneMessageBar(this);
    m_message->setObjectName(QStringLiteral("ambiancesMessage"));
    outer->addWidget(m_message);
    // The signal's number is not used. With the page as context, messages stop arriving once it is
    // deleted.
    connect(&ops(state).model, &AmbianceModel::message, this,
            [this](const QString &text, int) { m_message->showMessage(text, QColor::fromRgba(0xFF323232)); });
    connect(&ops(state).model, &AmbianceModel::coloredMessage, this,
            [this](const QString &text, const QColor &background, int) { m_message->showMessage(text, background); });
}

void AmbianceScrollableContent::rebuildLists()
{
    // Runs after each change of the watched models. The labels are set every time, which is cheap,
    // while the cards are made anew only if their keys differ.
    const AmbianceModel &ambiances = model(m_state);
    m_noLight->setVisible(m_state.lights.empty());
    m_scenesStatus->setSourceText(ambiances.hueScenesStatus);
    m_scenesStatus->setVisible(!ambiances.hueScenesStatus.isEmpty());
    zelvaneSetTextColor(m_scenesStatus, ambiances.hueSceneApplying ? kCyanAccent : kDimmed);
    // The sync card repeats the scenes' status, and falls back to saying what a tap does when
    // there is none.
    m_syncLine->setSourceText(ambiances.hueScenesStatus.isEmpty() ? QStringLiteral("Lire les scènes du Bridge Hue")
                                                                   : ambiances.hueScenesStatus);
    m_syncIcon->setVisible(!ambiances.hueScenesLoading);
    m_syncRing->setVisible(ambiances.hueScenesLoading);
    m_syncCard->setEnabled(!ambiances.hueScenesLoading);

    // The cards are rebuilt only when the list itself changed.
    QStringList keys;
    // The key holds the item's address, name and number of colours, so a replaced, renamed, added,
    // removed or moved item rebuilds the lists. A colour changed in place does not, and needs no
    // rebuild since the card reads its colours while painting.
    for (const AmbianceItemPtr &ambiance : m_state.lightsModel.ambiances)
        keys << QStringLiteral("%1|%2|%3").arg(quintptr(ambiance.get())).arg(ambiance->name).arg(ambiance->colors.size());
    if (keys != m_shownKeys) {
        m_shownKeys = keys;
        // takeAt() hands over the layout item but not its widget, so both are deleted. The widget
        // goes at once, not through deleteLater(), or the search for cards at the end would still
        // find it.
        for (QVBoxLayout *list : {m_personal, m_builtin, m_scenes})
            while (QLayoutItem *item = list->takeAt(0)) {
                delete item->widget();
                delete item;
            }
        const QStringList effects{QStringLiteral("MAGIC ZONE"), QStringLiteral("VOVIR ARU VID"),
                                  QStringLiteral("ZADAZ AZIVA DIV")};
        for (const AmbianceItemPtr &ambiance : m_state.lightsModel.ambiances) {
            // The scene test comes first, so a scene marked as custom is listed with the bridge's
            // scenes.
            QVBoxLayout *list = isScene(*ambiance) ? m_scenes : ambiance->custom ? m_personal : m_builtin;
            // The effects have their own section above. Only built-in ones are skipped: a personal
            // ambiance or a scene with such a name still gets its card.
            if (list == m_builtin && effects.contains(ambiance->name))
                continue;
            list->addWidget(new AmbianceCard(m_state, ambiance, m_personal->parentWidget()));
        }
    }
    // Done even when no list changed, because the running scene and the open panels alter the
    // cards' controls without touching the keys.
    for (AmbianceCard *card : findChildren<AmbianceCard *>())
        card->refresh();
}
