/*
 * Shows the saved bridges as cards, turns the clicks on them into controller actions, and builds
 * the prompts that ask for a name or confirm forgetting. A card only emits signals; the list
 * connects them in attach() and rebuilds the cards when the controller reports a change. Piloting,
 * toggling, renaming and forgetting first close the page, which deletes the list, so these
 * coroutines go on with copies alone. Tests and synchronisation leave the page open and run
 * through the card's diagnostic panel, whose busy signal drives the buttons.
 */
#include "bridge_menu/saved_bridges_list_widget.h"

#include "base/async.h"
#include "bridge_menu/bridge_diagnostic_dialog.h"
#include "bridge_menu/bridge_menu_controller.h"
#include "bridge_menu/saved_bridges.h"
#include "main/screen_shell.h"
#include "widgets/dialog_wait.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_text_widget.h"
#include "widgets/box_look.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QResizeEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// These code points lie in Unicode's private use area, so each fits in one char16_t but shows its
// picture only in the icon font.
constexpr char16_t kCheckGlyph = 0xe5ca;
constexpr char16_t kToggleOnGlyph = 0xe9f6;
constexpr char16_t kToggleOffGlyph = 0xe9f5;
constexpr char16_t kEditGlyph = 0xe3c9;
constexpr char16_t kDeleteGlyph = 0xe872;
constexpr char16_t kScienceGlyph = 0xea4b;
constexpr char16_t kSyncGlyph = 0xe627;
constexpr char16_t kAddGlyph = 0xe145;
constexpr char16_t kLanGlyph = 0xeb2f;
constexpr char16_t kSaveGlyph = 0xe161;

const QColor kGreen(0xFF4CAF50);
const QColor kCyan(0xFF00BCD4);
const QColor kPink(0xFFE91E63);
const QColor kDeepPurple(0xFF7C4DFF);
const QColor kAmber(0xFFFFC107);
const QColor kGreyed(0xFF5F5F5F);
const QColor kRed(0xFFFF5252);
constexpr int kColumnWidth = 520;

QColor accentAt(int position)
{
    // The order and the number of colours must match hueSavedBridgeAccentIndex(), which returns 0
    // to 4: with fewer entries the read would pass the end, and a sixth would not be reached.
    static const QColor accents[] = {kGreen, kCyan, kPink, kDeepPurple, kAmber};
    return accents[hueSavedBridgeAccentIndex(position)];
}

QLabel *iconLabel(char16_t glyph, const QColor &color, int size)
{
    auto *label = new QLabel(zelvaneIconText(glyph));
    label->setFont(zelvaneIconFont(size));
    zelvaneSetTextColor(label, color);
    // A fixed width, 22 for an 18-pixel icon, makes the light count and the address start at the
    // same place in their rows.
    label->setFixedWidth(size + 4);
    return label;
}

QLabel *plainLabel(const QString &text, const QColor &color, int pixelSize = 0)
{
    auto *label = new QLabel(text);
    // A QLabel guesses the format by default, and a name typed with tags would be drawn as markup.
    label->setTextFormat(Qt::PlainText);
    zelvaneSetTextColor(label, color);
    // A size of 0 keeps the label's own font.
    if (pixelSize > 0) {
        QFont font;
        font.setPixelSize(pixelSize);
        label->setFont(font);
    }
    return label;
}

QPushButton *actionButton(const QString &name, const QString &text, char16_t glyph, const QColor &color)
{
    auto *button = new QPushButton(zelvaneMaterialIcon(glyph, color), text);
    button->setObjectName(name);
    button->setProperty("zelvaneButton", QStringLiteral("outlined"));
    button->setAccessibleName(text);
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    // In a dialog, Qt makes push buttons auto-default, and Enter could then press one of the
    // card's actions.
    button->setAutoDefault(false);
    return button;
}
// "AJOUTER UN BRIDGE" by default: the menu's add options, while it lives.
QCoro::Task<> showAddOptions(QPointer<BridgeMenuController> controller)
{
    // The pointer is a by-value parameter, so the coroutine holds its own copy and does nothing if
    // the menu has gone.
    if (controller)
        co_await controller->showAddBridgeOptions();
}
} // namespace

