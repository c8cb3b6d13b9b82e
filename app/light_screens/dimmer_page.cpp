/*
 * Lists the remotes known to the bridge and lets the user synchronise, identify and rename them.
 * Two models feed the page: the remotes model holds the progress flags and status text, and the
 * lights model holds the list itself. A change in either calls DimmerPage::refresh(), which
 * updates the existing cards or rebuilds them when the list differs. Clicks call commands on the
 * HueRemotes object and leave the display to those signals. Renaming goes from a card through the
 * page to a dialog, and then to the bridge command.
 */
#include "light_screens/dimmer_page.h"

#include "base/async.h"
#include "lights/light_commands.h"
#include "lights/remotes.h"
#include "light_screens/page_parts_widget.h"
#include "localization/text_ids.h"
#include "main/screen_shell.h"
#include "main_state/main_screen_state.h"
#include "widgets/animated_title_widget.h"
#include "widgets/dialog_wait.h"
#include "widgets/lamp_action_dialog.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor kFaintWhite(255, 255, 255, 97);
// These values are written as alpha, red, green, blue, so the leading FF makes them opaque.
const QColor kTeal = QColor::fromRgba(0xFF00A896);
const QColor kCyanAccent = QColor::fromRgba(0xFF18FFFF);
const QColor kAmber = QColor::fromRgba(0xFFFFC107);
const QColor kPinkAccent = QColor::fromRgba(0xFFFF4081);
const QColor kDarkPurple = QColor::fromRgba(0xFF7B1FA2);

// The remotes' outline: the colour at 82 %, 1.25 wide, corners of 12.
void dimmerCardShape(ZelvaneTapCard *card, QColor color)
{
    // The colour was passed by value, so the change of alpha stays in this function and the shared
    // constants keep theirs.
    color.setAlphaF(0.82);
    card->setOutline(color, 1.25);
    card->setRadius(12);
}

// A remote without a battery reading falls under unknown and gets the same faint white as an idle
// icon. The limits between the levels are set in dimmerBatteryLevel.
QColor batteryColor(const std::optional<int> &battery)
{
    switch (dimmerBatteryLevel(battery)) {
    case DimmerBatteryLevel::unknown:
        return kFaintWhite;
    case DimmerBatteryLevel::low:
        return QColor::fromRgba(0xFFFF5252);
    case DimmerBatteryLevel::medium:
        return QColor::fromRgba(0xFFFFA726);
    case DimmerBatteryLevel::high:
        return QColor::fromRgba(0xFF66BB6A);
    }
    // Every listed level has returned by now; this gives the function a value for anything outside
    // the enumeration.
    return kFaintWhite;
}

QFont pageFont(int pixelSize, bool bold)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// A card with a leading icon, a title, a subtitle and a chevron.
struct ActionCard {
    // Plain pointers to the parts the page changes later. The Qt parents own the widgets, so this
    // struct can be thrown away after use.
    ZelvaneTapCard *card;
    QLabel *icon;
    ZelvaneText *subtitle;
    QHBoxLayout *row;
};

// The subtitle starts empty and is filled by the page's refresh. The row is returned too, so that
// a caller can add something of its own, as the sync card does with its busy ring.
ActionCard actionCard(char16_t glyph, const QColor &iconColor, const QString &title, QWidget *parent)
{
    auto *card = new ZelvaneTapCard(parent);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(14);
    QLabel *icon = zelvaneGlyphLabel(glyph, 26, iconColor, card);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(zelvanePageText(title, 15, true, Qt::white, card));
    ZelvaneText *subtitle = zelvanePageText(QString(), 13, false, QColor(255, 255, 255, 179), card);
    subtitle->setComposite(true);
    texts->addWidget(subtitle);
    // The stretch gives the texts all the spare width and pushes the chevron to the right edge.
    row->addLayout(texts, 1);
    row->addWidget(zelvaneGlyphLabel(page_glyphs::chevronRight, 22, QColor(255, 255, 255, 150), card));
    return {card, icon, subtitle, row};
}

