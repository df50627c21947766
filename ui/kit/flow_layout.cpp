/*
 * FlowLayout owns the items added to it. doLayout both places them in setGeometry and only
 * measures them in heightForWidth, so the height reported for a width is the height the placement
 * uses. sizeHint and minimumSize are the largest single item minimum plus the margins, so the
 * layout may shrink to one item per line.
 */
#include "ui/kit/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace qv::ui {

FlowLayout::FlowLayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // Items still held are deleted; items removed with takeAt belong to the caller.
    qDeleteAll(m_items);
}

void FlowLayout::setStretchLast(bool stretch)
{
    if (m_stretchLast == stretch)
        return;
    m_stretchLast = stretch;
    // Invalidating makes the parent lay the items out again with the new last-item rule.
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    // No direction is claimed, so the layout never asks for space beyond its hints.
    return {};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), true);
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    const int lastIndex = int(m_items.size()) - 1;
    for (int i = 0; i <= lastIndex; ++i) {
        QLayoutItem* item = m_items.at(i);
        // Hidden widgets take no space and do not count towards wrapping.
        if (item->widget() && item->widget()->isHidden())
            continue;
        const bool stretched = m_stretchLast && i == lastIndex;
        QSize size = item->sizeHint();
        // The stretched last item is measured at its minimum width and hinted height, so it wraps
        // only when even its minimum does not fit.
        if (stretched)
            size = item->minimumSize().expandedTo(QSize(0, size.height()));
        // A width of at least 1 keeps an item too wide for the area from going past its edge; it
        // gets the whole line instead.
        size.setWidth(std::min(size.width(), std::max(area.width(), 1)));
        // Area 100 wide, items 60 wide, spacing 4: the first item sits at x 0, x becomes 64, and
        // 64 + 60 > 100 sends the second item to a new line. An empty line never wraps.
        if (x + size.width() > area.right() + 1 && lineHeight > 0) {
            x = area.x();
            y += lineHeight + m_vSpacing;
            lineHeight = 0;
        }
        if (stretched)
            size.setWidth(std::max(size.width(), area.right() + 1 - x));
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), size));
        lineHeight = std::max(lineHeight, size.height());
        x += size.width() + m_hSpacing;
    }
    // The top margin is already in y through area.y(), so this is the full height measured from
    // the rect's top.
    return y + lineHeight + margins.bottom() - rect.y();
}

} // namespace qv::ui
