/*
 * Builds the page of one light group and keeps it in step with the shared main-screen model. The
 * constructor lays out the fixed widgets once; refresh() then re-reads the shown group and
 * repaints or rebuilds what depends on it, and it is connected to the model's change signals. User
 * actions resolve the target through group(), change the shared records inside lightsModel.update,
 * and then send the change to the bridge from a coroutine. The screen or the model can vanish
 * while a coroutine is suspended, so the coroutines take guarded pointers before waiting and test
 * them before touching either one again.
 */
#include "light_screens/group_detail_screen.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/shared_result.h"
#include "light_screens/group_detail_dialog.h"
#include "light_screens/group_effects_widget.h"
#include "light_screens/page_parts_widget.h"
#include "lights/group_brightness_bar_widget.h"
#include "lights/group_detail_logic.h"
#include "lights/light_commands.h"
#include "lights/light_detail_commands.h"
#include "lights/light_upkeep.h"
#include "magic_zone/magic_zone_controller.h"
#include "main/screen_shell.h"
#include "main_state/bridge_link.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "store/active_bridge.h"
#include "widgets/animated_title_widget.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_text_widget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// White at alpha 179 of 255, about 70 % opaque, for secondary text and icons on the black page.
const QColor kSoftText(255, 255, 255, 179);
constexpr char16_t kGroupGlyph = 0xe7ef;        // group
constexpr char16_t kRemoveGlyph = 0xe15d;       // remove_circle_outline
constexpr char16_t kDropDownGlyph = 0xe5c5;     // arrow_drop_down
constexpr char16_t kChevronLeftGlyph = 0xe5cb;
constexpr char16_t kChevronRightGlyph = 0xe5cc;
constexpr char16_t kAddGlyph = 0xe145;
const QString kSaveFailed = QStringLiteral("Impossible de sauvegarder les lampes du groupe");
const QString kNotConnected = QStringLiteral("Bridge non connecté");

// The large power button: a disc in the state colour with a glowing ring.
class GroupPowerButton : public QAbstractButton {
public:
    explicit GroupPowerButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(112, 112);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setColor(const QColor &color)
    {
        // refresh() can call this for each frame of a running effect, so an unchanged colour must
        // not schedule a repaint.
        if (m_color == color)
            return;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Insetting the 112-pixel square by 14 on each side leaves an 84-pixel disc. The margin is
        // room for the glow, which reaches 12 pixels outside the disc, and for the focus ring at
        // 6; a larger ring would be clipped at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(14, 14, -14, -14);
        for (int ring = 12; ring >= 2; ring -= 2) {
            QColor glow = m_color;
            // Six discs are drawn from the largest to the smallest. Ring 12 gets alpha 0.05, ring
            // 10 gets 0.07 and ring 2 gets 0.15, and since they overlap the glow grows stronger
            // towards the button.
            glow.setAlphaF(0.05f + 0.02f * float(12 - ring) / 2.0f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(box.adjusted(-ring, -ring, ring, ring));
        }
        QColor fill = m_color;
        fill.setAlphaF(underMouse() || isDown() ? 0.32f : 0.2f);
        painter.setBrush(fill);
        painter.setPen(QPen(m_color, 3));
        painter.drawEllipse(box);
        zelvaneDrawGlyph(painter, box, page_glyphs::power, m_color, 46);
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5, Qt::DashLine));
            painter.drawEllipse(box.adjusted(-6, -6, 6, 6));
        }
    }

private:
    QColor m_color = Qt::white;
};

// A round disc in a light's colour.
QLabel *colorDisc(const QColor &color, int size, QWidget *parent)
{
    // The pixmap has two device pixels per logical pixel, so size 28 gives a 56 x 56 bitmap, while
    // the painter below still works in 28 x 28 coordinates.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
    painter.setBrush(color);
    // The half-pixel offset keeps the one-pixel outline inside the bitmap: at size 28 the ellipse
    // runs from 0.5 to 27.5, and its pen covers 0 to 28.
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    // Painting must be finished before the pixmap is handed to the label, because the painter is
    // still active on it until then.
    painter.end();
    auto *label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(size, size);
    return label;
}

QColor colorOf(const LightItemPtr &light)
{
    // fromRgba keeps the alpha byte of the stored colour. A null light gives white, so callers
    // need no check of their own.
    return light ? QColor::fromRgba(light->color.argb) : QColor(Qt::white);
}

LightItemPtr lightNamed(const LightList &lights, const QString &name)
{
    // Groups refer to their members by name, so this is the way from a member to its record. The
    // first match wins if two lights share a name, and a name without a record gives a null
    // pointer.
    const auto found =
        std::find_if(lights.begin(), lights.end(), [&](const LightItemPtr &light) { return light->name == name; });
    return found == lights.end() ? LightItemPtr() : *found;
}

} // namespace

