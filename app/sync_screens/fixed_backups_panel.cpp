/*
 * Shows the account's fixed backups in a fold-out list and runs the actions on them one at a time.
 * A click goes through a start function to perform(), which marks the panel busy, awaits the
 * action's coroutine, turns exceptions into the message text and renders again. The actions ask
 * their questions through the dialogs, call HueFixedBackupApi and pass a fresh list to
 * setBackups(), which rebuilds the cards. The coroutines hold the panel through a Self that can
 * become null, so they test it after a wait before touching the panel.
 */
#include "sync_screens/fixed_backups_panel.h"

#include "base/revision_notifier.h"
#include "localization/published_texts.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "pimp/pimp_colors.h"
#include "sync_screens/fixed_backup_dialog.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/neon_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_text_widget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <exception>

namespace {

namespace glyphs {
// Code points from Unicode's private use area: they have a shape only in an icon font, not in the
// text font.
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t expandLess = 0xe5ce;
inline constexpr char16_t bookmarkAdd = 0xe598;
inline constexpr char16_t refresh = 0xe5d5;
} // namespace glyphs

// The French wording is itself what the text ids are looked up with, so editing one of these
// sentences also changes the lookup of its translation.
const QString kNote = QStringLiteral("Conservées dans ton compte jusqu’à leur suppression ou remplacement par toi.");
const QString kNone = QStringLiteral("Aucune sauvegarde fixe.");
const QString kCreateLabel = QStringLiteral("CRÉER UNE SAUVEGARDE FIXE");
const QString kCreated = QStringLiteral("Sauvegarde fixe enregistrée dans ton compte.");
const QString kRestored = QStringLiteral("Sauvegarde restaurée. Relance Zelvane pour appliquer tous les réglages.");
const QString kReplaceText = QStringLiteral("Son contenu sera remplacé par les réglages actuels de cet appareil.");
const QString kDeleteText = QStringLiteral("Cette sauvegarde fixe sera supprimée. Les réglages actuels restent conservés.");
const QString kRestoreText = QStringLiteral(
    "Les ambiances, PIMP, favoris Disco, automatisations et autres préférences synchronisées du compte et de cet "
    "appareil seront remplacés. Les autres appareils les récupéreront à leur prochaine synchronisation. Une sauvegarde "
    "de sécurité du compte sera conservée.\n\nAucune lampe ni animation ne sera démarrée par cette restauration.");

// "Remplacer « Maison » ?"
QString aboutBackup(const char *verb, const QString &name)
{
    return QString::fromUtf8(verb) + QStringLiteral(" « ") + name + QStringLiteral(" » ?");
}

QFont textFont(int pixelSize, QFont::Weight weight)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

ZelvaneText *fixedText(const QString &french, const char *name, QWidget *parent)
{
    // The id is derived from the whole sentence, so this suits fixed texts only; names and dates
    // go through givenText.
    auto *text = new ZelvaneText(french, {zelvaneTextId(french)}, parent);
    text->setObjectName(QString::fromLatin1(name));
    text->setWordWrap(true);
    return text;
}

// A one-line text as given (a name, a date), cut with "…" at its width.
ZelvaneText *givenText(const QString &shown, const QString &name, QWidget *parent)
{
    // An empty id list, since there is nothing to translate in a name or a date.
    auto *text = new ZelvaneText(shown, {}, parent);
    text->setObjectName(name);
    text->setMaxLines(1);
    text->setOverflow(ZelvaneText::Overflow::Ellipsis);
    // Ignored keeps the text's own width out of the layout: a long name is cut with "…" instead of
    // widening the card.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return text;
}

// The fold-out header: the arrow and the text, centred.
class FoldHeader : public HueFixedBackupRowButton {
public:
    explicit FoldHeader(QWidget *parent) : HueFixedBackupRowButton(parent)
    {
        m_radius = 12;
        setFont(textFont(14, QFont::Bold));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Texts published later change the wording and its width, so the header translates again.
        // With the header as context, the connection ends when it is destroyed.
        QObject::connect(&PublishedTexts::instance().revision(), &RevisionNotifier::changed, this, [this] { retranslate(); });
    }
    void showState(const QString &french, bool expanded)
    {
        m_french = french;
        m_expanded = expanded;
        setAccessibleName(french);
        retranslate();
    }
    // The extra 60 covers what paintContent takes away: for a text 200 wide the hint is 260, the
    // area 258 and the room 258 - 26 - 24 = 208, so nothing is cut at this size.
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(m_shown) + 60, 44}; }
    QSize minimumSizeHint() const override { return {120, 44}; }

