/*
 * Builds the rename dialog and offers it as one awaitable call. The button and the Enter key both
 * lead to confirm(), which stores the trimmed text before it closes the dialog; the awaiting
 * function then reads that text if the dialog was accepted and gives none for any other ending.
 */
#include "disco/disco_favorite_dialog.h"

#include "localization/text_ids.h"
#include "widgets/dialog_wait.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("Renommer le favori");
const QString kFieldLabel = QStringLiteral("Nom du favori");
} // namespace

DiscoFavoriteRenameDialog::DiscoFavoriteRenameDialog(const QString &name, QWidget *parent)
    : ZelvaneLampDialog(kTitle, parent)
{
    setObjectName(QStringLiteral("discoFavoriteRenameDialog"));
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *label = new ZelvaneText(kFieldLabel, {zelvaneTextId(kFieldLabel)}, content);
    label->setObjectName(QStringLiteral("discoFavoriteRenameLabel"));
    label->setFont(zelvaneFont(13, QFont::Medium));
    zelvaneSetTextColor(label, QColor(255, 255, 255, 179));
    column->addWidget(label);
    m_field = new QLineEdit(name, content);
    m_field->setObjectName(QStringLiteral("discoFavoriteRenameField"));
    m_field->setFont(zelvaneFont(16, QFont::Normal));
    // Applied after the text is set, so a present name longer than 256 characters is cut to that
    // length in the field.
    m_field->setMaxLength(256);
    m_field->setAccessibleName(kFieldLabel);
    label->setBuddy(m_field);
    column->addWidget(m_field);
    setContent(content);

    auto *cancel = new ZelvaneStyledButton(QStringLiteral("ANNULER"),
                                           {Qt::transparent, QColor::fromRgba(kZelvaneCancelTextColor)},
                                           ZelvaneStyledButton::Kind::text, std::nullopt, this);
    cancel->setObjectName(QStringLiteral("discoFavoriteRenameCancel"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    auto *ok = new ZelvaneStyledButton(QStringLiteral("OK"), zelvaneRenameButtonStyle(),
                                       ZelvaneStyledButton::Kind::filled, std::nullopt, this);
    ok->setObjectName(QStringLiteral("discoFavoriteRenameConfirm"));
    connect(ok, &QAbstractButton::clicked, this, &DiscoFavoriteRenameDialog::confirm);
    connect(m_field, &QLineEdit::returnPressed, this, &DiscoFavoriteRenameDialog::confirm);
    addAction(cancel);
    addAction(ok);
    // With the whole name selected, typing replaces it at once.
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
}

void DiscoFavoriteRenameDialog::confirm()
{
    // Stored before accept(), because the answer is read once the dialog has finished. Blank input
    // is still an answer: "   " gives an empty text, not none.
    m_chosen = m_field->text().trimmed();
    accept();
}

// Both arguments are taken by value, as a coroutine may outlive the caller's own variables; the
// QPointer turns null if the parent is destroyed.
QCoro::Task<std::optional<QString>> showDiscoFavoriteRenameDialog(QPointer<QWidget> parent, QString name)
{
    if (!parent)
        co_return std::nullopt;
    co_return co_await zelvaneRunDialog(new DiscoFavoriteRenameDialog(name, parent), [](DiscoFavoriteRenameDialog &dialog) {
        return dialog.result() == QDialog::Accepted ? dialog.chosenName() : std::optional<QString>();
    });
}