GroupDetailScreen::GroupDetailScreen(MainScreenState &state, GroupItemPtr initialGroup, GroupDetailOptions options,
                                     QWidget *parent)
    : QWidget(parent), m_state(state), m_alive(&state), m_options(std::move(options))
{
    setObjectName(QStringLiteral("groupDetailScreen"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // The group must be chosen before the first refresh() at the end of the constructor, since
    // group() reads its answer from m_shown.
    m_shown.open(m_state.groups, initialGroup);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!m_options.embedded)
        outer->addWidget(zelvaneScreenHeader(this, [this] { goHome(this); }));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    zelvaneClearScrollBackground(scroll);
    outer->addWidget(scroll, 1);
    // Created without a parent because setWidget() below makes the scroll area its owner.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("groupDetailContent"));
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    // 1. The title row with the group navigation.
    auto *previous = new ZelvanePillButton(QString(), kChevronLeftGlyph, Qt::transparent, Qt::white, content);
    previous->setObjectName(QStringLiteral("group-previous-button"));
    previous->setToolTip(QStringLiteral("Groupe précédent"));
    previous->setAccessibleName(QStringLiteral("Groupe précédent"));
    auto *navGlyph = zelvaneGlyphLabel(kGroupGlyph, 20, Qt::white, content);
    auto *next = new ZelvanePillButton(QString(), kChevronRightGlyph, Qt::transparent, Qt::white, content);
    next->setObjectName(QStringLiteral("group-next-button"));
    next->setToolTip(QStringLiteral("Groupe suivant"));
    next->setAccessibleName(QStringLiteral("Groupe suivant"));
    LocalPageTitleOptions titleOptions;
    titleOptions.leadingActions = {previous, navGlyph, next};
    titleOptions.sideWidth = 124;
    QWidget *titleRow = localPageTitleRow(content, QStringLiteral("GROUPE"), [this] { closeScreen(); }, titleOptions);
    titleRow->setObjectName(QStringLiteral("group-navigation-controls"));
    column->addWidget(titleRow);
    connect(previous, &QAbstractButton::clicked, this, &GroupDetailScreen::showPreviousGroup);
    connect(next, &QAbstractButton::clicked, this, &GroupDetailScreen::showNextGroup);

    // 2. The name button.
    const ZelvaneDetailNameButton name = zelvaneDetailNameButton(kGroupGlyph, QStringLiteral("group"), content);
    auto *nameButton = name.button;
    m_nameLabel = name.label;
    m_nameButton = nameButton;
    column->addWidget(nameButton);
    // A click handler cannot wait for a coroutine, so zelvaneSpawn starts it and takes a label
    // naming the task. The same pattern serves the other buttons whose action has to wait for a
    // dialog or the bridge.
    connect(nameButton, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(renameSelectedGroupFromDetail(), "renameSelectedGroupFromDetail"); });

    // 3-4. Power and its state.
    auto *power = new GroupPowerButton(content);
    power->setObjectName(QStringLiteral("group-power-button"));
    power->setToolTip(QStringLiteral("ON / OFF"));
    power->setAccessibleName(QStringLiteral("ON / OFF"));
    // Kept as a plain QWidget because GroupPowerButton exists only in this file's unnamed
    // namespace and the header cannot name it. refresh() casts it back, so nothing but a
    // GroupPowerButton may be stored here.
    m_power = power;
    column->addWidget(power, 0, Qt::AlignHCenter);
    connect(power, &QAbstractButton::clicked, this, &GroupDetailScreen::toggleGroup);
    m_powerState = new QLabel(content);
    m_powerState->setObjectName(QStringLiteral("group-power-state"));
    m_powerState->setFont(zelvanePageFont(16, true));
    m_powerState->setAlignment(Qt::AlignCenter);
    column->addWidget(m_powerState);

    // 5. Brightness (made again for each group shown).
    m_brightnessBox = new QVBoxLayout;
    m_brightnessBox->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_brightnessBox);

    // 6-7. Effects and ambiances, and the ambiance applied last.
    m_effects = new GroupEffectsSection(*this, content);
    column->addWidget(m_effects);

    // 8-9. The members.
    column->addWidget(zelvanePageText(QStringLiteral("Lumières dans ce groupe"), 17, true, Qt::white, content));
    m_noLight = zelvanePageText(QStringLiteral("Aucune lumière dans ce groupe."), 14, false, kSoftText, content);
    m_noLight->setObjectName(QStringLiteral("group-no-light"));
    column->addWidget(m_noLight);
    m_memberRows = new QVBoxLayout;
    m_memberRows->setSpacing(8);
    column->addLayout(m_memberRows);

    // 10. Adding a light.
    column->addWidget(zelvanePageText(QStringLiteral("Ajouter une lumière existante"), 17, true, Qt::white, content));
    m_menuRow = new QWidget(content);
    auto *menuLine = new QHBoxLayout(m_menuRow);
    menuLine->setContentsMargins(0, 0, 0, 0);
    menuLine->setSpacing(8);
    auto *field = new ZelvaneTapCard(m_menuRow);
    field->setObjectName(QStringLiteral("group-light-menu-field"));
    field->setOutline(QColor(255, 255, 255, 60), 1);
    field->setToolTip(QStringLiteral("Choisir une lumière"));
    field->setAccessibleName(QStringLiteral("Choisir une lumière"));
    auto *fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(12, 10, 8, 10);
    fieldRow->addWidget(zelvanePageText(QStringLiteral("Choisir une lumière"), 14, false, kSoftText, field), 1);
    fieldRow->addWidget(zelvaneGlyphLabel(kDropDownGlyph, 22, kSoftText, field));
    m_menuField = field;
    menuLine->addWidget(field, 1);
    auto *add = new ZelvanePillButton(QString(), kAddGlyph, QColor(255, 255, 255, 24), Qt::white, m_menuRow);
    add->setObjectName(QStringLiteral("group-add-existing-light"));
    add->setToolTip(QStringLiteral("Choisir une lumière"));
    add->setAccessibleName(QStringLiteral("Choisir une lumière"));
    m_addButton = add;
    menuLine->addWidget(add);
    column->addWidget(m_menuRow);
    m_lightMenu = new QMenu(this);
    m_lightMenu->setObjectName(QStringLiteral("group-light-menu"));
    // The field and the plus button open the same menu, which rebuildMembers() has already filled,
    // so opening it does no work on the lists.
    connect(field, &QAbstractButton::clicked, this, &GroupDetailScreen::openLightMenu);
    connect(add, &QAbstractButton::clicked, this, &GroupDetailScreen::openLightMenu);
    m_candidateRows = new QVBoxLayout;
    m_candidateRows->setSpacing(4);
    column->addLayout(m_candidateRows);

    // 11. Duplicate and delete.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_duplicate = zelvaneDetailActionButton(
        QColor::fromRgba(0xFF00E5FF), page_glyphs::copy, QStringLiteral("DUPLIQUER"),
        [this] { zelvaneSpawn(duplicateRealHueGroupFromDetail(), "duplicateRealHueGroupFromDetail"); },
        {.key = QStringLiteral("group-duplicate-button")}, content);
    m_duplicate->setObjectName(QStringLiteral("group-duplicate-button"));
    auto *remove = zelvaneDetailActionButton(
        QColor::fromRgba(kZelvaneDeleteColor), page_glyphs::deleteIcon, QStringLiteral("SUPPRIMER"),
        [this] { zelvaneSpawn(deleteSelectedGroupFromDetail(), "deleteSelectedGroupFromDetail"); },
        {.key = QStringLiteral("group-delete-button")}, content);
    remove->setObjectName(QStringLiteral("group-delete-button"));
    actions->addWidget(m_duplicate, 1);
    actions->addWidget(remove, 1);
    column->addLayout(actions);

    // 12.
    column->addWidget(new AnimatedSlogan(14, 8, content), 0, Qt::AlignHCenter);
    column->addWidget(retourHomeButtons(content, [this] { closeScreen(); }, m_options.onHome));
    column->addStretch(1);

    // Placed in the outer layout rather than in the scrolled column, so a message stays in view
    // wherever the page is scrolled.
    m_message = new ZelvaneMessageBar(this);
    m_message->setObjectName(QStringLiteral("groupDetailMessage"));
    outer->addWidget(m_message);
    if (!m_options.embedded) {
        outer->addWidget(zelvaneScreenBottomBar(this, 1));
        zelvaneAddScreenDrawer(this);
    }

    // Four sources can change what the page shows: the bridge display, the lights model, the main
    // state and the running animation. They all lead to the same full refresh(), which must
    // therefore stay cheap when nothing visible has changed.
    connect(&hueBridgeDisplayRevision(), &RevisionNotifier::changed, this, &GroupDetailScreen::refresh);
    connect(&m_state.lightsModel, &MainScreenPart::changed, this, &GroupDetailScreen::refresh);
    connect(&m_state, &MainScreenState::changed, this, &GroupDetailScreen::refresh);
    connect(&zelvaneMagicZone(), &ZelvaneMagicZoneController::changed, this, &GroupDetailScreen::refresh);
    // Has to come last, since refresh() dereferences widgets that are assigned all through the
    // constructor.
    refresh();
}

