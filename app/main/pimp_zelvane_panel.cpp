/*
 * Shows and edits the colour theme in a single column of controls. Clicks either call the
 * operations object or change m_state inside update(); refresh(), which runs when the theme or
 * shell model changes and when the panel is shown, then copies the model back into the widgets.
 * build() has to run before the first refresh(), which uses the widgets without testing them. The
 * rename and delete dialogs work the other way round: the panel hands them to the operations as
 * coroutines, and these return the user's answer without touching the presets themselves.
 */
#include "main/pimp_zelvane_panel.h"
#include "main/round_icon_button_widget.h"
#include "main/model_refresh.h"

#include "base/async.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "main/main_routes.h"
#include "main/main_screen.h"
#include "main/material_icons.h"
#include "main/screen_shell.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "pimp/pimp_operations.h"
#include "pimp/pimp_presets.h"
#include "widgets/dialog_wait.h"
#include "widgets/focus_ring.h"
#include "widgets/hue_sliders_widget.h"
#include "widgets/lamp_action_dialog.h"
#include "widgets/neon_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_pointer_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>
#include <cmath>

namespace {
constexpr char16_t kSparkleIcon = 0xe3e4;   // flare
constexpr char16_t kArrowForward = 0xe5c8;  // arrow_forward
constexpr char16_t kAlignTop = 0xe25a;      // vertical_align_top
constexpr char16_t kAlignBottom = 0xe258;   // vertical_align_bottom
constexpr char16_t kDropDown = 0xe5c5;      // arrow_drop_down
constexpr char16_t kEdit = 0xe3c9;          // edit
constexpr char16_t kDelete = 0xe872;        // delete
constexpr QRgb kCardColor = 0xFF212121;
constexpr QRgb kRecordColor = 0xFFFF2D95;
constexpr QRgb kResetColor = 0xFF69F0AE;
constexpr QRgb kOkColor = 0xFF00F5F5;

// A target other than top or down gets the ON/OFF sentence, the same rule by which refresh() shows
// the two side buttons. The ids given to m_hint in build() list these same three sentences, so the
// two places have to change together.
QString hintFor(const QString &target)
{
    if (target == pimp_targets::top)
        return QStringLiteral("Change la couleur du menu du haut");
    if (target == pimp_targets::down)
        return QStringLiteral("Change la couleur du menu du bas");
    return QStringLiteral("Change les couleurs de ON/OFF");
}

// The target menu's face: the target title, bold, one line, and a drop-down
// arrow.
class PimpTargetButton : public QAbstractButton {
public:
    explicit PimpTargetButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(40);
        // Ignoring the hint's width lets the row decide it; a long title is then cut in
        // paintEvent() instead of widening the panel.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFont(zelvaneFont(16, QFont::Bold));
        ZelvanePointer::apply(this, true);
    }
    void setTitle(const QString &title)
    {
        // refresh() passes the title on every model change, so an equal one is dropped here
        // without a repaint.
        if (title != text()) {
            setText(title);
            setAccessibleName(title);
            update();
        }
    }
    QSize sizeHint() const override { return {160, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(QColor(255, 255, 255, underMouse() ? 90 : 50), 1));
        painter.setBrush(QColor(255, 255, 255, 12));
        painter.drawRoundedRect(area, 12, 12);
        const QFontMetrics metrics(font());
        // 12 px are kept before the text and 40 for the arrow side. At a width of 160 the text
        // gets 108 px and ends at 120, while the arrow's box starts at 124. The lower bound of 0
        // covers a button narrower than its margins.
        const int room = std::max(0, width() - 24 - 28);
        painter.setFont(font());
        painter.setPen(Qt::white);
        painter.drawText(QRectF(12, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(text(), Qt::ElideRight, room));
        zelvaneDrawGlyph(painter, QRectF(width() - 36, 0, 28, height()), kDropDown, Qt::white, 22);
        if (hasFocus())
            zelvaneDrawFocusRing(painter, area, 12);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return clicks the button like Space does. animateClick() shows the pressed state first
        // and emits clicked a little later, not inside this handler.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            animateClick();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

// The speed slider: nine positions over the rainbow line.
class PimpSpeedSlider : public RainbowHueSlider {
public:
    using RainbowHueSlider::RainbowHueSlider;
    QSize sizeHint() const override { return {220, 36}; }
};

} // namespace

// ---- The animation button ----------------------------------------------------------------

const QRgb PimpAnimateButton::kNeonColors[6] = {0xFF00F5F5, 0xFFFF2D95, 0xFF7C4DFF,
                                                0xFF69F0AE, 0xFFFFD740, 0xFF00E5FF};

PimpAnimateButton::PimpAnimateButton(QWidget *parent)
    : ZelvaneStyledButton(QStringLiteral("ANIME ZELVANE !"), {QColor::fromRgba(kNeonColors[0]), Qt::black},
                          Kind::filled, std::nullopt, parent)
{
    setObjectName(QStringLiteral("pimpAnimateButton"));
    setTranslated(true);
    ZelvanePointer::apply(this, true);
    applyLook();
}

PimpAnimateButton::~PimpAnimateButton() = default;

// Called on every refresh of the panel. The ticker is only looked at when the flag flips, but the
// look is always applied, because the colour can change while the animation runs.
void PimpAnimateButton::setState(bool animating, const QColor &color)
{
    const bool changed = animating != m_animating;
    m_animating = animating;
    m_color = color;
    if (changed)
        updateMotion();
    applyLook();
}

void PimpAnimateButton::applyLook()
{
    // While animating, the button wears the colour given to setState(); at rest it ignores that
    // colour and shows the current neon one. The text colour is worked out again from the
    // background each time, since it changes along with it.
    const QColor background = m_animating ? m_color : QColor::fromRgba(kNeonColors[m_neonIndex % 6]);
    setContent(m_animating ? QStringLiteral("STOP ANIM !") : QStringLiteral("ANIME ZELVANE !"),
               {background, hueReadableTextColor(background)}, std::nullopt);
}

// Keeps one rule: the ticker exists only while the button is visible, at rest and animations are
// allowed. The conditions are read when this runs, that is on show, on hide and when the animating
// state flips, so a new condition needs its own call here.
void PimpAnimateButton::updateMotion()
{
    const bool run = isVisible() && !m_animating && zelvaneAnimationsAllowed();
    if (!run) {
        m_ticker.reset();
        return;
    }
    // A running ticker is left alone; replacing it would restart the current second.
    if (m_ticker)
        return;
    const QPointer<PimpAnimateButton> self(this);
    m_ticker = zelvaneClock().startTimer(
        1000,
        [self] {
            if (!self)
                return;
            // Six colours at one a second make a cycle of six seconds, with 5 going back to 0. The
            // index survives a stop, so the button resumes with the colour it had.
            self->m_neonIndex = (self->m_neonIndex + 1) % 6;
            self->applyLook();
        },
        true);
}

void PimpAnimateButton::showEvent(QShowEvent *event)
{
    // Qt has already marked the widget visible when this event arrives, which is what lets
    // updateMotion() start the ticker; in hideEvent() the mark is already gone and the ticker is
    // dropped.
    ZelvaneStyledButton::showEvent(event);
    updateMotion();
}

void PimpAnimateButton::hideEvent(QHideEvent *event)
{
    ZelvaneStyledButton::hideEvent(event);
    updateMotion();
}

// ---- A preset ------------------------------------------------------------------------------

PimpPresetCard::PimpPresetCard(PimpPresetPtr preset, QWidget *parent) : QAbstractButton(parent), m_preset(std::move(preset))
{
    setObjectName(QStringLiteral("pimpPresetCard"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(64);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    ZelvanePointer::apply(this, true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(2);
    // The stretch pushes the two buttons to the right. The space it leaves has no child widgets:
    // paintEvent() draws the dots and the name there, and clicks on it belong to the card, while
    // the buttons take their own.
    row->addStretch(1);
    auto *rename = new ZelvaneRoundIconButton(kEdit, QStringLiteral("Renommer"), this);
    rename->setObjectName(QStringLiteral("pimpPresetRename"));
    auto *remove = new ZelvaneRoundIconButton(material_icons::close, QStringLiteral("Effacer"), this);
    remove->setObjectName(QStringLiteral("pimpPresetDelete"));
    row->addWidget(rename);
    row->addWidget(remove);
    m_rename = rename;
    m_delete = remove;
}

// Runs for each card on every panel refresh, even when the list did not change. rebuildPresets()
// compares only pointers, so a preset whose name or colours were changed in place keeps its card
// and shows the new values through this call and its repaint.
void PimpPresetCard::refresh(bool selected, const QColor &current)
{
    m_selected = selected;
    m_current = current;
    static_cast<ZelvaneRoundIconButton *>(m_rename)->setColor(Qt::white);
    static_cast<ZelvaneRoundIconButton *>(m_delete)->setColor(m_preset->offColor);
    setAccessibleName(m_preset->name);
    update();
}

void PimpPresetCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (m_selected) {
        QColor fill = m_current;
        // Only the fill is made faint; the outline below takes the untouched m_current.
        fill.setAlpha(40);
        painter.setBrush(fill);
        painter.setPen(QPen(m_current, 1.5));
    } else {
        painter.setBrush(QColor(0, 0, 0, underMouse() ? 90 : 120));
        painter.setPen(QPen(QColor(255, 255, 255, 30), 1));
    }
    painter.drawRoundedRect(box, 14, 14);

    // The ON and OFF colours are always shown, and a menu colour only when the preset uses it, so
    // there are two to four dots and the name starts further right with each.
    QList<QColor> dots = {m_preset->onColor, m_preset->offColor};
    if (m_preset->topMenuUsed)
        dots << m_preset->topMenuColor;
    if (m_preset->downMenuUsed)
        dots << m_preset->downMenuColor;
    // Dots are 12 px wide, one every 16 px. Two dots bring x to 14 + 32 + 8 = 54 for the name,
    // four bring it to 14 + 64 + 8 = 86.
    double x = 14;
    const double cy = height() / 2.0;
    painter.setPen(QPen(QColor(255, 255, 255, 80), 1));
    for (const QColor &dot : dots) {
        painter.setBrush(dot);
        painter.drawEllipse(QPointF(x + 6, cy), 6, 6);
        x += 16;
    }
    x += 8;
    // The name ends 6 px before the rename button as the layout placed it. In a narrow card this
    // can fall left of x, hence the bound of 0 on the room.
    const double right = m_rename->geometry().left() - 6;
    const int room = std::max(0, int(right - x));
    QFont nameFont = zelvaneFont(15, QFont::Bold);
    painter.setFont(nameFont);
    painter.setPen(Qt::white);
    const QFontMetrics nameMetrics(nameFont);
    const QString name = nameMetrics.elidedText(m_preset->name, Qt::ElideRight, room);
    // A selected card has two lines that meet around the middle. At a height of 64, cy is 32: the
    // name sits on the bottom of 0 to 34 and the subtitle hangs from 35 down to 64. Other cards
    // centre the name over the full height.
    if (m_selected) {
        painter.drawText(QRectF(x, 0, room, cy + 2), Qt::AlignLeft | Qt::AlignBottom, name);
        painter.setFont(zelvaneFont(12));
        painter.setPen(QColor(255, 255, 255, 170));
        const QString subtitle = zelvaneTranslatedText(QStringLiteral("PIMP sélectionné"),
                                                       {zelvaneTextId(u"PIMP sélectionné")});
        painter.drawText(QRectF(x, cy + 3, room, cy - 3), Qt::AlignLeft | Qt::AlignTop,
                         QFontMetrics(painter.font()).elidedText(subtitle, Qt::ElideRight, room));
    } else {
        painter.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    }
    if (hasFocus())
        zelvaneDrawFocusRing(painter, box, 14);
}

void PimpPresetCard::keyPressEvent(QKeyEvent *event)
{
    // Return acts on the card itself, as a click on it would; the two inner buttons handle their
    // own keys when they have the focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- The dialogs ---------------------------------------------------------------------------

namespace {
// Asks for a new name and also offers deletion, both through one optional string. Empty optional
// means cancelled, kPimpDeletePresetAnswer means the delete button, and anything else is the name
// typed. The dialog changes nothing in the preset; it reads the name and the OFF colour while it
// is built and keeps no reference.
class PimpRenameDialog : public ZelvaneLampDialog {
public:
    PimpRenameDialog(const PimpPreset &preset, QWidget *parent) : ZelvaneLampDialog(QStringLiteral("Renommer le PIMP"), parent)
    {
        setObjectName(QStringLiteral("pimpRenameDialog"));
        m_field = new QLineEdit(preset.name, this);
        m_field->setObjectName(QStringLiteral("pimpRenameField"));
        m_field->setFont(zelvaneFont(16));
        m_field->setMaxLength(256);
        m_field->setAccessibleName(QStringLiteral("Nom du PIMP"));
        auto *decoration = new ZelvaneInputDecoration(m_field, this);
        decoration->setLabelText(QStringLiteral("Nom du PIMP"));
        setContent(decoration);

        const QColor off = preset.offColor;
        auto *remove = new ZelvaneStyledButton(QStringLiteral("EFFACER"), {off, hueReadableTextColor(off)},
                                               ZelvaneStyledButton::Kind::filled, kDelete, this);
        remove->setObjectName(QStringLiteral("pimpRenameDelete"));
        connect(remove, &QAbstractButton::clicked, this, [this] {
            // The answer has to be set before accept(), since it is what the caller reads once the
            // dialog is done. The deletion is left to that caller.
            m_answer = kPimpDeletePresetAnswer;
            accept();
        });
        auto *cancel = zelvaneDialogCancelButton(this);
        cancel->setObjectName(QStringLiteral("pimpRenameCancel"));
        connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
        auto *ok = new ZelvaneStyledButton(QStringLiteral("OK"), {Qt::transparent, QColor::fromRgba(kOkColor)},
                                           ZelvaneStyledButton::Kind::text, std::nullopt, this);
        ok->setTranslated(false);
        ok->setObjectName(QStringLiteral("pimpRenameOk"));
        connect(ok, &QAbstractButton::clicked, this, [this] { confirm(); });
        addAction(remove);
        addAction(cancel);
        addAction(ok);
        // With the old name selected, typing replaces it and an arrow key keeps it for editing.
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
    }
    const std::optional<QString> &answer() const { return m_answer; }

protected:
    // The focus test limits the shortcut to the name field. With the focus on a button, Return
    // goes to the base class, so it does not confirm a rename when the user is on the cancel or
    // delete button.
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return in the field is "OK".
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() == m_field) {
            confirm();
            return;
        }
        ZelvaneLampDialog::keyPressEvent(event);
    }

private:
    void confirm()
    {
        // Blanks around the name are removed, so "  Nuit " gives "Nuit". A field of blanks gives
        // an empty string, which is still an answer and differs from the unset one of a cancelled
        // dialog; the caller has to deal with it.
        m_answer = m_field->text().trimmed();
        accept();
    }
    QLineEdit *m_field;
    std::optional<QString> m_answer;
};

// Confirms a deletion. m_confirmed starts false and only the delete button sets it, so every other
// way of closing the dialog counts as a refusal.
class PimpDeleteDialog : public ZelvaneLampDialog {
public:
    PimpDeleteDialog(const PimpPreset &preset, QWidget *parent) : ZelvaneLampDialog(QStringLiteral("Effacer ce PIMP ?"), parent)
    {
        setObjectName(QStringLiteral("pimpDeleteDialog"));
        auto *content = new ZelvaneText(preset.name + QStringLiteral(" sera définitivement supprimé."),
                                        zelvaneSharedTextIds(), this);
        content->setObjectName(QStringLiteral("pimpDeleteText"));
        // The sentence joins a name chosen by the user to fixed words, so it is marked as
        // composite.
        content->setComposite(true);
        content->setWordWrap(true);
        // The name is free text; as plain text, characters such as < in it are shown and not read
        // as markup.
        content->setTextFormat(Qt::PlainText);
        content->setFont(zelvaneFont(15));
        zelvaneSetTextColor(content, QColor(255, 255, 255, 220));
        setContent(content);
        auto *cancel = zelvaneDialogCancelButton(this);
        cancel->setObjectName(QStringLiteral("pimpDeleteCancel"));
        connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
        const QColor off = preset.offColor;
        auto *confirm = new ZelvaneStyledButton(QStringLiteral("EFFACER"), {off, hueReadableTextColor(off)},
                                                ZelvaneStyledButton::Kind::filled, kDelete, this);
        confirm->setObjectName(QStringLiteral("pimpDeleteConfirm"));
        connect(confirm, &QAbstractButton::clicked, this, [this] {
            m_confirmed = true;
            accept();
        });
        addAction(cancel);
        addAction(confirm);
        // The focus starts on the cancel button, so a key pressed right after the dialog opens
        // does not land on the deletion.
        cancel->setFocus(Qt::OtherFocusReason);
    }
    bool confirmed() const { return m_confirmed; }

private:
    bool m_confirmed = false;
};
} // namespace

QCoro::Task<std::optional<QString>> pimpAskPresetName(QPointer<QWidget> parent, PimpPresetPtr preset)
{
    // A panel that is already gone, or no preset, gives the same answer as a cancelled dialog. The
    // parameters are taken by value because a coroutine outlives the call that started it: its
    // frame keeps the preset alive while the dialog is open.
    if (!parent || !preset)
        co_return std::nullopt;
    // Parented to the whole window instead of the panel, so the panel's size does not bound the
    // dialog.
    auto *dialog = new PimpRenameDialog(*preset, parent->window());
    const auto read = [](PimpRenameDialog &d) { return d.answer(); };
    co_return co_await zelvaneRunDialog(dialog, read, std::optional<QString>());
}

QCoro::Task<bool> pimpConfirmPresetDelete(QPointer<QWidget> parent, PimpPresetPtr preset)
{
    // The same guard as in pimpAskPresetName(), with false as the refusal, so a deletion cannot go
    // ahead without a dialog having been answered.
    if (!parent || !preset)
        co_return false;
    auto *dialog = new PimpDeleteDialog(*preset, parent->window());
    const auto read = [](PimpDeleteDialog &d) { return d.confirmed(); };
    co_return co_await zelvaneRunDialog(dialog, read, false);
}

QString pimpAnimPeriodLabel(double period)
{
    // 0.2 is the one fraction with its own label, compared with a tolerance because a computed
    // period may miss it by a rounding error. Other periods are rounded to whole seconds: 4.6
    // gives "5 s".
    if (std::abs(period - 0.2) < 1e-9)
        return QStringLiteral("0.2 s");
    return QString::number(std::lround(period)) + QStringLiteral(" s");
}

// ---- The panel -----------------------------------------------------------------------------

PimpZelvanePanel::PimpZelvanePanel(MainScreen &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_state(screen.state())
{
    setObjectName(QStringLiteral("homePimpPanel"));
    setAccessibleName(QStringLiteral("PIMP ZELVANE !"));
    build();
    if (MainScreenPimpOperations *ops = operations()) {
        // The operations keep these functions and may call them after the panel is gone. The
        // QPointer is then null, and the dialogs answer as if cancelled instead of using a deleted
        // parent.
        const QPointer<QWidget> self(this);
        ops->setPresetDialogs({
            .askName = [self](PimpPresetPtr preset) { return pimpAskPresetName(self, std::move(preset)); },
            .confirmDelete = [self](PimpPresetPtr preset) { return pimpConfirmPresetDelete(self, std::move(preset)); },
        });
    }
    zelvaneRefreshOnModelChanges(this, m_state, {&m_state.theme, &m_state.shell}, [this] { refresh(); });
    refresh();
}

// Looked up at each use and not kept in a member. The result may be null, so callers test it; a
// click then does nothing and refresh() falls back to the ON colour.
MainScreenPimpOperations *PimpZelvanePanel::operations() const { return zelvanePimpOperations(m_state); }

// Creates the widgets once, in the order they appear from top to bottom. Those that refresh()
// updates are kept in members; the others are local and live on as children of the panel. Texts
// and colours set here for members are mostly placeholders until the first refresh().
void PimpZelvanePanel::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 10);
    column->setSpacing(10);

    // 1. Previous, target menu, next.
    auto *targetRow = new QHBoxLayout;
    targetRow->setSpacing(6);
    auto *previous = new ZelvaneRoundIconButton(material_icons::arrowBack, QStringLiteral("PIMP précédent"), this);
    previous->setObjectName(QStringLiteral("pimpPreviousTarget"));
    connect(previous, &QAbstractButton::clicked, this, [this] {
        if (MainScreenPimpOperations *ops = operations())
            ops->navigatePimpZelvaneTarget(-1);
    });
    auto *menu = new PimpTargetButton(this);
    menu->setObjectName(QStringLiteral("pimpTargetMenu"));
    connect(menu, &QAbstractButton::clicked, this, [this] { openTargetMenu(); });
    m_targetMenu = menu;
    auto *next = new ZelvaneRoundIconButton(kArrowForward, QStringLiteral("PIMP suivant"), this);
    next->setObjectName(QStringLiteral("pimpNextTarget"));
    connect(next, &QAbstractButton::clicked, this, [this] {
        if (MainScreenPimpOperations *ops = operations())
            ops->navigatePimpZelvaneTarget(1);
    });
    targetRow->addWidget(previous);
    targetRow->addWidget(menu, 1);
    targetRow->addWidget(next);
    column->addLayout(targetRow);

    // 2. Hint and close.
    auto *hintRow = new QHBoxLayout;
    const QStringList hintIds = zelvaneTextIds({u"Change la couleur du menu du haut", u"Change la couleur du menu du bas",
                                                u"Change les couleurs de ON/OFF"});
    m_hint = new ZelvaneText(hintFor(pimp_targets::zelvane), hintIds, this);
    m_hint->setObjectName(QStringLiteral("pimpHint"));
    m_hint->setFont(zelvaneFont(13));
    m_hint->setWordWrap(true);
    zelvaneSetTextColor(m_hint, QColor(255, 255, 255, 190));
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *close = new ZelvaneRoundIconButton(material_icons::close, QStringLiteral("Fermer"), this);
    close->setObjectName(QStringLiteral("pimpClose"));
    // The local button named close hides the method of that name in this function, so the call
    // needs its this->. The RETOUR button further down needs it for the same reason.
    connect(close, &QAbstractButton::clicked, this, [this] { this->close(); });
    hintRow->addWidget(m_hint, 1);
    hintRow->addWidget(close);
    column->addLayout(hintRow);

    // 3. The selected preset's name.
    m_selectedName = new QLabel(this);
    m_selectedName->setObjectName(QStringLiteral("pimpSelectedName"));
    m_selectedName->setTextFormat(Qt::PlainText);
    m_selectedName->setFont(zelvaneFont(17, QFont::Bold));
    m_selectedName->setAlignment(Qt::AlignCenter);
    // With the width ignored, a long preset name cannot push the panel wider; refresh() shortens
    // it to the width the layout gives.
    m_selectedName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_selectedName);

    // 4. ON and OFF.
    m_sides = new QWidget(this);
    m_sides->setObjectName(QStringLiteral("pimpSides"));
    auto *sides = new QHBoxLayout(m_sides);
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(10);
    m_on = new ZelvaneStyledButton(QStringLiteral("ON"), {Qt::white, Qt::black}, ZelvaneStyledButton::Kind::filled,
                                   std::nullopt, m_sides);
    m_on->setObjectName(QStringLiteral("pimpOnButton"));
    m_off = new ZelvaneStyledButton(QStringLiteral("OFF"), {Qt::white, Qt::black}, ZelvaneStyledButton::Kind::filled,
                                    std::nullopt, m_sides);
    m_off->setObjectName(QStringLiteral("pimpOffButton"));
    for (ZelvaneStyledButton *side : {m_on, m_off}) {
        side->setFont(zelvaneFont(15, QFont::Black));
        side->setMinimumHeight(44);
        side->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ZelvanePointer::apply(side, true);
        sides->addWidget(side, 1);
    }
    // Choosing a side also sets target.anyLightOn to the same value. Both are written in one
    // update(), so the two fields change together; refresh() then moves the "PIMP !" label to the
    // chosen side.
    const auto chooseSide = [this](bool on) {
        m_state.update([&] {
            m_state.theme.pimpEditOn = on;
            m_state.target.anyLightOn = on;
        });
    };
    connect(m_on, &QAbstractButton::clicked, this, [chooseSide] { chooseSide(true); });
    connect(m_off, &QAbstractButton::clicked, this, [chooseSide] { chooseSide(false); });
    column->addWidget(m_sides);

    // 5. The wheel.
    m_wheel = new HuePimpColorWheel(this);
    // A preview may come once a frame during a drag, so it only applies the colour; storing is
    // left to onCommit.
    m_wheel->onPreview = [this](const QColor &color) {
        if (MainScreenPimpOperations *ops = operations())
            ops->applyPimpZelvaneColor(color);
    };
    // The commit carries no colour. It relies on the last preview having been applied before it,
    // which the wheel ensures by applying its waiting point first.
    m_wheel->onCommit = [] { hueSavePimpOnColor(); };
    // The confirm button and Return come here with the shown colour, through a different operation
    // from the one used for previews.
    m_wheel->onChanged = [this](const QColor &color) {
        if (MainScreenPimpOperations *ops = operations())
            ops->setPimpZelvaneColor(color);
    };
    column->addWidget(m_wheel, 0, Qt::AlignHCenter);

    // 6. and 7. New and record.
    const auto fullWidth = [this, column](ZelvaneStyledButton *button) {
        button->setFont(zelvaneFont(15, QFont::Black));
        button->setMinimumHeight(46);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ZelvanePointer::apply(button, true);
        column->addWidget(button);
        (void)this;
    };
    m_new = new ZelvaneStyledButton(QStringLiteral("NEW PIMP !"), {Qt::white, Qt::black},
                                    ZelvaneStyledButton::Kind::filled, std::nullopt, this);
    m_new->setObjectName(QStringLiteral("pimpNewButton"));
    connect(m_new, &QAbstractButton::clicked, this, [this] {
        if (MainScreenPimpOperations *ops = operations())
            ops->createNewPimpPreset();
    });
    fullWidth(m_new);
    auto *record = new ZelvaneStyledButton(QStringLiteral("RECORD THIS PIMP"),
                                           {QColor::fromRgba(kRecordColor), Qt::white},
                                           ZelvaneStyledButton::Kind::filled, std::nullopt, this);
    record->setObjectName(QStringLiteral("pimpRecordButton"));
    connect(record, &QAbstractButton::clicked, this, [this] {
        if (MainScreenPimpOperations *ops = operations())
            ops->saveCurrentPimpPreset();
    });
    fullWidth(record);

    // 8. The saved message.
    m_savedMessage = new QLabel(this);
    m_savedMessage->setObjectName(QStringLiteral("pimpSavedMessage"));
    m_savedMessage->setTextFormat(Qt::PlainText);
    m_savedMessage->setAlignment(Qt::AlignCenter);
    m_savedMessage->setFont(zelvaneFont(12, QFont::DemiBold));
    m_savedMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    zelvaneSetTextColor(m_savedMessage, QColor(255, 255, 255, 210));
    column->addWidget(m_savedMessage);

    // 9. The presets.
    m_presets = new QWidget(this);
    m_presets->setObjectName(QStringLiteral("pimpPresets"));
    m_presetColumn = new QVBoxLayout(m_presets);
    m_presetColumn->setContentsMargins(0, 0, 0, 0);
    m_presetColumn->setSpacing(8);
    column->addWidget(m_presets);

    // 10. Reset.
    auto *reset = new ZelvaneStyledButton(QStringLiteral("RESET COLORS"), {QColor::fromRgba(kResetColor), Qt::black},
                                          ZelvaneStyledButton::Kind::filled, std::nullopt, this);
    reset->setObjectName(QStringLiteral("pimpResetButton"));
    connect(reset, &QAbstractButton::clicked, this, [this] {
        if (MainScreenPimpOperations *ops = operations())
            ops->resetPimpZelvaneTarget();
    });
    fullWidth(reset);

    // 11. The animation.
    m_animate = new PimpAnimateButton(this);
    connect(m_animate, &QAbstractButton::clicked, this, [this] {
        if (MainScreenPimpOperations *ops = operations())
            ops->togglePimpAnimation();
    });
    fullWidth(m_animate);

    // 12. Its speed.
    m_speed = new QWidget(this);
    m_speed->setObjectName(QStringLiteral("pimpAnimSpeedControl"));
    auto *speed = new QVBoxLayout(m_speed);
    speed->setContentsMargins(0, 4, 0, 0);
    speed->setSpacing(2);
    auto *speedLabel = new ZelvaneText(QStringLiteral("Vitesse des couleurs"), {zelvaneTextId(u"Vitesse des couleurs")},
                                       m_speed);
    speedLabel->setFont(zelvaneFont(13, QFont::DemiBold));
    speedLabel->setAlignment(Qt::AlignCenter);
    zelvaneSetTextColor(speedLabel, QColor(255, 255, 255, 200));
    speed->addWidget(speedLabel);
    auto *sliderRow = new QWidget(m_speed);
    sliderRow->setMaximumWidth(320);
    auto *signs = new QHBoxLayout(sliderRow);
    signs->setContentsMargins(0, 0, 0, 0);
    signs->setSpacing(8);
    const auto sign = [sliderRow](const QString &text) {
        auto *label = new QLabel(text, sliderRow);
        label->setTextFormat(Qt::PlainText);
        label->setFont(zelvaneFont(20, QFont::Bold));
        zelvaneSetTextColor(label, Qt::white);
        return label;
    };
    signs->addWidget(sign(QStringLiteral("−")));
    // Both callbacks do the same, so the speed changes from either one. The nine positions map to
    // 0 to 1 in eighths: position 3 gives 0.375, and refresh() turns that back into 3. The
    // divisor, the range below and the factor in refresh() must all stay at 8.
    m_speedSlider = new PimpSpeedSlider(
        [this](int value) {
            if (MainScreenPimpOperations *ops = operations())
                ops->setPimpAnimSpeed(value / 8.0);
        },
        [this](int value) {
            if (MainScreenPimpOperations *ops = operations())
                ops->setPimpAnimSpeed(value / 8.0);
        },
        0, sliderRow);
    m_speedSlider->setObjectName(QStringLiteral("pimpAnimSpeedSlider"));
    m_speedSlider->setRange(0, 8);
    m_speedSlider->setPageStep(1);
    m_speedSlider->setAccessibleName(QStringLiteral("Vitesse des couleurs"));
    signs->addWidget(m_speedSlider, 1);
    signs->addWidget(sign(QStringLiteral("+")));
    speed->addWidget(sliderRow, 0, Qt::AlignHCenter);
    m_speedValue = new QLabel(m_speed);
    m_speedValue->setObjectName(QStringLiteral("pimpAnimSpeedValue"));
    m_speedValue->setTextFormat(Qt::PlainText);
    m_speedValue->setAlignment(Qt::AlignCenter);
    m_speedValue->setFont(zelvaneFont(13, QFont::Bold));
    zelvaneSetTextColor(m_speedValue, Qt::white);
    speed->addWidget(m_speedValue);
    column->addWidget(m_speed);

    // 13. RETOUR and HOME.
    column->addWidget(retourHomeButtons(this, [this] { this->close(); },
                                        [screen = QPointer<MainScreen>(&m_screen)] {
                                            // The button holds the screen through a QPointer, so a
                                            // click after the screen is gone does nothing.
                                            if (screen)
                                                screen->goHomeWithCurrentState();
                                        }));
    setTabOrder(previous, menu);
    setTabOrder(menu, next);
    setTabOrder(next, close);
}

// Hides QWidget::close() for calls made on this class. It only clears the flag in the shell model
// and does not hide the widget itself. When the flag is already clear, no update is made and
// observers are not woken.
void PimpZelvanePanel::close()
{
    if (m_state.shell.pimpPanelOpen)
        m_state.update([this] { m_state.shell.pimpPanelOpen = false; });
}

void PimpZelvanePanel::openTargetMenu()
{
    // A new menu is made for each opening, so its check mark follows the target of that moment.
    // popup() returns at once while the menu stays open, so it lives on the heap and deletes
    // itself when closed.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pimpTargetList"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const struct {
        const char *title;
        char16_t icon;
        QString value;
    } entries[] = {{"PIMP ZELVANE", kSparkleIcon, pimp_targets::zelvane},
                   {"PIMP TOP MENU", kAlignTop, pimp_targets::top},
                   {"PIMP DOWN MENU", kAlignBottom, pimp_targets::down}};
    for (const auto &entry : entries) {
        QAction *action = menu->addAction(zelvaneMaterialIcon(entry.icon, Qt::white), QString::fromUtf8(entry.title));
        action->setCheckable(true);
        action->setChecked(m_state.theme.pimpTarget == entry.value);
        action->setData(entry.value);
        // The array is gone by the time an entry is chosen, so the handler keeps its own copy of
        // the value.
        const QString value = entry.value;
        connect(action, &QAction::triggered, this, [this, value] {
            m_state.update([&] { m_state.theme.pimpTarget = value; });
        });
    }
    // Opens at the lower left corner of the target button, in screen coordinates.
    menu->popup(m_targetMenu->mapToGlobal(QPoint(0, m_targetMenu->height())));
}

