/*
 * Two containers that each hold one child through a QPointer and set its geometry by hand when
 * they are resized, with no layout. The first paints itself black and places its page in the
 * rectangle that zelvaneShellFrame derives from its size; the second gives the child its full
 * rectangle. A child destroyed elsewhere reads as null and is skipped.
 */
#include "main/remote_shell_widget.h"

#include "main/window_fit.h"

#include <QPainter>

ZelvaneRemoteShell::ZelvaneRemoteShell(QWidget *page, QWidget *parent) : QWidget(parent), m_page(page)
{
    setObjectName(QStringLiteral("zelvaneRemoteShell"));
    if (!m_page)
        m_page = new QWidget;
    m_page->setParent(this);
    m_page->show();
}

void ZelvaneRemoteShell::setPage(QWidget *page)
{
    QWidget *old = m_page;
    m_page = page ? page : new QWidget;
    // A page built in this shell keeps its parent (moving it would style
    // it again).
    if (m_page->parentWidget() != this)
        m_page->setParent(this);
    // Swapping a page triggers no resize of the shell, so the frame has to be applied here too.
    m_page->setGeometry(zelvaneShellFrame(QSizeF(size())).toRect());
    m_page->show();
    if (old && old != m_page)
        delete old;
}

void ZelvaneRemoteShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_page)
        m_page->setGeometry(zelvaneShellFrame(QSizeF(size())).toRect());
}

void ZelvaneRemoteShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

ZelvaneAppleTypography::ZelvaneAppleTypography(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("zelvaneAppleTypography"));
    if (m_child) {
        m_child->setParent(this);
        m_child->show();
    }
}

void ZelvaneAppleTypography::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
}
