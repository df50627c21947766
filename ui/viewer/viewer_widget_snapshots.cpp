#include "ui/viewer/viewer_widget.h"

namespace qv::ui {

// Snapshots and Save Frame As come with the viewer panel's commands; until then they keep nothing.
void ViewerWidget::takeSnapshot(int) {}

void ViewerWidget::showSnapshot(int) {}

bool ViewerWidget::hasSnapshot(int slot) const
{
    return slot >= 0 && slot < 4 && !m_snapshots[slot].isNull();
}

void ViewerWidget::saveFrameAs() {}

void ViewerWidget::onFrameSaved(const QString&, bool, const QString&) {}

} // namespace qv::ui
