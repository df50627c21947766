#include "ui/timeline/timeline_controller.h"

#include "model/layer.h"
#include "ui/timeline/timeline_controller_p.h"

#include <algorithm>

namespace qv::ui {

const QList<TlRow>& TimelineController::rows() const
{
    return d->rows;
}

int TimelineController::totalHeight() const
{
    return d->totalHeight;
}

// The rows themselves are not built yet: the list stays empty, and the stored scroll stays in range.
void TimelineController::rebuildRows()
{
    d->rowIndexBuilt = false;
    if (d->compId != 0) {
        ViewState& state = viewState();
        state.scrollY = std::clamp(state.scrollY, 0, maxScrollY());
    }
    emit rowsChanged();
}

void TimelineController::bumpLayerVersion(model::Id layer)
{
    ++d->layerVersions[layer];
}

int TimelineController::rowAtY(int y) const
{
    if (y < 0 || y >= d->totalHeight || d->rows.isEmpty())
        return -1;
    const auto after = std::upper_bound(d->rows.cbegin(), d->rows.cend(), y,
                                        [](int value, const TlRow& row) { return value < row.y; });
    return int(after - d->rows.cbegin()) - 1;
}

int TimelineController::rowIndex(model::Id layer, const QString& path, int kind) const
{
    for (int i = 0; i < d->rows.size(); ++i) {
        const TlRow& row = d->rows[i];
        if (row.layerId == layer && row.kind == kind && row.path == path)
            return i;
    }
    return -1;
}

model::PropertyRef TimelineController::rowRef(const TlRow& row) const
{
    return {d->compId, row.layerId, row.path};
}

QVariant TimelineController::rowValue(const TlRow&, bool* viaExpression) const
{
    if (viaExpression)
        *viaExpression = false;
    return {};
}

const QList<double>& TimelineController::summaryKeyTimes(const model::Layer&, const QString&) const
{
    static const QList<double> none;
    return none;
}

bool TimelineController::isPathWithin(const QString& path, const QString& group)
{
    if (group.isEmpty() || path == group)
        return true;
    if (!path.startsWith(group) || path.size() <= group.size())
        return false;
    const QChar next = path.at(group.size());
    return next == QLatin1Char('/') || next == QLatin1Char('.');
}

} // namespace qv::ui
