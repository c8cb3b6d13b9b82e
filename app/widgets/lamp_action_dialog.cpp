/*
 * Builds the dialogs that confirm deleting a lamp and ask for its new name, and the coroutines
 * that show them and hand back the answer. A shared base lays out a heading, one content widget
 * and a row of buttons; each dialog fills in the last two. The buttons end the dialog through
 * accept() or reject(), after the confirming one has stored its answer in a member. Once the
 * dialog is over, the coroutine's lambda reads that answer together with the dialog's result, so
 * leaving in another way counts as no.
 */
#include "widgets/lamp_action_dialog.h"

#include "localization/text_ids.h"
#include "widgets/dialog_wait.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr QRgb kDialogSurface = 0xFF1E1E1E;

QFont textFont(int pixelSize, QFont::Weight weight)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

ZelvaneStyledButton *zelvaneDialogCancelButton(QWidget *parent)
{
    const QColor pink = QColor::fromRgba(kZelvaneCancelTextColor);
    return new ZelvaneStyledButton(QStringLiteral("ANNULER"), {Qt::transparent, pink}, ZelvaneStyledButton::Kind::text,
                                   std::nullopt, parent);
}

ZelvaneLampDialog::ZelvaneLampDialog(const QString &title, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(340);
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, QColor::fromRgba(kDialogSurface));
    setPalette(surface);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 22, 24, 16);
    m_column->setSpacing(16);
    auto *heading = new ZelvaneText(title, {zelvaneTextId(title)}, this);
    heading->setObjectName(QStringLiteral("lampDialogTitle"));
    heading->setFont(textFont(20, QFont::Bold));
    heading->setWordWrap(true);
    zelvaneSetTextColor(heading, Qt::white);
    m_column->addWidget(heading);

    m_actions = new QWidget(this);
    m_actionLayout = new QHBoxLayout(m_actions);
    m_actionLayout->setContentsMargins(0, 6, 0, 0);
    m_actionLayout->setSpacing(8);
    // The stretch comes first and takes the spare width, which pushes the buttons added later to
    // the far end of the row in the order they are added.
    m_actionLayout->addStretch(1);
    m_column->addWidget(m_actions);
}

// Index 1 lies between the heading at 0 and the button row. The constructor must have added both
// before this runs, and a second content widget would land above the first.
void ZelvaneLampDialog::setContent(QWidget *content) { m_column->insertWidget(1, content); }

void ZelvaneLampDialog::addAction(QWidget *button) { m_actionLayout->addWidget(button); }

// ---- Delete ------------------------------------------------------------------------

QString LampDeleteDialog::contentText(const QString &lightName)
{
    // The sentence is joined from fixed pieces around the quoted name, so a lamp called Salon
    // reads: Supprimer la lampe "Salon" ?
    return QStringLiteral("Supprimer la lampe ") + QLatin1Char('"') + lightName + QLatin1Char('"')
        + QStringLiteral(" ?");
}

LampDeleteDialog::LampDeleteDialog(const LightItem &light, QWidget *parent)
    : ZelvaneLampDialog(QStringLiteral("Supprimer la lampe ?"), parent)
{
    setObjectName(QStringLiteral("lampDeleteDialog"));
    // A sentence around a name: translated piece by piece, the name as given.
    auto *content = new ZelvaneText(contentText(light.name), zelvaneSharedTextIds(), this);
    content->setObjectName(QStringLiteral("lampDeleteText"));
    content->setComposite(true);
    content->setWordWrap(true);
    content->setFont(textFont(15, QFont::Normal));
    zelvaneSetTextColor(content, QColor(255, 255, 255, 220));
    setContent(content);

    auto *cancel = zelvaneDialogCancelButton(this);
    cancel->setObjectName(QStringLiteral("lampDeleteCancel"));
    // Cancel ends with the Rejected result, just as Escape does in a QDialog, so both give the
    // same answer to the waiting coroutine.
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    auto *confirm = new ZelvaneStyledButton(QStringLiteral("SUPPRIMER"), zelvaneDeleteButtonStyle(),
                                            ZelvaneStyledButton::Kind::filled, std::nullopt, this);
    confirm->setObjectName(QStringLiteral("lampDeleteConfirm"));
    connect(confirm, &QAbstractButton::clicked, this, [this] {
        // Set before accept(), because accept() finishes the dialog and whoever waits for it may
        // then read the flag.
        m_confirmed = true;
        accept();
    });
    addAction(cancel);
    addAction(confirm);
    // The keyboard starts on the harmless choice.
    cancel->setFocus(Qt::OtherFocusReason);
}