void PimpZelvanePanel::rebuildPresets()
{
    const PimpPresetList &presets = m_state.theme.pimpPresets;
    // Cards are kept when the list holds the same preset objects in the same order, which spares
    // the focus and hover state on most refreshes. The sizes are compared first, and the loop ends
    // at the first difference, so the index stays valid for both lists.
    bool same = presets.size() == m_presetCards.size();
    for (qsizetype i = 0; same && i < presets.size(); ++i)
        same = m_presetCards[i]->preset() == presets[i];
    if (same)
        return;
    // One difference replaces all the cards. The list is cleared right after, so no deleted card
    // can be reached through m_presetCards.
    qDeleteAll(m_presetCards);
    m_presetCards.clear();
    for (const PimpPresetPtr &preset : presets) {
        auto *card = new PimpPresetCard(preset, m_presets);
        // The handlers hold the preset weakly and so do not become owners of it. If lock() gives
        // null, the click has no effect.
        const std::weak_ptr<PimpPreset> weak = preset;
        connect(card, &QAbstractButton::clicked, this, [this, weak] {
            if (MainScreenPimpOperations *ops = operations(); ops && weak.lock())
                ops->applyPimpPreset(weak.lock());
        });
        connect(card->renameButton(), &QAbstractButton::clicked, this, [this, weak] {
            // Renaming and deleting are tasks that can wait for a dialog, so they are started with
            // zelvaneSpawn and the click returns at once. Applying a preset above is a plain call.
            if (MainScreenPimpOperations *ops = operations(); ops && weak.lock())
                zelvaneSpawn(ops->renamePimpPreset(weak.lock()), "renommer un PIMP");
        });
        connect(card->deleteButton(), &QAbstractButton::clicked, this, [this, weak] {
            if (MainScreenPimpOperations *ops = operations(); ops && weak.lock())
                zelvaneSpawn(ops->deletePimpPreset(weak.lock()), "effacer un PIMP");
        });
        m_presetColumn->addWidget(card);
        m_presetCards << card;
    }
}

