#include "ui/timeline/timeline_controller.h"

#include "ui/timeline/timeline_controller_p.h"

namespace qv::ui {

const model::PropertyRef& TimelineController::expressionEdit() const
{
    return d->expressionEdit;
}

// Expression editing is not built yet: nothing starts, nothing is stored.
void TimelineController::beginExpressionEdit(const model::PropertyRef&) {}

void TimelineController::endExpressionEdit() {}

bool TimelineController::commitExpression(const model::PropertyRef&, const QString&)
{
    return false;
}

QString TimelineController::checkExpression(const QString&) const
{
    return {};
}

QString TimelineController::expressionError(const model::PropertyRef& ref) const
{
    return d->expressionErrors.value(ref);
}

QString TimelineController::layerReferenceText(model::Id, model::Id) const
{
    return {};
}

QString TimelineController::propertyReferenceText(model::Id, const model::PropertyRef&) const
{
    return {};
}

QString TimelineController::quoteString(const QString&)
{
    return {};
}

} // namespace qv::ui
