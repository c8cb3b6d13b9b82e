/*
 * Shows one lamp at a time and carries the user's changes to the bridge. m_shown picks the record
 * out of m_state.lights, light() hands it to the other methods, and refresh() redraws the widgets
 * from it. The buttons and sliders spawn coroutines that take the target record before they wait,
 * send it to the bridge, then write through lightsModel.update, whose change signal leads back to
 * refresh(). Some commands write the record first and roll it back on a refusal; others write only
 * after the answer. Longer tasks, such as the colour picker, the group screen and the copy, go
 * through other screens or dialogs.
 */
#include "light_screens/light_detail_screen.h"

#include "base/async.h"
#include "base/clock.h"
#include "light_screens/group_detail_screen.h"
#include "light_screens/page_parts_widget.h"
#include "lights/light_commands.h"
#include "lights/light_detail_commands.h"
#include "lights/light_model_line_widget.h"
#include "lights/light_upkeep.h"
#include "lights/lights_page_logic.h"
#include "link/color_conversions.h"
#include "main/screen_shell.h"
#include "main_state/bridge_link.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "widgets/animated_title_widget.h"
#include "widgets/dialog_wait.h"
#include "widgets/hue_sliders_widget.h"
#include "widgets/lamp_action_dialog.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// An alpha of 179 out of 255 gives white at about 70 %.
const QColor kSoftText(255, 255, 255, 179);
// The neutral fill for whichever of ON and OFF does not match the lamp's state; the matching one
// takes the lamp's colour.
const QColor kGrey800 = QColor::fromRgba(0xFF424242);

// White stands in when there is no light, so refresh() can colour the title, the outline and the
// buttons without testing for null.
QColor colorOf(const LightItemPtr &light)
{
    return light ? QColor::fromRgba(light->color.argb) : QColor(Qt::white);
}

// The reason is trimmed and its colon added only when something remains: « Salon » with the reason
// " occupé " ends in « Salon » : occupé, while a blank reason ends at the name.
// sendHueDetailWarmth relies on the latter, as it has no reason to give.
QString refusedText(const LightItemPtr &light, const QString &reason)
{
    QString text = QStringLiteral("Réglage non confirmé par le Bridge pour « ") + light->name + QStringLiteral(" »");
    if (!reason.trimmed().isEmpty())
        text += QStringLiteral(" : ") + reason.trimmed();
    return text;
}

// The copy's target: a dark dialog listing the candidates.
class CopyTargetDialog : public ZelvaneLampDialog {
public:
    // Builds one clickable card per candidate. The dialog only records the choice; askCopyTarget
    // opens it, waits for it to close and reads chosen() afterwards.
    CopyTargetDialog(const LightList &candidates, QWidget *parent)
        : ZelvaneLampDialog(QStringLiteral("Dupliquer les réglages"), parent)
    {
        setObjectName(QStringLiteral("lightDuplicateDialog"));
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Past 360 pixels the list scrolls, which keeps the cancel button within reach when there
        // are many lamps.
        scroll->setMaximumHeight(360);
        // Created without a parent because the scroll area takes ownership in setWidget below.
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        for (const LightItemPtr &candidate : candidates) {
            auto *row = new ZelvaneTapCard(list);
            row->setObjectName(QStringLiteral("lightDuplicateTarget-") + candidate->id);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(10, 8, 8, 8);
            line->addWidget(zelvaneGlyphLabel(0xe061, 16, colorOf(candidate), row));
            auto *texts = new QVBoxLayout;
            texts->addWidget(zelvaneNameText(candidate->name, 15, true, Qt::white, row));
            texts->addWidget(zelvanePageText(QStringLiteral("Copier vers cette lampe"), 12, false, kSoftText, row));
            line->addLayout(texts, 1);
            line->addWidget(zelvaneGlyphLabel(page_glyphs::chevronRight, 20, kSoftText, row));
            column->addWidget(row);
            // The candidate is captured by copy: the loop's reference ends with its iteration,
            // while the click comes much later.
            connect(row, &QAbstractButton::clicked, this, [this, candidate] {
                // The choice must be stored before accept(), since closing the dialog is what lets
                // askCopyTarget go on and read it.
                m_chosen = candidate;
                accept();
            });
        }
        scroll->setWidget(list);
        setContent(scroll);
        auto *cancel = new ZelvaneStyledButton(QStringLiteral("ANNULER"),
                                               {Qt::transparent, QColor::fromRgba(kZelvaneCancelTextColor)},
                                               ZelvaneStyledButton::Kind::text, std::nullopt, this);
        cancel->setObjectName(QStringLiteral("lightDuplicateCancel"));
        addAction(cancel);
        // Cancelling leaves m_chosen empty and the result at Rejected, which askCopyTarget turns
        // into an empty pointer.
        connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    }
    LightItemPtr chosen() const { return m_chosen; }

private:
    // Stays empty until a card is clicked.
    LightItemPtr m_chosen;
};

} // namespace

