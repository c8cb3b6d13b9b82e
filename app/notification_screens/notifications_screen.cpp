/*
 * Shows the notification history as a column of cards, with a way to empty it and two ways into
 * the error journal: a button and a long press on the title. refresh() is the centre: it reads the
 * history, matches the number of cards to it, and switches between the quiet card and the clear
 * buttons. It runs at construction, on each show, after each history change while shown, and once
 * the user has confirmed clearing. Inside a desktop pane the page leaves out its header, bottom
 * bar and drawer.
 */
#include "notification_screens/notifications_screen.h"

#include "base/async.h"
#include "base/clock.h"
#include "notification_screens/error_journal_screen.h"
#include "diagnostics/notification_presentation.h"
#include "diagnostics/notifications.h"
#include "localization/text_ids.h"
#include "main/screen_shell.h"
#include "main_state/main_navigation.h"
#include "pimp/pimp_colors.h"
#include "widgets/animated_title_widget.h"
#include "widgets/dialog_wait.h"
#include "widgets/lamp_action_dialog.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr char16_t kReceiptIcon = 0xe8b0;
constexpr char16_t kDeleteIcon = 0xe872;
constexpr char16_t kBellIcon = 0xe7f4;
// How long the title must be held, in milliseconds, before the journal opens.
constexpr int kLongPressMs = 500;
constexpr QRgb kCardFill = 0xFF161616;

