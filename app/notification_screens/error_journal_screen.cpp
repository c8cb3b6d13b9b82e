/*
 * Builds the journal page and keeps its list in step with the stored journal. Every path that
 * changes the display ends in refresh(), which reads the whole journal, filters it by the presence
 * switch and hands the result to the model; the view then paints each row through a delegate that
 * also measures it. Both watches live only between showEvent and hideEvent: journal writes go
 * through scheduleRefresh(), while notification changes start importHistory(), which writes to the
 * journal. Copying and sending to support read the journal again and ignore the filter. The
 * coroutines hold a QPointer to the screen, as it may be gone when they resume.
 */
#include "notification_screens/error_journal_screen.h"

#include "base/async.h"
#include "base/clock.h"
#include "diagnostics/error_journal.h"
#include "diagnostics/journal_export.h"
#include "diagnostics/journal_list_model.h"
#include "diagnostics/notification_presentation.h"
#include "diagnostics/notifications.h"
#include "notification_screens/support_journal_dialog.h"
#include "main/screen_shell.h"
#include "pimp/pimp_colors.h"
#include "widgets/dialog_wait.h"
#include "widgets/focus_ring.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_text_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr char16_t kCopyIcon = 0xe14d;
constexpr char16_t kSupportIcon = 0xf0e2; // support_agent
constexpr QRgb kOrange = 0xFFFF9800;
constexpr QRgb kCardFill = 0xFF161616;
constexpr QRgb kSelectedFill = 0xFF262B33;
const QString kImportError = QStringLiteral("Enregistrement du journal indisponible. Réessaie après avoir libéré de l’espace.");

// Sizes are in pixels, not points, so the fixed heights and paddings of this screen keep their
// proportion to the text whatever the screen's DPI. notifications_screen.cpp has a helper of the
// same name in its own anonymous namespace; a change here does not reach it.
QFont textFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Shown as written: the journal's texts are not translated.
QLabel *plainText(const QString &text, int size, QFont::Weight weight, QColor color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel's default format guesses rich text from the content, so a text holding something like
    // "<b>" would be rendered as markup and lose characters.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(size, weight));
    zelvaneSetTextColor(label, color);
    return label;
}

// One journal entry as a card: its heading in the level's colour, the
// masked message under it. Heights are kept per message and width, so that
// a journal of thousands of entries lays out without measuring each text
// again at every refresh.
class JournalCardDelegate : public QStyledItemDelegate {
public:
    static constexpr int kGap = 8;
    static constexpr int kPadding = 12;

    // The fonts and metrics are built once and used by both sizeHint() and paint(), so the height
    // reserved for a card and the text drawn in it come from the same measurements.
    explicit JournalCardDelegate(QObject *parent)
        : QStyledItemDelegate(parent), m_headingFont(textFont(12, QFont::Medium)), m_messageFont(textFont(14)),
          m_heading(m_headingFont), m_message(m_messageFont)
    {
    }