GroupDetailScreen::~GroupDetailScreen() = default;

// m_state is a reference and cannot tell whether its object still exists; m_alive is the guarded
// pointer to the same object and becomes null when it is destroyed. Testing it here lets callers
// treat a vanished model just like an empty list: both give a null group.
GroupItemPtr GroupDetailScreen::group() const { return m_alive ? m_shown.current(m_state.groups) : GroupItemPtr(); }

LightList GroupDetailScreen::groupLights() const
{
    const GroupItemPtr shownGroup = group();
    // Members are looked up anew at each call, so the result follows changes of the group and of
    // the lights list. Without a group or a model the list is empty.
    return shownGroup && m_alive ? hueGroupMemberLights(m_state.lights, *shownGroup) : LightList();
}

double GroupDetailScreen::groupBrightness() const { return hueGroupMeanBrightness(groupLights()); }

// Coroutines ask this after waiting, before they show a message or act on the page. It reads a
// member, so the screen's own guarded pointer has to be tested first.
bool GroupDetailScreen::shown() const { return m_alive && !m_closing; }

void GroupDetailScreen::showNextGroup()
{
    if (!m_alive)
        return;
    // The second argument is the direction, 1 for the next group and -1 for the previous one.
    // Stepping changes no model data, so no change signal follows and the page has to be refreshed
    // by hand.
    m_shown.step(m_state.groups, 1);
    refresh();
}

