/*
 * Arranges items in wrapped rows with one routine, place(), which either measures or also moves
 * the items. Height queries run it without applying and setGeometry() runs it with applying, so
 * the reported height matches the rows later laid out at that width. The layout owns the items in
 * its list, in the order they were added, and skips empty ones when sizing and placing.
 */
#include "widgets/zelvane_flow_layout.h"

#include <QWidget>
#include <algorithm>

ZelvaneFlowLayout::ZelvaneFlowLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_horizontal(horizontalSpacing), m_vertical(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

ZelvaneFlowLayout::~ZelvaneFlowLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop. Deleting a widget's item
    // leaves the widget itself alone.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ZelvaneFlowLayout::setCentered(bool centered)
{
    if (m_centered == centered)
        return;
    m_centered = centered;
    invalidate();
}

void ZelvaneFlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

int ZelvaneFlowLayout::count() const { return int(m_items.size()); }

QLayoutItem *ZelvaneFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *ZelvaneFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations ZelvaneFlowLayout::expandingDirections() const { return {}; }

bool ZelvaneFlowLayout::hasHeightForWidth() const { return true; }

int ZelvaneFlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize ZelvaneFlowLayout::minimumSize() const
{
    // The narrowest item decides nothing: every item can shrink to the row.
    QSize size;
    // Width and height are maximised separately, so the result can join the width of one item with
    // the height of another.
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize ZelvaneFlowLayout::sizeHint() const
{
    // One row's worth of width at most; the height follows the width given.
    int width = 0;
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            width = std::max(width, item->sizeHint().width());
    const QMargins margins = contentsMargins();
    width += margins.left() + margins.right();
    // With a spacing of 8 and items 60, 40 and 100 wide, the width is 100. The first two need 108,
    // so the height is that of three rows.
    return {width, heightForWidth(width)};
}

void ZelvaneFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int ZelvaneFlowLayout::place(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // At least 1, so that a rectangle narrower than its margins still gives usable bounds for the
    // clamp below.
    const int available = std::max(1, area.width());
    struct Placed {
        QLayoutItem *item;
        QSize size;
    };
    QList<Placed> row;
    int y = area.y();
    int used = 0;
    int rowHeight = 0;
    bool any = false;
    // Ends the current row: places it if asked, moves y to the next row and resets the row's
    // totals. An item's height is centred in its row, which is why placing waits until rowHeight
    // is final.
    const auto flush = [&] {
        if (row.isEmpty())
            return;
        if (apply) {
            int x = area.x() + (m_centered ? (available - used) / 2 : 0);
            for (const Placed &placed : row) {
                placed.item->setGeometry(QRect(QPoint(x, y + (rowHeight - placed.size.height()) / 2), placed.size));
                x += placed.size.width() + m_horizontal;
            }
        }
        y += rowHeight + m_vertical;
        row.clear();
        used = 0;
        rowHeight = 0;
    };
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        any = true;
        const QSize hint = item->sizeHint();
        // The lower bound is itself capped at the available width, because std::clamp needs its
        // lower bound not to exceed the upper one.
        const QSize size(std::clamp(hint.width(), std::min(item->minimumSize().width(), available), available),
                         hint.height());
        // With 200 available and a spacing of 8, items of 90 and 100 share a row (198); a further
        // 50 would make 256 and starts a new one. The first item of a row is accepted without this
        // test.
        if (!row.isEmpty() && used + m_horizontal + size.width() > available)
            flush();
        used += (row.isEmpty() ? 0 : m_horizontal) + size.width();
        rowHeight = std::max(rowHeight, size.height());
        row.append({item, size});
    }
    // The loop flushes a row only when the next item does not fit, so the last row is still open
    // here.
    flush();
    const QMargins margins = contentsMargins();
    // Each flush adds a spacing below its row, so the last one is taken off. Rows of 20 and 30
    // with a spacing of 8 give 66 - 8 = 58, plus the margins.
    return any ? y - m_vertical - area.y() + margins.top() + margins.bottom() : margins.top() + margins.bottom();
}