    // The height adds up what paint() lays out: message, heading, 6 px between them, padding above
    // and below, and the gap under the card. With a 15 px heading and a 20 px message that is 20 +
    // 15 + 6 + 24 + 8 = 73. The text width is the row's less both paddings, 376 for a row of 400,
    // and never under 40, so a view not yet sized still gives a usable width to wrap in.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int textWidth = std::max(40, option.rect.width() - 2 * kPadding);
        return {option.rect.width(), messageHeight(index.data(Qt::DisplayRole).toString(), textWidth) +
                                         m_heading.height() + 6 + 2 * kPadding + kGap};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The gap belongs to the row but not to the card, so it shows as black between two cards.
        // For the 73 px row the card is 65 high, and the inner rectangle 65 - 24 = 41.
        const QRect card = option.rect.adjusted(0, 0, 0, -kGap);
        const bool selected = option.state & QStyle::State_Selected;
        const QColor level = notificationColor(index.data(HueJournalListModel::LevelRole).toString());
        QPainterPath path;
        path.addRoundedRect(QRectF(card), 12, 12);
        painter->fillPath(path, QColor::fromRgba(selected ? kSelectedFill : kCardFill));
        if (selected) {
            painter->setPen(QPen(level, 1.5));
            painter->drawPath(path);
        }
        const QRect inner = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
        painter->setFont(m_headingFont);
        painter->setPen(level);
        // Cut to a single line with an ellipsis, since sizeHint() reserves just one line for the
        // heading.
        painter->drawText(QRect(inner.left(), inner.top(), inner.width(), m_heading.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          m_heading.elidedText(index.data(HueJournalListModel::HeadingRole).toString(), Qt::ElideRight,
                                               inner.width()));
        painter->setFont(m_messageFont);
        painter->setPen(QColor(255, 255, 255, 225));
        // What remains under the heading is exactly the message height from sizeHint(): 41 - 15 -
        // 6 = 20 in the same example. Change a distance here and sizeHint() has to follow, or the
        // last line is cut off.
        const QRect messageRect(inner.left(), inner.top() + m_heading.height() + 6, inner.width(),
                                inner.height() - m_heading.height() - 6);
        painter->drawText(messageRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                          index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_HasFocus)
            zelvaneDrawFocusRing(*painter, QRectF(card), 12);
        painter->restore();
    }

private:
    // Returns the wrapped height of a message, measured at most once per width. The key is the
    // text itself, so entries with the same message share one result and a refreshed list finds
    // its earlier heights again.
    int messageHeight(const QString &message, int width) const
    {
        // The stored heights hold for one width only, so a new width drops them all. The starting
        // value of -1 matches no real width, which makes the first call set it.
        if (width != m_cachedWidth) {
            m_heights.clear();
            m_cachedWidth = width;
        }
        if (auto it = m_heights.constFind(message); it != m_heights.constEnd())
            return *it;
        int height;
        // A message without a line break that fits the width takes one line, which spares the
        // costlier wrapped measurement. A line break rules this out, as horizontalAdvance() says
        // nothing about the number of lines.
        if (!message.contains(QLatin1Char('\n')) && m_message.horizontalAdvance(message) <= width)
            height = m_message.height();
        else
            height = m_message
                         .boundingRect(QRect(0, 0, width, 1 << 24), Qt::TextWordWrap, message)
                         .height();
        m_heights.insert(message, height);
        return height;
    }

    // The fonts must stay declared before the metrics: members are initialised in the order of
    // their declaration, and each metrics object is built from its font.
    QFont m_headingFont;
    QFont m_messageFont;
    QFontMetrics m_heading;
    QFontMetrics m_message;
    // Mutable because sizeHint() is const in Qt's interface, yet fills this cache while the view
    // lays out.
    mutable QHash<QString, int> m_heights;
    mutable int m_cachedWidth = -1;
};

// "Contexte PRÉSENCE": a painted switch, in the Tab chain, toggled by a
// click or Space (Return and Enter through the window's keyboard rules).
class PresenceSwitch : public QAbstractButton {
public:
    explicit PresenceSwitch(QWidget *parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(52, 32);
    }

protected:
    // At 52 by 32 the track runs from x 3 to 49 and is 22 high, and the knob is 22 + 4 = 26 wide.
    // Off, the knob starts at 3 - 2 = 1; on, at 49 - 26 + 2 = 25 and ends at 51. It thus overhangs
    // the track by 2 px on either side and still stays inside the widget, where painting is
    // clipped.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(rect()).adjusted(3, 5, -3, -5);
        const QColor on = huePimpOnColor();
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? QColor(on.red(), on.green(), on.blue(), 150) : QColor(255, 255, 255, 60));
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const double d = track.height() + 4;
        const double x = isChecked() ? track.right() - d + 2 : track.left() - 2;
        painter.setBrush(isChecked() ? on : QColor(0xBD, 0xBD, 0xBD));
        painter.drawEllipse(QRectF(x, track.center().y() - d / 2, d, d));
        if (hasFocus())
            zelvaneDrawFocusRing(painter, QRectF(rect()), height() / 2.0);
    }
};

} // namespace

