#pragma once
// The saved-bridge diagnostic's view: the dialog that waits for a running
// test and shows its text, and the panel that lets a card run one action at
// a time.
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;
class ZelvaneText;

// "DIAGNOSTIC API" over a bridge's display name: a progress ring and
// "Test en cours…" while the test runs, then the result (selectable) and
// "OK". At most 560 wide, green border; Escape and the close button close it.
class HueBridgeDiagnosticDialog : public QDialog {
    Q_OBJECT
public:
    explicit HueBridgeDiagnosticDialog(const QString &title, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    // The text shown, none while the test runs.
    const std::optional<QString> &result() const { return m_result; }
    // The test ended with `text`: a success closes the dialog at once, any
    // other text is shown with the general advice when it has none.
    void readResult(const QString &text);

private:
    void showResult(const QString &text);

    QString m_title;
    std::optional<QString> m_result;
    QWidget *m_running = nullptr;
    class QScrollArea *m_scroll = nullptr;
    ZelvaneText *m_resultText = nullptr;
    QPushButton *m_ok = nullptr;
};

// Starts `test` at once and shows the dialog over `context` until both the
// dialog has closed and the test has ended. A test that fails shows
// "Le diagnostic n’a pas pu se terminer." and does not make this fail.
QCoro::Task<> hueShowBridgeDiagnosticDialog(QString title, QPointer<QWidget> context,
                                            std::function<QCoro::Task<QString>()> test);

// "DIAGNOSTIC": an expandable section (expanded at first) whose content the
// card fills and keeps in step with `busyChanged`; `run` runs one action at
// a time.
class HueBridgeDiagnosticPanel : public QWidget {
    Q_OBJECT
public:
    explicit HueBridgeDiagnosticPanel(QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    bool expanded() const;
    void setExpanded(bool expanded);
    // Where the card puts the panel's rows.
    QVBoxLayout *contentLayout() const { return m_contentLayout; }
    // Runs `action` unless one runs already; busy while it runs. A failing
    // action clears busy and passes its error on; once the panel is gone
    // nothing more is done.
    QCoro::Task<> run(std::function<QCoro::Task<>()> action);

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);

    bool m_busy = false;
    QToolButton *m_header = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
};