// "Renommer la télécommande": the present name, "ANNULER" and "OK".
class DimmerRenameDialog : public ZelvaneLampDialog {
public:
    DimmerRenameDialog(const QString &name, QWidget *parent)
        : ZelvaneLampDialog(QStringLiteral("Renommer la télécommande"), parent)
    {
        setObjectName(QStringLiteral("dimmerRenameDialog"));
        m_field = new QLineEdit(name, this);
        m_field->setObjectName(QStringLiteral("dimmerRenameField"));
        m_field->setFont(pageFont(15, false));
        // With the old name selected and the field focused, typing replaces it at once.
        m_field->selectAll();
        setContent(m_field);
        auto *cancel = new ZelvaneStyledButton(QStringLiteral("ANNULER"),
                                               {Qt::transparent, QColor::fromRgba(kZelvaneCancelTextColor)},
                                               ZelvaneStyledButton::Kind::text, std::nullopt, this);
        cancel->setObjectName(QStringLiteral("dimmerRenameCancel"));
        auto *ok = new ZelvaneStyledButton(QStringLiteral("OK"), zelvaneRenameButtonStyle(),
                                           ZelvaneStyledButton::Kind::filled, std::nullopt, this);
        ok->setObjectName(QStringLiteral("dimmerRenameConfirm"));
        addAction(cancel);
        addAction(ok);
        connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
        connect(ok, &QAbstractButton::clicked, this, [this] {
            // The name is stored before accept(), because closing the dialog wakes the coroutine
            // that reads it. Surrounding spaces are removed: "  Salon " becomes "Salon", and a
            // field of spaces becomes an empty string.
            m_chosen = m_field->text().trimmed();
            accept();
        });
        m_field->setFocus();
    }
    // No value means that OK was not pressed; an empty string means it was pressed on a blank
    // field.
    std::optional<QString> chosen() const { return m_chosen; }

private:
    QLineEdit *m_field;
    std::optional<QString> m_chosen;
};

} // namespace

// ---- A remote's card ---------------------------------------------------------------

