/*
 * Builds the automation page's modal pop-ups on one shared frame and hands their outcome to
 * awaiting callers. A derived constructor fills the body or a scrolling list, then usually gives
 * `addButtons()` a callback that stores the result and accepts; choice rows do the same without a
 * confirming button. Edits stay in the dialog's own members until then, so a result still unset
 * after closing means a dismissal. The coroutines create the dialog on their context's window,
 * await `zelvaneRunDialog()` and read that result. Heights and first focus are settled in
 * `showEvent()`, once the derived constructors have added their rows.
 */
#include "auto/auto_popups_dialog.h"

#include "ambiances/ambiance_catalogue.h"
#include "auto/auto_parts_widget.h"
#include "base/async.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "main_state/main_navigation.h"
#include "pimp/pimp_colors.h"
#include "widgets/dialog_wait.h"
#include "widgets/focus_ring.h"
#include "widgets/lamp_action_dialog.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_text_widget.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr QRgb kPopupSurface = 0xFF1E1E1E;
const QColor kLightGrey(0xBD, 0xBD, 0xBD);

// The height that the pop-up's limits are computed from: that of the parent's top-level window,
// else the free area of the screen, else 720 when there is no screen either.
int windowHeight(const QWidget *dialog)
{
    if (const QWidget *parent = dialog->parentWidget())
        return parent->window()->height();
    return dialog->screen() ? dialog->screen()->availableGeometry().height() : 720;
}

ZelvaneText *popupText(const QString &french, int size, bool bold, const QColor &color, QWidget *parent)
{
    // The French wording is both the text given to the widget and the input its text id is
    // computed from, so rewording a label also changes the id that is looked up.
    auto *text = new ZelvaneText(french, {zelvaneTextId(french)}, parent);
    text->setFont(autoFont(size, bold));
    zelvaneSetTextColor(text, color);
    return text;
}

// A one-pixel line in faint white (alpha 40 of 255); the fixed height keeps the column layout from
// stretching it.
QWidget *divider(QWidget *parent)
{
    auto *line = new ZelvanePanel(QColor(255, 255, 255, 40), 0, parent);
    line->setFixedHeight(1);
    return line;
}

} // namespace

// ---- Header and frame ----------------------------------------------------------------------

QWidget *autoPopupHeader(const QString &title, std::function<void()> onClose, QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("autoPopupHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Balances the close button and its 4 px margin on the other side, so the title is centred
    // close to the middle of the dialog and not of the space left over.
    row->addSpacing(48);
    const QString shown = autoPopupTitle(title);
    auto *text = popupText(shown, 18, true, huePimpOnColor(), header);
    text->setObjectName(QStringLiteral("autoPopupTitle"));
    text->setAlignment(Qt::AlignCenter);
    text->setMaxLines(1);
    text->setOverflow(ZelvaneText::Overflow::Ellipsis);
    // With the Ignored policy the title's own width does not count in the layout: a long title is
    // cut with an ellipsis instead of widening the dialog.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(text, 1);
    auto *close = new AutoGlyphButton(auto_glyphs::close, kLightGrey, 40, QStringLiteral("Fermer"), header);
    close->setObjectName(QStringLiteral("autoPopupClose"));
    // The callback is moved into the connection, which has the header as its context and so ends
    // with it. An empty `onClose` is allowed: the button then does nothing.
    QObject::connect(close, &QAbstractButton::clicked, header, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    row->addWidget(close);
    row->addSpacing(4);
    return header;
}

// Sets up the frame that derived constructors fill: `m_column` holds the header, then `m_body`,
// and later the buttons. The body is already in the column when `addButtons()` appends its row, so
// widgets added to the body afterwards still appear above the buttons.
AutoPopupDialog::AutoPopupDialog(const QString &title, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(autoPopupTitle(title));
    setModal(true);
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, QColor::fromRgba(kPopupSurface));
    setPalette(surface);
    // Width follows the parent's window less 24 px. A 360 px window gives 336 as both minimum and
    // maximum, a 1000 px one 380 to 976, a 200 px one 260 to 300; without a parent it is 380 to
    // 400. The two bounds, 260 below and 300 above, keep the minimum from exceeding the maximum on
    // narrow windows.
    const int room = parent ? parent->window()->width() - 24 : 400;
    setMinimumWidth(std::clamp(room, 260, 380));
    setMaximumWidth(std::max(room, 300));

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 12, 16, 16);
    m_column->setSpacing(10);
    // Closing from the header goes through `reject()` like the cancel button, so no result is
    // stored.
    m_column->addWidget(autoPopupHeader(title, [this] { reject(); }, this));
    m_body = new QVBoxLayout;
    m_body->setSpacing(6);
    m_column->addLayout(m_body, 1);
}

