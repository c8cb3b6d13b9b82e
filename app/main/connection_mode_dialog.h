#pragma once
// The two connection-mode choosers: the general one (settings and bridge
// screens) and the main screen's, which also offers "GÉRER MES BRIDGES".
// Each is a dialog opened with `open()` and awaited; a chosen mode is
// applied by `zelvaneApplyConnectionMode` (main_state/connection_choice.h).
#include "link/connection_mode.h"
#include "widgets/dialog_wait.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <optional>

class MainScreenState;
class QLabel;
class ZelvaneText;

// One choice: a radio mark, a title and a subtitle in a rounded row. Tab
// reaches it; Enter, Return and Space choose it.
class ConnectionChoiceRow : public QAbstractButton {
    Q_OBJECT
public:
    ConnectionChoiceRow(const QString &title, const QString &subtitle, QColor accent, bool tinted,
                        QWidget *parent = nullptr);
    const QString &title() const { return m_title; }
    const QString &subtitle() const { return m_subtitle; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void checkStateSet() override;
    // Choosing never toggles the mark: the dialog closes with the choice.
    void nextCheckState() override {}
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_title;
    QString m_subtitle;
    QColor m_accent;
    bool m_tinted;
    bool m_hovered = false;
    QLabel *m_mark;
};

class ConnectionModeDialog : public QDialog {
    Q_OBJECT
public:
    enum class Form {
        general,    // "MODE DE CONNEXION", three tinted choice cards
        mainScreen, // "MODE DE CONNEXION HUE", three rows and "GÉRER MES BRIDGES"
    };
    ConnectionModeDialog(Form form, HueConnectionMode current, QWidget *parent = nullptr);

    Form form() const { return m_form; }
    // The mode chosen, none when the dialog was left otherwise.
    std::optional<HueConnectionMode> chosenMode() const { return m_chosen; }
    // "GÉRER MES BRIDGES" closed the dialog (main screen form only).
    bool manageBridgesRequested() const { return m_manageBridges; }
    ConnectionChoiceRow *choiceRow(HueConnectionMode mode) const;

    static QString objectNameOf(HueConnectionMode mode);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose(HueConnectionMode mode);

    Form m_form;
    std::optional<HueConnectionMode> m_chosen;
    bool m_manageBridges = false;
    QList<ConnectionChoiceRow *> m_rows;
};

// The general chooser, opened over `context`: a chosen mode is applied
// (route, LAN sharing, stored word). Dismissing it, or `context` going
// meanwhile, changes nothing.
QCoro::Task<> hueChooseConnectionMode(QPointer<QWidget> context);

// The main screen's chooser, opened over `context`: a chosen mode is applied
// in one update of `state`; "GÉRER MES BRIDGES" asks for the bridge menu
// (zelvaneRequestManageBridges, with the window's width) and changes no mode.
// Nothing happens once the main screen is gone or no longer mounted.
QCoro::Task<> chooseConnectionMode(QPointer<MainScreenState> state, QPointer<QWidget> context);