protected:
    void paintContent(QPainter &painter, const QRectF &area) override
    {
        const QColor ink(255, 255, 255, 235);
        const QFontMetrics metrics(font());
        const int glyph = 26;
        // At least 1, because a very narrow header would otherwise give the elision a negative
        // width.
        const int room = std::max(1, int(area.width()) - glyph - 24);
        const QString shown = metrics.elidedText(m_shown, Qt::ElideRight, room);
        // Arrow and text are centred as one block: for a text of 200 the block is 226 wide and
        // starts 113 left of the middle. The arrow uses 22 of its 26, which leaves a gap of 4.
        const int width = glyph + metrics.horizontalAdvance(shown);
        const double left = area.center().x() - width / 2.0;
        zelvaneDrawGlyph(painter, QRectF(left, area.top(), 22, area.height()),
                         m_expanded ? glyphs::expandLess : glyphs::expandMore, ink, 22);
        painter.setFont(font());
        painter.setPen(ink);
        // One more than the measured width, so that rounding does not clip the last letter.
        painter.drawText(QRectF(left + glyph, area.top(), width - glyph + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }

private:
    void retranslate()
    {
        // The header mixes words with a count, so it is translated piece by piece. The new text
        // can have another width, hence updateGeometry() for the layout as well as update() for
        // the paint.
        m_shown = zelvaneTranslatedText(m_french, zelvaneSharedTextIds(), {.composite = true});
        setText(m_shown);
        updateGeometry();
        update();
    }
    QString m_french;
    QString m_shown;
    bool m_expanded = false;
};

} // namespace

const QString HueFixedBackupsPanel::kInterrupted =
    QStringLiteral("Connexion interrompue. Actualise la liste pour vérifier le résultat avant de réessayer.");

HueFixedBackupsPanel::HueFixedBackupsPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HueFixedBackupsPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *toggle = new FoldHeader(this);
    toggle->setObjectName(QStringLiteral("fixedBackupsToggle"));
    // Folding only changes what is shown, so it bypasses start() and works while an action is
    // running.
    connect(toggle, &QAbstractButton::clicked, this, [this] {
        m_expanded = !m_expanded;
        render();
    });
    m_toggle = toggle;
    column->addWidget(m_toggle);

    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("fixedBackupsList"));
    auto *listColumn = new QVBoxLayout(m_list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(10);
    auto *note = fixedText(kNote, "fixedBackupsNote", m_list);
    note->setFont(textFont(13, QFont::Normal));
    note->setAlignment(Qt::AlignCenter);
    zelvaneSetTextColor(note, QColor(255, 255, 255, 170));
    listColumn->addWidget(note);
    m_empty = fixedText(kNone, "fixedBackupsEmpty", m_list);
    m_empty->setFont(textFont(14, QFont::Normal));
    m_empty->setAlignment(Qt::AlignCenter);
    zelvaneSetTextColor(m_empty, QColor(255, 255, 255, 200));
    listColumn->addWidget(m_empty);
    // The cards have a layout of their own, so rebuildCards() can empty it without removing the
    // note and the empty text above.
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(10);
    listColumn->addLayout(m_cards);
    column->addWidget(m_list);

    m_create = new ZelvaneNeonAction(glyphs::bookmarkAdd, kCreateLabel, 0.47, 7400, this);
    m_create->setObjectName(QStringLiteral("fixedBackupCreate"));
    column->addWidget(m_create);

    m_refresh = new ZelvaneStyledButton(QStringLiteral("ACTUALISER"), {Qt::transparent, huePimpOnColor()},
                                        ZelvaneStyledButton::Kind::text, glyphs::refresh, this);
    m_refresh->setObjectName(QStringLiteral("fixedBackupsRefresh"));
    connect(m_refresh, &QAbstractButton::clicked, this, &HueFixedBackupsPanel::startRefresh);
    column->addWidget(m_refresh, 0, Qt::AlignHCenter);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("fixedBackupsProgress"));
    // A range from 0 to 0 makes QProgressBar show a moving busy indicator, as the actions report
    // no progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    m_progress->setAccessibleName(QStringLiteral("Action en cours"));
    column->addWidget(m_progress);

    // A failure or result text, translated piece by piece.
    m_messageText = new ZelvaneText(QString(), zelvaneSharedTextIds(), this);
    m_messageText->setObjectName(QStringLiteral("fixedBackupsMessage"));
    m_messageText->setComposite(true);
    m_messageText->setWordWrap(true);
    m_messageText->setAlignment(Qt::AlignCenter);
    m_messageText->setFont(textFont(14, QFont::Normal));
    zelvaneSetTextColor(m_messageText, QColor(255, 255, 255, 230));
    column->addWidget(m_messageText);

    // No list has been asked for yet: this sets up an empty, folded panel, and the first showing
    // fetches the backups.
    rebuildCards();
    render();
}

