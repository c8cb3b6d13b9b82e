/*
 * Builds a dialog that shows an exported journal, takes an optional remark, and uploads or copies
 * the two as one report. The constructor stacks the export, the remark, its counter and an error
 * label in a scroll area, then wires the three buttons. copyReport() and send() both take their
 * text from report(). They share m_sending with the closing paths: setSending() turns it on for
 * the upload, and reject(), closeEvent() and send() test it before acting. A failed upload
 * re-enables the controls and shows an error; a successful one accepts the dialog and hands the
 * reference to onMessage.
 */
#include "notification_screens/support_journal_dialog.h"

#include "base/async.h"
#include "diagnostics/journal_export.h"
#include "diagnostics/support_upload.h"
#include "pimp/pimp_colors.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

constexpr char16_t kSendIcon = 0xe163;
constexpr QRgb kOrange = 0xFFFF9800;
// One text serves both exception paths in send(), so the user is not told which of them occurred.
const QString kSendError = QStringLiteral("Réception non confirmée. Ton journal est conservé. Tu peux réessayer ou copier "
                                          "le rapport pour nous le transmettre.");

QFont textFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The plain format keeps characters such as < and & from being read as markup. The label is owned
// by its parent, so callers need not delete it.
QLabel *plainText(const QString &text, int size, QColor color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(size));
    zelvaneSetTextColor(label, color);
    return label;
}

void darkEditor(QPlainTextEdit *editor)
{
    // Starting from the editor's own palette leaves the roles not set below as they were.
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, QColor::fromRgba(0xFF111111));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    editor->setPalette(palette);
}

} // namespace

HueSupportJournalDialog::HueSupportJournalDialog(const QString &exportText, QWidget *parent)
    : ZelvaneLampDialog(QStringLiteral("Envoyer au support Zelvane"), parent), m_export(exportText)
{
    setObjectName(QStringLiteral("supportJournalDialog"));
    setMaximumWidth(560);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(12);
    column->addWidget(plainText(QStringLiteral("Vérifie ce rapport avant de l’envoyer à notre espace ADMIN privé. Les "
                                               "informations sensibles reconnues sont masquées. Conservation : 30 jours."),
                                14, QColor(255, 255, 255, 220), content));

    auto *exported = new QPlainTextEdit(content);
    exported->setObjectName(QStringLiteral("supportJournalExport"));
    exported->setAccessibleName(QStringLiteral("Rapport"));
    exported->setReadOnly(true);
    // Selection stays possible in the read-only view, so a part of the report can be taken without
    // the copy button.
    exported->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    exported->setFont(textFont(12));
    exported->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    exported->setPlainText(exportText);
    exported->setFixedHeight(200);
    // Tab moves the focus onward, so keyboard users can get out of the editor to the remark and
    // the buttons.
    exported->setTabChangesFocus(true);
    darkEditor(exported);
    column->addWidget(exported);

    column->addWidget(plainText(QStringLiteral("Remarque facultative"), 13, QColor(255, 255, 255, 200), content));
    m_remark = new QPlainTextEdit(content);
    m_remark->setObjectName(QStringLiteral("supportJournalRemark"));
    m_remark->setAccessibleName(QStringLiteral("Remarque facultative"));
    m_remark->setPlaceholderText(QStringLiteral("Que s’est-il passé ? Ne saisis pas d’information privée."));
    m_remark->setFont(textFont(14));
    m_remark->setTabChangesFocus(true);
    darkEditor(m_remark);
    // Room for three lines of text, plus the document margin and the frame at top and bottom, plus
    // 2 spare pixels. With a line spacing of 17, a margin of 4 and a frame of 1 this gives 51 + 8
    // + 2 + 2 = 63.
    const int lines = QFontMetrics(m_remark->font()).lineSpacing() * 3;
    m_remark->setFixedHeight(lines + 2 * int(m_remark->document()->documentMargin()) + 2 * m_remark->frameWidth() + 2);
    // The editor has no length limit of its own, so the limit is applied after each change, pasted
    // text included.
    connect(m_remark, &QPlainTextEdit::textChanged, this, [this] { limitRemark(); });
    column->addWidget(m_remark);
    // The start text is written here because limitRemark() does not run until the first change.
    m_counter = plainText(QStringLiteral("0/%1").arg(kHueSupportRemarkLimit), 12, QColor(255, 255, 255, 150), content);
    m_counter->setObjectName(QStringLiteral("supportJournalCounter"));
    m_counter->setAlignment(Qt::AlignRight);
    column->addWidget(m_counter);

    m_errorLabel = plainText(QString(), 13, QColor::fromRgba(kOrange), content);
    m_errorLabel->setObjectName(QStringLiteral("supportJournalError"));
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    // Taller than the window: the content scrolls.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("supportJournalScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    zelvaneClearScrollBackground(scroll);
    // Without a parent there is no window to measure, and 720 by 560 serves instead.
    const int windowHeight = parent && parent->window() ? parent->window()->height() : 720;
    const int windowWidth = parent && parent->window() ? parent->window()->width() : 560;
    // As wide as it may be (560), less where the window is narrower.
    setMinimumWidth(std::min(560, std::max(300, windowWidth - 40)));
    // Both heights share one cap, the window's height less 200 but at least 200: a window 720 high
    // allows 520, one 350 high gets 200 and not 150. Content lower than the cap sets the minimum
    // height, so that it fits without scrolling.
    scroll->setMaximumHeight(std::max(200, windowHeight - 200));
    scroll->setMinimumHeight(std::min(content->sizeHint().height(), std::max(200, windowHeight - 200)));
    setContent(scroll);

    m_cancel = new ZelvaneStyledButton(QStringLiteral("ANNULER"), {Qt::transparent, QColor::fromRgba(kZelvaneCancelTextColor)},
                                       ZelvaneStyledButton::Kind::text, std::nullopt, this);
    m_cancel->setObjectName(QStringLiteral("supportJournalCancel"));
    m_copy = new ZelvaneStyledButton(QStringLiteral("COPIER"), {Qt::transparent, huePimpOnColor()},
                                     ZelvaneStyledButton::Kind::text, std::nullopt, this);
    m_copy->setObjectName(QStringLiteral("supportJournalCopy"));
    m_send = new ZelvaneStyledButton(QStringLiteral("ENVOYER"), zelvaneRenameButtonStyle(), ZelvaneStyledButton::Kind::filled,
                                     kSendIcon, this);
    m_send->setObjectName(QStringLiteral("supportJournalSend"));
    for (ZelvaneStyledButton *button : {m_cancel, m_copy, m_send}) {
        button->setTranslated(false);
        addAction(button);
    }
    // This reaches the override below, so the button obeys the same sending test as Escape.
    connect(m_cancel, &QAbstractButton::clicked, this, &HueSupportJournalDialog::reject);
    connect(m_copy, &QAbstractButton::clicked, this, [this] { copyReport(); });
    // send() is a coroutine and a click handler cannot await it, so it is spawned as a task of its
    // own.
    connect(m_send, &QAbstractButton::clicked, this, [this] { zelvaneSpawn(send(), "envoi au support"); });
    m_remark->setFocus(Qt::OtherFocusReason);
}

