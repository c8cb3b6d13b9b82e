/*
 * Builds the rename, delete, effect list and ambiance picker dialogs and lets a coroutine wait for
 * their outcome. A constructor lays out the widgets and connects them; a choice is first stored in
 * the dialog, then `accept()` ends it, while cancelling goes through `reject()` and stores
 * nothing. The awaiting functions at the end check that the parent still exists, create the dialog
 * and pass `zelvaneRunDialog` a small reader that turns the dialog's result and stored choice into
 * the returned value. The two list dialogs share the close row, the scrolling list and the row
 * layout of the helpers below.
 */
#include "light_screens/group_detail_dialog.h"

#include "light_screens/page_parts_widget.h"
#include "localization/text_ids.h"
#include "widgets/dialog_wait.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// White at alpha 179 of 255, about 70 %.
const QColor kSoftText(255, 255, 255, 179);
// The accents are written as 0xAARRGGBB; the leading FF is the alpha, which `QColor::fromRgba`
// keeps.
constexpr QRgb kPinkAccent = 0xFFFF4081;
constexpr QRgb kCyanAccent = 0xFF18FFFF;
constexpr QRgb kDeepPurpleAccent = 0xFF7C4DFF;
// These code points lie in Unicode's private use area, so they show a symbol only in an icon font
// that defines them.
constexpr char16_t kMotionGlyph = 0xe71c;  // animation
constexpr char16_t kHubGlyph = 0xe335;     // device_hub
constexpr char16_t kCloseGlyph = 0xe5cd;

// Shared by the rename and delete dialogs. The button comes back unnamed and unconnected: the
// caller sets its object name and its `reject`.
ZelvaneStyledButton *cancelButton(QWidget *parent)
{
    return new ZelvaneStyledButton(QStringLiteral("ANNULER"),
                                   {Qt::transparent, QColor::fromRgba(kZelvaneCancelTextColor)},
                                   ZelvaneStyledButton::Kind::text, std::nullopt, parent);
}

// The close button of a list dialog, at the end of a row above its list.
QWidget *closeRow(QDialog *dialog, const QString &line)
{
    auto *row = new QWidget(dialog);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Either the text or the empty stretch takes the spare width, which keeps the close button at
    // the right end in both cases.
    if (!line.isEmpty())
        layout->addWidget(zelvanePageText(line, 13, false, kSoftText, row), 1);
    else
        layout->addStretch(1);
    auto *close = new ZelvanePillButton(QString(), kCloseGlyph, Qt::transparent, kSoftText, row);
    close->setObjectName(QStringLiteral("groupDialogClose"));
    close->setToolTip(QStringLiteral("Fermer"));
    close->setAccessibleName(QStringLiteral("Fermer"));
    // `reject()` leaves a result other than `Accepted`, so the awaiting function returns its empty
    // value, as it does for Escape.
    QObject::connect(close, &QAbstractButton::clicked, dialog, &QDialog::reject);
    // Top alignment holds the button at the first line when the text beside it is taller.
    layout->addWidget(close, 0, Qt::AlignTop);
    return row;
}

// A list that scrolls inside a dialog, at most `maxHeight` high.
QVBoxLayout *scrollingList(QWidget *content, QVBoxLayout *column, int maxHeight)
{
    auto *scroll = new QScrollArea(content);
    // Lets the list follow the width of the viewport; without it the list would keep its own size
    // and, with the horizontal bar off, wide rows would be cut.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(maxHeight);
    zelvaneClearScrollBackground(scroll);
    // Created without a parent because `setWidget` below takes ownership. Its layout has to be
    // installed before that call, or Qt does not show the list.
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 4, 0);
    rows->setSpacing(6);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    // The caller gets the layout of the inner list, not of the scroll area, and reaches the list
    // widget itself through `parentWidget()`.
    return rows;
}