// Returns the column inside the scroll area, to which the caller adds its rows. The area is also
// recorded in `m_lists`, because its height can only be worked out from the rows once they exist;
// `showEvent()` does that.
QVBoxLayout *AutoPopupDialog::addScrollingList(const QString &name)
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because `setWidget()` takes ownership. Its layout is installed
    // before that call, as QScrollArea requires for the content to show.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(2);
    scroll->setWidget(content);
    zelvaneClearScrollBackground(scroll);
    m_body->addWidget(scroll, 1);
    m_lists << scroll;
    return column;
}

// Adds the bottom row and remembers the confirming button, which `keyPressEvent()` clicks on
// Return and `showEvent()` may focus. The button does not close the dialog by itself: `onConfirm`
// has to store the result and call `accept()`. It is called without a test, so it must not be
// empty.
void AutoPopupDialog::addButtons(const QString &confirmLabel, std::function<void()> onConfirm)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *cancel = zelvaneDialogCancelButton(this);
    cancel->setObjectName(QStringLiteral("autoPopupCancel"));
    cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    auto *confirm = new ZelvaneStyledButton(confirmLabel, zelvaneRenameButtonStyle(), ZelvaneStyledButton::Kind::filled,
                                            std::nullopt, this);
    confirm->setObjectName(QStringLiteral("autoPopupConfirm"));
    confirm->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(confirm, &QAbstractButton::clicked, this, [onConfirm = std::move(onConfirm)] { onConfirm(); });
    row->addWidget(cancel, 1);
    row->addWidget(confirm, 1);
    m_column->addLayout(row);
    m_confirm = confirm;
}

// Return and Enter press the confirming button, whichever other child has the focus, when the key
// reaches the dialog. Without such a button, as in the effect and speed choices, they press the
// focused button, here a choice row.
void AutoPopupDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_confirm)
            m_confirm->click();
        else if (auto *focused = qobject_cast<QAbstractButton *>(focusWidget()))
            focused->click();
        // Stops here so that QDialog does not also act on the key by clicking its own default
        // button. Other keys go on to QDialog, which turns Escape into `reject()`.
        return;
    }
    QDialog::keyPressEvent(event);
}

void AutoPopupDialog::showEvent(QShowEvent *event)
{
    // The keyboard starts on the first choice (or the confirming button),
    // not on the close button.
    QWidget *focused = focusWidget();
    // `focusWidget()` already reports a child that asked for the focus before the dialog was
    // shown. The rename field and the first choice row do so while being built, and are therefore
    // left alone.
    if (!focused || focused->objectName() == QStringLiteral("autoPopupClose")) {
        QWidget *first = findChild<AutoCheckRow *>();
        if (!first)
            first = m_confirm;
        // Null when the dialog has neither a check row nor a confirming button; the focus then
        // stays as it is.
        if (first)
            first->setFocus(Qt::OtherFocusReason);
    }
    // Worked out at each showing, from the rows and window as they are then. For a 720 px window
    // the dialog may reach 590 px and a list 403: rows needing 300 px give a list minimum of 304,
    // while rows needing 900 give 403 for both limits and the rest scrolls. The 200 px floor keeps
    // the dialog usable in a very low window.
    const int tall = windowHeight(this);
    setMaximumHeight(std::max(200, int(tall * 0.82)));
    for (QScrollArea *list : m_lists) {
        const int wanted = list->widget()->sizeHint().height() + 4;
        list->setMinimumHeight(std::min(wanted, int(tall * 0.56)));
        list->setMaximumHeight(int(tall * 0.56));
    }
    QDialog::showEvent(event);
}

// ---- Rename ----------------------------------------------------------------------------------

