/*
 * Builds the scrolling column of a screen, and shows a short-lived message over the screen's lower
 * part. The column comes from one function that nests scroll area, page and body and returns the
 * pieces for the caller to fill. The message starts hidden; showText() sets its text, shows it,
 * places it and starts the timer that hides it. An event filter on the parent screen places it
 * again at each resize.
 */
#include "widgets/screen_column_widget.h"

#include "base/clock.h"
#include "localization/text_ids.h"
#include "widgets/zelvane_fonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

ZelvaneScreenColumn zelvaneScreenColumn(QWidget *screen, const QString &scrollName, const QString &columnName,
                                        int maxWidth)
{
    auto *scroll = new QScrollArea(screen);
    scroll->setObjectName(scrollName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette black = scroll->palette();
    black.setColor(QPalette::Window, Qt::black);
    scroll->setPalette(black);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(16, 14, 16, 8);
    auto *body = new QWidget(page);
    body->setObjectName(columnName);
    body->setMaximumWidth(maxWidth);
    pageLayout->addWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // The page was made without a parent; this call hands it to the scroll area. It also switches
    // the page's background filling on, so the line that switches it off has to come later.
    scroll->setWidget(page);
    // The scroll area fills its page; the screen's background shows through.
    page->setAutoFillBackground(false);
    return {scroll, body, column};
}

ZelvaneFootMessage::ZelvaneFootMessage(int maxWidth, QWidget *screen)
    : ZelvaneText(QString(), zelvaneSharedTextIds(), screen), m_maxWidth(maxWidth)
{
    setComposite(true);
    setWordWrap(true);
    setFont(zelvaneFont(14, QFont::Medium));
    setMargin(12);
    setAutoFillBackground(true);
    QPalette bar = palette();
    bar.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
    bar.setColor(QPalette::WindowText, Qt::white);
    setPalette(bar);
    hide();
    screen->installEventFilter(this);
}

ZelvaneFootMessage::~ZelvaneFootMessage() = default;

void ZelvaneFootMessage::showText(const QString &text)
{
    setSourceText(text);
    // Must come before place(), which returns early for a hidden message.
    show();
    raise();
    place();
    // Assigning a new timer drops the previous one, so a second message gets its full 4 seconds
    // instead of being hidden by the first one's timer.
    m_timer = zelvaneClock().startTimer(4000, [self = QPointer<ZelvaneFootMessage>(this)] {
        if (self)
            self->hide();
    });
}

bool ZelvaneFootMessage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return ZelvaneText::eventFilter(watched, event);
}

void ZelvaneFootMessage::place()
{
    QWidget *screen = parentWidget();
    if (!isVisible() || !screen)
        return;
    // Above the bottom bar, as wide as the column.
    const int barWidth = std::min(screen->width() - 32, m_maxWidth);
    const int barHeight = heightForWidth(barWidth);
    // Centred across the screen, with 96 left below. On an 800 high screen 400 wide, with a
    // maximum of 560, the bar is 368 wide at x = 16; if it is 48 high, its top is at 656.
    setGeometry((screen->width() - barWidth) / 2, screen->height() - barHeight - 96, barWidth, barHeight);
}