QFont textFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel *iconLabel(char16_t icon, int size, QColor color, QWidget *parent)
{
    auto *label = new QLabel(zelvaneIconText(icon), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(zelvaneIconFont(size));
    // A fixed width, 30 px for a 26 px icon, keeps the texts beside the icons aligned from card to
    // card whichever glyph is shown.
    label->setFixedWidth(size + 4);
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    zelvaneSetTextColor(label, color);
    return label;
}

// A French text of its own, translated.
ZelvaneText *ownText(const QString &french, int size, QFont::Weight weight, QColor color, QWidget *parent)
{
    // The text's id is computed from the French wording itself, so changing the wording changes
    // the id as well.
    auto *text = new ZelvaneText(french, {zelvaneTextId(french)}, parent);
    text->setWordWrap(true);
    text->setFont(textFont(size, weight));
    zelvaneSetTextColor(text, color);
    return text;
}

// Makes the button placed above and below the cards; the caller gives each its object name and
// connects both to the same action. The text colour is derived from the fill, so it stays readable
// whatever colour is set, but both are read once, when the button is made.
ZelvaneStyledButton *clearButton(const QString &name, QWidget *parent)
{
    const QColor fill = huePimpOffColor();
    auto *button = new ZelvaneStyledButton(QStringLiteral("VIDER LES NOTIFICATIONS"), {fill, hueReadableTextColor(fill)},
                                           ZelvaneStyledButton::Kind::filled, kDeleteIcon, parent);
    button->setObjectName(name);
    button->setFixedHeight(46);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

// One notification: the level's icon in its colour, the message translated
// piece by piece, the date under it.
class NotificationCard : public ZelvanePanel {
public:
    explicit NotificationCard(QWidget *parent) : ZelvanePanel(QColor::fromRgba(kCardFill), 16, parent)
    {
        setObjectName(QStringLiteral("notificationCard"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        // The bell only fills the place until show() sets the icon and colour of the entry's
        // level.
        m_icon = iconLabel(kBellIcon, 26, Qt::white, this);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        column->setSpacing(6);
        m_message = new ZelvaneText(QString(), zelvaneSharedTextIds(), this);
        m_message->setObjectName(QStringLiteral("notificationMessage"));
        m_message->setComposite(true);
        m_message->setWordWrap(true);
        m_message->setFont(textFont(15, QFont::Medium));
        zelvaneSetTextColor(m_message, Qt::white);
        // Wrapped, as high as its lines, never widening the card.
        QSizePolicy wrapped(QSizePolicy::Ignored, QSizePolicy::Preferred);
        wrapped.setHeightForWidth(true);
        m_message->setSizePolicy(wrapped);
        m_date = new QLabel(this);
        m_date->setObjectName(QStringLiteral("notificationDate"));
        m_date->setTextFormat(Qt::PlainText);
        m_date->setFont(textFont(12));
        zelvaneSetTextColor(m_date, QColor(255, 255, 255, 150));
        column->addWidget(m_message);
        column->addWidget(m_date);
        row->addLayout(column, 1);
    }

    // Fills the card with another entry, replacing everything the previous one set, so refresh()
    // can reuse cards freely. It hides QWidget::show(), so a call without arguments does not
    // compile on a NotificationCard; the card becomes visible through its parent's layout.
    void show(const HueNotificationItem &entry)
    {
        m_icon->setText(zelvaneIconText(notificationIcon(entry.level)));
        zelvaneSetTextColor(m_icon, notificationColor(entry.level));
        m_message->setSourceText(entry.message);
        m_date->setText(formatNotificationDate(entry.date));
        setAccessibleName(entry.message);
    }

private:
    QLabel *m_icon;
    ZelvaneText *m_message;
    QLabel *m_date;
};

NotificationsScreen::NotificationsScreen(bool inDesktopPane, std::function<void()> onHome, QWidget *parent)
    : QWidget(parent), m_inDesktopPane(inDesktopPane), m_onHome(std::move(onHome))
{
    setObjectName(QStringLiteral("notificationsScreen"));
    setAccessibleName(QStringLiteral("NOTIFICATIONS"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // A desktop pane is already framed by the window around it, so the header here and the bar and
    // drawer further down are built only for the page on its own.
    if (!inDesktopPane)
        outer->addWidget(zelvaneScreenHeader(this, [this] { goHomeFromHere(); }));

    // Created without a parent: the centring layout hands it to its container, and the scroll area
    // then takes ownership of that container.
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("notificationsColumn"));
    column->setMaximumWidth(820);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 22, 20, 0);
    layout->setSpacing(12);

    m_title = ownText(QStringLiteral("NOTIFICATIONS"), 28, QFont::Black, Qt::white, column);
    m_title->setObjectName(QStringLiteral("notificationsTitle"));
    m_title->setCursor(Qt::PointingHandCursor);
    // The title has no click handling of its own here; eventFilter() watches it for the long
    // press.
    m_title->installEventFilter(this);
    layout->addWidget(m_title);

    m_count = new ZelvaneText(QString(), zelvaneSharedTextIds(), column);
    m_count->setObjectName(QStringLiteral("notificationsCount"));
    m_count->setComposite(true);
    m_count->setWordWrap(true);
    m_count->setFont(textFont(14));
    zelvaneSetTextColor(m_count, QColor(255, 255, 255, 180));
    layout->addWidget(m_count);

    m_journalButton = zelvaneDetailActionButton(huePimpOnColor(), kReceiptIcon, QStringLiteral("JOURNAL D’ERREURS"),
                                                [this] { openJournal(); },
                                                {.key = QStringLiteral("notificationsJournalButton"), .translated = false},
                                                column);
    layout->addWidget(m_journalButton);

    m_clearTop = clearButton(QStringLiteral("notificationsClearTop"), column);
    layout->addWidget(m_clearTop);

    // Holds nothing but the cards and keeps its place between the upper clear button and the quiet
    // card, so refresh() can append to it without working out a position.
    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setSpacing(10);
    layout->addLayout(m_cardColumn);

    auto *quiet = new ZelvanePanel(QColor::fromRgba(kCardFill), 16, column);
    quiet->setObjectName(QStringLiteral("notificationsQuietCard"));
    {
        auto *row = new QHBoxLayout(quiet);
        row->setContentsMargins(16, 18, 16, 18);
        row->setSpacing(14);
        row->addWidget(iconLabel(kBellIcon, 30, QColor::fromRgba(0xFF03A9F4), quiet), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(ownText(QStringLiteral("Tout est calme"), 17, QFont::Bold, Qt::white, quiet));
        texts->addWidget(ownText(QStringLiteral("Les événements importants apparaîtront ici."), 14, QFont::Normal,
                                 QColor(255, 255, 255, 180), quiet));
        row->addLayout(texts, 1);
    }
    m_quietCard = quiet;
    layout->addWidget(quiet);

    m_clearBottom = clearButton(QStringLiteral("notificationsClearBottom"), column);
    layout->addWidget(m_clearBottom);
    for (ZelvaneStyledButton *button : {m_clearTop, m_clearBottom})
        connect(button, &QAbstractButton::clicked, this, [this] { zelvaneSpawn(confirmClear(), "vider les notifications"); });

    layout->addSpacing(8);
    layout->addWidget(new AnimatedSlogan(14, 8, column), 0, Qt::AlignHCenter);
    layout->addWidget(retourHomeButtons(column, {}, m_onHome));
    layout->addStretch(1);

    auto *centred = new QWidget;
    auto *centring = new QHBoxLayout(centred);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(1);
    // The factor of 1000 gives the column nearly all the width up to its maximum of 820; beyond
    // that the stretches share the rest. A width of 1020 leaves 100 on each side.
    centring->addWidget(column, 1000);
    centring->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("notificationsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(centred);
    zelvaneClearScrollBackground(scroll);
    outer->addWidget(scroll, 1);

    if (!inDesktopPane) {
        outer->addWidget(zelvaneScreenBottomBar(this));
        zelvaneAddScreenDrawer(this);
    }
    // Has to come last, as it uses the count, the card column, the quiet card and both clear
    // buttons created above.
    refresh();
}

NotificationsScreen::~NotificationsScreen() = default;

// Connects only when no watch is held, so a second show event does not double the refreshes. The
// cards are filled from the history as it stands before its normalisation is started.
void NotificationsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_watch)
        m_watch = connect(&hueNotificationsRevision(), &RevisionNotifier::changed, this, [this] { refresh(); });
    refresh();
    zelvaneSpawn(normalizeHueNotificationHistory(), "historique des notifications");
}

// A hidden page follows no changes and catches up in showEvent(). Dropping the press timer keeps a
// press begun before the page went away from opening the journal afterwards.
void NotificationsScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    disconnect(m_watch);
    m_watch = {};
    m_pressTimer.reset();
}

void NotificationsScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

// Times the press on the title. Released after 300 ms, the timer is dropped and nothing happens;
// held for 500 ms, it fires and the journal opens without waiting for the release. Leaving or
// hiding the title cancels in the same way.
bool NotificationsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                // The journal opens from the event loop: the timer is not
                // destroyed while it runs its own callback.
                m_pressTimer = zelvaneClock().startTimer(kLongPressMs, [this] {
                    QMetaObject::invokeMethod(this, [this] { openJournal(); }, Qt::QueuedConnection);
                });
            // A press of any button ends here and reaches neither the title's own handler nor its
            // parents, though only the left one starts the timer. The other events pass on to the
            // normal handling.
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::Leave:
        case QEvent::Hide:
            m_pressTimer.reset();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Reuses cards by position, so a card is not tied to one entry: from 3 cards to 5 entries two are
// added, from 5 to 2 the last three go, and then each remaining card is filled again. A change
// anywhere in the history is therefore shown without comparing entries.
void NotificationsScreen::refresh()
{
    m_listed = readHueNotifications();
    const bool empty = m_listed.isEmpty();
    m_count->setSourceText(empty ? QStringLiteral("Aucune notification pour le moment")
                                 : QString::number(m_listed.size()) + QStringLiteral(" événement(s) enregistré(s)"));
    // The cards are kept and filled again; only their number changes.
    while (m_cards.size() < m_listed.size()) {
        // A nested layout reports the widget of the outermost layout as its parent, so the card
        // becomes a child of the page's column.
        auto *card = new NotificationCard(m_cardColumn->parentWidget());
        m_cardColumn->addWidget(card);
        m_cards.append(card);
    }
    // Deleting a widget also takes it out of its layout, so no separate removal is needed.
    // takeLast() drops the pointer from the list first, which leaves no dangling entry.
    while (m_cards.size() > m_listed.size())
        delete m_cards.takeLast();
    for (qsizetype i = 0; i < m_listed.size(); ++i)
        m_cards[i]->show(m_listed[i]);
    m_clearTop->setVisible(!empty);
    m_clearBottom->setVisible(!empty);
    m_quietCard->setVisible(empty);
}

// Reached from the button and from the long press. The journal screen is created only once a
// navigator is there to receive it; without one nothing happens.
void NotificationsScreen::openJournal()
{
    if (ZelvaneNavigator *navigator = ZelvaneNavigator::of(this))
        navigator->push(new HueErrorJournalScreen);
}

// The handler given at construction takes precedence; without one the general way home is used,
// starting from this page.
void NotificationsScreen::goHomeFromHere()
{
    if (m_onHome)
        m_onHome();
    else
        goHome(this);
}

// Asks first and clears only on an explicit yes. The history is untouched while the dialog is
// open.
QCoro::Task<> NotificationsScreen::confirmClear()
{
    QPointer<NotificationsScreen> self(this);
    auto *dialog = new ZelvaneLampDialog(QStringLiteral("Vider les notifications ?"), this);
    dialog->setObjectName(QStringLiteral("notificationsClearDialog"));
    const QString question = QStringLiteral("Supprimer tout l’historique des notifications ?");
    auto *text = new ZelvaneText(question, {zelvaneTextId(question)}, dialog);
    text->setWordWrap(true);
    text->setFont(textFont(15));
    zelvaneSetTextColor(text, QColor(255, 255, 255, 220));
    dialog->setContent(text);
    auto *cancel = new ZelvaneStyledButton(QStringLiteral("ANNULER"), {Qt::transparent, QColor::fromRgba(kZelvaneCancelTextColor)},
                                           ZelvaneStyledButton::Kind::text, std::nullopt, dialog);
    cancel->setObjectName(QStringLiteral("notificationsClearCancel"));
    const QColor off = huePimpOffColor();
    auto *confirm = new ZelvaneStyledButton(QStringLiteral("VIDER"), {off, hueReadableTextColor(off)},
                                            ZelvaneStyledButton::Kind::filled, std::nullopt, dialog);
    confirm->setObjectName(QStringLiteral("notificationsClearConfirm"));
    // The buttons only set the dialog's result, which the coroutine reads after the dialog ends.
    // Escape rejects a QDialog too, so it counts as a no.
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    dialog->addAction(cancel);
    dialog->addAction(confirm);
    // The focus starts on the choice that deletes nothing, so pressing Space right after the
    // dialog opens cancels.
    cancel->setFocus(Qt::OtherFocusReason);
    const bool yes = co_await zelvaneRunDialog(dialog, [](QDialog &shown) { return shown.result() == QDialog::Accepted; });
    // The page may have been destroyed while the question was open. In that case nothing is
    // cleared, even if the answer was yes, and no member is touched.
    if (!yes || !self)
        co_return;
    clearHueNotifications();
    self->m_listed.clear();
    // Reads the history again, so the cards, the count and the buttons follow what is stored and
    // not an assumption that it is empty.
    self->refresh();
}
