/*
 * Shows a bridge test in a dialog while it runs, and provides a collapsible panel that runs one
 * action at a time. hueShowBridgeDiagnosticDialog opens the dialog, awaits the test and hands its
 * text to readResult, which either closes the dialog on a success or swaps the progress row for
 * the text and resizes the window. Both the dialog and the panel can disappear while a coroutine
 * is suspended, so each is held through a QPointer and checked again after the wait.
 */
#include "bridge_menu/bridge_diagnostic_dialog.h"

#include "bridge/saved_bridge_diagnostics.h"
#include "localization/text_ids.h"
#include "main/screen_shell.h"
#include "widgets/zelvane_text_widget.h"
#include "widgets/text_color.h"
#include "widgets/box_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace {
constexpr char16_t kScienceGlyph = 0xea4b;

// `font` at `pixelSize` (0: the size it has) and `weight`.
QFont sizedFont(QFont font, int pixelSize, QFont::Weight weight)
{
    // Qt rejects a pixel size of zero or less, so 0 is kept away from the setter and means "leave
    // the size alone".
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
constexpr char16_t kExpandLessGlyph = 0xe5ce;
constexpr char16_t kExpandMoreGlyph = 0xe5cf;
const QColor kDiagnosticGreen(0xFF4CAF50);
constexpr int kDialogMaxWidth = 560;
} // namespace

