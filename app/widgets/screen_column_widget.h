#pragma once
// Two parts of the screens pushed full screen: the scrolling column that
// holds their content, and the message shown at their foot.
#include "widgets/zelvane_text_widget.h"

#include <QString>
#include <memory>

class ClockTimer;
class QScrollArea;
class QVBoxLayout;

// A frameless scroll area without a horizontal bar whose page lets the
// screen's own background show through, holding a column (margins 16, 14,
// 16, 8; spacing 14) at most `maxWidth` wide. The caller places `scroll`.
struct ZelvaneScreenColumn {
    QScrollArea *scroll;
    QWidget *body;
    QVBoxLayout *column;
};
ZelvaneScreenColumn zelvaneScreenColumn(QWidget *screen, const QString &scrollName, const QString &columnName,
                                        int maxWidth);

// A message at the foot of `screen`, above its bottom bar and as wide as its
// column (at most `maxWidth`): white on dark grey, shown for 4 s on the
// program's clock; it follows the screen's size.
class ZelvaneFootMessage : public ZelvaneText {
    Q_OBJECT
public:
    ZelvaneFootMessage(int maxWidth, QWidget *screen);
    ~ZelvaneFootMessage() override;
    void showText(const QString &text);
    // The text shown ("" when hidden).
    QString shownText() const { return isVisible() ? sourceText() : QString(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    int m_maxWidth;
    std::unique_ptr<ClockTimer> m_timer;
};