// ---- Rename ------------------------------------------------------------------------

LampRenameDialog::LampRenameDialog(const LightItem &light, QWidget *parent)
    : ZelvaneLampDialog(QStringLiteral("Renommer la lumière"), parent)
{
    setObjectName(QStringLiteral("lampRenameDialog"));
    m_field = new QLineEdit(light.name, this);
    m_field->setObjectName(QStringLiteral("lampRenameField"));
    m_field->setFont(textFont(16, QFont::Normal));
    // The limit applies to the text already in the field too: a current name longer than 256 is
    // cut to fit.
    m_field->setMaxLength(256);
    m_field->setAccessibleName(QStringLiteral("Renommer la lumière"));
    setContent(m_field);

    auto *cancel = zelvaneDialogCancelButton(this);
    cancel->setObjectName(QStringLiteral("lampRenameCancel"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    auto *confirm = new ZelvaneStyledButton(QStringLiteral("RENOMMER"), zelvaneRenameButtonStyle(),
                                            ZelvaneStyledButton::Kind::filled, std::nullopt, this);
    confirm->setObjectName(QStringLiteral("lampRenameConfirm"));
    connect(confirm, &QAbstractButton::clicked, this, [this] {
        // Outer blanks are dropped, so "  Salon " becomes "Salon". A field of blanks only gives an
        // empty text and the dialog still ends as accepted; an unchanged name is passed on as
        // well.
        m_chosen = m_field->text().trimmed();
        accept();
    });
    addAction(cancel);
    addAction(confirm);
    m_field->setFocus(Qt::OtherFocusReason);
    // With the old name selected, the first character typed replaces it, while an arrow key keeps
    // it for editing.
    m_field->selectAll();
}

// QLineEdit lets Enter travel on to its dialog, and QDialog answers it by clicking its default
// button. Accepting the event here stops that for the field; other keys, Escape among them, keep
// QDialog's handling.
void LampRenameDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter in the field confirms nothing; on a button it runs that button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() == m_field) {
        event->accept();
        return;
    }
    ZelvaneLampDialog::keyPressEvent(event);
}

// ---- Awaiting them ----------------------------------------------------------------

QCoro::Task<bool> confirmZelvaneDeleteLight(QPointer<QWidget> context, LightItemPtr light)
{
    // The QPointer is null once the widget has been destroyed. With no widget or no lamp, no
    // dialog opens and the answer is no.
    if (!context || !light)
        co_return false;
    auto *dialog = new LampDeleteDialog(*light, context);
    // Closing must not delete the dialog by itself, since the lambda below still reads its flag
    // and result afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    co_return co_await zelvaneRunDialog(dialog, [](LampDeleteDialog &shown) {
        // Both must hold: the flag shows that the delete button was clicked, the result that the
        // dialog ended as accepted.
        return shown.confirmed() && shown.result() == QDialog::Accepted;
    });
}

QCoro::Task<std::optional<QString>> showZelvaneRenameLightDialog(QPointer<QWidget> context, LightItemPtr light)
{
    // An empty optional stands for no new name, whether the dialog could not open or was
    // cancelled. It differs from an accepted empty text, which comes back as a value.
    if (!context || !light)
        co_return std::nullopt;
    co_return co_await zelvaneRunDialog(new LampRenameDialog(*light, context), [](LampRenameDialog &dialog) {
        return dialog.result() == QDialog::Accepted ? dialog.chosenName() : std::optional<QString>();
    });
}
