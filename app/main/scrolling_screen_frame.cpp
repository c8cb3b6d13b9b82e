/*
 * Builds a screen's outer column in two calls that must come in order. The first installs the
 * layout and returns an empty list page, which the caller fills; the second appends the lower
 * parts to that same layout.
 */
#include "main/scrolling_screen_frame.h"

#include "main/screen_shell.h"
#include "widgets/zelvane_panel.h"

#include <QScrollArea>
#include <QVBoxLayout>

ZelvaneScrollingFrame zelvaneScrollingFrame(QWidget *screen, bool embedded, std::function<void()> onTitleTap,
                                            const QString &name)
{
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // When embedded, no header is made and `onTitleTap` is dropped.
    if (!embedded)
        outer->addWidget(zelvaneScreenHeader(screen, std::move(onTitleTap)));
    auto *scroll = new QScrollArea(screen);
    scroll->setObjectName(name + QStringLiteral("Scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    zelvaneClearScrollBackground(scroll);
    // The stretch of 1 gives the list the height the other rows leave.
    outer->addWidget(scroll, 1);
    ZelvaneScrollingFrame frame;
    frame.content = new QWidget;
    frame.content->setObjectName(name + QStringLiteral("List"));
    scroll->setWidget(frame.content);
    frame.column = new QVBoxLayout(frame.content);
    frame.column->setContentsMargins(20, 20, 20, 20);
    frame.column->setSpacing(12);
    return frame;
}

void zelvaneFinishScrollingFrame(QWidget *screen, bool embedded, QWidget *below)
{
    // The cast is unchecked: it relies on zelvaneScrollingFrame having set this layout.
    auto *outer = static_cast<QVBoxLayout *>(screen->layout());
    if (below)
        outer->addWidget(below);
    if (!embedded) {
        outer->addWidget(zelvaneScreenBottomBar(screen));
        zelvaneAddScreenDrawer(screen);
    }
}
