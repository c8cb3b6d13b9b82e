/*
 * Lets the user pick a wake time, a set of weekdays or a wake length in modal pop-ups, each
 * started by a coroutine that hands back the choice. A scrolling number wheel does the picking for
 * the time and the length: wheel, drag, click and key input all end in a clamped value, which it
 * announces through valueChanged while an AutoTween moves the drawn position. The dialogs mirror
 * that value in a large label and work on their own copy of the choice. Only their OK handler
 * writes the result, just before accept(), so closing in another way leaves it untouched.
 */
#include "auto/auto_pickers_dialog.h"

#include "auto/auto_page_logic.h"
#include "auto/auto_parts_widget.h"
#include "localization/text_ids.h"
#include "pimp/pimp_colors.h"
#include "widgets/dialog_wait.h"
#include "widgets/focus_ring.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Besides sizing the rows, this converts between pixels and values: dragging or clicking 38 pixels
// away amounts to one item.
constexpr int kItemHeight = 38;
// Odd, so that one row sits in the middle with two on each side; the wheel is 5 * 38 = 190 pixels
// high.
constexpr int kVisibleItems = 5;

// Pads with a leading zero, so 7 gives "07" while 23 stays "23".
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

ZelvaneText *caption(const QString &french, QWidget *parent)
{
    auto *text = new ZelvaneText(french, {zelvaneTextId(french)}, parent);
    text->setFont(autoFont(13));
    text->setAlignment(Qt::AlignCenter);
    zelvaneSetTextColor(text, QColor(255, 255, 255, 170));
    return text;
}

QLabel *bigValue(int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text keeps Qt from guessing that a value is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(autoFont(size, true));
    label->setAlignment(Qt::AlignCenter);
    zelvaneSetTextColor(label, huePimpOnColor());
    return label;
}

} // namespace

// ---- The number wheel -----------------------------------------------------------------------

AutomationNumberWheel::AutomationNumberWheel(int count, std::function<QString(int)> label, int value, QWidget *parent)
    : QWidget(parent), m_count(count), m_label(std::move(label)), m_value(std::clamp(value, 0, count - 1)),
      m_position(new AutoTween(m_value, this))
{
    // StrongFocus takes focus by click as well as by Tab, so the keys work right after a click on
    // the wheel.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    setMinimumSize(84, kItemHeight * kVisibleItems);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_position, &AutoTween::stepped, this, qOverload<>(&QWidget::update));
}

QSize AutomationNumberWheel::sizeHint() const { return {110, kItemHeight * kVisibleItems}; }

double AutomationNumberWheel::position() const { return m_position->value(); }

// The value changes at once while the drawn position catches up over 180 ms, so callers can read
// the new value before the movement ends. A hidden wheel jumps instead. Out-of-range input stops
// at the ends: there is no wrapping here.
void AutomationNumberWheel::setValue(int value, bool animate)
{
    const int clamped = std::clamp(value, 0, m_count - 1);
    if (animate && isVisible())
        m_position->animateTo(clamped, 180);
    else
        m_position->setValue(clamped);
    // The position is moved above even when the value is unchanged, which lets a finished drag
    // settle on its item; the signal goes out only for a real change, so setting the same value
    // again from a handler cannot loop.
    if (clamped != m_value) {
        m_value = clamped;
        setAccessibleDescription(m_label(m_value));
        update();
        Q_EMIT valueChanged(m_value);
    }
}

// Drag counterpart of setValue: the position stays fractional under the pointer and the value is
// the nearest item. Position 5.4 selects 5 and 5.5 selects 6, as lround rounds halves away from
// zero.
void AutomationNumberWheel::follow(double position)
{
    const double clamped = std::clamp(position, 0.0, double(m_count - 1));
    m_position->setValue(clamped);
    const int nearest = int(std::lround(clamped));
    if (nearest != m_value) {
        m_value = nearest;
        Q_EMIT valueChanged(m_value);
    }
}

