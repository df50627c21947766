#include "ui/timeline/timeline_controller.h"

#include "ui/timeline/timeline_controller_p.h"

namespace qv::ui {

QString TimelineController::expansionKey(model::Id layer, const QString& path)
{
    return QString::number(layer) + QLatin1Char('|') + path;
}

// Expansion and reveals are not built yet: these change nothing.
void TimelineController::setExpanded(model::Id, const QString&, bool, bool) {}

void TimelineController::toggleRow(int, bool) {}

void TimelineController::reveal(TlReveal, bool) {}

int TimelineController::revealProperty(const model::PropertyRef&)
{
    return -1;
}

QList<model::Id> TimelineController::revealTargets() const
{
    return {};
}

} // namespace qv::ui