AutoRenameDialog::AutoRenameDialog(const QString &name, QWidget *parent)
    : AutoPopupDialog(QStringLiteral("Renommer le timer"), parent)
{
    // The result is the trimmed text even when that is empty; `renameAutomationTimer()` passes it
    // on to `automationRenameResult()`, which settles what counts as a name.
    setObjectName(QStringLiteral("autoRenameDialog"));
    auto *label = popupText(QStringLiteral("Nom du timer"), 13, false, kLightGrey, this);
    body()->addWidget(label);
    m_field = new QLineEdit(name, this);
    m_field->setObjectName(QStringLiteral("autoRenameField"));
    m_field->setFont(autoFont(16));
    m_field->setAccessibleName(QStringLiteral("Nom du timer"));
    body()->addWidget(m_field);
    addButtons(QStringLiteral("OK"), [this] {
        m_result = m_field->text().trimmed();
        accept();
    });
    // Asking for the focus here makes `showEvent()` keep it on the field; otherwise it would move
    // to the OK button.
    m_field->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<std::optional<QString>> renameAutomationTimer(QPointer<QWidget> context, QString name)
{
    // The context is a weak pointer, so a widget destroyed before the coroutine runs gives nothing
    // instead of a dialog. It is not used again after the await, when it may be gone.
    if (!context)
        co_return std::nullopt;
    auto *dialog = new AutoRenameDialog(name, context->window());
    const std::optional<QString> typed =
        co_await zelvaneRunDialog(dialog, [](AutoRenameDialog &d) { return d.result(); });
    if (!typed)
        co_return std::nullopt;
    co_return automationRenameResult(*typed);
}

// ---- The list pop-up ---------------------------------------------------------------------------

AutoSelectListDialog::AutoSelectListDialog(const QStringList &items, const QStringList &selected, const QString &title,
                                           QWidget *parent)
    : AutoPopupDialog(title, parent), m_items(items), m_selection(selected)
{
    // Each tap changes `m_selection`, and the ticks are then redrawn from it, so the list of names
    // is the one source of the state. OK copies it to the result; an empty list is a valid result,
    // distinct from the unset one of a dismissal.
    setObjectName(QStringLiteral("autoSelectListPopup"));
    QVBoxLayout *list = addScrollingList(QStringLiteral("autoSelectList"));
    for (int i = 0; i < m_items.size(); ++i) {
        auto *row = new AutoCheckRow(m_items[i], false, huePimpOnColor());
        row->setObjectName(QStringLiteral("autoSelectRow-") + QString::number(i));
        // Captured by value: the handler runs long after this loop has ended.
        const QString name = m_items[i];
        connect(row, &AutoCheckRow::tapped, this, [this, name](bool wanted) {
            m_selection = automationToggleName(m_selection, name, wanted);
            refresh();
        });
        list->addWidget(row);
        m_rows << row;
    }
    list->addStretch(1);
    addButtons(QStringLiteral("OK"), [this] {
        m_result = m_selection;
        accept();
    });
    refresh();
}

// Rows and items share their indexes. Ticks go by name: with items A, B and selection X, A, row A
// is ticked and B is not, while X has no row but stays in the selection. Two items of the same
// name are ticked together.
void AutoSelectListDialog::refresh()
{
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setTicked(m_selection.contains(m_items[i]));
}

QCoro::Task<std::optional<QStringList>> showSelectListPopup(QPointer<QWidget> context, QStringList items,
                                                             QStringList selected, QString title)
{
    if (!context)
        co_return std::nullopt;
    // When opened from the targets pop-up, the context is that dialog, which is its own window, so
    // the list becomes its child and opens above it.
    auto *dialog = new AutoSelectListDialog(items, selected, title, context->window());
    co_return co_await zelvaneRunDialog(dialog, [](AutoSelectListDialog &d) { return d.result(); });
}

// ---- The targets pop-up ---------------------------------------------------------------------------

// Names shown as chips that wrap under each other, or "Aucune sélection".
class AutoChips : public QWidget {
public:
    explicit AutoChips(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The height depends on how the chips wrap, so the policy has to announce
        // height-for-width; layouts consult that flag before calling `heightForWidth()`.
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setNames(const QStringList &names)
    {
        if (names == m_names)
            return;
        m_names = names;
        setAccessibleName(names.join(QStringLiteral(", ")));
        // Other names may need another number of lines: the layout must ask for the height again,
        // and a repaint alone would leave the old one.
        updateGeometry();
        update();
    }
    const QStringList &names() const { return m_names; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layoutChips(width, nullptr); }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }
    // Before the first layout there may be no width to measure with; 240 then stands in, the same
    // width as in `sizeHint()`.
    QSize minimumSizeHint() const override { return {60, heightForWidth(width() > 0 ? width() : 240)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        layoutChips(width(), &painter);
    }

private:
    // Places the chips and returns the height used, drawing only when given a painter. Measuring
    // and painting share this one pass so that the reserved height fits what is drawn. With a 16
    // px font height a chip is 26 high; chips 90 and 80 wide in a width of 160 do not fit side by
    // side (96 + 80 = 176), so the second goes to y = 32 and the result is 58.
    int layoutChips(int width, QPainter *painter) const
    {
        const QFont font = autoFont(13);
        const QFontMetrics metrics(font);
        const int h = metrics.height() + 10;
        // Without names the placeholder takes the height of one chip line, so the widget does not
        // collapse to nothing.
        if (m_names.isEmpty()) {
            if (painter) {
                painter->setFont(font);
                painter->setPen(QColor(255, 255, 255, 120));
                painter->drawText(QRect(4, 0, width - 4, h), Qt::AlignVCenter | Qt::AlignLeft,
                                  zelvaneTranslatedText(QStringLiteral("Aucune sélection"), {zelvaneTextId(u"Aucune sélection")}));
            }
            return h;
        }
        int x = 0;
        int y = 0;
        for (const QString &name : m_names) {
            // The 20 px taken off are the chip's side padding, so a long name is shortened to fill
            // at most the whole row. The lower bound keeps a positive text width when the widget
            // is very narrow.
            const QString shown = metrics.elidedText(name, Qt::ElideRight, std::max(20, width - 20));
            const int w = metrics.horizontalAdvance(shown) + 20;
            // The test on x keeps the first chip of a row in place even if it is too wide;
            // wrapping it would only leave an empty row above.
            if (x > 0 && x + w > width) {
                x = 0;
                y += h + 6;
            }
            if (painter) {
                const QColor on = huePimpOnColor();
                painter->setPen(QPen(on, 1));
                painter->setBrush(QColor(on.red(), on.green(), on.blue(), 40));
                // The half-pixel inset puts the 1 px outline on pixel centres, so it is drawn
                // sharp and inside the chip; a radius of half the height makes the ends round.
                painter->drawRoundedRect(QRectF(x + 0.5, y + 0.5, w - 1, h - 1), h / 2.0, h / 2.0);
                painter->setFont(font);
                painter->setPen(Qt::white);
                painter->drawText(QRect(x, y, w, h), Qt::AlignCenter, shown);
            }
            x += w + 6;
        }
        return y + h;
    }
    QStringList m_names;
};

namespace {

// A bar with a title and a plus icon that opens the list pop-up.
AutoRowButton *addBar(const QString &title, QWidget *parent)
{
    auto *bar = new AutoRowButton(auto_glyphs::add, huePimpOnColor(), parent);
    bar->setRowText(title);
    return bar;
}

const char *kindName(AutomationKind kind)
{
    // The result ends the object names of the same-lamps rows. Any kind other than on and off
    // falls through to "wake".
    return kind == AutomationKind::on ? "on" : kind == AutomationKind::off ? "off" : "wake";
}

} // namespace

AutoTargetsDialog::AutoTargetsDialog(const AutomationTargets &targets, AutoTargetsSources sources, QWidget *parent)
    : AutoPopupDialog(QStringLiteral("CHOISIR LES LAMPES"), parent), m_sources(std::move(sources))
{
    // Works on `m_pending`, which holds the targets and the marker of the same-lamps row in force.
    // Handlers change it and then call `refresh()`; only APPLIQUER copies the targets to the
    // result.
    setObjectName(QStringLiteral("autoTargetsPopup"));
    m_pending.targets = targets;
    QVBoxLayout *list = addScrollingList(QStringLiteral("autoTargetsList"));
    m_all = new AutoCheckRow(QStringLiteral("Tout"), true, huePimpOnColor());
    m_all->setObjectName(QStringLiteral("autoTargetsAll"));
    connect(m_all, &AutoCheckRow::tapped, this, [this](bool wanted) {
        m_pending.setAll(wanted);
        refresh();
    });
    list->addWidget(m_all);
    list->addWidget(divider(this));
    const std::array<std::pair<AutomationKind, const char *>, 3> same{
        {{AutomationKind::on, "Mêmes lampes que ALLUMER"},
         {AutomationKind::off, "Mêmes lampes que ÉTEINDRE"},
         {AutomationKind::wake, "Mêmes lampes que RÉVEIL"}}};
    for (const auto &[kind, text] : same) {
        auto *row = new AutoCheckRow(QString::fromUtf8(text), true, huePimpOnColor());
        row->setObjectName(QStringLiteral("autoTargetsSame-") + QLatin1String(kindName(kind)));
        row->setTextColor(kLightGrey);
        // Uses `clicked`, not `tapped`: these rows are commands that copy a set, so no wanted
        // state is passed, and their ticks come from the marker.
        connect(row, &AutoCheckRow::clicked, this, [this, kind] {
            // The source is asked at the moment of the press, so the copied set is what that block
            // shows then. Without a source function a default-constructed set is used.
            m_pending.sameAs(kind, m_sources.shownTargets ? m_sources.shownTargets(kind) : AutomationTargets{});
            refresh();
        });
        list->addWidget(row);
        m_same << row;
    }
    list->addWidget(divider(this));
    auto *lights = addBar(QStringLiteral("Lampes"), this);
    lights->setObjectName(QStringLiteral("autoTargetsLights"));
    // `chooseNames()` is a coroutine and a click handler cannot await it, so it is started on its
    // own; the bar below does the same for groups.
    connect(lights, &QAbstractButton::clicked, this, [this] { zelvaneSpawn(chooseNames(true), "choix des lampes"); });
    list->addWidget(lights);
    m_lightChips = new AutoChips(this);
    m_lightChips->setObjectName(QStringLiteral("autoTargetsLightChips"));
    list->addWidget(m_lightChips);
    auto *groups = addBar(QStringLiteral("Groupes"), this);
    groups->setObjectName(QStringLiteral("autoTargetsGroups"));
    connect(groups, &QAbstractButton::clicked, this, [this] { zelvaneSpawn(chooseNames(false), "choix des groupes"); });
    list->addWidget(groups);
    m_groupChips = new AutoChips(this);
    m_groupChips->setObjectName(QStringLiteral("autoTargetsGroupChips"));
    list->addWidget(m_groupChips);
    list->addStretch(1);
    addButtons(QStringLiteral("APPLIQUER"), [this] {
        m_result = m_pending.targets;
        accept();
    });
    refresh();
}

void AutoTargetsDialog::refresh()
{
    m_all->setTicked(m_pending.targets.allTargets);
    // Must keep the order in which the constructor created the same-lamps rows, since `m_same` is
    // read by position.
    const std::array<AutomationKind, 3> kinds{AutomationKind::on, AutomationKind::off, AutomationKind::wake};
    for (int i = 0; i < 3; ++i)
        m_same[i]->setTicked(m_pending.marker == kinds[i]);
    m_lightChips->setNames(m_pending.targets.lightTargets);
    m_groupChips->setNames(m_pending.targets.groupTargets);
}

// Lets the user pick lamps (`lights` true) or groups in a second pop-up, then stores the choice in
// the pending targets. This dialog stays open meanwhile and nothing reaches its result yet.
QCoro::Task<> AutoTargetsDialog::chooseNames(bool lights)
{
    // One list at a time: a second press while a list is awaited is dropped.
    if (m_choosing)
        co_return;
    m_choosing = true;
    // The dialog may be destroyed while the list is open. This weak pointer lives in the
    // coroutine, so it can still be tested afterwards, before any member is touched.
    QPointer<AutoTargetsDialog> self(this);
    const QStringList items = lights ? m_sources.lightNames : m_sources.groupNames;
    const QStringList selected = lights ? m_pending.targets.lightTargets : m_pending.targets.groupTargets;
    const QString title = lights ? QStringLiteral("AJOUTER DES LAMPES") : QStringLiteral("AJOUTER DES GROUPES");
    const std::optional<QStringList> chosen = co_await showSelectListPopup(QPointer<QWidget>(this), items, selected, title);
    if (!self)
        co_return;
    // Cleared before looking at the answer: otherwise a dismissed list would leave both bars
    // without effect.
    m_choosing = false;
    // Only a dismissal stops here. An empty list confirmed with OK goes on and replaces the names.
    if (!chosen)
        co_return;
    if (lights)
        m_pending.setLights(*chosen);
    else
        m_pending.setGroups(*chosen);
    refresh();
}

QCoro::Task<std::optional<AutomationTargets>> showTargetsPopup(QPointer<QWidget> context, AutomationTargets targets,
                                                                AutoTargetsSources sources)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new AutoTargetsDialog(targets, std::move(sources), context->window());
    co_return co_await zelvaneRunDialog(dialog, [](AutoTargetsDialog &d) { return d.result(); });
}

// ---- The ambiance pop-up ----------------------------------------------------------------------------

AutoAmbianceSections automationAmbianceSections(const AmbianceList &ambiances)
{
    // Splits the given ambiances by their `custom` flag, skipping null entries; the middle section
    // comes from `zelvaneAmbiances()` instead of the argument. Each list is deduplicated
    // separately, so a name may still occur in two sections.
    AmbianceList personal;
    AmbianceList hue;
    for (const AmbianceItemPtr &ambiance : ambiances)
        if (ambiance)
            (ambiance->custom ? personal : hue).push_back(ambiance);
    return {dedupeAmbiances(personal), dedupeAmbiances(zelvaneAmbiances()), dedupeAmbiances(hue)};
}

AutoAmbianceDialog::AutoAmbianceDialog(const AutoAmbianceSections &sections, std::optional<QString> current,
                                       QWidget *parent)
    : AutoPopupDialog(QStringLiteral("CHOISIR UNE AMBIANCE"), parent), m_chosen(std::move(current))
{
    // At most one ambiance is chosen, and it is kept by name. The sections are read only while the
    // rows are built; handlers hold their own copy of the name.
    setObjectName(QStringLiteral("autoAmbiancePopup"));
    QVBoxLayout *list = addScrollingList(QStringLiteral("autoAmbianceList"));
    const std::array<std::pair<const char *, const AmbianceList *>, 3> parts{
        {{"Ambiances personnelles", &sections.personal},
         {"Ambiances Zelvane", &sections.effects},
         {"Ambiances Hue", &sections.hue}}};
    for (int s = 0; s < 3; ++s) {
        const AmbianceList &items = *parts[s].second;
        // A skipped section keeps its number: without personal ambiances the first Zelvane row is
        // still "autoAmbianceRow-1-0".
        if (items.empty())
            continue;
        auto *heading = popupText(QString::fromUtf8(parts[s].first), 14, true, kLightGrey, this);
        heading->setObjectName(QStringLiteral("autoAmbianceSection-") + QString::number(s));
        list->addSpacing(s == 0 ? 0 : 6);
        list->addWidget(heading);
        for (size_t i = 0; i < items.size(); ++i) {
            const QString name = items[i]->name;
            auto *row = new AutoCheckRow(name, false, huePimpOnColor());
            row->setObjectName(QStringLiteral("autoAmbianceRow-%1-%2").arg(s).arg(i));
            // Tapping another row replaces the choice, and tapping the ticked one clears it, so
            // having no ambiance is a possible choice.
            connect(row, &AutoCheckRow::tapped, this, [this, name](bool wanted) {
                if (wanted)
                    m_chosen = name;
                else
                    m_chosen.reset();
                refresh();
            });
            list->addWidget(row);
            m_rows << qMakePair(name, row);
        }
    }
    list->addStretch(1);
    addButtons(QStringLiteral("APPLIQUER"), [this] {
        // Keeps "none" apart from a dismissal: with nothing ticked, APPLIQUER gives an empty
        // string, whereas cancelling leaves the result unset.
        m_result = m_chosen.value_or(QString());
        accept();
    });
    refresh();
}

// Rows of the same name in different sections are ticked together. A current name that matches no
// row ticks nothing, yet it stays chosen and APPLIQUER returns it.
void AutoAmbianceDialog::refresh()
{
    for (const auto &[name, row] : m_rows)
        row->setTicked(m_chosen && *m_chosen == name);
}

QCoro::Task<std::optional<QString>> showAmbianceListPopup(QPointer<QWidget> context, AutoAmbianceSections sections,
                                                          std::optional<QString> current)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new AutoAmbianceDialog(sections, std::move(current), context->window());
    co_return co_await zelvaneRunDialog(dialog, [](AutoAmbianceDialog &d) { return d.result(); });
}

