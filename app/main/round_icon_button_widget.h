#pragma once
// A round icon button: one Material glyph drawn in one colour, a faint wash
// under the mouse, the shared focus ring, a translated tooltip that is also
// its accessible name. Click, Return, Enter or Space run it.
#include <QAbstractButton>
#include <QColor>

class ZelvaneRoundIconButton : public QAbstractButton {
    Q_OBJECT
public:
    ZelvaneRoundIconButton(char16_t glyph, const QString &tooltip, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    const QColor &color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    char16_t m_glyph;
    QColor m_color = Qt::white;
};