HueBridgeDiagnosticDialog::HueBridgeDiagnosticDialog(const QString &title, QWidget *parent)
    : QDialog(parent), m_title(title)
{
    setObjectName(QStringLiteral("bridgeDiagnosticDialog"));
    setWindowTitle(QStringLiteral("DIAGNOSTIC API"));
    setModal(true);
    setMaximumWidth(kDialogMaxWidth); // wider for a result that needs it
    setMinimumWidth(360);
    zelvaneSetBoxLook(this, {QColor(0x16, 0x16, 0x16), kDiagnosticGreen, 2, 18});

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 16, 20);
    outer->setSpacing(14);

    // Title row: test tube, heading over the bridge's name, close button.
    auto *titleRow = new QHBoxLayout;
    auto *icon = new QLabel(zelvaneIconText(kScienceGlyph));
    icon->setFont(zelvaneIconFont(26));
    zelvaneSetTextColor(icon, QColor::fromRgb(kDiagnosticGreen.rgb()));
    titleRow->addWidget(icon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *heading = new QLabel(QStringLiteral("DIAGNOSTIC API"));
    heading->setObjectName(QStringLiteral("bridgeDiagnosticHeading"));
    heading->setFont(sizedFont(heading->font(), 15, QFont::ExtraBold));
    zelvaneSetTextColor(heading, kDiagnosticGreen);
    auto *name = new QLabel(title);
    name->setObjectName(QStringLiteral("bridgeDiagnosticTitle"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setFont(sizedFont(name->font(), 0, QFont::Bold));
    zelvaneSetTextColor(name, Qt::white);
    titles->addWidget(heading);
    titles->addWidget(name);
    titleRow->addLayout(titles, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("close-bridge-diagnostic"));
    close->setIcon(zelvaneMaterialIcon(material_icons::close, Qt::white));
    close->setIconSize(QSize(22, 22));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Fermer"));
    close->setAccessibleName(QStringLiteral("Fermer"));
    // Works during the test as well: the dialog is then hidden when the text arrives, and the
    // result is not shown.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close, 0, Qt::AlignTop);
    outer->addLayout(titleRow);

    // The content scrolls when the text is long.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("bridgeDiagnosticScroll"));
    // Lets the content follow the viewport's width, which the result text needs in order to wrap,
    // as horizontal scrolling is switched off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_scroll = scroll;
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    content->setObjectName(QStringLiteral("bridgeDiagnosticContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(14);

    m_running = new QWidget;
    m_running->setObjectName(QStringLiteral("bridgeDiagnosticRunning"));
    auto *runningRow = new QHBoxLayout(m_running);
    runningRow->setContentsMargins(0, 0, 0, 0);
    auto *progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("bridgeDiagnosticProgress"));
    // An empty range turns the bar into a busy indicator, since the test reports no progress.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(120);
    progress->setAccessibleName(QStringLiteral("Test en cours…"));
    auto *runningText = new QLabel(QStringLiteral("Test en cours…"));
    zelvaneSetTextColor(runningText, QColor(Qt::white));
    runningRow->addWidget(progress);
    runningRow->addWidget(runningText, 1);
    column->addWidget(m_running);

    m_resultText = new ZelvaneText(QString(), zelvaneSharedTextIds());
    m_resultText->setObjectName(QStringLiteral("bridgeDiagnosticResult"));
    // Keeps characters such as "<" in a message literal instead of letting Qt detect rich text.
    m_resultText->setTextFormat(Qt::PlainText);
    m_resultText->setWordWrap(true);
    m_resultText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_resultText->setFont(sizedFont(m_resultText->font(), 14, QFont::Normal));
    zelvaneSetTextColor(m_resultText, Qt::white);
    // With the width hint ignored, one long word cannot push the content wider than the viewport,
    // where it would be cut off. showResult widens the window for such words instead.
    m_resultText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_resultText->setMinimumWidth(0);
    m_resultText->hide();
    column->addWidget(m_resultText);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    m_ok = new QPushButton(QStringLiteral("OK"));
    m_ok->setObjectName(QStringLiteral("bridgeDiagnosticOk"));
    m_ok->setAutoDefault(true);
    m_ok->setMinimumWidth(96);
    m_ok->hide();
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(m_ok, 0, Qt::AlignRight);
    resize(kDialogMaxWidth, 260);
}

void HueBridgeDiagnosticDialog::readResult(const QString &text)
{
    const std::optional<QString> shown = hueDiagnosticDialogText(text);
    if (!shown) {
        // Stored before accept(), so that code reacting to the closing already finds the result.
        m_result = text;
        accept();
        return;
    }
    showResult(*shown);
}

// Swaps the progress row for the text, then fits the window in two steps: width first, because the
// height of wrapped text depends on it, and height second.
void HueBridgeDiagnosticDialog::showResult(const QString &text)
{
    m_result = text;
    m_running->hide();
    m_resultText->setSourceText(text);
    m_resultText->show();
    m_ok->show();
    m_ok->setDefault(true);
    m_ok->setFocus();
    // Wide enough for the longest word of the text (a code, an address), up
    // to the screen; tall enough for the whole text up to the screen, past
    // which it scrolls.
    const QRect screenArea = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 720);
    const QFontMetrics metrics(m_resultText->font());
    int widestWord = 0;
    for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
    // Everything between the window's edge and the text, measured at the current size before any
    // resize, plus 12 px of slack.
    const int chrome = width() - m_scroll->viewport()->width() + 12;
    // With 60 px of chrome, a 300 px word gives 360, raised to 560, and a 700 px word gives 760 on
    // a 1920 px screen, where the limit is 1888. The inner max keeps the upper bound from falling
    // below 560 on a narrow screen, as std::clamp requires.
    const int wanted = std::clamp(widestWord + chrome, kDialogMaxWidth, std::max(kDialogMaxWidth, screenArea.width() - 32));
    // The constructor capped the width at 560, so the cap must rise before the resize or the extra
    // width would be refused.
    setMaximumWidth(wanted);
    resize(wanted, height());
    const int textWidth = std::max(200, wanted - chrome);
    // The bracket is the height of all that surrounds the scroll area; taking it and a 64 px
    // margin off the screen leaves what the text may use, with a floor of 160.
    const int roomForText = std::max(160, screenArea.height() - (sizeHint().height() - m_scroll->sizeHint().height()) - 64);
    // Raising the minimum height also raises the dialog's size hint, which the next line relies on
    // to grow the window. Text taller than the room scrolls.
    m_scroll->setMinimumHeight(std::min(roomForText, m_resultText->heightForWidth(textWidth) + 8));
    resize(wanted, std::max(height(), sizeHint().height()));
}

QCoro::Task<> hueShowBridgeDiagnosticDialog(QString title, QPointer<QWidget> context,
                                            std::function<QCoro::Task<QString>()> test)
{
    // The dialog is a child of `context` and is destroyed with it, possibly during the test; the
    // QPointer then becomes null.
    QPointer<HueBridgeDiagnosticDialog> dialog = new HueBridgeDiagnosticDialog(title, context);
    // open() returns at once, unlike exec(), so the test can start while the dialog is on screen.
    dialog->open();
    QString text;
    try {
        // `test` is a by-value parameter, so it lives in this coroutine's frame and whatever it
        // captured stays valid until the awaited task ends.
        text = co_await test();
    } catch (...) {
        text = hueDiagnosticUnfinishedText();
    }
    // Only while it is still shown: a dialog closed meanwhile stays closed.
    if (dialog && dialog->isVisible())
        dialog->readResult(text);
    // A success has closed it already, and so may the user.
    if (dialog && dialog->isVisible()) {
        QPointer<QDialog> awaited = dialog.data();
        co_await zelvaneDialogClosed(awaited);
    }
    // Deferred to the event loop, so that handlers of the closing dialog still on the call stack
    // can finish first.
    if (dialog)
        dialog->deleteLater();
}

// ---- The panel -------------------------------------------------------------------

HueBridgeDiagnosticPanel::HueBridgeDiagnosticPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bridgeDiagnosticPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("bridgeDiagnosticPanelCard"));
    zelvaneSetBoxLook(card, {QColor(255, 255, 255, 14), QColor(), 0, 12});
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(10, 6, 10, 10);
    m_header = new QToolButton;
    m_header->setObjectName(QStringLiteral("bridgeDiagnosticPanelHeader"));
    m_header->setText(QStringLiteral("DIAGNOSTIC"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setIcon(zelvaneMaterialIcon(kScienceGlyph, kDiagnosticGreen));
    m_header->setCheckable(true);
    // Set before the toggled handler is connected, so the handler does not run for it. The
    // starting chevron and the visible content have to match this state by themselves.
    m_header->setChecked(true);
    m_header->setAutoRaise(true);
    m_header->setAccessibleName(QStringLiteral("DIAGNOSTIC"));
    auto *headerRow = new QHBoxLayout;
    headerRow->addWidget(m_header, 1, Qt::AlignLeft);
    auto *chevron = new QLabel(zelvaneIconText(kExpandLessGlyph));
    chevron->setFont(zelvaneIconFont(20));
    zelvaneSetTextColor(chevron, QColor(Qt::white));
    headerRow->addWidget(chevron);
    cardLayout->addLayout(headerRow);
    m_content = new QWidget;
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(8);
    cardLayout->addWidget(m_content);
    outer->addWidget(card);
    // The header's checked state is the single record of being open; setExpanded goes through it,
    // so clicks and calls update content and chevron alike.
    connect(m_header, &QToolButton::toggled, this, [this, chevron](bool on) {
        m_content->setVisible(on);
        chevron->setText(zelvaneIconText(on ? kExpandLessGlyph : kExpandMoreGlyph));
    });
}

bool HueBridgeDiagnosticPanel::expanded() const { return m_header->isChecked(); }

void HueBridgeDiagnosticPanel::setExpanded(bool expanded) { m_header->setChecked(expanded); }

void HueBridgeDiagnosticPanel::setBusy(bool busy)
{
    // Listeners hear about real changes only, not repeated values.
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

QCoro::Task<> HueBridgeDiagnosticPanel::run(std::function<QCoro::Task<>()> action)
{
    // A call made while another action runs is dropped, not queued, and the caller gets no sign of
    // it.
    if (m_busy || !action)
        co_return;
    QPointer<HueBridgeDiagnosticPanel> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        // Held back rather than left to escape, so that the busy state is cleared before the
        // caller sees the failure.
        failure = std::current_exception();
    }
    // The action may have outlived the panel. No member may be touched then, and a stored failure
    // is dropped with it.
    if (!self)
        co_return;
    self->setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
}
