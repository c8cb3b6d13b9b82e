#pragma once
// The disco's two views over the main screen's model: the full page (page
// 5: gradient, title row, source carousel, LIVE CONSOLE, then a scrolling
// list with the control panel, START/STOP, the slogan and RETOUR / HOME)
// and the inline variant for the wide home ("desktop-inline-disco": the
// carousel, the header, the panel and START/STOP, nothing else).
//
// A view reads the model once per event-loop turn after the disco's or the
// effects' changes, only while it shows, and once more when it shows again.
// Its microphone monitor runs the test of "micro" only while the view shows.
#include <QColor>
#include <QWidget>
#include <functional>

class DiscoAudioSourceSelector;
class DiscoBpmMicroPanel;
class DiscoMicroMonitor;
class DiscoSectionHeader;
class DiscoStartStop;
class MainScreenState;
class QScrollArea;
class QVBoxLayout;

class DiscoView : public QWidget {
    Q_OBJECT
public:
    DiscoView(MainScreenState &state, bool embeddedInHome, QWidget *parent = nullptr);
    ~DiscoView() override;

    bool embeddedInHome() const { return m_embedded; }
    DiscoBpmMicroPanel *panel() const { return m_panel; }
    DiscoSectionHeader *sectionHeader() const { return m_header; }
    DiscoMicroMonitor *monitor() const { return m_monitor; }
    // Reads the model now (the view does it by itself once per turn).
    void refresh();
    // Model reads so far (the tests count them per turn).
    int refreshCount() const { return m_refreshes; }

protected:
    void showEvent(QShowEvent *event) override;
    // The fixed rows and the panel with its button below it, in `column`.
    void buildControls(QVBoxLayout *fixedRows, QVBoxLayout *list);
    void queueRefresh();
    // What a view draws of its own after a read (the page's gradient).
    virtual void refreshFrame() {}
    MainScreenState &m_state;
    QColor m_accent;

private:
    void monitorStart();
    void monitorStop();

    bool m_embedded;
    bool m_queued = false;
    int m_refreshes = 0;
    QString m_monitoredSource;
    DiscoAudioSourceSelector *m_selector = nullptr;
    DiscoSectionHeader *m_header = nullptr;
    DiscoBpmMicroPanel *m_panel = nullptr;
    DiscoStartStop *m_startStop = nullptr;
    DiscoMicroMonitor *m_monitor = nullptr;
};

// Page 5: built by the main screen when first shown; "Retour" shows page 0
// and leaves the show running.
class DiscoPage : public DiscoView {
    Q_OBJECT
public:
    explicit DiscoPage(MainScreenState &state, QWidget *parent = nullptr);
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshFrame() override;

private:
    QScrollArea *m_scroll;
    bool m_paintedRunning = false;
    int64_t m_paintedBeat = -1;
};

// The wide home's pane: the variant without background, title or return row.
class DiscoInlinePanel : public DiscoView {
    Q_OBJECT
public:
    explicit DiscoInlinePanel(MainScreenState &state, QWidget *parent = nullptr);
};