// ---- The list ----------------------------------------------------------------------

HueJournalListView::HueJournalListView(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("journalList"));
    setAccessibleName(QStringLiteral("Événements du journal"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // refresh() keeps the top entry in place by adding pixel offsets to the scroll bar's value,
    // which only works when the bar counts pixels and not items.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setResizeMode(QListView::Adjust);
    // Cards differ in height with their message; with uniform sizes the view would give each row
    // the height of the first.
    setUniformItemSizes(false);
    setWordWrap(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(24);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(palette);
    // setItemDelegate() does not take ownership, so the view is passed as parent to delete the
    // delegate with it.
    setItemDelegate(new JournalCardDelegate(this));
}

// Empty when the view has another model, no model or no selection. selectedIndexes() promises no
// sorted order and the rows are passed on as they come, so the order of the text rests on
// exportLines().
QString HueJournalListView::selectedText() const
{
    const auto *journal = qobject_cast<const HueJournalListModel *>(model());
    if (!journal || !selectionModel())
        return {};
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        rows.append(index.row());
    return journal->exportLines(rows);
}

void HueJournalListView::keyPressEvent(QKeyEvent *event)
{
    // Handled before the base class, whose own copy would put just the current item's display text
    // on the clipboard. With nothing selected the clipboard keeps its content, but the key still
    // counts as handled and goes no further.
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void HueJournalListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Wrapped messages change height with the width.
    scheduleDelayedItemsLayout();
}

// ---- The screen --------------------------------------------------------------------

HueErrorJournalScreen::HueErrorJournalScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("errorJournalScreen"));
    setAccessibleName(QStringLiteral("JOURNAL D’ERREURS"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The plain header bar.
    auto *bar = new ZelvanePanel(QColor::fromRgba(0xFF101010), 0, this);
    bar->setObjectName(QStringLiteral("errorJournalHeader"));
    bar->setFixedHeight(56);
    {
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 0, 16, 0);
        row->setSpacing(8);
        auto *back = new ZelvaneIconButton(QStringLiteral("Retour"), bar);
        back->setObjectName(QStringLiteral("errorJournalBack"));
        back->setAccessibleName(QStringLiteral("Retour"));
        back->setText(zelvaneIconText(material_icons::arrowBack));
        back->setFont(zelvaneIconFont(24));
        back->setAutoRaise(true);
        back->setCursor(Qt::PointingHandCursor);
        back->setFixedSize(40, 40);
        zelvaneSetTextColor(back, Qt::white);
        connect(back, &QAbstractButton::clicked, this, [this] { closeScreen(); });
        row->addWidget(back);
        auto *title = plainText(QStringLiteral("JOURNAL D’ERREURS"), 18, QFont::Bold, Qt::white, bar);
        title->setObjectName(QStringLiteral("errorJournalTitle"));
        // plainText() turns wrapping on; in a bar of fixed height the title has to stay on one
        // line.
        title->setWordWrap(false);
        row->addWidget(title, 1);
    }
    outer->addWidget(bar);

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("errorJournalBody"));
    body->setMaximumWidth(820);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 18, 20, 12);
    column->setSpacing(10);

    auto *heading = plainText(QStringLiteral("Pour notre diagnostic"), 24, QFont::Black, Qt::white, body);
    heading->setObjectName(QStringLiteral("errorJournalHeading"));
    column->addWidget(heading);
    column->addWidget(plainText(QStringLiteral("Journal local à cet appareil. Tu peux le copier ou l’envoyer au support. "
                                               "Il reste conservé quand tu vides les notifications."),
                                14, QFont::Normal, QColor(255, 255, 255, 190), body));
    m_importErrorLabel = plainText(QString(), 14, QFont::Medium, QColor::fromRgba(kOrange), body);
    m_importErrorLabel->setObjectName(QStringLiteral("errorJournalImportError"));
    m_importErrorLabel->hide();
    column->addWidget(m_importErrorLabel);

    m_copyButton = zelvaneDetailActionButton(huePimpOnColor(), kCopyIcon, QStringLiteral("COPIER LE JOURNAL"),
                                             [this] { copyJournal(); },
                                             {.key = QStringLiteral("errorJournalCopy"), .translated = false}, body);
    column->addWidget(m_copyButton);

    {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plainText(QStringLiteral("Contexte PRÉSENCE"), 15, QFont::Bold, Qt::white, body));
        texts->addWidget(plainText(QStringLiteral("Détection, attente et confirmation des lampes"), 13, QFont::Normal,
                                   QColor(255, 255, 255, 160), body));
        row->addLayout(texts, 1);
        auto *toggle = new PresenceSwitch(body);
        toggle->setObjectName(QStringLiteral("errorJournalPresence"));
        toggle->setAccessibleName(QStringLiteral("Contexte PRÉSENCE"));
        // The switch starts from m_showPresence, so the two agree from the outset. Later changes
        // from either side pass through setShowPresence(), which keeps them equal.
        toggle->setChecked(m_showPresence);
        connect(toggle, &QAbstractButton::toggled, this, [this](bool on) { setShowPresence(on); });
        m_presenceSwitch = toggle;
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        column->addLayout(row);
    }

    m_count = plainText(QString(), 13, QFont::Normal, QColor(255, 255, 255, 170), body);
    m_count->setObjectName(QStringLiteral("errorJournalCount"));
    column->addWidget(m_count);
    m_empty = plainText(QStringLiteral("Aucune erreur ni aucun avertissement enregistré."), 14, QFont::Normal,
                        QColor(255, 255, 255, 200), body);
    m_empty->setObjectName(QStringLiteral("errorJournalEmpty"));
    column->addWidget(m_empty);

    m_model = new HueJournalListModel(this);
    m_list = new HueJournalListView(body);
    m_list->setModel(m_model);
    column->addWidget(m_list, 1);

    m_supportButton = zelvaneDetailActionButton(huePimpOnColor(), kSupportIcon, QStringLiteral("Envoyer au support Zelvane"),
                                                [this] { zelvaneSpawn(openSupportDialog(), "envoi au support"); },
                                                {.key = QStringLiteral("errorJournalSupport"), .translated = false}, body);
    column->addWidget(m_supportButton);
    auto *footnote = plainText(QStringLiteral("Les 1 000 derniers événements utiles sont conservés. Le journal ne peut pas "
                                              "enregistrer un événement que le système ne transmet pas à Zelvane."),
                               11, QFont::Normal, QColor(255, 255, 255, 130), body);
    footnote->setObjectName(QStringLiteral("errorJournalFootnote"));
    column->addWidget(footnote);

    auto *centring = new QHBoxLayout;
    centring->setContentsMargins(0, 0, 0, 0);
    // The body takes nearly all the width until it reaches its maximum of 820; only then do the
    // two equal stretches grow. A window 1220 wide leaves 200 on each side.
    centring->addStretch(1);
    centring->addWidget(body, 1000);
    centring->addStretch(1);
    outer->addLayout(centring, 1);

    // The message bar, over the bottom of the screen.
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("errorJournalMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(textFont(14, QFont::Medium));
    m_message->setMargin(12);
    m_message->setAutoFillBackground(true);
    QPalette barPalette = m_message->palette();
    barPalette.setColor(QPalette::Window, QColor::fromRgba(0xFF323232));
    m_message->setPalette(barPalette);
    zelvaneSetTextColor(m_message, Qt::white);
    // The bar is in no layout: it stays hidden until showMessage(), and placeMessage() sets its
    // geometry.
    m_message->hide();

    setTabOrder(m_copyButton, m_presenceSwitch);
    setTabOrder(m_presenceSwitch, m_list);
    setTabOrder(m_list, m_supportButton);
}