void AutomationNumberWheel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double centreY = height() / 2.0;
    const QColor on = huePimpOnColor();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(on.red(), on.green(), on.blue(), 36));
    painter.drawRoundedRect(QRectF(4, centreY - kItemHeight / 2.0, width() - 8, kItemHeight), 10, 10);
    const double position = m_position->value();
    // One row more than the visible half is drawn at each end, so that rows sliding in during a
    // movement are already there. At position 10 the range is 7 to 13; near the ends it is cut to
    // the existing items.
    const int first = std::max(0, int(std::floor(position)) - kVisibleItems / 2 - 1);
    const int last = std::min(m_count - 1, int(std::ceil(position)) + kVisibleItems / 2 + 1);
    for (int i = first; i <= last; ++i) {
        const double y = centreY + (i - position) * kItemHeight;
        const double away = std::abs(i - position);
        // The highlight follows the value and not the position, so during an animation the target
        // item is already large and bold while it travels to the centre.
        const bool current = i == m_value;
        painter.setFont(autoFont(current ? 24 : 17, current));
        QColor ink = current ? QColor(Qt::white) : QColor(255, 255, 255, 150);
        // Rows fade by 30 % per item of distance, down to a floor of 15 %: two items away leaves
        // 0.4 of the ink's alpha, three away would give 0.1 and is held at 0.15.
        ink.setAlphaF(float(ink.alphaF() * std::max(0.15, 1 - away * 0.3)));
        painter.setPen(ink);
        painter.drawText(QRectF(0, y - kItemHeight / 2.0, width(), kItemHeight), Qt::AlignCenter, m_label(i));
    }
    if (hasFocus())
        zelvaneDrawFocusRing(painter, rect(), 10);
}

void AutomationNumberWheel::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 units for a common wheel notch, and finer devices send less. The remainder is
    // kept between events: three deltas of 50 make 150, which is one step with 30 left over.
    // Division truncates toward zero, so this works the same in both directions.
    m_wheelRest += event->angleDelta().y();
    const int steps = m_wheelRest / 120;
    m_wheelRest -= steps * 120;
    if (steps != 0)
        setValue(m_value - steps);
    event->accept();
}

void AutomationNumberWheel::mousePressEvent(QMouseEvent *event)
{
    m_dragStartY = event->position().y();
    // Taken from the drawn position, so grabbing the wheel in mid-animation continues from what is
    // on screen.
    m_dragStartPosition = m_position->value();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void AutomationNumberWheel::mouseMoveEvent(QMouseEvent *event)
{
    // Each move is measured from the press and not from the previous move, so rounding errors do
    // not build up. Starting at 7, pulling down 57 pixels gives 7 - 57 / 38 = 5.5. The start
    // doubles as the flag that a drag is under way.
    if (m_dragStartY)
        follow(m_dragStartPosition - (event->position().y() - *m_dragStartY) / kItemHeight);
}

void AutomationNumberWheel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragStartY)
        return;
    const double moved = event->position().y() - *m_dragStartY;
    m_dragStartY.reset();
    setCursor(Qt::OpenHandCursor);
    // Less than 4 pixels between press and release counts as a click, which tolerates a slightly
    // unsteady hand.
    if (std::abs(moved) < 4) {
        // A click above or below the centre takes that item.
        const double centreY = height() / 2.0;
        // The distance from the centre is turned into whole rows: in a wheel 190 high, a click at
        // y = 140 is 45 pixels below the centre, 45 / 38 rounds to 1 and the next item is taken. A
        // click on the middle row gives 0.
        setValue(m_value + int(std::lround((event->position().y() - centreY) / kItemHeight)));
        return;
    }
    // The value is already the nearest item, so this only glides the fractional position onto it.
    setValue(m_value);
}

void AutomationNumberWheel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        setValue(m_value - 1);
        return;
    case Qt::Key_Down:
        setValue(m_value + 1);
        return;
    case Qt::Key_PageUp:
        setValue(m_value - 5);
        return;
    case Qt::Key_PageDown:
        setValue(m_value + 5);
        return;
    case Qt::Key_Home:
        setValue(0);
        return;
    case Qt::Key_End:
        setValue(m_count - 1);
        return;
    default:
        // Keys the wheel does not use go to the base class, which ignores them so that they can
        // reach the dialog.
        QWidget::keyPressEvent(event);
    }
}

// ---- Time ---------------------------------------------------------------------------------------