// Joined afresh at each call from the unchanged export and the remark as it stands, so an edit
// made after a failed upload is in the next attempt.
QString HueSupportJournalDialog::report() const { return hueSupportJournalReport(m_export, m_remark->toPlainText()); }

void HueSupportJournalDialog::reject()
{
    // QDialog turns Escape into a call to reject(), so this one test covers both the key and the
    // cancel button.
    if (m_sending)
        return;
    ZelvaneLampDialog::reject();
}

void HueSupportJournalDialog::closeEvent(QCloseEvent *event)
{
    // Closing the window arrives as an event; ignoring it keeps the dialog open until the upload
    // has ended.
    if (m_sending) {
        event->ignore();
        return;
    }
    ZelvaneLampDialog::closeEvent(event);
}

void HueSupportJournalDialog::limitRemark()
{
    const QString text = m_remark->toPlainText();
    if (text.size() > kHueSupportRemarkLimit) {
        // Cut at the limit, the cursor kept where it was when it can be.
        const int position = std::min(m_remark->textCursor().position(), kHueSupportRemarkLimit);
        // setPlainText() would emit textChanged and enter this method again, so the signals are
        // held until the block ends.
        const QSignalBlocker blocker(m_remark);
        // Replacing the text sends the cursor to the start, hence the position saved above. After
        // a paste that makes 1510 characters with the cursor at 1505, the text is cut to 1500 and
        // the cursor goes to 1500.
        m_remark->setPlainText(text.left(kHueSupportRemarkLimit));
        QTextCursor cursor = m_remark->textCursor();
        cursor.setPosition(position);
        m_remark->setTextCursor(cursor);
    }
    // text is still the uncut copy, so its size is capped here too: 1510 characters are shown as
    // 1500/1500.
    m_counter->setText(QStringLiteral("%1/%2").arg(std::min<qsizetype>(text.size(), kHueSupportRemarkLimit)).arg(kHueSupportRemarkLimit));
}

void HueSupportJournalDialog::copyReport()
{
    // The clipboard is filled whether or not onMessage is set; only the confirmation depends on
    // it.
    QApplication::clipboard()->setText(report());
    if (onMessage)
        onMessage(QStringLiteral("Rapport copié."), 4000);
}

void HueSupportJournalDialog::setSending(bool sending)
{
    m_sending = sending;
    m_send->setLabel(sending ? QStringLiteral("ENVOI…") : QStringLiteral("ENVOYER"));
    // Disabling the remark as well keeps the visible text equal to the report being uploaded. The
    // export stays enabled, so it can still be scrolled and read.
    for (QWidget *widget : std::initializer_list<QWidget *>{m_cancel, m_copy, m_send, m_remark})
        widget->setEnabled(!sending);
}

void HueSupportJournalDialog::setError(const std::optional<QString> &error)
{
    m_error = error;
    m_errorLabel->setText(error.value_or(QString()));
    // Visibility follows the presence of an error, not its text: nullopt hides the label.
    m_errorLabel->setVisible(bool(error));
}

QCoro::Task<> HueSupportJournalDialog::send()
{
    if (m_sending)
        co_return;
    // The report is taken before the first suspension, so the upload works on a fixed copy.
    const QString text = report();
    setSending(true);
    setError(std::nullopt);
    // The dialog may be destroyed while the upload is awaited. After the co_await, members are
    // reached only through this pointer, once it has been tested.
    QPointer<HueSupportJournalDialog> self(this);
    std::optional<QString> reference;
    try {
        // Either exception leaves reference unset, and that is what marks the failure below.
        reference = co_await sendHueSupportJournal(text);
    } catch (const HueSupportJournalNotConfirmed &) {
    } catch (const std::exception &) {
    }
    // A dialog closed meanwhile shows nothing.
    if (!self || !self->isVisible())
        co_return;
    self->setSending(false);
    if (!reference) {
        self->setError(kSendError);
        co_return;
    }
    // The callback is copied first, so that it can be called after accept() without touching the
    // dialog again.
    const auto message = self->onMessage;
    self->accept();
    if (message)
        message(QStringLiteral("Rapport reçu par le support · ") + *reference, 4000);
}