HueFixedBackupsPanel::~HueFixedBackupsPanel() = default;

QString HueFixedBackupsPanel::headerText() const
{
    // Folded and before the first list it reads "VOIR MES SAUVEGARDES FIXES — …/3"; unfolded with
    // two backups, "CACHER MES SAUVEGARDES FIXES — 2/3".
    return (m_expanded ? QStringLiteral("CACHER") : QStringLiteral("VOIR")) + QStringLiteral(" MES SAUVEGARDES FIXES — ")
        + (m_loaded ? QString::number(m_backups.size()) : QStringLiteral("…")) + QStringLiteral("/3");
}

void HueFixedBackupsPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing fetches the list; returning to the screen keeps what is there, and
    // ACTUALISER fetches it again.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    startRefresh();
}

// ---- Showing the state -----------------------------------------------------------------

void HueFixedBackupsPanel::render()
{
    // The cast holds because the constructor stores a FoldHeader in m_toggle.
    static_cast<FoldHeader *>(m_toggle)->showState(headerText(), m_expanded);
    m_list->setVisible(m_expanded);
    // Shown only once a list has arrived, so that an account not yet read is not reported as
    // having no backups.
    m_empty->setVisible(m_loaded && m_backups.isEmpty());
    for (QAbstractButton *button : std::as_const(m_cardButtons))
        button->setEnabled(!m_busy);
    // The create action is switched off by taking its handler away, not through setEnabled() as
    // the other buttons are.
    if (m_busy)
        m_create->setOnPressed({});
    else
        m_create->setOnPressed([this] { startCreate(); });
    // A message keeps the refresh button visible even when the list is folded, because the text
    // for a lost connection tells the user to refresh.
    m_refresh->setVisible(m_expanded || !m_message.isEmpty());
    m_refresh->setEnabled(!m_busy);
    m_progress->setVisible(m_busy);
    m_messageText->setSourceText(m_message);
    m_messageText->setVisible(!m_message.isEmpty());
    Q_EMIT changed();
}