namespace {

// A wheel's column: its caption, the wheel, then minus, a caption and plus.
QWidget *wheelColumn(const QString &title, AutomationNumberWheel *wheel, const QString &unit, const QString &prefix,
                     std::function<void(int)> step, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(caption(title, column));
    // Adding the wheel to this layout makes the column its parent, in place of the dialog it was
    // created with.
    layout->addWidget(wheel);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    auto *minus = new AutoGlyphButton(auto_glyphs::removeCircle, huePimpOnColor(), 36, std::nullopt, column);
    minus->setObjectName(prefix + QStringLiteral("Minus"));
    minus->setAccessibleName(unit + QStringLiteral(" -"));
    auto *plus = new AutoGlyphButton(auto_glyphs::addCircle, huePimpOnColor(), 36, std::nullopt, column);
    plus->setObjectName(prefix + QStringLiteral("Plus"));
    plus->setAccessibleName(unit + QStringLiteral(" +"));
    // Both buttons hold their own copy of `step`, and the connections end with the column.
    QObject::connect(minus, &QAbstractButton::clicked, column, [step] { step(-1); });
    QObject::connect(plus, &QAbstractButton::clicked, column, [step] { step(1); });
    buttons->addWidget(minus);
    buttons->addWidget(caption(unit, column), 1);
    buttons->addWidget(plus);
    layout->addLayout(buttons);
    return column;
}

} // namespace

AutoTimeDialog::AutoTimeDialog(AutomationTime time, QWidget *parent)
    : AutoPopupDialog(QStringLiteral("CHOISIR L’HEURE"), parent), m_hour(automationWrap(time.hour, 24)),
      m_minute(automationWrap(time.minute, 60))
{
    setObjectName(QStringLiteral("autoTimeDialog"));
    m_hours = new AutomationNumberWheel(24, twoDigits, m_hour, this);
    m_hours->setObjectName(QStringLiteral("autoHourWheel"));
    m_hours->setAccessibleName(QStringLiteral("Heures"));
    m_minutes = new AutomationNumberWheel(60, twoDigits, m_minute, this);
    m_minutes->setObjectName(QStringLiteral("autoMinuteWheel"));
    m_minutes->setAccessibleName(QStringLiteral("Minutes"));
    // Covers changes made on the wheel itself; the plus and minus buttons go through setHourValue
    // and setMinuteValue.
    connect(m_hours, &AutomationNumberWheel::valueChanged, this, [this](int value) {
        m_hour = value;
        refresh();
    });
    connect(m_minutes, &AutomationNumberWheel::valueChanged, this, [this](int value) {
        m_minute = value;
        refresh();
    });
    auto *columns = new QHBoxLayout;
    columns->setSpacing(6);
    columns->addWidget(wheelColumn(QStringLiteral("Heures"), m_hours, QStringLiteral("Heure"),
                                   QStringLiteral("autoHour"), [this](int step) { setHourValue(m_hour + step); }, this),
                       1);
    // The ":" level with the wheels' centre (under the captions' line, above
    // the buttons' row).
    auto *colonColumn = new QVBoxLayout;
    auto *colon = new QLabel(QStringLiteral(":"), this);
    colon->setFont(autoFont(34, true));
    colon->setAlignment(Qt::AlignCenter);
    zelvaneSetTextColor(colon, Qt::white);
    colonColumn->addSpacing(20);
    colonColumn->addWidget(colon, 1);
    // Matches the row below the wheels: 36 for the round buttons plus 4 of column spacing.
    colonColumn->addSpacing(40);
    columns->addLayout(colonColumn);
    columns->addWidget(wheelColumn(QStringLiteral("Minutes"), m_minutes, QStringLiteral("Minute"),
                                   QStringLiteral("autoMinute"),
                                   [this](int step) { setMinuteValue(m_minute + step); }, this),
                       1);
    body()->addLayout(columns);
    m_shown = bigValue(34, this);
    m_shown->setObjectName(QStringLiteral("autoTimeShown"));
    body()->addWidget(m_shown);
    addButtons(QStringLiteral("OK"), [this] {
        // `this->` is needed because the constructor's `time` parameter hides the method of that
        // name.
        m_result = this->time();
        accept();
    });
    setTabOrder(m_hours, m_minutes);
    m_hours->setFocus(Qt::OtherFocusReason);
    refresh();
}

void AutoTimeDialog::setHourValue(int value)
{
    // Wrapped before it reaches the wheel, which would only clamp: plus from 23 asks for 24, and
    // the wheel alone would stay at 23. The hour alone changes; the minutes are not carried over.
    m_hour = automationWrap(value, 24);
    m_hours->setValue(m_hour);
    refresh();
}

