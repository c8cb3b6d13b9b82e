#pragma once
// "JOURNAL D’ERREURS": the local error journal, newest first, listed by a
// model and a view (one painted card per entry, however many are stored).
// The user copies it whole, hides or shows the presence events, copies
// selected entries (Ctrl+C) and sends it to support. While shown, the
// screen imports the notification history into the journal and follows
// the journal's writes.
#include <QCoro/QCoroTask>
#include <QListView>
#include <QMetaObject>
#include <QWidget>
#include <memory>
#include <optional>

class ClockTimer;
class HueJournalListModel;
class QAbstractButton;
class QLabel;
class ZelvaneDetailActionButton;

// The list of entries: Ctrl+C copies the selected ones as export lines.
class HueJournalListView : public QListView {
    Q_OBJECT
public:
    explicit HueJournalListView(QWidget *parent = nullptr);
    // The selected entries' export lines (list order), as Ctrl+C copies them.
    QString selectedText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

class HueErrorJournalScreen : public QWidget {
    Q_OBJECT
public:
    explicit HueErrorJournalScreen(QWidget *parent = nullptr);
    ~HueErrorJournalScreen() override;

    bool showPresence() const { return m_showPresence; }
    void setShowPresence(bool show);
    // Set when the import of the history into the journal failed.
    const std::optional<QString> &importError() const { return m_importError; }
    HueJournalListModel *model() const { return m_model; }
    HueJournalListView *list() const { return m_list; }
    // The message bar's text ("" when none shows).
    QString shownMessage() const;
    void showMessage(const QString &text, int ms = 4000);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRefresh();
    void refresh();
    QCoro::Task<> importHistory();
    void copyJournal();
    QCoro::Task<> openSupportDialog();
    void closeScreen();
    void placeMessage();

    bool m_showPresence = true;
    std::optional<QString> m_importError;
    bool m_refreshQueued = false;
    int m_shownGeneration = 0;
    QMetaObject::Connection m_journalWatch;
    QMetaObject::Connection m_historyWatch;

    HueJournalListModel *m_model;
    HueJournalListView *m_list;
    QLabel *m_importErrorLabel;
    QLabel *m_count;
    QLabel *m_empty;
    QAbstractButton *m_presenceSwitch;
    ZelvaneDetailActionButton *m_copyButton;
    ZelvaneDetailActionButton *m_supportButton;
    QLabel *m_message;
    std::unique_ptr<ClockTimer> m_messageTimer;
};