void GroupDetailScreen::showPreviousGroup()
{
    if (!m_alive)
        return;
    m_shown.step(m_state.groups, -1);
    refresh();
}

void GroupDetailScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again. The flag limits the start-up actions
    // to the first time, so hiding and showing the page does not start an animation or open a
    // picker twice.
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    QPointer<GroupDetailScreen> self(this);
    // A zero timer runs once control is back in the event loop, after this show event has been
    // handled. Passing the screen as context drops the call if the screen is destroyed first.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_effects)
            self->m_effects->afterFirstFrame();
    });
}

void GroupDetailScreen::refresh()
{
    // The lists may have changed since the last call, so the selection is brought in line with
    // them before group() is read.
    if (m_alive)
        m_shown.follow(m_state.groups);
    const GroupItemPtr shownGroup = group();
    const bool on = shownGroup && shownGroup->anyOn;
    const QColor stateColor = on ? huePimpOnColor() : huePimpOffColor();
    static_cast<ZelvaneTapCard *>(m_nameButton)->setOutline(stateColor, 1.5);
    m_nameLabel->setSourceText(shownGroup ? shownGroup->name : QString());
    static_cast<GroupPowerButton *>(m_power)->setColor(stateColor);
    m_powerState->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    zelvaneSetTextColor(m_powerState, stateColor);
    // The bar is made for one group, so it is replaced when the record changes. The comparison is
    // by pointer: renaming a group keeps the same record and therefore the same bar, while
    // stepping to another group makes a new one. Without a group this branch runs each time, which
    // costs nothing since deleting a null pointer has no effect.
    if (m_brightnessGroup != shownGroup || !m_brightness) {
        delete m_brightness;
        m_brightness = nullptr;
        m_brightnessGroup = shownGroup;
        if (shownGroup) {
            m_brightness = groupsBrightnessBar(m_state, shownGroup, m_brightnessBox->parentWidget());
            m_brightness->setObjectName(QStringLiteral("groupBrightnessControl"));
            m_brightnessBox->addWidget(m_brightness);
        }
    } else if (m_brightness) {
        m_brightness->refresh();
    }
    m_effects->refresh();
    rebuildMembers();
}

