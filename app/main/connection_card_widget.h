#pragma once
// The main screen's connection card: the connection mode in its status
// colour, the route that answered last with its latency and, outside the
// compact form, the active hub. It redraws when the route status changes
// (`zelvaneConnectionStatusNotifier`) and with the main screen; a click, or
// Enter/Space once it has the focus, opens the main screen's chooser.
#include "main_state/connection_choice.h"

#include <QAbstractButton>
#include <QPointer>
#include <optional>

class MainScreenState;
class QLabel;
class ZelvaneText;

struct ConnectionCardOptions {
    // Board page and desktop board pane: dark board background, 16 px below.
    bool board = false;
    // Navigation drawer and desktop navigation pane: no hub line.
    bool compact = false;
};

class ConnectionCardWidget : public QAbstractButton {
    Q_OBJECT
public:
    ConnectionCardWidget(MainScreenState &state, ConnectionCardOptions options = {}, QWidget *parent = nullptr);

    const ConnectionCardOptions &options() const { return m_options; }
    // Reads the mode and the route again.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitTitle();

    QPointer<MainScreenState> m_state;
    // What the card shows, to leave it alone when nothing changed.
    std::optional<ConnectionCardContent> m_shown;
    ConnectionCardOptions m_options;
    QColor m_statusColor;
    QLabel *m_tower;
    QLabel *m_swap;
    ZelvaneText *m_title;
    ZelvaneText *m_firstLine;
    ZelvaneText *m_route;
    QWidget *m_hubRow = nullptr;
    ZelvaneText *m_hub = nullptr;
};
