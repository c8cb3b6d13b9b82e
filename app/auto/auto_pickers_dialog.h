#pragma once
// The time, day and wake-length pickers of the automation page. Each works
// on its own copy, opened with `open()` and awaited; "OK" (or Return) gives
// the value, any other way out nothing.
#include "auto/auto_popups_dialog.h"
#include "auto/automation_settings.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AutoTween;
class AutoCheckRow;
class QLabel;
class ZelvaneText;

// A wheel of `count` numbered items that is not looping and always comes to
// rest on an item: the mouse wheel and a drag move it, and so do Up/Down
// (one item) and Page Up/Page Down (five). The item at the centre is the
// value, shown large and bold.
class AutomationNumberWheel : public QWidget {
    Q_OBJECT
public:
    AutomationNumberWheel(int count, std::function<QString(int)> label, int value, QWidget *parent = nullptr);
    int value() const { return m_value; }
    int count() const { return m_count; }
    // Moves to item `value` (clamped), eased out over 180 ms.
    void setValue(int value, bool animate = true);
    // The position drawn (an item index, fractional while moving).
    double position() const;
    QSize sizeHint() const override;
Q_SIGNALS:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void follow(double position);
    int m_count;
    std::function<QString(int)> m_label;
    int m_value;
    AutoTween *m_position;
    std::optional<double> m_dragStartY;
    double m_dragStartPosition = 0;
    int m_wheelRest = 0;
};

// "CHOISIR L’HEURE" ("autoTimeDialog"): the hours and minutes wheels
// ("autoHourWheel", "autoMinuteWheel"), their minus and plus buttons
// ("autoHourMinus", "autoHourPlus", "autoMinuteMinus", "autoMinutePlus")
// and the chosen time ("autoTimeShown").
class AutoTimeDialog : public AutoPopupDialog {
    Q_OBJECT
public:
    AutoTimeDialog(AutomationTime time, QWidget *parent);
    AutomationTime time() const { return {m_hour, m_minute}; }
    // The hour becomes `value` modulo 24 (never negative), the minute
    // `value` modulo 60; the wheel follows.
    void setHourValue(int value);
    void setMinuteValue(int value);
    const std::optional<AutomationTime> &result() const { return m_result; }

private:
    void refresh();
    int m_hour;
    int m_minute;
    AutomationNumberWheel *m_hours;
    AutomationNumberWheel *m_minutes;
    QLabel *m_shown;
    std::optional<AutomationTime> m_result;
};
QCoro::Task<std::optional<AutomationTime>> showHueTimeWheel(QPointer<QWidget> context, AutomationTime time);

// "CHOISIR LES JOURS" ("autoDaysDialog"): seven rows "autoDay-<i>", Monday
// first, on a copy of the flags.
class AutoDaysDialog : public AutoPopupDialog {
    Q_OBJECT
public:
    AutoDaysDialog(const AutomationDays &days, QWidget *parent);
    const AutomationDays &days() const { return m_days; }
    const std::optional<AutomationDays> &result() const { return m_result; }

private:
    AutomationDays m_days;
    QList<AutoCheckRow *> m_rows;
    std::optional<AutomationDays> m_result;
};
QCoro::Task<std::optional<AutomationDays>> showDaysPopup(QPointer<QWidget> context, AutomationDays days);

// "DURÉE DU RÉVEIL" ("autoDurationDialog"): the wheel of the sixteen
// lengths ("autoDurationWheel") and the chosen one ("autoDurationShown").
class AutoDurationDialog : public AutoPopupDialog {
    Q_OBJECT
public:
    AutoDurationDialog(int minutes, QWidget *parent);
    int minutes() const;
    const std::optional<int> &result() const { return m_result; }

private:
    AutomationNumberWheel *m_wheel;
    QLabel *m_shown;
    std::optional<int> m_result;
};
QCoro::Task<std::optional<int>> showDurationWheel(QPointer<QWidget> context, int minutes);