// Builds the fixed widgets once, top to bottom, and leaves what depends on the lamp to refresh(),
// called last. m_alive follows the state object, so the methods can tell when m_state must no
// longer be used.
LightDetailScreen::LightDetailScreen(MainScreenState &state, LightItemPtr initialLight, QWidget *parent)
    : QWidget(parent), m_state(state), m_alive(&state)
{
    setObjectName(QStringLiteral("lightDetailScreen"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // Chooses the record to show before any callback or refresh() can ask light() for it.
    m_shown.open(m_state.lights, initialLight);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(zelvaneScreenHeader(this, [this] { goHome(this); }));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll, 1);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    // 1. Previous / bulb / next, the title, the close button.
    auto *top = new QHBoxLayout;
    // A plain QWidget paints its palette's window colour only with autoFillBackground set, so the
    // dark strip needs both settings.
    auto *nav = new QWidget(content);
    nav->setObjectName(QStringLiteral("light-navigation-controls"));
    nav->setAutoFillBackground(true);
    QPalette dark = nav->palette();
    dark.setColor(QPalette::Window, QColor(0x1A, 0x1A, 0x1A));
    nav->setPalette(dark);
    auto *navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(4, 2, 4, 2);
    navRow->setSpacing(4);
    auto *previous = new ZelvanePillButton(QString(), page_glyphs::arrowBack, Qt::transparent, Qt::white, nav);
    previous->setObjectName(QStringLiteral("light-previous-button"));
    previous->setToolTip(QStringLiteral("Lampe précédente"));
    previous->setAccessibleName(QStringLiteral("Lampe précédente"));
    m_navBulb = zelvaneGlyphLabel(page_glyphs::lightbulb, 22, Qt::white, nav);
    m_navBulb->setObjectName(QStringLiteral("light-navigation-bulb"));
    auto *next = new ZelvanePillButton(QString(), page_glyphs::arrowForward, Qt::transparent, Qt::white, nav);
    next->setObjectName(QStringLiteral("light-next-button"));
    next->setToolTip(QStringLiteral("Lampe suivante"));
    next->setAccessibleName(QStringLiteral("Lampe suivante"));
    navRow->addWidget(previous);
    navRow->addWidget(m_navBulb);
    navRow->addWidget(next);
    top->addWidget(nav);
    m_title = new QLabel(QStringLiteral("LIGHT"), content);
    m_title->setObjectName(QStringLiteral("light-detail-title"));
    m_title->setFont(zelvanePageFont(24, true));
    m_title->setAlignment(Qt::AlignCenter);
    top->addWidget(m_title, 1);
    top->addWidget(localCloseButton(this, [this] { closeScreen(false); }));
    column->addLayout(top);
    connect(previous, &QAbstractButton::clicked, this, &LightDetailScreen::showPreviousLight);
    connect(next, &QAbstractButton::clicked, this, &LightDetailScreen::showNextLight);

    // 2. The name button.
    const ZelvaneDetailNameButton name = zelvaneDetailNameButton(page_glyphs::lightbulb, QStringLiteral("light"), content);
    auto *nameButton = name.button;
    m_nameLabel = name.label;
    // refresh() casts this pointer back to ZelvaneTapCard with static_cast, so the name button
    // must remain of that type.
    m_nameButton = nameButton;
    column->addWidget(nameButton);
    connect(nameButton, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(renameSelectedLightFromDetail(), "renameSelectedLightFromDetail"); });

    // 3. The model and lumens line.
    m_specsBox = new QVBoxLayout;
    column->addLayout(m_specsBox);

    // 4. ON / OFF.
    auto *power = new QHBoxLayout;
    auto *on = new ZelvanePillButton(QStringLiteral("ON"), std::nullopt, kGrey800, Qt::white, content);
    on->setObjectName(QStringLiteral("light-on-button"));
    auto *off = new ZelvanePillButton(QStringLiteral("OFF"), std::nullopt, kGrey800, Qt::white, content);
    off->setObjectName(QStringLiteral("light-off-button"));
    on->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    off->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    power->addWidget(on, 1);
    power->addWidget(off, 1);
    // Both are cast back to ZelvanePillButton in refresh(), without a runtime check; a button of
    // another class here would make those casts undefined behaviour.
    m_onButton = on;
    m_offButton = off;
    column->addLayout(power);
    connect(on, &QAbstractButton::clicked, this, [this] { zelvaneSpawn(sendHueDetailOnOff(true), "detailOn"); });
    connect(off, &QAbstractButton::clicked, this, [this] { zelvaneSpawn(sendHueDetailOnOff(false), "detailOff"); });

    // 5-6. Brightness.
    auto *brightnessRow = new QHBoxLayout;
    brightnessRow->addWidget(zelvanePageText(QStringLiteral("Luminosité"), 15, true, Qt::white, content), 1);
    m_brightnessValue = new QLabel(content);
    m_brightnessValue->setObjectName(QStringLiteral("light-brightness-value"));
    m_brightnessValue->setFont(zelvanePageFont(15, true));
    zelvaneSetTextColor(m_brightnessValue, Qt::white);
    brightnessRow->addWidget(m_brightnessValue);
    column->addLayout(brightnessRow);
    // A move writes the brightness straight into the record, without lightsModel.update, so the
    // screen is not rebuilt at each step of a drag. The second callback sends the final value to
    // the bridge.
    m_brightness = rainbowHueSlider(
        0, 0,
        [this](int value) {
            if (const LightItemPtr shown = light()) {
                // Only the first move of a drag stores the old value. Dragging from 40 through 55
                // to 75 keeps 40, which sendHueDetailBrightness restores if the bridge refuses 75.
                if (!m_brightnessBeforeDrag)
                    m_brightnessBeforeDrag = shown->brightness;
                shown->brightness = value;
                m_brightnessValue->setText(QString::number(value) + QStringLiteral("%"));
            }
        },
        [this](int value) { zelvaneSpawn(sendHueDetailBrightness(value), "detailBrightness"); }, {}, content);
    m_brightness->setObjectName(QStringLiteral("light-brightness-slider"));
    column->addWidget(m_brightness);

    // 7-10. The colour.
    auto *current = zelvanePageText(QStringLiteral("Couleur actuelle"), 14, true, kSoftText, content);
    current->setAlignment(Qt::AlignHCenter);
    column->addWidget(current);
    m_orbBox = new QWidget(content);
    auto *orbRow = new QHBoxLayout(m_orbBox);
    orbRow->setContentsMargins(0, 0, 0, 0);
    // Must be null before the first refresh(), which tests the pointer to decide whether an orb
    // has to be made.
    m_orb = nullptr;
    column->addWidget(m_orbBox);
    auto *shortcuts = new QHBoxLayout;
    shortcuts->addStretch(1);
    auto *magic = new ZelvanePillButton(QString(), page_glyphs::sparkles, Qt::transparent, kSoftText, content);
    magic->setObjectName(QStringLiteral("light-magic-shortcut"));
    magic->setToolTip(QStringLiteral("MAGIC ZONE"));
    // From here to the end of the constructor this local name hides QWidget::palette(), so the
    // widget's own palette has to be read above this point or through this->.
    auto *palette = new ZelvanePillButton(QString(), page_glyphs::palette, Qt::transparent, kSoftText, content);
    palette->setObjectName(QStringLiteral("light-ambiance-shortcut"));
    palette->setToolTip(QStringLiteral("AMBIANCES"));
    shortcuts->addWidget(magic);
    shortcuts->addWidget(palette);
    connect(magic, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(openLightEffectShortcut(true), "openLightEffectShortcut"); });
    connect(palette, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(openLightEffectShortcut(false), "openLightEffectShortcut"); });
    shortcuts->addStretch(1);
    column->addLayout(shortcuts);
    auto *change = new ZelvanePillButton(QStringLiteral("CHANGER LA COULEUR"), std::nullopt, Qt::white, Qt::black,
                                         content);
    change->setObjectName(QStringLiteral("light-change-colour"));
    m_changeColour = change;
    column->addWidget(change);
    connect(change, &QAbstractButton::clicked, this, [this] { zelvaneSpawn(openColorPicker(), "detailColour"); });

    // 11. Warmth.
    m_warmthBox = new QWidget(content);
    auto *warmthColumn = new QVBoxLayout(m_warmthBox);
    warmthColumn->setContentsMargins(0, 0, 0, 0);
    warmthColumn->addWidget(zelvanePageText(QStringLiteral("Blanc chaud / froid"), 14, true, Qt::white, m_warmthBox));
    // Unlike the brightness slider, a move leaves the displayed warmth of the record alone.
    // Warmth, colour temperature and colour change together in sendHueDetailWarmth, once the
    // result is known.
    m_warmth = thinHueSlider(
        Qt::white, 0, 0,
        [this](int) {
            const LightItemPtr shown = light();
            if (!shown)
                return;
            if (!m_warmthBeforeDrag)
                m_warmthBeforeDrag = shown->warmth;
        },
        [this](int value) { zelvaneSpawn(sendHueDetailWarmth(value), "detailWarmth"); }, m_warmthBox);
    m_warmth->setObjectName(QStringLiteral("light-warmth-slider"));
    warmthColumn->addWidget(m_warmth);
    column->addWidget(m_warmthBox);

    // 12. Groups.
    column->addWidget(zelvanePageText(QStringLiteral("Attribuée aux groupes"), 15, true, Qt::white, content));
    // Gives the check boxes a parent widget of their own; rebuildGroups() reaches it through the
    // layout's parentWidget().
    auto *groupsBox = new QWidget(content);
    m_groupRows = new QVBoxLayout(groupsBox);
    m_groupRows->setContentsMargins(0, 0, 0, 0);
    column->addWidget(groupsBox);

    // 13. Copy and delete.
    auto *actions = new QHBoxLayout;
    // The action given here is removed during a copy and set again afterwards by
    // duplicateSelectedLightSettings, so a change to it has to be made in both places.
    m_duplicate = zelvaneDetailActionButton(
        QColor::fromRgba(0xFF18FFFF), page_glyphs::copy, QStringLiteral("DUPLIQUER"),
        [this] { zelvaneSpawn(duplicateSelectedLightSettings(), "duplicateSelectedLightSettings"); },
        {.key = QStringLiteral("light-duplicate-button")}, content);
    m_duplicate->setObjectName(QStringLiteral("light-duplicate-button"));
    auto *remove = zelvaneDetailActionButton(
        QColor::fromRgba(kZelvaneDeleteColor), page_glyphs::deleteIcon, QStringLiteral("SUPPRIMER"),
        [this] { zelvaneSpawn(deleteSelectedLight(), "deleteSelectedLight"); },
        {.key = QStringLiteral("light-delete-button")}, content);
    remove->setObjectName(QStringLiteral("light-delete-button"));
    actions->addWidget(m_duplicate, 1);
    actions->addWidget(remove, 1);
    column->addLayout(actions);

    // 14.
    column->addWidget(new AnimatedSlogan(14, 8, content), 0, Qt::AlignHCenter);
    column->addWidget(retourHomeButtons(content));
    column->addStretch(1);

    // Added to the outer layout and not to the scrolled content, so a refusal stays in view
    // wherever the user has scrolled.
    m_message = new ZelvaneMessageBar(this);
    m_message->setObjectName(QStringLiteral("lightDetailMessage"));
    outer->addWidget(m_message);
    outer->addWidget(zelvaneScreenBottomBar(this, 1));
    zelvaneAddScreenDrawer(this);

    // Connected only after the widgets exist, because refresh() uses them without null checks.
    // With this as the context object, Qt drops both connections when the screen is destroyed.
    connect(&hueBridgeDisplayRevision(), &RevisionNotifier::changed, this, &LightDetailScreen::refresh);
    connect(&m_state.lightsModel, &MainScreenPart::changed, this, &LightDetailScreen::refresh);
    refresh();
}

