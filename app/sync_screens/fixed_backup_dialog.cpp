/*
 * Asks the user three things about fixed backups and hands the answers to awaiting coroutines. The
 * functions at the end build a dialog with the context as its parent, wait for it through
 * zelvaneRunDialog and read the answer from the dialog's own member. The dialogs store that answer
 * before they call accept(), and the readers take it only together with an Accepted result, so a
 * cancelled dialog comes out as none or false. The options of the choice get their wash, focus
 * ring and key handling from HueFixedBackupRowButton and add only their two lines of text.
 */
#include "sync_screens/fixed_backup_dialog.h"

#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "widgets/dialog_wait.h"
#include "widgets/focus_ring.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QFont textFont(int pixelSize, QFont::Weight weight)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

ZelvaneStyledButton *cancelButton(QWidget *parent, const char *name)
{
    auto *button = zelvaneDialogCancelButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A title that carries a backup's name: translated piece by piece, the name as given.
void composeTitle(ZelvaneLampDialog *dialog)
{
    // The title is found by its object name among the children, so this runs after the base
    // constructor; without such a child nothing changes.
    if (auto *title = dialog->findChild<ZelvaneText *>(QStringLiteral("lampDialogTitle"))) {
        title->setTextIds(zelvaneSharedTextIds());
        title->setComposite(true);
    }
}

// One option of the choice: the backup's name (bold, one line, cut with
// "…") over the readable date of its source.
class BackupOption : public HueFixedBackupRowButton {
public:
    BackupOption(const HueFixedBackup &backup, QWidget *parent)
        : HueFixedBackupRowButton(parent), m_name(backup.name), m_date(zelvaneReadableSyncDate(backup.sourceDate))
    {
        // The button's text is not what gets painted: paintContent draws the two members in their
        // own fonts. It keeps both lines together for code that reads text().
        setText(m_name + QLatin1Char('\n') + m_date);
        setAccessibleName(m_name);
        setAccessibleDescription(m_date);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Of the 58 in height, the row's inset takes 1 and the text margin 8 at top and bottom, which
    // leaves 40 for the two lines and the gap of 2 between them.
    QSize sizeHint() const override { return {280, 58}; }
    QSize minimumSizeHint() const override { return {120, 58}; }

protected:
    void paintContent(QPainter &painter, const QRectF &area) override
    {
        const QRectF text = area.adjusted(14, 8, -14, -8);
        const QFont nameFont = textFont(16, QFont::Bold);
        const QFont dateFont = textFont(13, QFont::Normal);
        painter.setFont(nameFont);
        painter.setPen(Qt::white);
        const QFontMetrics nameMetrics(nameFont);
        // Elided to the width of this very rectangle: an option 280 wide has an area of 278 and
        // 250 for the text once the margins of 14 are off.
        painter.drawText(QRectF(text.left(), text.top(), text.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(m_name, Qt::ElideRight, int(text.width())));
        painter.setFont(dateFont);
        painter.setPen(QColor(255, 255, 255, 170));
        const QFontMetrics dateMetrics(dateFont);
        painter.drawText(QRectF(text.left(), text.top() + nameMetrics.height() + 2, text.width(), dateMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, dateMetrics.elidedText(m_date, Qt::ElideRight, int(text.width())));
    }

private:
    QString m_name;
    QString m_date;
};

} // namespace

// ---- The painted row button -----------------------------------------------------------

HueFixedBackupRowButton::HueFixedBackupRowButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

// Paints from back to front: the wash, the subclass's content, then the focus ring, so that the
// content cannot cover the ring.
void HueFixedBackupRowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        // A pressed row is washed more strongly (40 of 255) than one merely under the mouse (22).
        painter.setBrush(QColor(255, 255, 255, isDown() ? 40 : 22));
        painter.drawRoundedRect(area, m_radius, m_radius);
    }
    paintContent(painter, area);
    // The ring follows the full rectangle while the wash sits 1 further in, so its radius is 1
    // larger (11 for 10) and the two corners stay parallel.
    if (hasFocus())
        zelvaneDrawFocusRing(painter, QRectF(rect()), m_radius + 1);
}

void HueFixedBackupRowButton::keyPressEvent(QKeyEvent *event)
{
    // animateClick() shows the button pressed for a moment and then emits clicked. Repeats of a
    // held key are excluded, so holding Return does not run the action again and again.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HueFixedBackupRowButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // paintEvent asks underMouse(), so entering and leaving must request a repaint, or the wash
    // would appear or vanish only at the next unrelated one.
    update();
}

void HueFixedBackupRowButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

// ---- The backup to replace --------------------------------------------------------

HueFixedBackupChoiceDialog::HueFixedBackupChoiceDialog(const QList<HueFixedBackup> &backups, QWidget *parent)
    : ZelvaneLampDialog(QStringLiteral("Tes 3 sauvegardes sont utilisées. Laquelle remplacer ?"), parent)
{
    setObjectName(QStringLiteral("fixedBackupChoiceDialog"));
    auto *options = new QWidget(this);
    auto *column = new QVBoxLayout(options);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (qsizetype i = 0; i < backups.size(); ++i) {
        auto *option = new BackupOption(backups[i], options);
        option->setObjectName(QStringLiteral("fixedBackupChoice%1").arg(i));
        // The captured index is the position in the list given to the constructor, so a caller
        // must look the answer up in that same list, in the same order.
        connect(option, &QAbstractButton::clicked, this, [this, i] {
            // Stored before accept(), because accept() emits the dialog's finishing signals and
            // whoever reacts to them must find the choice in place.
            m_chosen = i;
            accept();
        });
        column->addWidget(option);
    }
    setContent(options);
    auto *cancel = cancelButton(this, "fixedBackupChoiceCancel");
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    addAction(cancel);
    // Focus starts on an option, so Return can choose without the mouse. An empty list gives no
    // button here and the focus is left alone.
    if (auto *first = options->findChild<QAbstractButton *>())
        first->setFocus(Qt::OtherFocusReason);
}

// ---- The name ------------------------------------------------------------------------

HueFixedBackupNameDialog::HueFixedBackupNameDialog(const QString &startName, QWidget *parent)
    : ZelvaneLampDialog(QStringLiteral("Nom de la sauvegarde"), parent)
{
    setObjectName(QStringLiteral("fixedBackupNameDialog"));
    m_field = new QLineEdit(startName, this);
    m_field->setObjectName(QStringLiteral("fixedBackupNameField"));
    m_field->setFont(textFont(16, QFont::Normal));
    // QLineEdit cuts text beyond its limit, the start name included: a name of 70 characters opens
    // with its first 60.
    m_field->setMaxLength(kMaxLength);
    // The hint and its id are made once, with the first dialog, and kept; the translation is
    // fetched anew for every dialog, so a later one can show another language.
    static const QString hint = QStringLiteral("Maison — tout fonctionne");
    static const QStringList hintIds = {zelvaneTextId(hint)};
    m_field->setPlaceholderText(zelvaneTranslatedText(hint, hintIds));
    m_field->setAccessibleName(QStringLiteral("Nom de la sauvegarde"));
    setContent(m_field);

    auto *cancel = cancelButton(this, "fixedBackupNameCancel");
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    auto *save = new ZelvaneStyledButton(QStringLiteral("ENREGISTRER"), zelvaneRenameButtonStyle(),
                                         ZelvaneStyledButton::Kind::filled, std::nullopt, this);
    save->setObjectName(QStringLiteral("fixedBackupNameSave"));
    connect(save, &QAbstractButton::clicked, this, &HueFixedBackupNameDialog::save);
    addAction(cancel);
    addAction(save);
    m_field->setFocus(Qt::OtherFocusReason);
    // With the old name selected, typing replaces it at once, while an arrow key keeps it for
    // editing.
    m_field->selectAll();
}

void HueFixedBackupNameDialog::save()
{
    // "  Maison " is saved as "Maison"; three spaces trim to nothing, so the dialog stays open
    // with no answer stored.
    const QString name = m_field->text().trimmed();
    if (name.isEmpty())
        return;
    m_chosen = name;
    accept();
}

void HueFixedBackupNameDialog::keyPressEvent(QKeyEvent *event)
{
    // QLineEdit passes Return on to its parent, so it arrives here. It is handled only while the
    // field has the focus: with ANNULER focused, Return must not save.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() == m_field) {
        event->accept();
        save();
        return;
    }
    ZelvaneLampDialog::keyPressEvent(event);
}