void HueFixedBackupsPanel::rebuildCards()
{
    // Cleared first: these pointers belong to the cards about to be deleted, and render() goes
    // through the list.
    m_cardButtons.clear();
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        if (QWidget *card = item->widget()) {
            // Hidden at once and deleted from the event loop, so no old card stays visible beside
            // the new ones and none is destroyed while one of its buttons may still be handling a
            // click.
            card->hide();
            card->deleteLater();
        }
        // takeAt() hands the layout item over to the caller; deleting it does not delete the card.
        delete item;
    }
    for (qsizetype i = 0; i < m_backups.size(); ++i) {
        const HueFixedBackup &backup = m_backups[i];
        auto *card = new ZelvanePanel(QColor(255, 255, 255, 18), 16, m_list);
        card->setObjectName(QStringLiteral("fixedBackupCard%1").arg(i));
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(16, 12, 16, 12);
        cardColumn->setSpacing(2);
        auto *name = givenText(backup.name, QStringLiteral("fixedBackupName%1").arg(i), card);
        name->setFont(textFont(16, QFont::Bold));
        zelvaneSetTextColor(name, Qt::white);
        cardColumn->addWidget(name);
        // The readable date, a line break and the device.
        auto *date = givenText(zelvaneReadableSyncDate(backup.sourceDate), QStringLiteral("fixedBackupDetails%1").arg(i), card);
        auto *device = givenText(backup.deviceName, QStringLiteral("fixedBackupDevice%1").arg(i), card);
        for (ZelvaneText *line : {date, device}) {
            line->setFont(textFont(13, QFont::Normal));
            zelvaneSetTextColor(line, QColor(255, 255, 255, 170));
            cardColumn->addWidget(line);
        }
        cardColumn->addSpacing(8);
        auto *actions = new QHBoxLayout;
        actions->setSpacing(6);
        // The handlers capture only the card's index. It fits the current list because every new
        // list also builds new cards.
        const struct {
            const char *label;
            const char *name;
            ZelvaneButtonStyle style;
            std::function<void()> run;
        } buttons[] = {
            {"RESTAURER", "fixedBackupRestore", zelvaneRenameButtonStyle(), [this, i] { startRestore(i); }},
            {"RENOMMER", "fixedBackupRename", {QColor(255, 255, 255, 30), Qt::white}, [this, i] { startRename(i); }},
            {"SUPPRIMER", "fixedBackupDelete", zelvaneDeleteButtonStyle(), [this, i] { startDelete(i); }},
        };
        for (const auto &b : buttons) {
            auto *button = new ZelvaneStyledButton(QString::fromUtf8(b.label), b.style, ZelvaneStyledButton::Kind::filled,
                                                   std::nullopt, card);
            button->setObjectName(QString::fromLatin1(b.name) + QString::number(i));
            button->setFont(textFont(13, QFont::Bold));
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // In a narrow frame the three share what there is (their labels
            // then end with "…") rather than widen the card.
            button->setMinimumWidth(64);
            // connect() keeps its own copy of the function, so it outlives this local table.
            connect(button, &QAbstractButton::clicked, this, b.run);
            actions->addWidget(button);
            m_cardButtons << button;
        }
        cardColumn->addLayout(actions);
        m_cards->addWidget(card);
    }
}

// New cards come with enabled buttons and the header keeps its old count until render() runs. In
// an action, perform() does that at the end.
void HueFixedBackupsPanel::setBackups(QList<HueFixedBackup> backups)
{
    m_backups = std::move(backups);
    m_loaded = true;
    rebuildCards();
}

// ---- Running the actions -----------------------------------------------------------------

void HueFixedBackupsPanel::start(std::function<QCoro::Task<>(Self)> action)
{
    // A second click during an action is dropped, not queued.
    if (m_busy)
        return;
    // The task is not awaited: perform() runs on by itself and catches the action's exceptions,
    // since no caller is there to receive them.
    perform(Self(this), std::move(action));
}

void HueFixedBackupsPanel::startRefresh() { start(&HueFixedBackupsPanel::refresh); }
void HueFixedBackupsPanel::startCreate() { start(&HueFixedBackupsPanel::create); }

void HueFixedBackupsPanel::startRename(qsizetype index)
{
    // The backup is copied at the click. The action may wait long in a dialog, and its target must
    // stay the same even if the list is replaced meanwhile.
    if (index >= 0 && index < m_backups.size())
        start([backup = m_backups[index]](Self self) { return rename(self, backup); });
}

void HueFixedBackupsPanel::startDelete(qsizetype index)
{
    if (index >= 0 && index < m_backups.size())
        start([backup = m_backups[index]](Self self) { return remove(self, backup); });
}

void HueFixedBackupsPanel::startRestore(qsizetype index)
{
    if (index >= 0 && index < m_backups.size())
        start([backup = m_backups[index]](Self self) { return restore(self, backup); });
}

QCoro::Task<> HueFixedBackupsPanel::perform(Self self, std::function<QCoro::Task<>(Self)> action)
{
    // Checked again here, where the flag is set, so perform() keeps to one action at a time by
    // itself.
    if (!self || self->m_busy)
        co_return;
    self->m_busy = true;
    // Clears the previous result before the action starts, so any message left at the end comes
    // from this one.
    self->m_message.clear();
    self->render();
    std::optional<QString> failure;
    try {
        // The function object is a parameter held by this coroutine, so what its lambda captured
        // stays alive throughout the wait.
        co_await action(self);
    } catch (const HueFixedBackupException &error) {
        // The API's own exception brings a text to show; any other one gets the general text,
        // which asks the user to check the list before trying again.
        failure = error.message();
    } catch (...) {
        failure = kInterrupted;
    }
    // The panel can be destroyed during the wait; then neither the message nor the busy flag may
    // be touched.
    if (!self)
        co_return;
    // Without a failure the message the action has set stays, such as kCreated. A cancelled action
    // returns normally, so it ends here too and frees the buttons with no message.
    if (failure)
        self->m_message = *failure;
    self->m_busy = false;
    self->render();
}