void GroupDetailScreen::rebuildMembers()
{
    const GroupItemPtr shownGroup = group();
    // Built again only when what the rows show changed (the effect repaints
    // the screen at every frame).
    QString signature = shownGroup ? shownGroup->name + QLatin1Char('\n') : QString();
    // Every light goes in, not just the members, because the others appear as candidates with
    // their own name and colour. Brightness is rounded as in the row text, so a move from 41.2 to
    // 41.4 still gives 41 and rebuilds nothing. A new value shown in the rows must also be added
    // here, or the rows will keep the old one.
    if (shownGroup)
        for (const LightItemPtr &light : m_state.lights)
            signature += light->name + QLatin1Char('|') + QString::number(light->color.argb) + QLatin1Char('|')
                         + QString::number(light->on) + QLatin1Char('|') + QString::number(std::lround(light->brightness))
                         + QLatin1Char('|') + QString::number(shownGroup->lightNames.contains(light->name))
                         + QLatin1Char('\n');
    if (shownGroup)
        signature += shownGroup->lightNames.join(QLatin1Char('\t'));
    if (signature == m_membersSignature)
        return;
    m_membersSignature = signature;
    for (QVBoxLayout *rows : {m_memberRows, m_candidateRows})
        while (QLayoutItem *item = rows->takeAt(0)) {
            if (item->widget()) {
                // The widget survives until the event loop deletes it, so it is hidden at once to
                // avoid being seen among the new rows. Deletion is deferred because a rebuild may
                // begin while a click from one of these rows is still being handled.
                item->widget()->hide();
                item->widget()->deleteLater();
            }
            delete item;
        }
    m_lightMenu->clear();
    const QStringList names = shownGroup ? shownGroup->lightNames : QStringList();
    m_noLight->setVisible(names.isEmpty());
    QWidget *host = m_memberRows->parentWidget();
    for (const QString &name : names) {
        // May be null when the group names a light that is not in the list. Such a row gets a
        // faint disc and an empty level and does not open the colour picker, but it can still be
        // removed from the group.
        const LightItemPtr light = lightNamed(m_state.lights, name);
        auto *card = new ZelvaneTapCard(host);
        card->setObjectName(QStringLiteral("group-member-") + name);
        card->setAccessibleName(name);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 8, 8);
        row->setSpacing(12);
        QLabel *disc = colorDisc(light ? colorOf(light) : QColor(255, 255, 255, 60), 28, card);
        disc->setCursor(Qt::PointingHandCursor);
        // Lets a click on the disc pass through to the card, which opens the colour picker.
        disc->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(disc);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(zelvaneNameText(name, 15, true, Qt::white, card));
        const QString level = !light ? QString() : light->on ? QString::number(std::lround(light->brightness)) + QLatin1Char('%')
                                                             : QStringLiteral("OFF");
        auto *levelText = zelvaneNameText(level, 12, false, kSoftText, card);
        levelText->setObjectName(QStringLiteral("group-member-level"));
        texts->addWidget(levelText);
        row->addLayout(texts, 1);
        auto *removeButton = new ZelvanePillButton(QString(), kRemoveGlyph, Qt::transparent, kSoftText, card);
        removeButton->setObjectName(QStringLiteral("group-member-remove"));
        removeButton->setToolTip(QStringLiteral("Enlever"));
        removeButton->setAccessibleName(QStringLiteral("Enlever"));
        row->addWidget(removeButton);
        m_memberRows->addWidget(card);
        connect(removeButton, &QAbstractButton::clicked, this,
                [this, name] { zelvaneSpawn(removeLightFromCurrentGroup(name), "removeLightFromCurrentGroup"); });
        if (light)
            connect(card, &QAbstractButton::clicked, this,
                    [this, light] { zelvaneSpawn(openGroupLightColorPicker(light), "openGroupLightColorPicker"); });
    }

    LightList candidates;
    for (const LightItemPtr &light : m_state.lights)
        if (shownGroup && !names.contains(light->name))
            candidates.push_back(light);
    // There are two ways of adding a light, depending on the members. A group with 2 of 5 lights
    // shows the menu row with 3 entries; a group without members hides that row and shows a tick
    // box for each of the 5 lights instead.
    m_menuRow->setVisible(!names.isEmpty());
    m_menuField->setEnabled(!candidates.empty());
    m_addButton->setEnabled(!candidates.empty());
    for (const LightItemPtr &light : candidates) {
        const QString name = light->name;
        QAction *action = m_lightMenu->addAction(name);
        action->setObjectName(QStringLiteral("group-light-menu-") + name);
        connect(action, &QAction::triggered, this,
                [this, name] { zelvaneSpawn(addLightToCurrentGroup(name), "addLightToCurrentGroup"); });
        if (!names.isEmpty())
            continue;
        // A group without member: one tick per light.
        auto *tickRow = new QWidget(m_candidateRows->parentWidget());
        auto *tickLine = new QHBoxLayout(tickRow);
        tickLine->setContentsMargins(4, 0, 4, 0);
        auto *tick = new QCheckBox(name, tickRow);
        tick->setObjectName(QStringLiteral("group-candidate-") + name);
        tick->setFont(zelvanePageFont(14, false));
        zelvaneSetTextColor(tick, Qt::white);
        tickLine->addWidget(tick, 1);
        tickLine->addWidget(colorDisc(colorOf(light), 18, tickRow));
        m_candidateRows->addWidget(tickRow);
        // clicked follows a user's action and not a change made by setChecked(). Only ticking adds
        // the light; once it has joined, the signature differs and the next rebuild replaces these
        // boxes with member rows.
        connect(tick, &QCheckBox::clicked, this, [this, name](bool checked) {
            if (checked)
                zelvaneSpawn(addLightToCurrentGroup(name), "addLightToCurrentGroup");
        });
    }
}

void GroupDetailScreen::openLightMenu()
{
    if (m_lightMenu->isEmpty())
        return;
    // popup() returns at once, where exec() would block. The menu opens under the field's lower
    // left corner even when the plus button was pressed.
    m_lightMenu->popup(m_menuField->mapToGlobal(QPoint(0, m_menuField->height())));
}

void GroupDetailScreen::showMessage(const QString &text, bool error)
{
    m_message->showMessage(text, error ? QColor::fromRgba(0xFFB71C1C) : QColor(0x32, 0x32, 0x32));
}

QString GroupDetailScreen::shownMessage() const { return m_message->shownText(); }