// ---- The confirmation ----------------------------------------------------------------

HueFixedBackupConfirmDialog::HueFixedBackupConfirmDialog(const QString &title, const QString &text, QWidget *parent)
    : ZelvaneLampDialog(title, parent)
{
    setObjectName(QStringLiteral("fixedBackupConfirmDialog"));
    // The title can hold a backup's name, so no single text id fits the whole of it; the body text
    // below is a fixed sentence and has its own id.
    composeTitle(this);
    auto *content = new ZelvaneText(text, {zelvaneTextId(text)}, this);
    content->setObjectName(QStringLiteral("fixedBackupConfirmText"));
    content->setWordWrap(true);
    content->setFont(textFont(15, QFont::Normal));
    zelvaneSetTextColor(content, QColor(255, 255, 255, 220));
    setContent(content);

    auto *cancel = cancelButton(this, "fixedBackupConfirmCancel");
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    auto *confirm = new ZelvaneStyledButton(QStringLiteral("CONFIRMER"), zelvaneRenameButtonStyle(),
                                            ZelvaneStyledButton::Kind::filled, std::nullopt, this);
    confirm->setObjectName(QStringLiteral("fixedBackupConfirmOk"));
    connect(confirm, &QAbstractButton::clicked, this, [this] {
        // A flag of its own marks that CONFIRMER was pressed; the awaiting function requires both
        // this flag and the Accepted result.
        m_confirmed = true;
        accept();
    });
    addAction(cancel);
    addAction(confirm);
    // The keyboard starts on the harmless choice.
    cancel->setFocus(Qt::OtherFocusReason);
    // A long text wraps: the dialog takes a width that suits the window and
    // the height its lines need at that width.
    const int available = parent ? parent->window()->width() - 32 : 480;
    // A window 1000 wide leaves 968, limited to 480; one of 360 gives 328; one of 320 leaves 288,
    // raised to 300. Without a parent the width is 480.
    const int width = std::clamp(available, 300, 480);
    // heightForWidth() is -1 when the height does not depend on the width, so the minimum height
    // serves as the floor.
    resize(width, std::max(minimumSizeHint().height(), heightForWidth(width)));
}

