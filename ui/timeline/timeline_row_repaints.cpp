/*
 * Decides how much of a timeline view to repaint, using a count of unclaimed rebuilds. Each
 * rebuild increments it and queues a check on the view's event loop. A project change that arrives
 * in the meantime claims one, and the queued check repaints the whole view only if any remain,
 * resetting the count to zero.
 */
#include "ui/timeline/timeline_row_repaints.h"

#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_row.h"

#include <QMetaObject>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace qv::ui {

void TimelineRowRepaints::rowsRebuilt(QWidget* view)
{
    ++m_unclaimed;
    QMetaObject::invokeMethod(
        view,
        [this, view] {
            if (std::exchange(m_unclaimed, 0) > 0)
                view->update();
        },
        Qt::QueuedConnection);
}

void TimelineRowRepaints::projectChanged(QWidget* view, const TimelineController& controller, int rowsTop)
{
    if (m_unclaimed > 0)
        --m_unclaimed;
    const int scope = controller.repaintScope();
    if (scope == 0)
        return;
    const QList<model::Id>& changed = controller.changedLayers();
    if (scope == 2 || changed.isEmpty()) {
        view->update();
        return;
    }
    // Only the visible rows of the changed layers: a drag edits the project on every move.
    const QList<TlRow>& rows = controller.rows();
    const int scroll = controller.scrollY();
    // rowAtY returns -1 when the offset lies past the content, hence the clamp to 0. Rows are
    // sorted by y, so the loop stops at the first row below the view's bottom.
    for (int i = std::max(controller.rowAtY(scroll), 0); i < rows.size(); ++i) {
        const TlRow& row = rows.at(i);
        const int top = row.y - scroll + rowsTop;
        if (top >= view->height())
            break;
        if (changed.contains(row.layerId))
            view->update(QRect(0, top, view->width(), row.height));
    }
}

} // namespace qv::ui