void AutoTimeDialog::setMinuteValue(int value)
{
    m_minute = automationWrap(value, 60);
    m_minutes->setValue(m_minute);
    refresh();
}

void AutoTimeDialog::refresh() { m_shown->setText(formatTime({m_hour, m_minute})); }

QCoro::Task<std::optional<AutomationTime>> showHueTimeWheel(QPointer<QWidget> context, AutomationTime time)
{
    // The QPointer is null once its widget has been deleted; no dialog is opened then and the
    // caller gets no choice.
    if (!context)
        co_return std::nullopt;
    auto *dialog = new AutoTimeDialog(time, context->window());
    co_return co_await zelvaneRunDialog(dialog, [](AutoTimeDialog &d) { return d.result(); });
}

// ---- Days --------------------------------------------------------------------------------------

AutoDaysDialog::AutoDaysDialog(const AutomationDays &days, QWidget *parent)
    : AutoPopupDialog(QStringLiteral("CHOISIR LES JOURS"), parent), m_days(days)
{
    setObjectName(QStringLiteral("autoDaysDialog"));
    const std::array<const char *, 7> names{"Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi", "Dimanche"};
    for (int i = 0; i < 7; ++i) {
        auto *row = new AutoCheckRow(QString::fromUtf8(names[size_t(i)]), true, huePimpOnColor(), this);
        row->setObjectName(QStringLiteral("autoDay-") + QString::number(i));
        row->setTicked(m_days[size_t(i)]);
        // The row only reports the wanted state, so the stored day and the shown tick must be set
        // together here. The same index i links the name, the row and the entry in m_days, with 0
        // for Lundi.
        connect(row, &AutoCheckRow::tapped, this, [this, i, row](bool wanted) {
            m_days[size_t(i)] = wanted;
            row->setTicked(wanted);
        });
        body()->addWidget(row);
        m_rows << row;
    }
    // Nothing requires a ticked day: OK also returns a selection with none.
    addButtons(QStringLiteral("OK"), [this] {
        m_result = m_days;
        accept();
    });
    m_rows.first()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<std::optional<AutomationDays>> showDaysPopup(QPointer<QWidget> context, AutomationDays days)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new AutoDaysDialog(days, context->window());
    co_return co_await zelvaneRunDialog(dialog, [](AutoDaysDialog &d) { return d.result(); });
}

// ---- Wake length -----------------------------------------------------------------------------------

AutoDurationDialog::AutoDurationDialog(int minutes, QWidget *parent)
    : AutoPopupDialog(QStringLiteral("DURÉE DU RÉVEIL"), parent)
{
    setObjectName(QStringLiteral("autoDurationDialog"));
    const QList<int> &values = automationDurationValues();
    // The wheel counts positions in the list of lengths, not minutes, so the starting length is
    // first turned into a position. The label function keeps its reference to the list after the
    // constructor ends, so that list must outlive the wheel.
    m_wheel = new AutomationNumberWheel(
        int(values.size()), [&values](int i) { return QString::number(values.value(i)) + QStringLiteral(" min"); },
        automationDurationPosition(minutes), this);
    m_wheel->setObjectName(QStringLiteral("autoDurationWheel"));
    m_wheel->setAccessibleName(QStringLiteral("DURÉE DU RÉVEIL"));
    body()->addWidget(m_wheel);
    m_shown = bigValue(30, this);
    m_shown->setObjectName(QStringLiteral("autoDurationShown"));
    body()->addWidget(m_shown);
    const auto show = [this] { m_shown->setText(QString::number(this->minutes()) + QStringLiteral(" min")); };
    connect(m_wheel, &AutomationNumberWheel::valueChanged, this, show);
    // The wheel sends no signal for its starting value, so the label is filled once by hand.
    show();
    addButtons(QStringLiteral("OK"), [this] {
        m_result = this->minutes();
        accept();
    });
    m_wheel->setFocus(Qt::OtherFocusReason);
}

// Turns the wheel's position back into minutes; QList::value gives 0 for a position outside the
// list.
int AutoDurationDialog::minutes() const { return automationDurationValues().value(m_wheel->value()); }

QCoro::Task<std::optional<int>> showDurationWheel(QPointer<QWidget> context, int minutes)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new AutoDurationDialog(minutes, context->window());
    co_return co_await zelvaneRunDialog(dialog, [](AutoDurationDialog &d) { return d.result(); });
}