// ---- Effect and speed choices --------------------------------------------------------------------------

namespace {

// A row that closes its dialog with its value: an optional icon, a label
// and a check mark when it is the current value.
class AutoChoiceRow : public AutoButton {
public:
    AutoChoiceRow(std::optional<char16_t> icon, const QString &label, bool current, QWidget *parent)
        : AutoButton(parent)
    {
        setAccessibleName(label);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(12);
        if (icon)
            row->addWidget(autoGlyph(*icon, 22, Qt::white, this));
        auto *text = popupText(label, 15, false, Qt::white, this);
        // Lets presses on the label reach the row beneath, which is the actual button.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text, 1);
        m_check = autoGlyph(auto_glyphs::check, 22, huePimpOnColor(), this);
        m_check->setObjectName(QStringLiteral("autoChoiceCheck"));
        m_check->setVisible(current);
        row->addWidget(m_check);
    }
    // Asks whether the mark was hidden explicitly; `isVisible()` would also be false for the
    // current row as long as the dialog is not on screen.
    bool current() const { return !m_check->isHidden(); }
    QSize sizeHint() const override { return {240, 46}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, underMouse() || isDown() ? 30 : 12));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        if (hasFocus())
            zelvaneDrawFocusRing(painter, rect(), 10);
    }

private:
    QLabel *m_check;
};