// ---- The card ----------------------------------------------------------------------

SavedBridgeCard::SavedBridgeCard(int position, const HuePrivateBridgeProfile &profile, bool active, bool enabled,
                                 QWidget *parent)
    : QFrame(parent), m_profile(profile), m_active(active)
{
    // The position ends each object name, as in "savedBridgeCard0" and "savedBridgeTest0". The
    // list's refresh() finds the last test button by such a name, so the two must change together.
    const QString n = QString::number(position);
    setObjectName(QStringLiteral("savedBridgeCard") + n);
    // A disabled bridge loses its accent and gets a grey outline.
    const QColor border = enabled ? accentAt(position) : kGreyed;
    setProperty("zelvaneBorderColor", border.name());
    zelvaneSetBoxLook(this, {QColor(0x1B, 0x1B, 0x1B), border, 2, 18, QColor(255, 255, 255, 230)});
    setContentsMargins(2, 2, 2, 2);
    // The piloted card has nothing to offer as a whole, so it takes no focus, hand cursor or
    // tooltip. The mouse and key handlers check the same flag.
    setFocusPolicy(active ? Qt::NoFocus : Qt::StrongFocus);
    setCursor(active ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setAccessibleName(profile.displayName());
    setAccessibleDescription(profile.ip);
    if (!active)
        setToolTip(QStringLiteral("PILOTER"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(iconLabel(material_icons::router, hueSavedBridgeIsPro(profile) ? kAmber : kCyan, 32), 0,
                    Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *nameRow = new QHBoxLayout;
    // The name as the user gave it: two lines at most, the second ending
    // with "…" when it is longer.
    auto *name = new ZelvaneText(profile.displayName(), {});
    QFont nameFont = name->font();
    nameFont.setPixelSize(17);
    nameFont.setWeight(QFont::ExtraBold);
    name->setFont(nameFont);
    zelvaneSetTextColor(name, Qt::white);
    name->setObjectName(QStringLiteral("savedBridgeName") + n);
    name->setWordWrap(true);
    name->setMaxLines(2);
    name->setOverflow(ZelvaneText::Overflow::Ellipsis);
    // An explicit minimum replaces the one derived from the text, so a long name can shrink and
    // wrap instead of widening the card.
    name->setMinimumWidth(1);
    nameRow->addWidget(name, 1);
    // A bridge that is neither active nor enabled has no badge, and no label is created for it.
    if (const auto badge = hueSavedBridgeBadge(active, enabled)) {
        const QColor color = active ? kCyan : kGreen;
        auto *label = new QLabel(*badge);
        label->setObjectName(QStringLiteral("savedBridgeBadge") + n);
        zelvaneSetBoxLook(label, {Qt::transparent, color, 1, 8});
        // The outline, the padding and the label's own indent of a framed text.
        label->setContentsMargins(12, 3, 12, 3);
        QFont badgeFont;
        badgeFont.setPixelSize(11);
        badgeFont.setWeight(QFont::ExtraBold);
        label->setFont(badgeFont);
        zelvaneSetTextColor(label, color);
        nameRow->addWidget(label, 0, Qt::AlignTop);
    }
    texts->addLayout(nameRow);
    auto *sub = plainLabel(hueSavedBridgeSubLine(profile), QColor(0xB0, 0xB0, 0xB0), 12);
    sub->setObjectName(QStringLiteral("savedBridgeSubLine") + n);
    texts->addWidget(sub);
    auto *lightsRow = new QHBoxLayout;
    lightsRow->addWidget(iconLabel(material_icons::lightbulb, kAmber, 18));
    auto *lights = plainLabel(hueSavedBridgeLightCountText(profile.lightCount), Qt::white);
    lights->setObjectName(QStringLiteral("savedBridgeLights") + n);
    lightsRow->addWidget(lights, 1);
    texts->addLayout(lightsRow);
    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(iconLabel(kLanGlyph, kCyan, 18));
    auto *address = plainLabel(profile.ip, Qt::white);
    address->setObjectName(QStringLiteral("savedBridgeAddress") + n);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addressRow->addWidget(address, 1);
    texts->addLayout(addressRow);
    head->addLayout(texts, 1);
    outer->addLayout(head);

    auto *actions = new QGridLayout;
    actions->setHorizontalSpacing(8);
    actions->setVerticalSpacing(8);
    QList<QPushButton *> buttons;
    // The piloted bridge needs no piloting, and the controller refuses to disable it, so its card
    // keeps two actions where the others have four.
    if (!active) {
        auto *pilot = actionButton(QStringLiteral("savedBridgePilot") + n, QStringLiteral("PILOTER"), kCheckGlyph, kCyan);
        connect(pilot, &QPushButton::clicked, this, &SavedBridgeCard::pilotRequested);
        buttons << pilot;
        // The text names what the click will do while the glyph shows the present state: an
        // enabled bridge has the "on" glyph beside "DÉSACTIVER".
        auto *toggle = enabled ? actionButton(QStringLiteral("savedBridgeToggle") + n, QStringLiteral("DÉSACTIVER"),
                                              kToggleOnGlyph, kGreen)
                               : actionButton(QStringLiteral("savedBridgeToggle") + n, QStringLiteral("ACTIVER"),
                                              kToggleOffGlyph, kGreyed.lighter(180));
        connect(toggle, &QPushButton::clicked, this, &SavedBridgeCard::toggleRequested);
        buttons << toggle;
    }
    auto *rename = actionButton(QStringLiteral("savedBridgeRename") + n, QStringLiteral("RENOMMER"), kEditGlyph, kCyan);
    connect(rename, &QPushButton::clicked, this, &SavedBridgeCard::renameRequested);
    auto *forget = actionButton(QStringLiteral("savedBridgeForget") + n, QStringLiteral("OUBLIER CE BRIDGE"),
                                kDeleteGlyph, kRed);
    connect(forget, &QPushButton::clicked, this, &SavedBridgeCard::forgetRequested);
    buttons << rename << forget;
    m_actions = actions;
    m_actionButtons = buttons;
    // With the Ignored policy the grid shares the width out without regard to the texts, so a long
    // one cannot widen the card. resizeEvent() still reads the size hints to choose the number of
    // columns.
    for (QPushButton *button : buttons)
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Two columns to begin with, until a resize tells the real width.
    placeActions(2);
    outer->addLayout(actions);

    m_panel = new HueBridgeDiagnosticPanel;
    m_panel->setObjectName(QStringLiteral("savedBridgeDiagnostics") + n);
    // Synchronising takes no profile and works on the controller's current bridge, so the button
    // belongs on the active card alone.
    if (active) {
        auto *sync = actionButton(QStringLiteral("savedBridgeSync") + n, QStringLiteral("SYNCHRONISER LES LUMIÈRES"),
                                  kSyncGlyph, kCyan);
        auto *syncing = new QProgressBar;
        syncing->setObjectName(QStringLiteral("savedBridgeSyncProgress") + n);
        // An empty range makes the bar move without end, as the length of the reading is unknown.
        syncing->setRange(0, 0);
        syncing->setTextVisible(false);
        syncing->setMaximumHeight(6);
        syncing->setAccessibleName(QStringLiteral("SYNCHRONISER LES LUMIÈRES"));
        syncing->hide();
        connect(sync, &QPushButton::clicked, this, &SavedBridgeCard::synchronizeRequested);
        // The bar takes the button's place while the panel is busy. The button is the connection's
        // context, so the lambda is no longer called once it is destroyed.
        connect(m_panel, &HueBridgeDiagnosticPanel::busyChanged, sync, [sync, syncing](bool busy) {
            sync->setVisible(!busy);
            syncing->setVisible(busy);
        });
        m_panel->contentLayout()->addWidget(sync);
        m_panel->contentLayout()->addWidget(syncing);
    }
    auto *test = actionButton(QStringLiteral("savedBridgeTest") + n, QStringLiteral("TESTER CE HUB"), kScienceGlyph,
                              kGreen);
    connect(test, &QPushButton::clicked, this, &SavedBridgeCard::testRequested);
    // Tests and synchronisation both run through this panel, so either one blocks this button
    // until it ends.
    connect(m_panel, &HueBridgeDiagnosticPanel::busyChanged, test, [test](bool busy) { test->setEnabled(!busy); });
    m_panel->contentLayout()->addWidget(test);
    outer->addWidget(m_panel);
}

void SavedBridgeCard::placeActions(int columns)
{
    // Called at each resize; leaving when the count is unchanged spares a new layout pass.
    if (columns == m_actionColumns)
        return;
    m_actionColumns = columns;
    // This frees the grid cells without deleting the buttons or their connections.
    for (QPushButton *button : std::as_const(m_actionButtons))
        m_actions->removeWidget(button);
    // The cells are filled row by row. With two columns the third button (i = 2) goes to row 1,
    // column 0; with one column it goes to row 2.
    for (int i = 0; i < m_actionButtons.size(); ++i)
        m_actions->addWidget(m_actionButtons[i], i / columns, i % columns);
    // Both columns are set each time, since a stretch outlives the buttons: left at 1, the emptied
    // second column would still take half the width.
    for (int c = 0; c < 2; ++c)
        m_actions->setColumnStretch(c, c < columns ? 1 : 0);
}

void SavedBridgeCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Two buttons side by side when both fit whole, else one under the other.
    int widest = 0;
    // The widest button decides for all of them, so a single long text is enough to put every
    // action on its own row.
    for (QPushButton *button : std::as_const(m_actionButtons))
        widest = std::max(widest, button->sizeHint().width());
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    // For a widest button of 200 and a spacing of 8, two columns need 408 pixels: a room of 410
    // gives two, 400 gives one.
    placeActions(room >= 2 * widest + m_actions->horizontalSpacing() ? 2 : 1);
}

void SavedBridgeCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the card, so a press can be cancelled by dragging the pointer
    // off it.
    if (!m_active && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT pilotRequested();
    QFrame::mouseReleaseEvent(event);
}

void SavedBridgeCard::keyPressEvent(QKeyEvent *event)
{
    // The keyboard does what a click on the card does. Returning without the base class leaves the
    // event accepted, so it does not travel on to the parent.
    if (!m_active && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        Q_EMIT pilotRequested();
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- The list ----------------------------------------------------------------------

SavedBridgesListWidget::SavedBridgesListWidget(BridgeMenuController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("savedBridgesList"));
    // The lambda is a plain function that hands its pointer to showAddOptions(). A coroutine
    // copies its parameters but not a lambda's captures, so the call survives even if addBridge is
    // replaced or destroyed while it runs.
    addBridge = [controller = QPointer<BridgeMenuController>(&controller)] { return showAddOptions(controller); };

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("savedBridgesColumn"));
    // On a narrow page the 1:100:1 stretches leave the column nearly all the width. Past the
    // maximum it stays at 520 and is centred: 820 pixels leave about 150 on each side.
    column->setMaximumWidth(kColumnWidth);
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    // The title "MES BRIDGES" is the hosting page's.
    m_empty = new QLabel(QStringLiteral("Aucun Bridge enregistré sur ce téléphone."));
    m_empty->setObjectName(QStringLiteral("savedBridgesEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    zelvaneSetTextColor(m_empty, QColor::fromRgb(0xC8C8C8));
    layout->addWidget(m_empty);
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(20);
    layout->addLayout(m_cardsLayout);

    m_add = new QPushButton(zelvaneMaterialIcon(kAddGlyph, Qt::black), QStringLiteral("AJOUTER UN BRIDGE"));
    m_add->setObjectName(QStringLiteral("savedBridgesAdd"));
    m_add->setAccessibleName(QStringLiteral("AJOUTER UN BRIDGE"));
    m_add->setMinimumHeight(44);
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (addBridge)
            zelvaneSpawn(addBridge(), "saved bridges: add a bridge");
    });
    layout->addWidget(m_add);
    layout->addStretch(1);

    // Both signals are needed: piloting another bridge can move the active mark while the saved
    // profiles stay the same.
    connect(&m_controller, &BridgeMenuController::savedBridgesChanged, this, &SavedBridgesListWidget::refresh);
    connect(&m_controller, &BridgeMenuController::bridgeChanged, this, &SavedBridgesListWidget::refresh);
    refresh();
}

void SavedBridgesListWidget::refresh()
{
    const QList<HuePrivateBridgeProfile> profiles = m_controller.state().savedBridges;
    QList<bool> active;
    for (const HuePrivateBridgeProfile &profile : profiles)
        active << m_controller.isSavedBridgeActive(profile);
    // Rebuilding would lose the focus and any open diagnostic, so an unchanged list is left alone.
    // The active flags are compared separately because they are not part of the profiles. With no
    // cards yet the method goes on, which also sets the "no bridge" text at the first call.
    if (!m_cards.isEmpty() && profiles == m_shown && active == m_shownActive)
        return;
    m_shown = profiles;
    m_shownActive = active;
    // A refresh may be reached while a card is still handling an event, so the card is deleted
    // later. It is hidden at once so that it does not show beside its replacement.
    for (SavedBridgeCard *card : std::as_const(m_cards)) {
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    // Tab goes through each card, then its actions, then the next card.
    for (int i = 0; i < profiles.size(); ++i) {
        auto *card = new SavedBridgeCard(i, profiles[i], active[i], m_controller.isSavedBridgeEnabled(profiles[i]));
        m_cardsLayout->addWidget(card);
        attach(card);
        m_cards << card;
    }
    // The add button is older than these cards and would come before them in the tab order; this
    // puts it after the last card's test button.
    if (!m_cards.isEmpty()) {
        const QString last = QStringLiteral("savedBridgeTest") + QString::number(m_cards.size() - 1);
        if (auto *test = m_cards.last()->findChild<QPushButton *>(last))
            setTabOrder(test, m_add);
    }
    m_empty->setVisible(profiles.isEmpty());
}

void SavedBridgesListWidget::attach(SavedBridgeCard *card)
{
    // Each handler keeps its own copy of the profile, as the card may be replaced while the action
    // is running.
    const HuePrivateBridgeProfile profile = card->profile();
    connect(card, &SavedBridgeCard::pilotRequested, this,
            [this, profile] { zelvaneSpawn(pilot(profile), "saved bridges: pilot"); });
    connect(card, &SavedBridgeCard::toggleRequested, this,
            [this, profile] { zelvaneSpawn(toggleEnabled(profile), "saved bridges: enable"); });
    connect(card, &SavedBridgeCard::renameRequested, this,
            [this, profile] { zelvaneSpawn(rename(profile), "saved bridges: rename"); });
    connect(card, &SavedBridgeCard::forgetRequested, this,
            [this, profile] { zelvaneSpawn(forget(profile), "saved bridges: forget"); });
    HueBridgeDiagnosticPanel *panel = card->diagnosticPanel();
    // Tests can outlast the menu, so their lambdas hold a guarded pointer and not the list's
    // reference.
    const QPointer<BridgeMenuController> controller(&m_controller);
    // The dialog opens over the window, which outlives the list.
    const auto diagnose = [panel, profile](std::function<QCoro::Task<QString>()> test, const char *what) {
        const QPointer<QWidget> context(panel->window());
        std::function<QCoro::Task<>()> action = [context, profile, test]() {
            return hueShowBridgeDiagnosticDialog(profile.displayName(), context, test);
        };
        zelvaneSpawn(panel->run(action), what);
    };
    // The panel is the receiver here, not the list, so the connection ends with the panel whose
    // bare pointer diagnose holds.
    connect(card, &SavedBridgeCard::testRequested, panel, [diagnose, controller, profile] {
        diagnose([controller, profile]() -> QCoro::Task<QString> {
            // The controller is checked when the test starts, which may be after the menu has
            // closed. With no text to return, the task ends with an exception.
            if (!controller)
                throw std::runtime_error("bridge menu closed");
            co_return co_await controller->testSavedBridge(profile);
        }, "saved bridges: test");
    });
    connect(card, &SavedBridgeCard::synchronizeRequested, panel, [diagnose, controller] {
        diagnose([controller]() -> QCoro::Task<QString> {
            if (!controller)
                throw std::runtime_error("bridge menu closed");
            co_return co_await controller->synchronizeSavedBridgeLights();
        }, "saved bridges: synchronize");
    });
}

SavedBridgesListWidget::Action SavedBridgesListWidget::beginAction()
{
    // Everything the action needs after the page has closed is copied first:
    // closing the page deletes this list.
    Action action{QPointer<BridgeMenuController>(&m_controller), reopenPage};
    // The callback is copied to a local because calling it may delete this list, and the member
    // with it, while it is still running. No member may be touched after the call.
    if (const std::function<void()> close = closePage)
        close();
    return action;
}

void SavedBridgesListWidget::Action::reopen() const
{
    // The page comes back only if the menu is still there. This uses the action's own copies, so
    // it works after the list has been deleted.
    if (controller && controller->mounted() && reopenPage)
        reopenPage();
}

QCoro::Task<> SavedBridgesListWidget::pilot(HuePrivateBridgeProfile profile)
{
    // From here on the list may be gone, so only the parameter and the local action are used. The
    // page is not reopened after piloting, unlike after the other three actions.
    const Action action = beginAction();
    co_await action.controller->activateSavedBridge(profile);
}

QCoro::Task<> SavedBridgesListWidget::toggleEnabled(HuePrivateBridgeProfile profile)
{
    const Action action = beginAction();
    // The new value is the opposite of what the controller says now, not of what the card showed
    // when it was built.
    co_await action.controller->setSavedBridgeEnabled(profile, !action.controller->isSavedBridgeEnabled(profile));
    action.reopen();
}

QCoro::Task<> SavedBridgesListWidget::rename(HuePrivateBridgeProfile profile)
{
    const Action action = beginAction();
    co_await action.controller->renameSavedBridge(profile);
    // The answer is not looked at: the page comes back after a cancelled prompt as well as after a
    // new name.
    action.reopen();
}

QCoro::Task<> SavedBridgesListWidget::forget(HuePrivateBridgeProfile profile)
{
    const Action action = beginAction();
    co_await action.controller->forgetSavedBridge(profile);
    // Here too the page returns whether the bridge was forgotten or kept.
    action.reopen();
}

// ---- The prompts ---------------------------------------------------------------------

namespace {
// Gives both prompts the same look and returns the layout with the title row already in it, so
// callers add their content underneath.
QVBoxLayout *promptFrame(QDialog *dialog, const QString &name, const QString &title, char16_t glyph,
                         const QColor &color)
{
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setMaximumWidth(560);
    zelvaneSetBoxLook(dialog, {QColor(0x16, 0x16, 0x16), color, 2, 18});
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(14);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(iconLabel(glyph, color, 26));
    auto *heading = new QLabel(title);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(16);
    headingFont.setWeight(QFont::ExtraBold);
    heading->setFont(headingFont);
    zelvaneSetTextColor(heading, Qt::white);
    titleRow->addWidget(heading, 1);
    layout->addLayout(titleRow);
    return layout;
}
} // namespace

HueBridgeNameDialog::HueBridgeNameDialog(const HuePrivateBridgeProfile &profile, QWidget *parent) : QDialog(parent)
{
    QVBoxLayout *layout = promptFrame(this, QStringLiteral("bridgeNameDialog"), QStringLiteral("NOM DU BRIDGE"),
                                      kEditGlyph, kCyan);
    auto *label = new QLabel(QStringLiteral("Nom personnalisé"));
    zelvaneSetTextColor(label, QColor::fromRgb(0xC8C8C8));
    layout->addWidget(label);
    // Filled with the custom name and not the displayed one; otherwise saving without typing would
    // turn the hub's label into a custom name.
    m_field = new QLineEdit(profile.customName);
    m_field->setObjectName(QStringLiteral("bridgeNameField"));
    m_field->setPlaceholderText(QStringLiteral("Ex. Maison, Étage, Atelier…"));
    m_field->setAccessibleName(QStringLiteral("Nom personnalisé"));
    label->setBuddy(m_field);
    layout->addWidget(m_field);
    auto *help = plainLabel(QStringLiteral("Laisse vide pour afficher ") + profile.hubTypeLabel() + QStringLiteral("."),
                            QColor(0x9E, 0x9E, 0x9E), 12);
    help->setWordWrap(true);
    layout->addWidget(help);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("ANNULER"));
    cancel->setObjectName(QStringLiteral("bridgeNameCancel"));
    cancel->setProperty("zelvaneButton", QStringLiteral("text"));
    cancel->setAutoDefault(false);
    auto *save = new QPushButton(zelvaneMaterialIcon(kSaveGlyph, Qt::black), QStringLiteral("ENREGISTRER"));
    save->setObjectName(QStringLiteral("bridgeNameSave"));
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto choose = [this] {
        // Stored before accept(), so that the name is there when the result is read. An empty
        // field is stored too, and renameSavedBridge() takes it as removing the custom name.
        m_chosen = m_field->text().trimmed();
        accept();
    };
    connect(save, &QPushButton::clicked, this, choose);
    connect(m_field, &QLineEdit::returnPressed, this, choose);
    // Focus given to the dialog as a whole goes to the field, so the user can type straight away.
    setFocusProxy(m_field);
    m_field->setFocus();
    resize(460, sizeHint().height());
}

HueForgetBridgeDialog::HueForgetBridgeDialog(const HuePrivateBridgeProfile &profile, QWidget *parent) : QDialog(parent)
{
    QVBoxLayout *layout = promptFrame(this, QStringLiteral("forgetBridgeDialog"), QStringLiteral("OUBLIER CE BRIDGE ?"),
                                      kDeleteGlyph, kRed);
    // The displayed name may have been typed by the user, so it goes through the plain text label,
    // where line feeds still break the lines.
    auto *text = plainLabel(profile.displayName() + QStringLiteral("\n") + profile.ip
                                + QStringLiteral("\n\nSa clé locale sera supprimée de ce téléphone. Les autres "
                                                 "Bridges resteront enregistrés."),
                            Qt::white);
    text->setObjectName(QStringLiteral("forgetBridgeText"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("ANNULER"));
    cancel->setObjectName(QStringLiteral("forgetBridgeCancel"));
    cancel->setProperty("zelvaneButton", QStringLiteral("text"));
    // Cancel is the default button, so pressing Enter right away keeps the bridge.
    cancel->setDefault(true);
    auto *forget = new QPushButton(zelvaneMaterialIcon(kDeleteGlyph, Qt::white), QStringLiteral("OUBLIER"));
    forget->setObjectName(QStringLiteral("forgetBridgeConfirm"));
    // Without this, the button would become the default one as soon as it had the focus.
    forget->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(forget);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(forget, &QPushButton::clicked, this, &QDialog::accept);
    resize(460, sizeHint().height());
}

QCoro::Task<std::optional<QString>> hueAskSavedBridgeName(HuePrivateBridgeProfile profile, QPointer<QWidget> context)
{
    // The window may have closed before the prompt could open; this counts as a cancelled prompt.
    if (!context)
        co_return std::nullopt;
    co_return co_await zelvaneRunDialog(new HueBridgeNameDialog(profile, context), [](HueBridgeNameDialog &dialog) {
        // Only an accepted dialog gives a name. Escape or closing the window gives no value, which
        // differs from an accepted empty name.
        return dialog.result() == QDialog::Accepted ? dialog.chosenName() : std::optional<QString>();
    });
}

QCoro::Task<bool> hueConfirmForgetSavedBridge(HuePrivateBridgeProfile profile, QPointer<QWidget> context)
{
    // No window to ask in counts as a refusal, so the bridge is not forgotten without an answer.
    if (!context)
        co_return false;
    // Anything but an explicit acceptance, such as Escape, gives false.
    co_return co_await zelvaneRunDialog(new HueForgetBridgeDialog(profile, context),
                                        [](HueForgetBridgeDialog &dialog) { return dialog.result() == QDialog::Accepted; });
}