void GroupDetailScreen::closeScreen(GroupItemPtr deleted)
{
    if (m_closing)
        return;
    // Set before the callback and the closing, so that shown() is already false while they run and
    // a nested call returns above. This is what makes onDeleted run at most once.
    m_closing = true;
    if (deleted && m_options.onDeleted)
        m_options.onDeleted(deleted);
    // When the helper reports that it did not close the page, the page removes itself. Deferred
    // deletion lets the running caller, often one of the coroutines below, return before the
    // object goes.
    if (!zelvaneCloseScreen(this))
        deleteLater();
}

void GroupDetailScreen::stopZelvaneAnimation(const QString &reason) { zelvaneMagicZone().stop(reason); }

// ---- Power -----------------------------------------------------------------------------------

void GroupDetailScreen::toggleGroup()
{
    const GroupItemPtr target = group();
    if (!target || !m_alive)
        return;
    // A running animation is stopped before the lights are switched, since both act on the same
    // lights.
    if (zelvaneMagicZone().isRunning())
        stopZelvaneAnimation(QStringLiteral("bouton power groupe"));
    // One lit member is enough to count as on: with 3 lights of which 1 is lit, the first press
    // turns all 3 off and the next turns all 3 on.
    const bool on = !target->anyOn;
    const LightList members = groupLights();
    // Must be taken before the update below overwrites the on flags, because the bridge operation
    // receives these earlier states along with the new one.
    HueLightPowerBefore before = HueLightPowerBefore::of(members);
    // The flags change before any answer from the bridge, so the page reacts at once. Changing the
    // group and its members in one update keeps anyOn and the lights from being seen in
    // disagreement.
    m_state.lightsModel.update([&] {
        target->anyOn = on;
        for (const LightItemPtr &light : members)
            light->on = on;
    });
    if (members.empty())
        return; // nothing to send: only the local flag
    // Light by light; each keeps what the bridge confirmed, the status line
    // counts them, and a general OFF ends an ON walk.
    zelvaneSpawn(zelvaneLightOperations(m_state).setHueGroupState(target, on, std::move(before)),
                 "setRealHueGroupFromDetail");
}

// ---- Members ---------------------------------------------------------------------------------

QCoro::Task<> GroupDetailScreen::addLightToCurrentGroup(QString lightName)
{
    const GroupItemPtr target = group();
    if (!target || !m_alive || target->lightNames.contains(lightName))
        co_return;
    // The list as it was is copied before the change, for the save to restore if the bridge
    // refuses. The name is appended only after the check above, so a light cannot be entered
    // twice.
    const QStringList before = target->lightNames;
    m_state.lightsModel.update([&] { target->lightNames.append(lightName); });
    co_await saveRealHueGroupLightsFromDetail(target, before);
}

QCoro::Task<> GroupDetailScreen::removeLightFromCurrentGroup(QString lightName)
{
    const GroupItemPtr target = group();
    if (!target || !m_alive || !target->lightNames.contains(lightName))
        co_return;
    // A bridge group keeps at least one of its lights: the bridge would not
    // take an empty list, and the screen shows what the bridge has.
    GroupItem after = *target;
    // The removal is tried on a copy first, so a refusal leaves the real record untouched. Taking
    // the only light out of a bridge group gives an empty id list and shows the message; a group
    // without an id skips this test and may become empty locally.
    after.lightNames.removeAll(lightName);
    if (target->id && hueGroupMemberIds(m_state.lights, after).isEmpty()) {
        showMessage(QStringLiteral("Un groupe garde au moins une lumière : supprimez le groupe pour l’enlever."));
        co_return;
    }
    const QStringList before = target->lightNames;
    m_state.lightsModel.update([&] { target->lightNames.removeAll(lightName); });
    co_await saveRealHueGroupLightsFromDetail(target, before);
}

