/*
 * Builds the two connection-mode choosers and runs them as coroutines. One dialog class is filled
 * from either of two choice tables; a click on a row stores its mode and accepts, while the bridge
 * button sets a flag and rejects. runDialog() turns the end of the dialog into a DialogOutcome,
 * which the two public coroutines check before they apply a mode or ask for the bridge menu. The
 * context widget and the main screen may vanish during the wait, so both are held by QPointer and
 * tested again after it.
 */
#include "main/connection_mode_dialog.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_panel.h"

#include "main/app_theme.h"
#include "main/material_icons.h"
#include "main_state/connection_choice.h"
#include "main_state/main_screen_state.h"
#include "widgets/zelvane_text_widget.h"
#include "widgets/focus_ring.h"
#include "widgets/box_look.h"

#include <QCoro/QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// These values are packed as ARGB and go through QColor::fromRgba(), because the QColor
// constructor that takes a QRgb ignores the alpha. The 0xB3 of kMutedText is 179 of 255, about 70
// percent.
constexpr QRgb kDialogSurface = 0xFF1E1E1E;
constexpr QRgb kMutedText = 0xB3FFFFFF;
// Material Icons code points.
constexpr char16_t kRadioChecked = 0xE837;
constexpr char16_t kRadioUnchecked = 0xE836;
constexpr char16_t kHomeWork = 0xEA09;

struct Choice {
    HueConnectionMode mode;
    const char *title;
    const char *subtitle;
    QRgb accent;
};

// The general chooser's cards: green, cyan and deep purple accents.
const Choice kGeneralChoices[] = {
    {HueConnectionMode::automatic, "Automatique", "Wi-Fi à la maison, API Hue à distance.", 0xFF4CAF50},
    {HueConnectionMode::local, "Bridge Wi-Fi", "Connexion locale uniquement.", 0xFF00BCD4},
    {HueConnectionMode::remote, "API Hue distante", "Connexion Internet uniquement.", 0xFF673AB7},
};

// These rows are built untinted, so their accent shows only on the checked mark. Both tables must
// have the same number of entries: the constructor picks one with a conditional expression, and a
// range-for can walk the result only while the two array types, length included, are the same.
const Choice kMainScreenChoices[] = {
    {HueConnectionMode::automatic, "Automatique", "Wi-Fi à la maison, API Hue à distance", kZelvaneButtonColor},
    {HueConnectionMode::local, "Local Wi-Fi", "Bridge local uniquement", kZelvaneButtonColor},
    {HueConnectionMode::remote, "API distante", "Internet uniquement", kZelvaneButtonColor},
};

// A dark accent (deep purple) is lifted so that its mark stays readable on
// the dark surface.
QColor readableAccent(QColor accent)
{
    // lightnessF() is the mean of the largest and the smallest channel. Deep purple has 183 and
    // 58, about 0.47 of the full range; green gives about 0.49 and cyan about 0.42, so each of the
    // general accents is lifted.
    return accent.lightnessF() < 0.5 ? accent.lighter(170) : accent;
}

// Text colours through the palette (kept across restyles).
void setTextColor(QWidget *widget, const QColor &color) { zelvaneSetTextColor(widget, color); }

QFont textFont(int pixelSize, QFont::Weight weight)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
} // namespace

// --- ConnectionChoiceRow ------------------------------------------------------