QCoro::Task<> HueFixedBackupsPanel::refresh(Self self)
{
    // The API object is a local of the coroutine, so it lives until the awaited reply is in.
    HueFixedBackupApi api;
    QList<HueFixedBackup> backups = co_await api.list();
    // If list() throws, this is skipped and the cards of the previous list stay.
    if (self)
        self->setBackups(std::move(backups));
}

QCoro::Task<> HueFixedBackupsPanel::create(Self self)
{
    HueFixedBackupApi api;
    // The count decides the next step, so it is taken from a fresh list: another device may have
    // added or removed backups since the last one.
    QList<HueFixedBackup> backups = co_await api.list();
    if (!self)
        co_return;
    self->setBackups(backups);
    // The action is still busy, so the new cards' buttons are enabled until this render disables
    // them; it also corrects the count before a dialog opens.
    self->render();
    std::optional<HueFixedBackup> replaced;
    // With two backups it goes straight to the name; with three, one must be chosen and its
    // replacement confirmed first.
    if (backups.size() >= 3) {
        const std::optional<qsizetype> chosen = co_await hueAskFixedBackupToReplace(self->window(), backups);
        if (!self || !chosen)
            co_return;
        // The index refers to the local list the dialog showed, not to m_backups, so it cannot
        // slip to another backup.
        const HueFixedBackup backup = backups[*chosen];
        const bool confirmed = co_await hueConfirmFixedBackupAction(self->window(), aboutBackup("Remplacer", backup.name), kReplaceText);
        if (!self || !confirmed)
            co_return;
        replaced = backup;
    }
    const std::optional<QString> name = co_await hueAskFixedBackupName(self->window(), QString());
    if (!self || !name)
        co_return;
    // Nothing is sent before this point, so cancelling any of the questions leaves the account as
    // it was. replaced is empty unless a backup was chosen.
    co_await api.create(*name, replaced);
    QList<HueFixedBackup> after = co_await api.list();
    if (!self)
        co_return;
    self->setBackups(std::move(after));
    // Unfolds the list so that the new backup can be seen; the render at the end of perform()
    // shows this and the message.
    self->m_expanded = true;
    self->m_message = kCreated;
}

QCoro::Task<> HueFixedBackupsPanel::rename(Self self, HueFixedBackup backup)
{
    HueFixedBackupApi api;
    // A null context makes the question answer none, so a panel that has gone needs no separate
    // check before it.
    const std::optional<QString> name = co_await hueAskFixedBackupName(self ? self->window() : nullptr, backup.name);
    if (!self || !name)
        co_return;
    const HueFixedBackupChangeOptions options{.name = *name};
    co_await api.change(QStringLiteral("rename"), backup, options);
    // The list is read back instead of edited here, so the cards show what the account now holds.
    QList<HueFixedBackup> backups = co_await api.list();
    if (self)
        self->setBackups(std::move(backups));
}

QCoro::Task<> HueFixedBackupsPanel::remove(Self self, HueFixedBackup backup)
{
    HueFixedBackupApi api;
    const bool confirmed =
        co_await hueConfirmFixedBackupAction(self ? self->window() : nullptr, aboutBackup("Supprimer", backup.name), kDeleteText);
    // One test covers both a refusal and a panel destroyed while the dialog was open; either way
    // nothing is deleted.
    if (!self || !confirmed)
        co_return;
    co_await api.change(QStringLiteral("delete"), backup);
    QList<HueFixedBackup> backups = co_await api.list();
    if (self)
        self->setBackups(std::move(backups));
}

QCoro::Task<> HueFixedBackupsPanel::restore(Self self, HueFixedBackup backup)
{
    HueFixedBackupApi api;
    const bool confirmed =
        co_await hueConfirmFixedBackupAction(self ? self->window() : nullptr, aboutBackup("Restaurer", backup.name), kRestoreText);
    if (!self || !confirmed)
        co_return;
    co_await api.restore(backup);
    // The list is not fetched again: only the message changes, and it asks for a restart.
    if (self)
        self->m_message = kRestored;
}