QCoro::Task<> GroupDetailScreen::saveRealHueGroupLightsFromDetail(GroupItemPtr target, QStringList before)
{
    QPointer<GroupDetailScreen> self(this);
    QPointer<MainScreenState> alive = m_alive;
    // The list this call is about to save. putBack compares against it to tell whether the group
    // has been edited again since.
    const QStringList wanted = target->lightNames;
    // Puts the member list back when the bridge did not take it (unless it
    // changed again meanwhile).
    auto putBack = [&](const QString &message) {
        if (alive)
            alive->lightsModel.update([&] {
                // Example: the list was A, B and the save is for A alone. If C is added while the
                // bridge is answering, the list is A, C, which differs from the saved one, and a
                // failure then leaves it alone instead of wiping out the newer edit.
                if (target->lightNames == wanted)
                    target->lightNames = before;
            });
        // The model and the screen are tested separately: the list is restored even if the page
        // has been closed, and only the message needs the page.
        if (self && shown())
            showMessage(message);
    };
    // m_state can be used directly here because nothing has been waited for yet. After a co_await
    // the local guarded pointer has to be used instead, since both the model and this screen may
    // be gone.
    const QStringList ids = hueGroupMemberIds(m_state.lights, *target);
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!target->id) {
        // A group of this program only: kept locally until the bridge makes it.
        if (!access || ids.isEmpty())
            co_return;
        const HueGroupCreateResult created = co_await createHueGroupOnBridge(target->name, ids);
        if (!alive)
            co_return;
        if (!created.id) {
            // A failed creation does not go through putBack, so the group stays local with its
            // edited members, and the next edit tries to create it again.
            if (self && shown())
                showMessage(kSaveFailed);
            co_return;
        }
        // Storing the id turns the local record into a bridge group. Control then goes on below,
        // and the same member ids are also sent through the ordinary save.
        alive->lightsModel.update([&] { target->id = created.id; });
    }
    if (ids.isEmpty() || !access) {
        // With a bridge available the cause must be the empty id list, hence the general save
        // error; otherwise the message says that the bridge is not connected.
        putBack(access ? kSaveFailed : kNotConnected);
        co_return;
    }
    const HueDetailAnswer answer = co_await hueDetailSaveGroupLights(target, ids);
    if (!alive)
        co_return;
    if (answer.confirmed) {
        alive->noteBridgeAnswered();
        co_return;
    }
    // Three cases: the request was not sent, so the bridge counts as not connected; it was sent
    // but refused without a text, which gives the general error; or it was refused with a text,
    // which is added after a colon.
    putBack(!answer.sent ? kNotConnected
                         : answer.message.isEmpty() ? kSaveFailed : kSaveFailed + QStringLiteral(" : ") + answer.message);
}

// ---- Rename, duplicate, delete ------------------------------------------------------------

QCoro::Task<> GroupDetailScreen::renameSelectedGroupFromDetail()
{
    const GroupItemPtr target = group();
    if (!target)
        co_return;
    QPointer<GroupDetailScreen> self(this);
    const std::optional<QString> chosen = co_await showGroupRenameDialog(window(), target->name);
    // While the dialog was open the user may have cancelled, or the page may have closed or moved
    // to another group. Comparing with the remembered record keeps the new name from landing on a
    // different group.
    if (!self || !chosen || !shown() || group() != target)
        co_return;
    co_await renameSelectedGroup(*chosen);
}

QCoro::Task<> GroupDetailScreen::renameSelectedGroup(QString newName)
{
    const GroupItemPtr target = group();
    // Trimming comes before the checks, so a name of spaces counts as empty and one that differs
    // only by outer spaces counts as unchanged. Both end without a message.
    newName = newName.trimmed();
    if (!target || newName.isEmpty() || newName == target->name || !shown())
        co_return;
    // Names must be unique among the groups, and the group itself is left out of the search. The
    // comparison is case-sensitive, so "Salon" and "salon" may both exist.
    if (std::any_of(m_state.groups.begin(), m_state.groups.end(),
                    [&](const GroupItemPtr &other) { return other != target && other->name == newName; })) {
        showMessage(QStringLiteral("Ce nom de groupe existe déjà."));
        co_return;
    }
    QPointer<GroupDetailScreen> self(this);
    co_await renameHueGroup(m_state, target, newName);
    if (self)
        refresh();
}

QCoro::Task<> GroupDetailScreen::duplicateRealHueGroupFromDetail()
{
    const GroupItemPtr source = group();
    // The flag refuses a second duplication while the first still waits for the bridge; otherwise
    // a double click would make two copies.
    if (!source || m_duplicating || !m_alive)
        co_return;
    QPointer<GroupDetailScreen> self(this);
    QPointer<MainScreenState> alive = m_alive;
    const QString name = hueDuplicateGroupName(m_state.groups, source->name);
    // The copy takes the members and the on state but no id, so it is a local group until the
    // bridge has created it. It joins the list before the request and remains there if the request
    // fails, as the messages below say.
    auto copy = std::make_shared<GroupItem>(name, source->anyOn, source->lightNames);
    m_duplicating = true;
    m_duplicate->setBusy(true);
    m_state.lightsModel.update([&] { m_state.groups.push_back(copy); });
    const QStringList ids = hueGroupMemberIds(m_state.lights, *copy);
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    QString message;
    bool error = true;
    if (!access) {
        message = QStringLiteral("« ") + name + QStringLiteral(" » est copié localement : ") + QStringLiteral("Bridge non connecté");
    } else if (ids.isEmpty()) {
        message = QStringLiteral("« ") + name + QStringLiteral(" » est copié localement : aucune lampe à enregistrer sur le Bridge Hue.");
    } else {
        const HueGroupCreateResult created = co_await createHueGroupOnBridge(name, ids);
        // The id can be stored only if the model is still there. The message is worked out
        // regardless, since it uses nothing but local values.
        if (alive && created.id)
            alive->lightsModel.update([&] { copy->id = created.id; });
        if (created.id) {
            message = QStringLiteral("Groupe « ") + name + QStringLiteral(" » dupliqué.");
            error = false;
        } else {
            message = QStringLiteral("« ") + name + QStringLiteral(" » est copié localement, mais le Bridge est indisponible.");
        }
    }
    // The member flag and the button may be touched only if the screen still exists. They are
    // reset even when the page is closing, while the message is limited to an open page.
    if (!self)
        co_return;
    m_duplicating = false;
    m_duplicate->setBusy(false);
    if (shown())
        showMessage(message, error);
}