// ---- Awaiting them ------------------------------------------------------------------

QCoro::Task<std::optional<qsizetype>> hueAskFixedBackupToReplace(QPointer<QWidget> context, QList<HueFixedBackup> backups)
{
    // The context is a QPointer, which turns null when its widget is destroyed, so a question
    // whose window has gone ends here without building a dialog.
    if (!context)
        co_return std::nullopt;
    // The callback reads the answer while it still has the dialog at hand. The empty optional is
    // spelled out so that both branches have the same type.
    co_return co_await zelvaneRunDialog(new HueFixedBackupChoiceDialog(backups, context), [](HueFixedBackupChoiceDialog &dialog) {
        return dialog.result() == QDialog::Accepted ? dialog.chosen() : std::optional<qsizetype>();
    });
}

QCoro::Task<std::optional<QString>> hueAskFixedBackupName(QPointer<QWidget> context, QString startName)
{
    if (!context)
        co_return std::nullopt;
    // The start name only fills the field; the result is the trimmed text that save() stored, and
    // none after a cancel, even when the field was edited.
    co_return co_await zelvaneRunDialog(new HueFixedBackupNameDialog(startName, context), [](HueFixedBackupNameDialog &dialog) {
        return dialog.result() == QDialog::Accepted ? dialog.chosenName() : std::optional<QString>();
    });
}

QCoro::Task<bool> hueConfirmFixedBackupAction(QPointer<QWidget> context, QString title, QString text)
{
    if (!context)
        co_return false;
    // Anything but a pressed CONFIRMER gives false, so callers can treat false as "change
    // nothing".
    co_return co_await zelvaneRunDialog(new HueFixedBackupConfirmDialog(title, text, context),
                                        [](HueFixedBackupConfirmDialog &dialog) {
                                            return dialog.confirmed() && dialog.result() == QDialog::Accepted;
                                        });
}