// A dialog without a confirming button: a row stores its value in `picked` and accepts at once.
// `picked` stays unset on any other way out.
class AutoChoiceDialog : public AutoPopupDialog {
public:
    AutoChoiceDialog(const QString &title, QWidget *parent) : AutoPopupDialog(title, parent) {}
    void addChoice(const QString &name, std::optional<char16_t> icon, const QString &label, bool current, int value)
    {
        auto *row = new AutoChoiceRow(icon, label, current, this);
        row->setObjectName(name);
        connect(row, &QAbstractButton::clicked, this, [this, value] {
            picked = value;
            accept();
        });
        body()->addWidget(row);
        // The first row added takes the focus, whether or not it is the current one. `showEvent()`
        // then leaves it there, and Return picks it directly.
        if (!focusWidget())
            row->setFocus(Qt::OtherFocusReason);
    }
    std::optional<int> picked;
};

} // namespace

QCoro::Task<std::optional<QString>> chooseDynamicEffectMode(QPointer<QWidget> context, QString current)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new AutoChoiceDialog(QStringLiteral("MAGIC ZONE / DISCO"), context->window());
    dialog->setObjectName(QStringLiteral("autoEffectPopup"));
    const std::array<std::pair<QString, char16_t>, 3> modes{{{QStringLiteral("normal"), auto_glyphs::block},
                                                             {QStringLiteral("magic"), auto_glyphs::sparkles},
                                                             {QStringLiteral("disco"), auto_glyphs::equalizer}}};
    // The dialog carries only integers, so each row gets its index in `modes`, which is turned
    // back into the mode's name after the await. "disco", for example, travels as 2. A `current`
    // that matches no mode leaves all rows unchecked.
    for (int i = 0; i < 3; ++i)
        dialog->addChoice(QStringLiteral("autoEffect-") + modes[i].first, modes[i].second,
                          automationEffectLabel(modes[i].first), modes[i].first == current, i);
    const std::optional<int> picked = co_await zelvaneRunDialog(dialog, [](AutoChoiceDialog &d) { return d.picked; });
    if (!picked)
        co_return std::nullopt;
    co_return modes[size_t(*picked)].first;
}

QCoro::Task<std::optional<int>> showSpeedDurationChoice(QPointer<QWidget> context)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new AutoChoiceDialog(QStringLiteral("RÉVEIL SPEED"), context->window());
    dialog->setObjectName(QStringLiteral("autoSpeedPopup"));
    // Here the value carried is the number of seconds itself, so `picked` can be returned as it
    // is. No row is marked as current.
    for (int seconds : automationBlinkValues())
        dialog->addChoice(QStringLiteral("autoSpeed-") + QString::number(seconds), auto_glyphs::timer,
                          QStringLiteral("Durée : ") + QString::number(seconds) + QStringLiteral(" s"), false, seconds);
    co_return co_await zelvaneRunDialog(dialog, [](AutoChoiceDialog &d) { return d.picked; });
}