QCoro::Task<> GroupDetailScreen::deleteSelectedGroupFromDetail()
{
    // The group named in the question stays the target after the wait, even if the page has moved
    // to another one meanwhile.
    const GroupItemPtr target = group();
    if (!target || !shown())
        co_return;
    QPointer<GroupDetailScreen> self(this);
    const bool confirmed = co_await confirmDeleteDetailGroup(window(), target->name);
    if (!self || !confirmed || !shown())
        co_return;
    if (!target->id) {
        // Only this program knew it.
        closeScreen(target);
        co_return;
    }
    // The page waits for the bridge's confirmation before it closes. In both successful cases the
    // record is handed to onDeleted through closeScreen(); this function does not take it out of
    // the group list itself.
    const HueBridgeEditResult result = co_await deleteHueGroupOnBridge(target);
    if (!self)
        co_return;
    if (result.confirmed) {
        if (m_alive)
            m_alive->noteBridgeAnswered();
        closeScreen(target);
        co_return;
    }
    if (!shown())
        co_return;
    // The general text is dropped when it arrives as the reason, since the line would otherwise
    // read "Suppression impossible sur le Bridge Hue : Suppression impossible".
    const QString reason = result.message == QStringLiteral("Suppression impossible") ? QString() : result.message;
    showMessage(reason.isEmpty() ? QStringLiteral("Suppression impossible sur le Bridge Hue")
                                 : QStringLiteral("Suppression impossible sur le Bridge Hue : ") + reason);
}

// ---- A member's colour --------------------------------------------------------------------

QCoro::Task<> GroupDetailScreen::openGroupLightColorPicker(LightItemPtr light)
{
    if (!light || !shown())
        co_return;
    if (zelvaneMagicZone().isRunning())
        stopZelvaneAnimation(QStringLiteral("édition couleur lampe"));
    // Either capability is enough to open the picker. The animation has already been stopped by
    // then, even if the lamp turns out to support neither.
    if (!light->supportsColor && !light->supportsCt) {
        showMessage(QStringLiteral("Cette lampe ne supporte pas le réglage couleur"));
        co_return;
    }
    QPointer<GroupDetailScreen> self(this);
    QPointer<MainScreenState> alive = m_alive;
    ZelvaneLightScreenArguments arguments;
    arguments.light = light;
    arguments.initialColor = light->color;
    const ZelvaneLightScreenResult result =
        co_await zelvaneOpenLightScreen(this, ZelvaneScreenId::colorPicker, std::move(arguments));
    if (!alive)
        co_return;
    // A colour is taken over only when the result carries no action. The record is also marked on,
    // so the row shows the brightness and not OFF. This needs only the model, so it happens even
    // if the page has gone.
    if (result.color && !result.action)
        alive->lightsModel.update([&] {
            light->color = *result.color;
            light->on = true;
        });
    if (self)
        refresh();
}

// ---- Opening it ------------------------------------------------------------------------------

QCoro::Task<GroupItemPtr> openGroupDetailScreen(QPointer<QWidget> context, MainScreenState &state, GroupItemPtr group,
                                                GroupDetailOptions options)
{
    if (!context)
        co_return GroupItemPtr();
    // A shared box for the result, because the callback that fills it belongs to the screen's
    // options while this coroutine reads it after the screen is destroyed.
    auto deleted = std::make_shared<GroupItemPtr>();
    // The caller's callback is saved before the field is overwritten, and the wrapper calls it
    // after storing the group, so both receive the deleted record.
    auto given = options.onDeleted;
    options.onDeleted = [deleted, given](GroupItemPtr gone) {
        *deleted = gone;
        if (given)
            given(gone);
    };
    auto *screen = new GroupDetailScreen(state, std::move(group), std::move(options));
    SharedResult<bool> gone;
    // Completion hangs on destruction, so it does not matter how the page was closed.
    // closeScreen() reports the deletion before it closes, so the box is already filled at this
    // point; if it is still null, no group was deleted.
    QObject::connect(screen, &QObject::destroyed, [gone] { gone.complete(true); });
    zelvanePushFullScreen(context, screen);
    co_await gone;
    co_return *deleted;
}