LightDetailScreen::~LightDetailScreen() = default;

// Empty when the state object is gone or m_shown finds no record, so callers test the result
// before using it. Coroutines call it once, before their wait, because a later call may return
// another lamp.
LightItemPtr LightDetailScreen::light() const { return m_alive ? m_shown.current(m_state.lights) : LightItemPtr(); }

// Stepping changes which record is shown, not the record itself. It does not pass through
// lightsModel.update, so the redraw has to be asked for here.
void LightDetailScreen::showNextLight()
{
    if (!m_alive)
        return;
    m_shown.step(m_state.lights, 1);
    refresh();
}

void LightDetailScreen::showPreviousLight()
{
    if (!m_alive)
        return;
    m_shown.step(m_state.lights, -1);
    refresh();
}

// Brings the widgets in line with the record and sends nothing to the bridge. It also runs in the
// middle of commands, through lightsModel.update, so it must not start one. Without a light it
// shows an empty name, 0 %, white as the colour and OFF as the active button.
void LightDetailScreen::refresh()
{
    // The list changes in place: the screen follows the record it showed.
    if (m_alive)
        m_shown.follow(m_state.lights);
    const LightItemPtr shown = light();
    const QColor color = colorOf(shown);
    zelvaneSetGlyph(m_navBulb, page_glyphs::lightbulb, color);
    zelvaneSetTextColor(m_title, color);
    static_cast<ZelvaneTapCard *>(m_nameButton)->setOutline(color, 1.5);
    m_nameLabel->setSourceText(shown ? shown->name : QString());
    // The specifications are built from the record's values at that moment, so they are replaced
    // at each refresh. Clearing the pointer below leaves none when there is no light.
    if (m_specs)
        m_specs->deleteLater();
    m_specs = nullptr;
    if (shown) {
        m_specs = new ZelvaneLightSpecifications(*shown, true, this);
        m_specsBox->addWidget(m_specs);
    }
    // No light counts as off. One of the two buttons is therefore always highlighted, with a text
    // colour computed to be readable on the lamp's colour.
    const bool on = shown && shown->on;
    static_cast<ZelvanePillButton *>(m_onButton)->setColors(on ? color : kGrey800,
                                                            on ? hueReadableTextColor(color) : Qt::white);
    static_cast<ZelvanePillButton *>(m_offButton)->setColors(!on ? color : kGrey800,
                                                             !on ? hueReadableTextColor(color) : Qt::white);
    const double brightness = shown ? shown->brightness : 0;
    m_brightnessValue->setText(QString::number(hueRoundToInt(brightness)) + QStringLiteral("%"));
    m_brightness->showValue(hueRoundToInt(brightness));

    // A white lamp and no lamp both give the colour white; only the lamp gets the check mark. The
    // colour alone cannot tell these cases apart, hence the extra "white" property on the orb.
    const bool white = shown && shown->color.argb == 0xFFFFFFFFu;
    // The orb is replaced only when its colour or its mark differs, so a refresh caused by a
    // brightness or group change leaves the existing one in place.
    if (!m_orb || m_orb->color() != color || bool(m_orb->property("white").toBool()) != white) {
        // Deleted at once, not later: Qt then takes the old orb out of the layout before the new
        // one is added, and the two never stand side by side.
        delete m_orb;
        m_orb = static_cast<ZelvaneColorOrb *>(
            zelvaneCurrentColorOrb(white ? std::optional<char16_t>(page_glyphs::check) : std::nullopt, color, m_orbBox));
        m_orb->setObjectName(QStringLiteral("light-colour-orb"));
        m_orb->setProperty("white", white);
        m_orb->setToolTip(QStringLiteral("Changer la couleur"));
        m_orb->setCursor(shown && (shown->supportsColor || shown->supportsCt) ? Qt::PointingHandCursor
                                                                               : Qt::ArrowCursor);
        // The orb's clicks arrive through eventFilter(). The filter belongs to this orb, so each
        // replacement needs its own installation.
        m_orb->installEventFilter(this);
        static_cast<QHBoxLayout *>(m_orbBox->layout())->addWidget(m_orb, 0, Qt::AlignHCenter);
    }
    const bool colours = shown && (shown->supportsColor || shown->supportsCt);
    m_changeColour->setVisible(colours);
    static_cast<ZelvanePillButton *>(m_changeColour)->setColors(color, hueReadableTextColor(color));
    // Warmth needs colour temperature support, whereas the colour button above also appears for
    // lamps with colour alone.
    m_warmthBox->setVisible(shown && shown->supportsCt);
    m_warmth->setTrackColor(color);
    m_warmth->showValue(hueRoundToInt(shown ? shown->warmth : 0));
    rebuildGroups();
}

