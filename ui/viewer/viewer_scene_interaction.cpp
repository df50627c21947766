#include "ui/viewer/viewer_scene.h"

#include "model/eval_context.h"
#include "model/layer.h"

#include <QCursor>
#include <QPen>

namespace qv::ui {

void ViewerScene::beginInteraction(const QString&) {}

void ViewerScene::commitInteraction() {}

void ViewerScene::cancelInteraction() {}

void ViewerScene::releaseInteraction() {}

QPen ViewerScene::handlePen(const QColor& color, double width)
{
    return QPen(color, width);
}

QPen ViewerScene::shadowPen(double width)
{
    return QPen(Qt::black, width);
}

QCursor ViewerScene::toolCursor(const QString&, QPoint)
{
    return {};
}

QColor ViewerScene::layerColor(const model::EvalContext&, const model::Layer&) const
{
    return {};
}

} // namespace qv::ui
