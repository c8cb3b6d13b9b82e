#pragma once
// A collapsible help block: a round button with a down arrow that turns
// half a turn when the help opens ("Afficher les explications" /
// "Masquer les explications"), and under it the help text in a region that
// grows and shrinks over 180 ms. It starts collapsed each time it is made.
#include <QString>
#include <QWidget>
#include <memory>

class ClockTimer;
class QAbstractButton;
class ZelvaneText;
class ZelvaneTooltip;

class PresenceHelpDisclosure : public QWidget {
    Q_OBJECT
public:
    // `key` names the block ("<key>" on the block, "<key>-button" and
    // "<key>-text" on its parts); empty gives "presence-help".
    explicit PresenceHelpDisclosure(const QString &text, const QString &key = {}, QWidget *parent = nullptr);
    ~PresenceHelpDisclosure() override;

    bool expanded() const { return m_expanded; }
    // Flips `expanded`, as a click on the button does.
    void toggle();
    QAbstractButton *button() const { return m_button; }
    ZelvaneText *helpText() const { return m_text; }
    // 0 collapsed .. 1 open (the region's share and the arrow's half turn).
    double openness() const { return m_openness; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void step();
    void place();
    bool m_expanded = false;
    double m_openness = 0;
    double m_from = 0;
    int64_t m_startMs = 0;
    QAbstractButton *m_button;
    ZelvaneTooltip *m_tooltip;
    QWidget *m_region;
    ZelvaneText *m_text;
    std::unique_ptr<ClockTimer> m_timer;
};