// Empties the list and builds one check box per group, ticked when the group's names include the
// lamp's. Membership is looked up by name, so a rename must also reach the groups' lists for the
// ticks to stay right.
void LightDetailScreen::rebuildGroups()
{
    while (QLayoutItem *item = m_groupRows->takeAt(0)) {
        // takeAt gives up the layout item but not its widget, so each is disposed of separately.
        // The widget goes through deleteLater because a click on a check box can lead here while
        // that box is still emitting its signal: setGroupMembership updates the model before its
        // first wait.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const LightItemPtr shown = light();
    if (!shown)
        return;
    for (const GroupItemPtr &group : m_state.groups) {
        auto *row = new QCheckBox(group->name, m_groupRows->parentWidget());
        row->setObjectName(QStringLiteral("light-group-") + group->name);
        row->setFont(zelvanePageFont(14, false));
        row->setChecked(group->lightNames.contains(shown->name));
        zelvaneSetTextColor(row, Qt::white);
        // clicked comes from the user and not from setChecked, so filling in the ticks never sends
        // a membership change. The group is captured by copy because the row outlives the loop.
        connect(row, &QCheckBox::clicked, this, [this, group](bool checked) {
            zelvaneSpawn(setGroupMembership(group, checked), "setGroupMembership");
        });
        m_groupRows->addWidget(row);
    }
}

bool LightDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The orb opens the picker, only for a light that takes colour or white.
    if (watched == m_orb && event->type() == QEvent::MouseButtonRelease) {
        // The support test itself is in openColorPicker(), which returns at once for a lamp with
        // neither colour nor white. The release is consumed either way.
        zelvaneSpawn(openColorPicker(), "detailColour");
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LightDetailScreen::showMessage(const QString &text, const QColor &background)
{
    m_message->showMessage(text, background);
}

QString LightDetailScreen::shownMessage() const { return m_message->shownText(); }

// Closes through the navigation, and deletes the widget itself when zelvaneCloseScreen reports
// that it did not close it. The deleted flag is stored first so that it is already set when the
// screen goes away.
void LightDetailScreen::closeScreen(bool deleted)
{
    m_closedDeleted = deleted;
    if (!zelvaneCloseScreen(this))
        deleteLater();
}

// ---- Commands ------------------------------------------------------------------------------

QCoro::Task<> LightDetailScreen::sendHueDetailOnOff(bool on)
{
    // Every update after the wait goes to this record, whichever light the
    // screen shows by then.
    const LightItemPtr target = light();
    if (!target)
        co_return;
    QPointer<LightDetailScreen> self(this);
    // The switch is shown before the bridge answers, so the old state has to be taken before the
    // update below.
    const bool before = target->on;
    m_state.lightsModel.update([&] { target->on = on; });
    const HueJson body{{"on", on}};
    const HueDetailAnswer answer = co_await hueDetailSendState(target, body);
    // Only a command that was sent and not confirmed is undone. One that could not be sent leaves
    // the new state in the record, without a message.
    if (!answer.sent || answer.confirmed || !m_alive)
        co_return;
    // The rollback applies only while the record still holds this command's value. If OFF is
    // pressed on a lit lamp and ON follows before the answer, a refusal of OFF finds the lamp on
    // and leaves the later choice alone.
    m_state.lightsModel.update([&] {
        if (target->on == on)
            target->on = before;
    });
    if (self)
        showMessage(refusedText(target, answer.message), QColor::fromRgba(0xFFB71C1C));
}

// The slider has already written the new value into the record, so the work left is to send it,
// settle the record on a confirmation, or put back the value from before the drag.
QCoro::Task<> LightDetailScreen::sendHueDetailBrightness(double percent)
{
    const LightItemPtr target = light();
    if (!target)
        co_return;
    QPointer<LightDetailScreen> self(this);
    // Without a recorded drag the record's present value serves as the fallback. The stored value
    // is cleared before the wait so that the next drag, even one begun during it, records its own
    // start.
    const double before = m_brightnessBeforeDrag.value_or(target->brightness);
    m_brightnessBeforeDrag.reset();
    const int bri = hueDetailBri(percent);
    // Setting a brightness also turns the lamp on, which is why the confirmed branch sets on as
    // well.
    const HueJson body{{"on", true}, {"bri", bri}};
    const HueDetailAnswer answer = co_await hueDetailSendState(target, body);
    if (!answer.sent || !m_alive)
        co_return;
    if (answer.confirmed) {
        m_state.lightsModel.update([&] {
            target->on = true;
            target->bri = bri;
            // A confirmed 0 is recorded as 1, and 75 stays 75: a lit lamp is never stored at 0 %.
            target->brightness = std::clamp(percent, 1.0, 100.0);
        });
        co_return;
    }
    m_state.lightsModel.update([&] { target->brightness = before; });
    if (self)
        showMessage(refusedText(target, answer.message), QColor::fromRgba(0xFFB71C1C));
}

// Converts the slider's warmth to a colour temperature within the lamp's own limits, then to the
// matching screen colour, and sends both. Nothing is written to the record until the result is
// known.
QCoro::Task<> LightDetailScreen::sendHueDetailWarmth(double warmth)
{
    const LightItemPtr target = light();
    if (!target || !target->supportsCt)
        co_return;
    QPointer<LightDetailScreen> self(this);
    m_warmthBeforeDrag.reset();
    const int ct = zelvaneCtFromWarmth(target->minCt, target->maxCt, warmth);
    const ArgbColor color = zelvaneColorFromMired(ct);
    // Read before the wait, because it decides what an unconfirmed result means: with a bridge
    // connected it is a refusal, without one the setting is kept in memory.
    const bool connected = m_state.bridgeLink().isHueConnected();
    const HueLightColorOptions options{.brightnessPercent = target->brightness, .ct = ct};
    const bool confirmed = co_await zelvaneSendLightColor(target, color, options);
    if (!m_alive)
        co_return;
    if (confirmed || !connected) {
        // These fields describe one setting and change in a single update, so a redraw does not
        // show the new warmth beside the old colour.
        m_state.lightsModel.update([&] {
            target->ct = ct;
            target->warmth = std::clamp(warmth, 0.0, 100.0);
            target->color = color;
            target->on = true;
        });
        co_return;
    }
    // Refused: the record keeps what the bridge last confirmed; the slider
    // shows it again.
    m_state.lightsModel.update([] {});
    if (self)
        showMessage(refusedText(target, QString()), QColor::fromRgba(0xFFB71C1C));
}

// Changes the group's list of names at once, then sends the bridge the full list of ids. The group
// is taken by value, so this coroutine keeps its own hold on it even though the update below
// replaces the check box whose click supplied it.
QCoro::Task<> LightDetailScreen::setGroupMembership(GroupItemPtr group, bool member)
{
    const LightItemPtr target = light();
    if (!target || !group)
        co_return;
    QPointer<LightDetailScreen> self(this);
    const QStringList before = group->lightNames;
    m_state.lightsModel.update([&] {
        // Adding is skipped when the name is already there, so repeated ticks do not store it
        // twice.
        if (member && !group->lightNames.contains(target->name))
            group->lightNames.append(target->name);
        if (!member)
            group->lightNames.removeOne(target->name);
    });
    if (!group->id)
        co_return; // a group of this program only: kept in memory like the group screen does
    // Groups hold names while the bridge is given ids, so each name is looked up among the lights.
    // A name that matches no light contributes no id.
    QStringList ids;
    for (const QString &name : group->lightNames) {
        const auto found = std::find_if(m_state.lights.begin(), m_state.lights.end(),
                                        [&](const LightItemPtr &l) { return l->name == name; });
        if (found != m_state.lights.end())
            ids << (*found)->id;
    }
    const HueDetailAnswer answer = co_await hueDetailSaveGroupLights(group, ids);
    if (answer.confirmed || !m_alive)
        co_return;
    // The whole former list comes back, also when nothing could be sent; this differs from the ON
    // / OFF command, which keeps an unsent change. The message tells the two failures apart.
    m_state.lightsModel.update([&] { group->lightNames = before; });
    if (self)
        showMessage(answer.sent ? QStringLiteral("Groupe non modifié par le Bridge : ") + group->name
                                : QStringLiteral("Bridge non connecté"),
                    QColor::fromRgba(0xFFB71C1C));
}

// Opens the colour picker for the lamp and applies its result. The picker can also rename or
// delete the lamp, through the two functions handed to it here.
QCoro::Task<> LightDetailScreen::openColorPicker()
{
    const LightItemPtr target = light();
    if (!target || (!target->supportsColor && !target->supportsCt))
        co_return;
    QPointer<LightDetailScreen> self(this);
    // A local copy of the guarded pointer, so that the functions below and the code after the wait
    // can test the state without going through this screen.
    QPointer<MainScreenState> state = m_alive;
    ZelvaneLightScreenArguments arguments;
    arguments.light = target;
    arguments.initialColor = target->color;
    // Captures live in the lambda object, not in the coroutine's frame. They are read before the
    // first suspension here and in deleteLight; code added after a co_await must copy them into
    // locals first.
    arguments.renameLight = [state](LightItemPtr l, QString name) -> QCoro::Task<> {
        if (state)
            co_await renameLightFromMain(*state, l, name);
    };
    arguments.deleteLight = [state, self](LightItemPtr l) -> QCoro::Task<bool> {
        if (!state)
            co_return false;
        // The confirmation belongs to the window, so it does not depend on this screen; if the
        // screen is already gone, the context is null.
        QPointer<QWidget> context(self ? self->window() : nullptr);
        HueConfirmLightDelete confirm = [context](LightItemPtr t) { return confirmZelvaneDeleteLight(context, t); };
        co_return co_await deleteLightFromMain(*state, l, std::move(confirm));
    };
    const ZelvaneLightScreenResult result =
        co_await zelvaneOpenLightScreen(this, ZelvaneScreenId::colorPicker, std::move(arguments));
    if (!self || !state)
        co_return;
    // A deleted lamp has nothing left to show, so the screen closes before any colour is applied.
    if (result.action == ZelvaneLampActionResult::deleted) {
        closeScreen(true);
        co_return;
    }
    if (result.color)
        state->lightsModel.update([&] {
            target->color = *result.color;
            target->on = true;
        });
    refresh();
}

// Picks the group whose screen the shortcuts open: the first one in list order that contains the
// lamp, else the first group of all. With groups A, B and C and the lamp in B and C, the result is
// B; for a lamp in none it is A. It is empty only when the state is gone or there are no groups.
GroupItemPtr LightDetailScreen::effectShortcutGroup() const
{
    const LightItemPtr shown = light();
    if (!m_alive || m_state.groups.empty())
        return {};
    for (const GroupItemPtr &group : m_state.groups)
        if (shown && group->lightNames.contains(shown->name))
            return group;
    return m_state.groups.front();
}

QCoro::Task<> LightDetailScreen::openLightEffectShortcut(bool magic)
{
    const GroupItemPtr group = effectShortcutGroup();
    if (!group)
        co_return;
    QPointer<LightDetailScreen> self(this);
    GroupDetailOptions options;
    // The two options are opposites, so one shortcut starts the MAGIC ZONE and the other opens the
    // ambiance picker, never both.
    options.autoStartMagicZone = magic;
    options.openAmbiancePicker = !magic;
    const GroupItemPtr deleted = co_await openGroupDetailScreen(this, m_state, group, std::move(options));
    // A group deleted there leaves the lists (it is gone from the bridge).
    if (deleted && m_alive)
        afterGroupScreen(m_state, deleted);
    if (self)
        refresh();
}

// Asks for the name only; renameSelectedLight does the checking and the renaming. A cancelled
// dialog gives no value and ends here.
QCoro::Task<> LightDetailScreen::renameSelectedLightFromDetail()
{
    const LightItemPtr target = light();
    if (!target)
        co_return;
    QPointer<LightDetailScreen> self(this);
    const std::optional<QString> chosen = co_await showZelvaneRenameLightDialog(window(), target);
    if (!self || !chosen)
        co_return;
    co_await renameSelectedLight(*chosen);
}

// Taken by value, as the name has to last across the wait and is trimmed in place. A name that is
// blank or unchanged after trimming does nothing: " Salon " for a lamp already called Salon sends
// no command.
QCoro::Task<> LightDetailScreen::renameSelectedLight(QString newName)
{
    const LightItemPtr target = light();
    newName = newName.trimmed();
    if (!target || newName.isEmpty() || newName == target->name || !m_alive)
        co_return;
    QPointer<LightDetailScreen> self(this);
    co_await renameLightFromMain(m_state, target, newName);
    if (self)
        refresh();
}

// The confirmation is passed into deleteLightFromMain, not asked beforehand. The screen closes
// only on a true result; otherwise it stays on the lamp.
QCoro::Task<> LightDetailScreen::deleteSelectedLight()
{
    const LightItemPtr target = light();
    if (!target || !m_alive)
        co_return;
    QPointer<LightDetailScreen> self(this);
    QPointer<QWidget> context(window());
    HueConfirmLightDelete confirm = [context](LightItemPtr t) { return confirmZelvaneDeleteLight(context, t); };
    const bool deleted = co_await deleteLightFromMain(m_state, target, std::move(confirm));
    if (self && deleted)
        closeScreen(true);
}

QCoro::Task<LightItemPtr> LightDetailScreen::askCopyTarget(LightList candidates)
{
    // Guarded because the dialog is a child of the window and can be destroyed with it during the
    // wait; the answer is then an empty pointer, as for a cancel.
    QPointer<CopyTargetDialog> dialog = new CopyTargetDialog(candidates, window());
    dialog->open();
    co_await zelvaneDialogClosed(QPointer<QDialog>(dialog.data()));
    if (!dialog)
        co_return LightItemPtr();
    const LightItemPtr chosen = dialog->result() == QDialog::Accepted ? dialog->chosen() : LightItemPtr();
    // The dialog is not left to its parent, so that dialogs do not pile up over several copies.
    // The choice is read first, while the dialog still exists.
    dialog->deleteLater();
    co_return chosen;
}

// Copies colour and brightness to a lamp chosen by the user, then its off state if needed. The
// other lamps are found by comparing records, not names, so a lamp with the same name as the
// source remains a candidate.
QCoro::Task<> LightDetailScreen::duplicateSelectedLightSettings()
{
    const LightItemPtr source = light();
    if (!source || m_duplicating || !m_alive)
        co_return;
    QPointer<LightDetailScreen> self(this);
    LightList candidates;
    for (const LightItemPtr &other : m_state.lights)
        if (other != source)
            candidates.push_back(other);
    if (candidates.empty()) {
        showMessage(QStringLiteral("Aucune autre lampe disponible."), QColor(0x32, 0x32, 0x32));
        co_return;
    }
    const LightItemPtr chosen = co_await askCopyTarget(candidates);
    if (!self || !chosen || !m_alive)
        co_return;
    // From here until the end, the button shows as busy with an empty action, and a new call
    // returns at the check of m_duplicating above.
    m_duplicating = true;
    m_duplicate->setBusy(true);
    m_duplicate->setAction({});
    // The source's values at the moment of the copy.
    const ArgbColor color = source->color;
    const double brightness = source->brightness;
    const bool sourceOff = !source->on;
    const QString sourceName = source->name;
    const HueLightColorOptions options{.brightnessPercent = brightness};
    bool copied = co_await zelvaneSendLightColor(chosen, color, options);
    // A source that is off needs this second command after the colour. Both must be confirmed for
    // the copy to count: if the colour is accepted but the switch-off is refused, the failure
    // message is shown.
    if (copied && sourceOff) {
        const HueJson off{{"on", false}};
        const HueDetailAnswer answer = co_await hueDetailSendState(chosen, off);
        copied = answer.sent && answer.confirmed;
        if (copied && m_alive)
            m_state.lightsModel.update([&] { chosen->on = false; });
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so the button becomes usable again in both cases.
    m_duplicating = false;
    m_duplicate->setBusy(false);
    m_duplicate->setAction([this] { zelvaneSpawn(duplicateSelectedLightSettings(), "duplicateSelectedLightSettings"); });
    if (copied)
        showMessage(QStringLiteral("Réglages de « ") + sourceName + QStringLiteral(" » copiés vers « ") + chosen->name
                        + QStringLiteral(" »."),
                    QColor::fromRgba(0xFF2E7D32));
    else
        showMessage(QStringLiteral("Impossible de copier les réglages vers « ") + chosen->name + QStringLiteral(" »."),
                    QColor::fromRgba(0xFFFF2D95));
}