ConnectionChoiceRow::ConnectionChoiceRow(const QString &title, const QString &subtitle, QColor accent, bool tinted,
                                         QWidget *parent)
    : QAbstractButton(parent), m_title(title), m_subtitle(subtitle), m_accent(accent), m_tinted(tinted),
      m_mark(new QLabel(this))
{
    // Without this, setChecked() would have no effect and the current choice could not be marked.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setToolTip(zelvanePlainToolTip(subtitle));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    m_mark->setObjectName(QStringLiteral("choiceMark"));
    m_mark->setFont(zelvaneIconFont(24));
    m_mark->setTextFormat(Qt::PlainText);
    m_mark->setFixedWidth(26);
    m_mark->setAlignment(Qt::AlignCenter);
    row->addWidget(m_mark);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new ZelvaneText(title, {}, this);
    titleLabel->setObjectName(QStringLiteral("choiceTitle"));
    titleLabel->setFont(textFont(15, QFont::Bold));
    auto *subtitleLabel = new ZelvaneText(subtitle, {}, this);
    subtitleLabel->setObjectName(QStringLiteral("choiceSubtitle"));
    subtitleLabel->setFont(textFont(13, QFont::Normal));
    subtitleLabel->setWordWrap(true);
    setTextColor(titleLabel, Qt::white);
    setTextColor(subtitleLabel, QColor::fromRgba(kMutedText));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);

    for (QWidget *child : {static_cast<QWidget *>(m_mark), static_cast<QWidget *>(titleLabel),
                           static_cast<QWidget *>(subtitleLabel)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt calls this when setChecked() is used; a new row calls it once itself to get its unchecked
    // mark. It needs m_mark, which the initialiser list has already created.
    checkStateSet();
}

QSize ConnectionChoiceRow::sizeHint() const
{
    return layout()->sizeHint().expandedTo(QSize(300, 60));
}

QSize ConnectionChoiceRow::minimumSizeHint() const
{
    return layout()->minimumSize().expandedTo(QSize(200, 56));
}

void ConnectionChoiceRow::checkStateSet()
{
    // The radio mark follows the current choice.
    m_mark->setText(QString(QChar(isChecked() ? kRadioChecked : kRadioUnchecked)));
    setTextColor(m_mark, isChecked() ? readableAccent(m_accent) : QColor::fromRgba(kMutedText));
    // The mark is a label and redraws itself; this repaints the tint and border, which
    // paintEvent() derives from isChecked().
    update();
}

void ConnectionChoiceRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ConnectionChoiceRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ConnectionChoiceRow::keyPressEvent(QKeyEvent *event)
{
    // Accepting the key makes it choose the focused row and keeps it from QDialog, which would use
    // it to press a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ConnectionChoiceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor fill = Qt::transparent;
    if (m_tinted) {
        fill = m_accent;
        fill.setAlpha(isChecked() ? 0x38 : 0x1F);
    }
    // Drawn before the tint, so that the accent and its border lie on top. An untinted row has a
    // transparent fill and no pen, so this white layer is its only background.
    if (m_hovered || isDown()) {
        QColor lift(Qt::white);
        lift.setAlpha(isDown() ? 0x24 : 0x14);
        painter.setBrush(lift);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(box, 12, 12);
    }
    painter.setBrush(fill);
    if (m_tinted) {
        QColor border = readableAccent(m_accent);
        border.setAlpha(isChecked() ? 0xFF : 0x8C);
        painter.setPen(QPen(border, isChecked() ? 1.6 : 1.0));
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.drawRoundedRect(box, 12, 12);
    if (hasFocus())
        zelvaneDrawFocusRing(painter, QRectF(rect()), 13);
}

// --- ConnectionModeDialog -----------------------------------------------------

QString ConnectionModeDialog::objectNameOf(HueConnectionMode mode)
{
    // The constructor names the rows with this and choiceRow() searches by it, so both have to use
    // the same function.
    return QStringLiteral("connectionModeChoice_") + hueConnectionModeStoredWord(mode);
}

ConnectionModeDialog::ConnectionModeDialog(Form form, HueConnectionMode current, QWidget *parent)
    : QDialog(parent), m_form(form)
{
    const bool general = form == Form::general;
    const QString title = general ? QStringLiteral("MODE DE CONNEXION") : QStringLiteral("MODE DE CONNEXION HUE");
    setObjectName(QStringLiteral("connectionModeDialog"));
    setWindowTitle(title);
    setModal(true);
    // Only the dialog itself: its children keep the app's colours.
    zelvaneSetBoxLook(this, {QColor::fromRgba(kDialogSurface)});
    setMinimumWidth(360);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, general ? 20 : 12);
    column->setSpacing(general ? 10 : 4);

    auto *heading = new ZelvaneText(title, {}, this);
    heading->setObjectName(QStringLiteral("connectionModeDialogTitle"));
    heading->setFont(textFont(18, QFont::ExtraBold));
    setTextColor(heading, Qt::white);
    column->addWidget(heading);
    column->addSpacing(8);

    const auto &choices = general ? kGeneralChoices : kMainScreenChoices;
    ConnectionChoiceRow *currentRow = nullptr;
    for (const Choice &choice : choices) {
        auto *row = new ConnectionChoiceRow(QString::fromUtf8(choice.title), QString::fromUtf8(choice.subtitle),
                                            QColor::fromRgba(choice.accent), general, this);
        row->setObjectName(objectNameOf(choice.mode));
        // If `current` matches no entry, no row is checked and currentRow stays null; the focus
        // then starts on the first row.
        row->setChecked(choice.mode == current);
        const HueConnectionMode mode = choice.mode;
        connect(row, &QAbstractButton::clicked, this, [this, mode] { choose(mode); });
        column->addWidget(row);
        m_rows.append(row);
        if (choice.mode == current)
            currentRow = row;
    }

    if (!general) {
        auto *divider = new ZelvanePanel(QColor(0xFF, 0xFF, 0xFF, 0x33), 0, this);
        divider->setObjectName(QStringLiteral("connectionModeDivider"));
        divider->setFixedHeight(1);
        column->addSpacing(6);
        column->addWidget(divider);
        column->addSpacing(4);

        auto *manage = new QPushButton(QStringLiteral("GÉRER MES BRIDGES"), this);
        manage->setObjectName(QStringLiteral("manageBridgesButton"));
        manage->setProperty("zelvaneButton", QStringLiteral("text"));
        manage->setIcon(zelvaneMaterialIcon(kHomeWork, QColor::fromRgba(kZelvaneButtonColor)));
        manage->setIconSize(QSize(20, 20));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // trigger this one while the focus is elsewhere.
        manage->setAutoDefault(false);
        manage->setCursor(Qt::PointingHandCursor);
        manage->setAccessibleName(QStringLiteral("GÉRER MES BRIDGES"));
        manage->setFont(textFont(14, QFont::Bold));
        connect(manage, &QPushButton::clicked, this, [this] {
            // Both members are settled before reject() ends the dialog, so a reader finds either a
            // mode or this request, not both. Dismissing the dialog also rejects; the flag is what
            // tells the two apart.
            m_manageBridges = true;
            m_chosen.reset();
            reject();
        });
        column->addWidget(manage, 0, Qt::AlignLeft);
    }

    // The keyboard starts on the current choice.
    (currentRow ? currentRow : m_rows.first())->setFocus(Qt::OtherFocusReason);
}

ConnectionChoiceRow *ConnectionModeDialog::choiceRow(HueConnectionMode mode) const
{
    return findChild<ConnectionChoiceRow *>(objectNameOf(mode));
}

void ConnectionModeDialog::choose(HueConnectionMode mode)
{
    // Stored before accept(), because whoever waits for the dialog to finish may read chosenMode()
    // at once.
    m_chosen = mode;
    accept();
}

void ConnectionModeDialog::keyPressEvent(QKeyEvent *event)
{
    // Up and Down move between the choices, as in a radio group.
    const int step = event->key() == Qt::Key_Down ? 1 : event->key() == Qt::Key_Up ? -1 : 0;
    if (step != 0) {
        // When the focus is not on a row, the cast gives null, indexOf() returns -1 and the key
        // goes on to QDialog.
        const int at = m_rows.indexOf(qobject_cast<ConnectionChoiceRow *>(focusWidget()));
        if (at >= 0) {
            // The ends do not wrap. With three rows, Down at index 2 gives clamp(3, 0, 2) = 2 and
            // Up at index 0 gives clamp(-1, 0, 2) = 0, so the focus stays put.
            const int next = std::clamp(at + step, 0, int(m_rows.size()) - 1);
            m_rows[next]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

// --- The choosers -------------------------------------------------------------

namespace {
// The result is copied out of the dialog, so the callers do not touch the dialog itself. No mode,
// no request and `closed` false means that it was dismissed.
struct DialogOutcome {
    std::optional<HueConnectionMode> chosen;
    bool manageBridges = false;
    bool closed = false; // the dialog went with its parent
};

// A plain pointer is enough for `context` here: it is used only to construct the dialog, before
// the wait begins. The callers keep the QPointer for afterwards.
QCoro::Task<DialogOutcome> runDialog(ConnectionModeDialog::Form form, QWidget *context)
{
    const auto read = [](ConnectionModeDialog &dialog) {
        return DialogOutcome{.chosen = dialog.chosenMode(), .manageBridges = dialog.manageBridgesRequested()};
    };
    const DialogOutcome gone{.closed = true};
    // The mode in force is read at this moment and decides which row starts checked. `gone` is the
    // outcome for a dialog destroyed with its parent, when there is nothing left to read from.
    co_return co_await zelvaneRunDialog(new ConnectionModeDialog(form, zelvaneConnectionMode(), context), read, gone);
}
} // namespace

QCoro::Task<> hueChooseConnectionMode(QPointer<QWidget> context)
{
    if (!context)
        co_return;
    const DialogOutcome outcome = co_await runDialog(ConnectionModeDialog::Form::general, context);
    // A mode equal to the one in force is passed on like any other, since nothing here compares
    // the two.
    if (outcome.closed || !outcome.chosen || !context)
        co_return;
    co_await zelvaneApplyConnectionMode(*outcome.chosen);
}

QCoro::Task<> chooseConnectionMode(QPointer<MainScreenState> state, QPointer<QWidget> context)
{
    if (!state || !context)
        co_return;
    const DialogOutcome outcome = co_await runDialog(ConnectionModeDialog::Form::mainScreen, context);
    // The null test on `state` has to come before mounted() is called on it.
    if (outcome.closed || !state || !state->mounted() || !context)
        co_return;
    // The bridge button leaves no chosen mode, so this branch and the one below exclude each
    // other. The width passed is that of the whole window, not of the widget the chooser was
    // opened over.
    if (outcome.manageBridges) {
        zelvaneRequestManageBridges(*state, context->window()->width());
        co_return;
    }
    if (outcome.chosen)
        co_await zelvaneApplyConnectionMode(*outcome.chosen, state);
}
