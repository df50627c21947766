// The outline's menus: row context, columns, label, blend mode, track matte, parent, mask mode, enum and layer values,
// expression language, and the "Add"/"Animate" menu of shape and text groups.
#include "ui/timeline/timeline_outline.h"

#include "ui/timeline/timeline_row.h"

namespace qv::ui {

void TimelineOutline::showRowContextMenu(int, const QPoint&) {}
void TimelineOutline::showColumnMenu(const QPoint&) {}
void TimelineOutline::showLabelMenu(const TlRow&, const QPoint&) {}
void TimelineOutline::showAddMenu(const TlRow&, const QPoint&) {}
void TimelineOutline::showEnumMenu(const TlRow&, const QPoint&) {}
void TimelineOutline::showLayerValueMenu(const TlRow&, const QPoint&) {}
void TimelineOutline::showExpressionLanguageMenu(const TlRow&, const QPoint&) {}
void TimelineOutline::showMaskModeMenu(const TlRow&, const QPoint&) {}
void TimelineOutline::showTrackMatteMenu(const TlRow&, const QPoint&) {}
void TimelineOutline::showBlendModeMenu(const TlRow&, const QPoint&) {}
void TimelineOutline::showParentMenu(const TlRow&, const QPoint&) {}

} // namespace qv::ui
