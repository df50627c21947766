#include "ui/viewer/viewer_scene.h"

#include "model/eval_context.h"
#include "model/layer.h"

namespace qv::ui {

QTransform ViewerScene::layerToComp(const model::EvalContext&, const model::Layer&) const
{
    return {};
}

QTransform ViewerScene::parentToComp(const model::EvalContext&, const model::Layer&) const
{
    return {};
}

QList<PathTarget> ViewerScene::pathTargets(const model::EvalContext&) const
{
    return {};
}

void ViewerScene::appendShapePaths(const model::EvalContext&, const model::Layer&, const QList<model::ShapeNode>&,
                                   const QString&, const QTransform&, const QTransform&, const QColor&,
                                   QList<PathTarget>*) const
{
}

bool ViewerScene::setPathValue(const PathTarget&, const model::PathShape&)
{
    return false;
}

model::Id ViewerScene::pickLayer(const model::EvalContext&, QPointF) const
{
    return 0;
}

} // namespace qv::ui
