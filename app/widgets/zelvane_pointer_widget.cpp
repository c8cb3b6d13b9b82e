/*
 * Wraps one child in a layout without margins and shows a pointing hand over it while it reacts.
 * The cursor is set on the wrapper, and the static function does the same for a widget without
 * one.
 */
#include "widgets/zelvane_pointer_widget.h"

#include <QVBoxLayout>

ZelvanePointer::ZelvanePointer(QWidget *child, bool reacts, QWidget *parent)
    : QWidget(parent), m_child(child), m_reacts(reacts)
{
    setObjectName(QStringLiteral("zelvanePointer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    // The wrapper itself stays out of the focus chain; its child decides.
    setFocusPolicy(Qt::NoFocus);
    // Focus given to the wrapper in code is passed on to the child.
    setFocusProxy(child);
    apply(this, reacts);
}

void ZelvanePointer::setReacts(bool reacts)
{
    m_reacts = reacts;
    apply(this, reacts);
}

void ZelvanePointer::apply(QWidget *target, bool reacts)
{
    if (!target)
        return;
    // Unsetting, rather than setting an arrow, lets the parent's cursor show through.
    if (reacts)
        target->setCursor(Qt::PointingHandCursor);
    else
        target->unsetCursor();
}