// A row: a symbol in its colour, a title and a line, a chevron.
ZelvaneTapCard *listRow(char16_t glyph, const QColor &color, ZelvaneText *title, ZelvaneText *line, QWidget *parent)
{
    // The row itself is the button: callers connect its `clicked` and set its object and
    // accessible names.
    auto *row = new ZelvaneTapCard(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 8, 8);
    layout->setSpacing(12);
    layout->addWidget(zelvaneGlyphLabel(glyph, 24, color, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The callers create both texts under the list. They move to the row here, so they are placed
    // inside it and destroyed with it.
    title->setParent(row);
    line->setParent(row);
    texts->addWidget(title);
    texts->addWidget(line);
    layout->addLayout(texts, 1);
    layout->addWidget(zelvaneGlyphLabel(page_glyphs::chevronRight, 20, kSoftText, row));
    return row;
}

// Height the list dialogs measure themselves against, read once while they are built; a later
// resize of the window does not change their limits. Without a parent, 720 stands in.
int windowHeight(QWidget *parent)
{
    if (parent && parent->window())
        return parent->window()->height();
    return 720;
}

} // namespace

// ---- Rename --------------------------------------------------------------------------------

GroupRenameDialog::GroupRenameDialog(const QString &name, QWidget *parent)
    : ZelvaneLampDialog(QStringLiteral("Renommer le groupe"), parent)
{
    setObjectName(QStringLiteral("groupRenameDialog"));
    m_field = new QLineEdit(name, this);
    m_field->setObjectName(QStringLiteral("groupRenameField"));
    m_field->setFont(zelvanePageFont(16, false));
    // Also applies to the name already in the field: one of 300 characters is cut to its first
    // 256.
    m_field->setMaxLength(256);
    m_field->setAccessibleName(QStringLiteral("Renommer le groupe"));
    setContent(m_field);
    auto *cancel = cancelButton(this);
    cancel->setObjectName(QStringLiteral("groupRenameCancel"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    auto *confirmButton = new ZelvaneStyledButton(QStringLiteral("RENOMMER"), zelvaneRenameButtonStyle(),
                                                  ZelvaneStyledButton::Kind::filled, std::nullopt, this);
    confirmButton->setObjectName(QStringLiteral("groupRenameConfirm"));
    connect(confirmButton, &QAbstractButton::clicked, this, &GroupRenameDialog::confirm);
    // The field's "done" action submits it.
    connect(m_field, &QLineEdit::returnPressed, this, &GroupRenameDialog::confirm);
    addAction(cancel);
    addAction(confirmButton);
    // With the focus in the field and the whole name selected, typing replaces the old name at
    // once.
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
}

// Reached from both the button and Enter. The text is stored before `accept()`, since the reader
// looks at it once the dialog has ended. "  Salon " gives "Salon"; a field of spaces gives an
// optional that holds an empty string, which is not the same as the `nullopt` of a cancel. An
// unchanged name is returned like a new one.
void GroupRenameDialog::confirm()
{
    m_chosen = m_field->text().trimmed();
    accept();
}

// ---- Delete --------------------------------------------------------------------------------

QString GroupDeleteDialog::contentText(const QString &groupName)
{
    // The name goes in unaltered between straight quotes: Salon gives `Supprimer "Salon" du Bridge
    // Hue ?`.
    return QStringLiteral("Supprimer ") + QLatin1Char('"') + groupName + QLatin1Char('"')
           + QStringLiteral(" du Bridge Hue ?");
}

GroupDeleteDialog::GroupDeleteDialog(const QString &name, QWidget *parent)
    : ZelvaneLampDialog(QStringLiteral("Supprimer le groupe ?"), parent)
{
    setObjectName(QStringLiteral("groupDeleteDialog"));
    auto *content = new ZelvaneText(contentText(name), zelvaneSharedTextIds(), this);
    content->setObjectName(QStringLiteral("groupDeleteText"));
    content->setComposite(true);
    content->setWordWrap(true);
    content->setFont(zelvanePageFont(15, false));
    zelvaneSetTextColor(content, QColor(255, 255, 255, 220));
    setContent(content);
    auto *cancel = cancelButton(this);
    cancel->setObjectName(QStringLiteral("groupDeleteCancel"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    auto *confirmButton = new ZelvaneStyledButton(QStringLiteral("SUPPRIMER"), zelvaneDeleteButtonStyle(),
                                                  ZelvaneStyledButton::Kind::filled, std::nullopt, this);
    confirmButton->setObjectName(QStringLiteral("groupDeleteConfirm"));
    // The flag is set only here and before `accept()`; the awaiting function wants both the flag
    // and the accepted result before it returns true.
    connect(confirmButton, &QAbstractButton::clicked, this, [this] {
        m_confirmed = true;
        accept();
    });
    addAction(cancel);
    addAction(confirmButton);
    // The focus starts on the cancel button, so pressing Space right after opening cancels instead
    // of deleting.
    cancel->setFocus(Qt::OtherFocusReason);
}

// ---- The effect list ---------------------------------------------------------------------

char16_t groupEffectIcon(const QString &kind)
{
    // Kinds are compared by their full text. The same strings serve as row titles, object names
    // and returned choice, so changing a constant changes all of these together.
    if (kind == group_effects::magicZone)
        return page_glyphs::sparkles;
    if (kind == group_effects::magicLuxOne)
        return page_glyphs::gradient;
    if (kind == group_effects::multiMagicOne)
        return kHubGlyph;
    if (kind == group_effects::disco)
        return page_glyphs::equalizer;
    if (kind == group_effects::personal || kind == group_effects::scenes)
        return page_glyphs::palette;
    // Reached for a kind that matches none of the constants; an unknown text is not an error.
    return kMotionGlyph;
}

QColor groupEffectColor(const QString &kind, QColor hueOneColor)
{
    if (kind == group_effects::magicZone || kind == group_effects::disco)
        return QColor::fromRgba(kPinkAccent);
    // The one kind whose colour comes from the caller; the others have fixed accents.
    if (kind == group_effects::magicLuxOne)
        return hueOneColor;
    if (kind == group_effects::multiMagicOne)
        return QColor::fromRgba(kCyanAccent);
    if (kind == group_effects::personal || kind == group_effects::scenes)
        return QColor::fromRgba(kDeepPurpleAccent);
    return QColor(255, 255, 255, 179);
}

GroupEffectListDialog::GroupEffectListDialog(QColor hueOneColor, QWidget *parent)
    : ZelvaneLampDialog(QStringLiteral("EFFETS ET AMBIANCES"), parent)
{
    setObjectName(QStringLiteral("groupEffectList"));
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(closeRow(this, QStringLiteral("Choisis la fonction pour ce groupe")));
    const int height = windowHeight(parent);
    // The list gets 85 % of the window less 160 for the rest of the dialog, but at least 200. A
    // window 720 high gives 612 - 160 = 452; one 400 high gives 340 - 160 = 180, raised to 200.
    QVBoxLayout *rows = scrollingList(content, column, std::max(200, int(height * 0.85) - 160));
    struct Kind {
        QString kind;
        const char *line;
    };
    // The order here is the order on screen. The second texts are plain `char` strings with
    // accents, hence the `fromUtf8` when the row is built.
    const Kind kinds[] = {
        {group_effects::magicZone, "Couleurs aléatoires, intensité et vitesse"},
        {group_effects::magicLuxOne, "Dégradé autour d’une couleur"},
        {group_effects::multiMagicOne, "Une couleur différente par groupe"},
        {group_effects::disco, "Ce groupe réagit à la musique"},
        {group_effects::personal, "Tes ambiances enregistrées"},
        {group_effects::scenes, "Les scènes de ton Bridge Hue"},
    };
    QWidget *list = rows->parentWidget();
    for (const Kind &kind : kinds) {
        auto *title = zelvaneNameText(kind.kind, 16, true, Qt::white, list);
        auto *line = zelvanePageText(QString::fromUtf8(kind.line), 12, false, kSoftText, list);
        ZelvaneTapCard *row = listRow(groupEffectIcon(kind.kind), groupEffectColor(kind.kind, hueOneColor), title,
                                      line, list);
        row->setObjectName(QStringLiteral("groupEffectRow-") + kind.kind);
        row->setAccessibleName(kind.kind);
        // A copy for the click handler: `kinds` is local to the constructor and gone by the time a
        // row is clicked.
        const QString chosen = kind.kind;
        connect(row, &QAbstractButton::clicked, this, [this, chosen] {
            m_chosen = chosen;
            accept();
        });
        rows->addWidget(row);
    }
    setContent(content);
    // Caps the whole dialog, with a floor of 260: a window 720 high allows 612, one 300 high would
    // allow 255 and gets 260.
    setMaximumHeight(std::max(260, int(height * 0.85)));
    // This dialog adds no action buttons; a row or the close button ends it.
    actionRow()->hide();
}

// ---- The ambiance picker -------------------------------------------------------------------

QString GroupAmbiancePickerDialog::titleFor(std::optional<bool> scenesOnly)
{
    // Three states: no value offers both sections, true the scenes, false the personal ambiances.
    // The constructor tests the same optional to choose its sections.
    if (!scenesOnly)
        return QStringLiteral("Choisir une ambiance");
    return *scenesOnly ? QStringLiteral("Scènes Philips Hue") : QStringLiteral("Ambiances personnelles");
}

GroupAmbiancePickerDialog::GroupAmbiancePickerDialog(const AmbianceList &personal, const AmbianceList &scenes,
                                                     std::optional<bool> scenesOnly, QWidget *parent)
    : ZelvaneLampDialog(titleFor(scenesOnly), parent)
{
    setObjectName(QStringLiteral("groupAmbiancePicker"));
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(closeRow(this, QString()));
    const int height = windowHeight(parent);
    // Same rule as the effect list with other numbers: a window 720 high gives 576 - 150 = 426,
    // never below 200.
    QVBoxLayout *rows = scrollingList(content, column, std::max(200, int(height * 0.8) - 150));
    QWidget *list = rows->parentWidget();
    // Appends a heading, a divider and the rows of one list. Capturing by reference is fine
    // because it is called only inside this constructor; the click handlers that outlive it
    // capture by value.
    auto section = [&](const QString &heading, const AmbianceList &ambiances, const QString &empty) {
        auto *title = zelvanePageText(heading, 15, true, Qt::white, list);
        title->setObjectName(QStringLiteral("ambianceSection-") + heading);
        rows->addWidget(title);
        auto *divider = new QFrame(list);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        rows->addWidget(divider);
        // An empty list keeps its heading and shows one line of text in place of the rows.
        if (ambiances.empty()) {
            // Shown as written.
            auto *none = zelvaneNameText(empty, 13, false, kSoftText, list);
            none->setObjectName(QStringLiteral("ambianceSectionEmpty"));
            rows->addWidget(none);
            return;
        }
        for (size_t i = 0; i < ambiances.size(); ++i) {
            const AmbianceItemPtr ambiance = ambiances[i];
            // The line under the name depends on the item's own scene id, not on the section it is
            // listed in.
            const bool scene = bool(ambiance->hueSceneId);
            // The first colour tints the symbol; the check comes first because `front()` on an
            // empty list is undefined.
            const QColor color = ambiance->colors.empty() ? QColor(Qt::white)
                                                          : QColor::fromRgba(ambiance->colors.front().argb);
            auto *name = zelvaneNameText(ambiance->name, 15, true, Qt::white, list);
            auto *line = zelvanePageText(scene ? QStringLiteral("Ambiance réelle du Bridge Hue")
                                               : QStringLiteral("Ambiance personnelle"),
                                         12, false, kSoftText, list);
            // The icon has to fit in one `char16_t`. Zero, negative or larger values take the
            // palette instead; a bare cast would turn 0x1F600 into 0xF600, a different symbol.
            const char16_t glyph = ambiance->icon > 0 && ambiance->icon <= 0xFFFF ? char16_t(ambiance->icon)
                                                                                   : page_glyphs::palette;
            ZelvaneTapCard *row = listRow(glyph, color, name, line, list);
            // The position keeps two ambiances of the same name apart within a section. It starts
            // again at 0 in the next section.
            row->setObjectName(QStringLiteral("ambianceTile-") + QString::number(i) + QLatin1Char('-')
                               + ambiance->name);
            row->setAccessibleName(ambiance->name);
            connect(row, &QAbstractButton::clicked, this, [this, ambiance] {
                m_chosen = ambiance;
                accept();
            });
            rows->addWidget(row);
        }
    };
    // Compares the optional itself, not its content: an empty one differs from both true and
    // false, so it passes this test and the next and shows both sections. Testing `!scenesOnly`
    // here would drop the personal section when the value is false.
    if (scenesOnly != true)
        section(QStringLiteral("Ambiances personnelles"), personal,
                QStringLiteral("Aucune ambiance personnelle enregistrée."));
    if (scenesOnly != false)
        section(QStringLiteral("Scènes Philips Hue"), scenes, QStringLiteral("Aucune scène Philips Hue disponible."));
    // Takes the height left over, so a short list stays at the top instead of spreading out.
    rows->addStretch(1);
    setContent(content);
    actionRow()->hide();
    setMinimumWidth(360);
}

// ---- Awaiting them -----------------------------------------------------------------------

QCoro::Task<std::optional<QString>> showGroupRenameDialog(QPointer<QWidget> context, QString name)
{
    // `QPointer` turns null when its widget is destroyed, so a page already gone gives the same
    // answer as a cancel and no dialog is created.
    if (!context)
        co_return std::nullopt;
    co_return co_await zelvaneRunDialog(new GroupRenameDialog(name, context), [](GroupRenameDialog &dialog) {
        // `nullopt` means cancelled; a value, even an empty string, means confirmed.
        return dialog.result() == QDialog::Accepted ? dialog.chosenName() : std::optional<QString>();
    });
}

QCoro::Task<bool> confirmDeleteDetailGroup(QPointer<QWidget> context, QString name)
{
    // A vanished parent counts as a refusal, so nothing is deleted without a click on "SUPPRIMER".
    if (!context)
        co_return false;
    co_return co_await zelvaneRunDialog(new GroupDeleteDialog(name, context), [](GroupDeleteDialog &dialog) {
        return dialog.confirmed() && dialog.result() == QDialog::Accepted;
    });
}

QCoro::Task<std::optional<QString>> showGroupEffectList(QPointer<QWidget> context, QColor hueOneColor)
{
    if (!context)
        co_return std::nullopt;
    co_return co_await zelvaneRunDialog(new GroupEffectListDialog(hueOneColor, context),
                                        [](GroupEffectListDialog &dialog) {
                                            // The returned text is one of the `group_effects`
                                            // constants, to be compared with those by the caller.
                                            return dialog.result() == QDialog::Accepted ? dialog.chosen()
                                                                                        : std::optional<QString>();
                                        });
}

// The lists are taken by value so that the coroutine owns them; references could dangle if it were
// suspended before using them.
QCoro::Task<AmbianceItemPtr> showGroupAmbiancePicker(QPointer<QWidget> context, AmbianceList personal,
                                                     AmbianceList scenes, std::optional<bool> scenesOnly)
{
    if (!context)
        co_return AmbianceItemPtr();
    co_return co_await zelvaneRunDialog(new GroupAmbiancePickerDialog(personal, scenes, scenesOnly, context),
                                        [](GroupAmbiancePickerDialog &dialog) {
                                            // A null pointer is the "nothing chosen" value here,
                                            // so the caller has to test it before use.
                                            return dialog.result() == QDialog::Accepted ? dialog.chosen()
                                                                                        : AmbianceItemPtr();
                                        });
}
