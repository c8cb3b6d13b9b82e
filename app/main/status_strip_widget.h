#pragma once
// The main screen's status line, one line under the centre page in both
// frames: the latest text replaces the last, cut with an ellipsis (the
// tooltip holds it whole); failures in the error colour, partial results in
// the warning colour.
#include <QWidget>

class MainScreenState;
class ZelvaneText;

class StatusStrip : public QWidget {
    Q_OBJECT
public:
    explicit StatusStrip(MainScreenState &state, QWidget *parent = nullptr);

    // The text shown, as the model holds it.
    QString text() const;
    // Its height (0 while there is nothing to say).
    int stripHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    MainScreenState &m_state;
    ZelvaneText *m_text;
    QString m_shown;
};