HueErrorJournalScreen::~HueErrorJournalScreen() = default;

// Serves both the switch and outside callers. The field is set before setChecked(), because that
// call emits toggled and comes straight back here, where the first test then ends it. Without that
// order the nested call would refresh the list too.
void HueErrorJournalScreen::setShowPresence(bool show)
{
    if (m_showPresence == show)
        return;
    m_showPresence = show;
    if (m_presenceSwitch->isChecked() != show)
        m_presenceSwitch->setChecked(show);
    refresh();
}

// A widget can be shown again without having been hidden by the program, so each watch is
// connected only when none is held; otherwise every change would be handled twice. The watches
// come before refresh(), which shows what is already stored without waiting for the import.
void HueErrorJournalScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_journalWatch)
        m_journalWatch = connect(&hueErrorJournalRevision(), &RevisionNotifier::changed, this, [this] { scheduleRefresh(); });
    if (!m_historyWatch)
        m_historyWatch = connect(&hueNotificationsRevision(), &RevisionNotifier::changed, this,
                                 [this] { zelvaneSpawn(importHistory(), "import du journal"); });
    refresh();
    zelvaneSpawn(importHistory(), "import du journal");
}

// Changes made while hidden are not followed; the refresh and import in showEvent() make up for
// them. Clearing the handles lets showEvent() see that it has to connect again.
void HueErrorJournalScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    disconnect(m_journalWatch);
    disconnect(m_historyWatch);
    m_journalWatch = {};
    m_historyWatch = {};
}

void HueErrorJournalScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void HueErrorJournalScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeMessage();
}

void HueErrorJournalScreen::scheduleRefresh()
{
    // Writes that come together refresh the list once, on the next turn.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refreshing, so a write that arrives during the refresh queues another
            // one and is not lost. The screen may have been hidden since the call was queued, in
            // which case the next showEvent() refreshes.
            m_refreshQueued = false;
            if (isVisible())
                refresh();
        },
        Qt::QueuedConnection);
}

void HueErrorJournalScreen::refresh()
{
    const QList<HueNotificationItem> journal = readHueErrorJournal();
    QList<HueNotificationItem> listed;
    listed.reserve(journal.size());
    for (const HueNotificationItem &entry : journal)
        if (m_showPresence || hueNotificationJournalOnly(entry))
            listed.append(entry);

    // The entry at the top of the view stays where it is, unless the view
    // shows the top of the list (new entries then come into view).
    QScrollBar *bar = m_list->verticalScrollBar();
    // The entry itself is remembered and not its row, because new entries shift the row numbers
    // and setEntries() replaces the list the index points into.
    std::optional<HueNotificationItem> anchor;
    int anchorTop = 0;
    if (bar->value() > 0) {
        const QModelIndex top = m_list->indexAt(QPoint(4, 1));
        if (top.isValid()) {
            anchor = m_model->entries().value(top.row());
            anchorTop = m_list->visualRect(top).top();
        }
    }
    m_model->setEntries(std::move(listed));
    if (anchor) {
        const int row = m_model->rowOf(*anchor);
        if (row >= 0) {
            // Lays the rows out now, not on a later turn, so that the rectangle read next and the
            // scroll bar's range belong to the new entries.
            m_list->doItemsLayout();
            // Moves the view by the distance the entry has travelled. If its top was at -20 and
            // two cards of 100 px came in above it, it is now at 180, and the bar advances by 180
            // + 20 = 200. An entry no longer listed gives a negative row and the position is left
            // alone.
            bar->setValue(bar->value() + m_list->visualRect(m_model->index(row)).top() - anchorTop);
        }
    }

    const int shown = m_model->rowCount();
    m_count->setText(QString::number(shown) + QStringLiteral(" événement(s) affiché(s) · ") +
                     QString::number(journal.size()) + QStringLiteral(" conservé(s)"));
    m_empty->setVisible(shown == 0);
    m_list->setVisible(shown > 0);
    // Depends on the stored journal and not on the rows shown: both actions use all of it, so they
    // stay available when the filter leaves the list empty.
    m_copyButton->setEnabled(!journal.isEmpty());
    m_supportButton->setEnabled(!journal.isEmpty());
}