DimmerRemoteCard::DimmerRemoteCard(MainScreenState &state, DimmerItemPtr remote,
                                   std::function<void(DimmerItemPtr)> onRename, QWidget *parent)
    : QWidget(parent), m_state(state), m_remote(std::move(remote))
{
    // The remote must not be null, since it is read from here on. A remote without an id gets the
    // bare prefix as its object name.
    setObjectName(QStringLiteral("dimmerCard-") + m_remote->id.value_or(QString()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The whole card is one button, and the other widgets are laid out inside it.
    m_card = new ZelvaneTapCard(this);
    m_card->setObjectName(QStringLiteral("dimmerCardTap"));
    m_card->setAccessibleName(m_remote->name);
    outer->addWidget(m_card);

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(14, 12, 12, 12);
    column->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_icon = zelvaneGlyphLabel(page_glyphs::remote, 28, kFaintWhite, m_card);
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    m_name = zelvaneNameText(m_remote->name, 15, true, Qt::white, m_card);
    m_name->setObjectName(QStringLiteral("dimmerName"));
    nameRow->addWidget(m_name, 1);
    m_badge = new QLabel(m_card);
    m_badge->setObjectName(QStringLiteral("dimmerDetectedBadge"));
    // The badge is filled in once; refresh() only shows or hides it.
    m_badge->setText(QStringLiteral("DÉTECTÉE"));
    m_badge->setFont(pageFont(11, true));
    zelvaneSetTextColor(m_badge, kAmber);
    nameRow->addWidget(m_badge);
    texts->addLayout(nameRow);
    m_activity = zelvanePageText(QString(), 12, false, QColor(255, 255, 255, 179), m_card);
    m_activity->setObjectName(QStringLiteral("dimmerActivity"));
    m_activity->setComposite(true);
    m_activity->setMaxLines(3);
    m_activity->setOverflow(ZelvaneText::Overflow::Ellipsis);
    texts->addWidget(m_activity);
    row->addLayout(texts, 1);

    m_battery = new QLabel(m_card);
    m_battery->setObjectName(QStringLiteral("dimmerBattery"));
    m_battery->setFont(pageFont(14, true));
    row->addWidget(m_battery);
    m_batteryIcon = zelvaneGlyphLabel(page_glyphs::batteryFull, 20, kFaintWhite, m_card);
    row->addWidget(m_batteryIcon);
    m_chevron = zelvaneGlyphLabel(page_glyphs::chevronRight, 22, QColor(255, 255, 255, 150), m_card);
    row->addWidget(m_chevron);
    column->addLayout(row);

    m_actions = new QWidget(m_card);
    auto *actions = new QHBoxLayout(m_actions);
    // The left margin of 40 is the icon's 28 plus the row's spacing of 12, which lines the buttons
    // up with the text above.
    actions->setContentsMargins(40, 0, 0, 0);
    actions->setSpacing(10);
    auto *rename =
        new ZelvanePillButton(QStringLiteral("RENAME"), page_glyphs::edit, QColor(255, 255, 255, 30), Qt::white, m_actions);
    rename->setObjectName(QStringLiteral("dimmerRenameButton"));
    auto *identify = new ZelvanePillButton(QStringLiteral("IDENTIFIER"), page_glyphs::sensors, QColor(255, 255, 255, 30),
                                           Qt::white, m_actions);
    identify->setObjectName(QStringLiteral("dimmerIdentifyButton"));
    actions->addWidget(rename);
    actions->addWidget(identify);
    actions->addStretch(1);
    column->addWidget(m_actions);

    // Whether a card is open is kept by the remotes object and not by the card, so a card rebuilt
    // after a new read can still find it through isExpanded.
    connect(m_card, &QAbstractButton::clicked, this, [this] { zelvaneRemotes(m_state).toggleExpanded(m_remote); });
    // Calling an empty std::function throws, hence the test before the call.
    connect(rename, &QAbstractButton::clicked, this, [this, onRename] {
        if (onRename)
            onRename(m_remote);
    });
    connect(identify, &QAbstractButton::clicked, this, [this] {
        HueRemotes &remotes = zelvaneRemotes(m_state);
        // One identification runs at a time. The page's own identify card tests the same flag, so
        // neither button starts a second one while the first is running.
        if (!remotes.model.identifyingDimmer)
            zelvaneSpawn(remotes.identifyHueDimmer(), "identifyHueDimmer");
    });
    // This comes last because it touches nearly all the widgets made above.
    refresh();
}

// The page keeps a card for as long as its item pointer stays the same, so new values inside the
// item, such as a name or a battery level, reach the display only through here.
void DimmerRemoteCard::refresh()
{
    const HueRemotes &remotes = zelvaneRemotes(m_state);
    const bool expanded = remotes.isExpanded(m_remote);
    const bool detected = remotes.isDetected(m_remote);
    // An open card and a detected one share the same highlight; the badge below is what tells them
    // apart.
    dimmerCardShape(m_card, expanded || detected ? kCyanAccent : kTeal);
    zelvaneSetGlyph(m_icon, page_glyphs::remote, expanded || detected ? kAmber : kFaintWhite);
    m_name->setSourceText(m_remote->name);
    m_card->setAccessibleName(m_remote->name);
    m_badge->setVisible(detected);
    m_activity->setSourceText(QStringLiteral("Dernière activité : ") + formatDimmerActivity(m_remote->lastUpdated));
    const QColor battery = batteryColor(m_remote->battery);
    // The test is for a missing reading and not for zero: 87 shows as "87%", 0 as "0%", and no
    // reading as "?".
    m_battery->setText(m_remote->battery ? QString::number(*m_remote->battery) + QStringLiteral("%")
                                         : QStringLiteral("?"));
    zelvaneSetTextColor(m_battery, battery);
    zelvaneSetGlyph(m_batteryIcon, page_glyphs::batteryFull, battery);
    zelvaneSetGlyph(m_chevron, expanded ? page_glyphs::expandLess : page_glyphs::chevronRight,
                    QColor(255, 255, 255, 150));
    m_actions->setVisible(expanded);
}

// ---- The page -------------------------------------------------------------------------

DimmerPage::DimmerPage(MainScreenState &state, std::function<void()> onHome, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("dimmerPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dimmerScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // Created without a parent, because setWidget hands its ownership to the scroll area.
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    column->addWidget(functionPageHeader(page_glyphs::tune, QStringLiteral("DIMMER"), onHome, content));

    ActionCard sync = actionCard(page_glyphs::sync, Qt::white, QStringLiteral("SYNCHRONISER LES DIMMERS HUE"), content);
    m_syncCard = sync.card;
    m_syncCard->setObjectName(QStringLiteral("dimmerSyncCard"));
    dimmerCardShape(m_syncCard, kDarkPurple);
    m_syncIcon = sync.icon;
    m_syncRing = new ZelvaneBusyRing(Qt::white, 30, m_syncCard);
    // The ring goes in front of the icon at position 0. refresh() shows exactly one of the two, so
    // they act as a single slot.
    sync.row->insertWidget(0, m_syncRing);
    m_syncSubtitle = sync.subtitle;
    m_syncSubtitle->setObjectName(QStringLiteral("dimmerSyncSubtitle"));
    column->addWidget(m_syncCard);
    connect(m_syncCard, &QAbstractButton::clicked, this, [this] {
        // A click during a running read is ignored, so reads started from this card do not
        // overlap.
        if (!remotes().model.dimmersLoading)
            zelvaneSpawn(remotes().refreshHueDimmers(), "refreshHueDimmers");
    });

    auto *heading = zelvanePageText(QStringLiteral("Télécommandes Hue"), 17, true, Qt::white, content);
    heading->setObjectName(QStringLiteral("dimmerHeading"));
    column->addWidget(heading);

    m_prompt = zelvanePageText(QStringLiteral("Synchronisez les dimmers pour lister les télécommandes du Bridge Hue."),
                               13, false, QColor(255, 255, 255, 179), content);
    m_prompt->setObjectName(QStringLiteral("dimmerPrompt"));
    column->addWidget(m_prompt);

    // The cards have a box of their own, so rebuilding them leaves the order of the surrounding
    // column untouched.
    m_cardsBox = new QWidget(content);
    m_cardsBox->setObjectName(QStringLiteral("dimmerCards"));
    m_cards = new QVBoxLayout(m_cardsBox);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(10);
    column->addWidget(m_cardsBox);

    ActionCard identify =
        actionCard(page_glyphs::sensors, kPinkAccent, QStringLiteral("IDENTIFIER UNE TÉLÉCOMMANDE"), content);
    m_identifyCard = identify.card;
    m_identifyCard->setObjectName(QStringLiteral("dimmerIdentifyCard"));
    dimmerCardShape(m_identifyCard, kPinkAccent);
    m_identifySubtitle = identify.subtitle;
    m_identifySubtitle->setObjectName(QStringLiteral("dimmerIdentifySubtitle"));
    column->addWidget(m_identifyCard);
    connect(m_identifyCard, &QAbstractButton::clicked, this, [this] {
        if (!remotes().model.identifyingDimmer)
            zelvaneSpawn(remotes().identifyHueDimmer(), "identifyHueDimmer");
    });

    auto *slogan = new AnimatedSlogan(14, 8, content);
    slogan->setObjectName(QStringLiteral("dimmerSlogan"));
    column->addWidget(slogan, 0, Qt::AlignHCenter);
    column->addWidget(retourHomeButtons(content, {}, onHome));
    column->addStretch(1);

    // Progress and status come from the first model, the list from the second. Both lead to the
    // same refresh, which reads everything again and so does not depend on which signal comes
    // first.
    connect(&remotes().model, &MainScreenPart::changed, this, &DimmerPage::refresh);
    connect(&m_state.lightsModel, &MainScreenPart::changed, this, &DimmerPage::refresh);
    // Fills in the texts and cards from what the models already hold, before any signal arrives.
    refresh();
}

HueRemotes &DimmerPage::remotes() { return zelvaneRemotes(m_state); }

void DimmerPage::refresh()
{
    const HueRemotesModel &model = remotes().model;
    m_syncRing->setVisible(model.dimmersLoading);
    m_syncIcon->setVisible(!model.dimmersLoading);
    const QString waiting = QStringLiteral("Appuie sur une télécommande...");
    // The order of the tests sets the priority: a running identification hides the status text,
    // and the default sentence appears only when there is no status.
    m_syncSubtitle->setSourceText(model.identifyingDimmer ? waiting
                                  : model.dimmerStatusText.isEmpty()
                                      ? QStringLiteral("Lire les télécommandes du Bridge Hue")
                                      : model.dimmerStatusText);
    m_identifySubtitle->setSourceText(model.identifyingDimmer
                                          ? waiting
                                          : QStringLiteral("Clique ici puis appuie sur une télécommande"));

    const DimmerList &list = m_state.lightsModel.dimmers;
    // The prompt depends on whether a read took place and not on the length of the list. After a
    // read that found no remotes, both the prompt and the cards are absent.
    m_prompt->setVisible(!m_state.lightsModel.dimmersRead);
    // The sizes are compared first so that the loop cannot index past the cards. After that the
    // item pointers must match in order: two remotes that swapped places differ at index 0 and
    // cause a rebuild, as do new items with equal contents.
    bool same = list.size() == m_cardWidgets.size();
    for (size_t i = 0; same && i < list.size(); ++i)
        same = m_cardWidgets[i]->remote() == list[i];
    if (!same) {
        // This refresh may have been set off by a click on one of these cards. deleteLater lets
        // the click finish before its sender goes, whereas a direct delete would destroy it in the
        // middle of its own signal.
        for (DimmerRemoteCard *card : m_cardWidgets)
            card->deleteLater();
        // Cleared at once, so that no later refresh reaches a card that is waiting to be deleted.
        m_cardWidgets.clear();
        for (const DimmerItemPtr &remote : list) {
            auto *card = new DimmerRemoteCard(
                m_state, remote,
                [this](DimmerItemPtr chosen) { zelvaneSpawn(showRenameDimmerDialog(chosen), "renameDimmer"); },
                m_cardsBox);
            // The layout and m_cardWidgets are filled in list order, which the comparison above
            // counts on the next time.
            m_cards->addWidget(card);
            m_cardWidgets.push_back(card);
        }
    } else {
        // With the same items in the same order, the cards are updated in place and none is
        // created or destroyed.
        for (DimmerRemoteCard *card : m_cardWidgets)
            card->refresh();
    }
}

QCoro::Task<> DimmerPage::showRenameDimmerDialog(DimmerItemPtr remote)
{
    if (!remote)
        co_return;
    // The page may be gone when the dialog closes, and the m_state reference could not show that
    // its target had been destroyed. After the wait only local variables are used, so the rename
    // does not need the page.
    QPointer<MainScreenState> state(&m_state);
    // The dialog sits over the window, never over a card that a read may
    // replace meanwhile.
    QPointer<DimmerRenameDialog> dialog = new DimmerRenameDialog(remote->name, window());
    dialog->open();
    co_await zelvaneDialogClosed(QPointer<QDialog>(dialog.data()));
    // The dialog is destroyed with the window it belongs to; there is then no answer to read.
    if (!dialog)
        co_return;
    // The answer is copied out before the dialog is handed over for deletion.
    const std::optional<QString> chosen = dialog->result() == QDialog::Accepted ? dialog->chosen() : std::nullopt;
    dialog->deleteLater();
    // A cancelled dialog, a blank name or an unchanged name sends nothing to the bridge. The
    // comparison uses the remote's name as it is now, not as it was when the dialog opened.
    if (!state || !chosen || chosen->isEmpty() || *chosen == remote->name)
        co_return;
    co_await zelvaneRemotes(*state).renameHueDimmer(remote, *chosen);
}
