/*
 * Builds the list of editable paths that the path tools read, and writes one path back as a value
 * at the current time. pathTargets walks the layers in scope and adds each mask with its layer's
 * transform. For shape layers in the composition viewer it then recurses through appendShapePaths,
 * which folds group transforms into a running matrix. setPathValue writes through the project on
 * the active composition. pickLayer asks the renderer for the layer under a point; when that layer
 * is locked, it falls back to a box test on the layers that follow it.
 */
#include "ui/viewer/viewer_scene.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "model/shape_transforms.h"
#include "model/vocabulary.h"
#include "render/layer_content_bounds.h"
#include "render/renderer.h"
#include "services/preview_engine.h"
#include "services/session.h"

#include <QPolygonF>
#include <QVariant>

#include <algorithm>

namespace qv::ui {

namespace {

// A value that does not hold a PathShape converts to a default-constructed one through
// QVariant::value.
model::PathShape pathAt(const QList<model::Property>& properties, double time)
{
    return model::propertyValueAtTime(properties, u"path", time).value<model::PathShape>();
}

} // namespace

QTransform ViewerScene::layerToComp(const model::EvalContext& context, const model::Layer& layer) const
{
    // The layer viewer shows the layer in its own space, so layer and composition coordinates
    // coincide there.
    return viewerKind == 1 ? QTransform() : context.layerToCompTransform(layer);
}

QTransform ViewerScene::parentToComp(const model::EvalContext& context, const model::Layer& layer) const
{
    return viewerKind == 1 ? QTransform() : context.parentTransform(layer);
}

QList<PathTarget> ViewerScene::pathTargets(const model::EvalContext& context) const
{
    QList<PathTarget> targets;
    if (!context.composition)
        return targets;
    const bool layerViewer = viewerKind == 1;
    const model::Selection* sel = selection();
    QList<model::Id> layerIds;
    // The layer viewer edits only its one layer, and none when its id is 0. The composition viewer
    // edits the selected layers, in selection order.
    if (layerViewer) {
        if (viewerLayerId != 0)
            layerIds.append(viewerLayerId);
    } else if (sel) {
        layerIds = sel->layers();
    }
    // Mask and vertex selection are not read in the layer viewer, where every mask is active
    // anyway.
    const QList<model::MaskRef> selectedMasks = sel && !layerViewer ? sel->masks() : QList<model::MaskRef>();
    const QList<model::MaskVertexRef> selectedVertices =
        sel && !layerViewer ? sel->pathVertices() : QList<model::MaskVertexRef>();

    for (const model::Id layerId : layerIds) {
        const model::Layer* layer = context.composition->layerById(layerId);
        if (!layer)
            continue;
        const QTransform toComp = layerToComp(context, *layer);
        for (const model::Mask& mask : layer->masks) {
            PathTarget target;
            target.layerId = layer->id;
            target.pathId = mask.id;
            target.isMask = true;
            target.locked = layer->switches.locked || mask.locked;
            // A mask is active when it is selected itself or when any selected vertex lies on it.
            // Vertex refs whose isMask is false do not count here.
            target.active =
                layerViewer || selectedMasks.contains(model::MaskRef{layer->id, mask.id}) ||
                std::any_of(selectedVertices.cbegin(), selectedVertices.cend(), [&](const model::MaskVertexRef& v) {
                    return v.isMask && v.layerId == layer->id && v.maskId == mask.id;
                });
            target.propertyPath = QStringLiteral("masks/%1/path").arg(mask.id);
            target.path = pathAt(mask.properties, context.time);
            target.transform = toComp;
            target.color = mask.color;
            targets.append(std::move(target));
        }
        // Shape paths are offered only in the composition viewer (kind 0), not in the layer or
        // footage viewer.
        if (layer->type == model::LayerTypeShape && viewerKind == 0)
            appendShapePaths(context, *layer, layer->contents, QStringLiteral("contents/"), QTransform(), toComp,
                             layerColor(context, *layer), &targets);
    }
    return targets;
}

void ViewerScene::appendShapePaths(const model::EvalContext& context, const model::Layer& layer,
                                   const QList<model::ShapeNode>& nodes, const QString& prefix,
                                   const QTransform& groups, const QTransform& layerTransform, const QColor& color,
                                   QList<PathTarget>* targets) const
{
    for (const model::ShapeNode& node : nodes) {
        if (node.type == model::ShapeTypeGroup) {
            // Group properties are evaluated under "<prefix><id>/". The recursion passes the same
            // prefix unchanged, so a path with id 30 inside group 12 gets "contents/30/path".
            const QHash<QString, QVariant> values = context.evaluateProperties(
                &layer, prefix + QString::number(node.id) + QLatin1Char('/'), node.properties);
            // QTransform applies the left operand first: this group, then the groups around it.
            appendShapePaths(context, layer, node.contents, prefix, model::shapeTransform(values) * groups,
                             layerTransform, color, targets);
        } else if (node.type == model::ShapeTypePath) {
            PathTarget target;
            target.layerId = layer.id;
            target.pathId = node.id;
            target.isMask = false;
            target.locked = layer.switches.locked;
            // Shape paths are always active; only the layer's lock makes them read-only.
            target.active = true;
            target.propertyPath = prefix + QString::number(node.id) + QStringLiteral("/path");
            target.path = pathAt(node.properties, context.time);
            // Group matrices come first, then the layer's: a point in path space goes out through
            // the groups, innermost first, and then into the composition.
            target.transform = groups * layerTransform;
            target.color = color;
            targets->append(std::move(target));
        }
    }
}

bool ViewerScene::setPathValue(const PathTarget& target, const model::PathShape& path)
{
    model::Project* p = project();
    // A locked target is refused before any write, so the project sees no edit.
    if (!p || target.locked)
        return false;
    const model::PropertyRef ref{activeCompId(), target.layerId, target.propertyPath};
    // The result reports whether the project accepted the value at the current time on the active
    // composition.
    return p->setValueAtTime(ref, currentTime(), QVariant::fromValue(path));
}

model::Id ViewerScene::pickLayer(const model::EvalContext& context, QPointF compPoint) const
{
    // Picking works only in the composition viewer, with a composition and a session; 0 means no
    // layer.
    if (!context.composition || viewerKind != 0 || !session)
        return 0;
    services::PreviewEngine* engine = session->previewEngine();
    render::Renderer* renderer = engine ? engine->renderer() : nullptr;
    if (!renderer)
        return 0;
    const model::Composition& comp = *context.composition;
    // The renderer's answer decides the first hit; only the fallback below works by layer boxes.
    const model::Id hit = renderer->layerAt(model::ProjectSnapshot(context.snapshot), comp.id, context.time, compPoint);
    const model::Layer* hitLayer = hit ? comp.layerById(hit) : nullptr;
    if (!hitLayer)
        return 0;
    if (!hitLayer->switches.locked)
        return hit;

    // A locked layer lets the click through; under it the choice goes by layer boxes, not by pixels.
    bool passed = false;
    // passed turns true on the hit layer itself, so only the layers stored after it are tested,
    // and empty entries are skipped.
    for (const auto& entry : comp.layers) {
        if (!entry)
            continue;
        const model::Layer& layer = *entry;
        if (!passed) {
            passed = layer.id == hit;
            continue;
        }
        // Locked and hidden layers pass the click on as well.
        if (layer.switches.locked || !comp.isLayerVisible(layer, context.time))
            continue;
        const QPolygonF box =
            context.layerToCompTransform(layer).map(QPolygonF(render::layerContentBounds(context, layer)));
        // The box is mapped through the layer's full transform, so a rotated or skewed layer is
        // tested as the quad it covers.
        if (box.containsPoint(compPoint, Qt::WindingFill))
            return layer.id;
    }
    // When no unlocked layer box lies under the point, nothing is picked, not even the locked
    // layer.
    return 0;
}

} // namespace qv::ui