// Offers the full notification history, overflow included, to the journal. Several runs may
// overlap, as each notification change starts one; the last to finish decides whether the error
// line shows.
QCoro::Task<> HueErrorJournalScreen::importHistory()
{
    QPointer<HueErrorJournalScreen> self(this);
    const HueNotificationReadOptions everything{.includeOverflow = true};
    const bool stored = co_await rememberHueErrorJournal(readHueNotifications(everything));
    // The screen may have been destroyed or hidden during the wait, so self is tested before any
    // member is touched. A hidden screen keeps its earlier error state until the import that
    // showEvent() starts.
    if (!self || !self->isVisible())
        co_return;
    if (stored)
        self->m_importError.reset();
    else
        self->m_importError = kImportError;
    self->m_importErrorLabel->setText(self->m_importError.value_or(QString()));
    self->m_importErrorLabel->setVisible(bool(self->m_importError));
}

void HueErrorJournalScreen::copyJournal()
{
    QApplication::clipboard()->setText(hueErrorJournalExport(readHueErrorJournal()));
    showMessage(QStringLiteral("Journal copié. Tu peux le coller dans notre chat."), 4000);
}

QCoro::Task<> HueErrorJournalScreen::openSupportDialog()
{
    // The text is fixed when the dialog is created; events written while it is open are not part
    // of what it was given.
    auto *dialog = new HueSupportJournalDialog(hueErrorJournalExport(readHueErrorJournal()), this);
    QPointer<HueErrorJournalScreen> self(this);
    // The callback belongs to the dialog and may be called late, so it holds a guarded pointer and
    // drops the message when the screen no longer exists.
    dialog->onMessage = [self](const QString &text, int ms) {
        if (self)
            self->showMessage(text, ms);
    };
    co_await zelvaneRunDialog(dialog, [](HueSupportJournalDialog &) { return true; });
}

// pop() acts on the page on top, so it is called only while this screen is that page; otherwise
// another page would be closed in its place.
void HueErrorJournalScreen::closeScreen()
{
    if (ZelvaneNavigator *navigator = ZelvaneNavigator::of(this); navigator && navigator->canPop() &&
                                                                   navigator->currentPage() == this)
        navigator->pop();
}

// isVisible() is also false while the screen itself is hidden, so the result is then empty even if
// the bar has not timed out.
QString HueErrorJournalScreen::shownMessage() const { return m_message->isVisible() ? m_message->text() : QString(); }

void HueErrorJournalScreen::showMessage(const QString &text, int ms)
{
    m_message->setText(text);
    m_message->show();
    m_message->raise();
    placeMessage();
    m_messageTimer = zelvaneClock().startTimer(ms, [this] {
        // The hiding is queued because it resets m_messageTimer, and the timer must not be
        // destroyed inside its own callback.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_message->hide();
                m_messageTimer.reset();
            },
            Qt::QueuedConnection);
    });
}

// Called after each resize and by showMessage(), which must show the bar first because a hidden
// one is not placed.
void HueErrorJournalScreen::placeMessage()
{
    if (!m_message->isVisible())
        return;
    // At least 16 px stay free on each side and the bar never exceeds 560. A screen 1000 wide
    // gives 560 at x = 220, one 400 wide gives 368 at x = 16. The height follows from wrapping the
    // text at that width.
    const int barWidth = std::min(width() - 32, 560);
    const int barHeight = m_message->heightForWidth(barWidth);
    m_message->setGeometry((width() - barWidth) / 2, height() - barHeight - 24, barWidth, barHeight);
}