// Copies the model into every widget, whatever part of it changed. It can run at any time after
// build(), and the setters used here do not write to the model, so it does not trigger itself.
void PimpZelvanePanel::refresh()
{
    const MainThemeModel &theme = m_state.theme;
    MainScreenPimpOperations *ops = operations();
    const QColor selected = ops ? ops->pimpZelvaneSelectedColor() : huePimpOnColor();
    static_cast<PimpTargetButton *>(m_targetMenu)->setTitle(pimpTargetTitle(theme.pimpTarget));
    m_hint->setSourceText(hintFor(theme.pimpTarget));

    const QColor current = zelvaneCurrentColor();
    m_selectedName->setVisible(bool(theme.selectedPimpPreset));
    if (theme.selectedPimpPreset) {
        const QFontMetrics metrics(m_selectedName->font());
        // Before the layout has run the label may have little or no width; the floor of 40 px
        // keeps some of the name even then. The next refresh, such as the one on show, cuts it
        // again to the real width.
        const int room = std::max(40, m_selectedName->width());
        const QString name = theme.selectedPimpPreset->name;
        m_selectedName->setText(metrics.horizontalAdvance(name) > room ? metrics.elidedText(name, Qt::ElideRight, room)
                                                                       : name);
        // The tooltip has the full name, since the label may show only its start.
        m_selectedName->setToolTip(zelvanePlainToolTip(name));
        zelvaneSetTextColor(m_selectedName, current);
    }

    // Tested as "neither menu", so an unknown target is treated as the main one, in line with
    // hintFor().
    const bool zelvaneTarget = theme.pimpTarget != pimp_targets::top && theme.pimpTarget != pimp_targets::down;
    m_sides->setVisible(zelvaneTarget);
    if (zelvaneTarget) {
        const QColor on = huePimpOnColor();
        const QColor off = huePimpOffColor();
        // "PIMP !" marks the side being edited and the other keeps its plain name: with pimpEditOn
        // set the pair reads "PIMP !" and "OFF", otherwise "ON" and "PIMP !". Each button wears
        // its own colour in both cases.
        m_on->setContent(theme.pimpEditOn ? QStringLiteral("PIMP !") : QStringLiteral("ON"),
                         {on, hueReadableTextColor(on)}, std::nullopt);
        m_off->setContent(theme.pimpEditOn ? QStringLiteral("OFF") : QStringLiteral("PIMP !"),
                          {off, hueReadableTextColor(off)}, std::nullopt);
    }
    m_wheel->setColor(selected);
    m_new->setContent(QStringLiteral("NEW PIMP !"), {selected, hueReadableTextColor(selected)}, std::nullopt);
    m_savedMessage->setVisible(bool(theme.pimpSavedMessage));
    if (theme.pimpSavedMessage)
        m_savedMessage->setText(*theme.pimpSavedMessage);

    // This has to come before the two steps below: the visibility depends on the new number of
    // cards, and cards just made have no name or colours until their refresh().
    rebuildPresets();
    m_presets->setVisible(!m_presetCards.isEmpty());
    // The selection is matched by object, not by name, so two presets with the same name are not
    // both marked. Without a selected preset no card is.
    for (PimpPresetCard *card : m_presetCards)
        card->refresh(card->preset() == theme.selectedPimpPreset, current);

    m_animate->setState(theme.pimpAnimating, selected);
    m_speed->setVisible(theme.pimpAnimating);
    // While the user holds the handle, the model does not move it, or it would jump under the
    // pointer. Otherwise the speed is clamped and rounded to the nearest position: 0.4 times 8 is
    // 3.2, shown as 3.
    if (!m_speedSlider->isSliderDown())
        m_speedSlider->showValue(int(std::lround(std::clamp(theme.pimpAnimSpeed, 0.0, 1.0) * 8)));
    m_speedValue->setText(pimpAnimPeriodLabel(theme.pimpAnimPeriod));
    update();
}

void PimpZelvanePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline follows the ON colour whichever target is being edited.
    QColor outline = huePimpOnColor();
    outline.setAlphaF(0.5f);
    painter.setPen(QPen(outline, 1.2));
    painter.setBrush(QColor::fromRgba(kCardColor));
    // The inset is half the pen width of 1.2, so the outline lies fully inside the widget and is
    // not cut at its edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 18, 18);
}

void PimpZelvanePanel::showEvent(QShowEvent *event)
{
    // What changed while the panel was closed.
    QWidget::showEvent(event);
    refresh();
}

void PimpZelvanePanel::mousePressEvent(QMouseEvent *event)
{
    // Presses inside the card stay in it.
    event->accept();
}

void PimpZelvanePanel::keyPressEvent(QKeyEvent *event)
{
    // Escape stops here and does not go on to the parents, where a ZelvaneNavigator would use it
    // to close its top page. Other keys go to the base class, which passes them on.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
