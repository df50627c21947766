/*
 * Writes layer transforms from the viewer. Two free helpers set a layer's position, or move a
 * layer so that one of its own points lands on a composition point. The viewer widget's commands
 * (centre anchor, centre in view, fit to comp, flip, reset transform) run through runLayerCommand,
 * which checks that some selected layer is editable, opens one project batch, rebuilds the
 * evaluation context before each layer, and calls the step only for unlocked, non-audio layers.
 * Every write is a setValueAtTime at the scene's current time on the active composition. Clearing
 * guides and the arrow-key nudge live here too; the nudge goes to selected path vertices under the
 * selection tool, or else to the transform overlay.
 */
#include "ui/viewer/viewer_layer_commands.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "render/layer_content_bounds.h"
#include "services/session.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/transform_overlay.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_path_commands.h"
#include "ui/viewer/viewer_scene.h"
#include "ui/viewer/viewer_widget.h"

#include <QTransform>

namespace qv::ui {

namespace {

// These are values of the scene's viewerKind: 0 is the composition viewer and 2 the footage
// viewer.
constexpr int kCommandsCompositionKind = 0;
constexpr int kCommandsFootageKind = 2;

void writeLayerTransform(ViewerScene* scene, const model::Layer& layer, const QString& name, const QVariant& value)
{
    // The property id is transform.<name> on the active composition, written at the scene's
    // current time.
    scene->project()->setValueAtTime({scene->activeCompId(), layer.id, QStringLiteral("transform.") + name},
                                     scene->currentTime(), value);
}

QPointF layerPointAt(const model::Layer& layer, QStringView id, double time)
{
    const QVariant value = model::propertyValueAtTime(layer.transform, id, time);
    // A value that is not a point reads as (0,0).
    return value.canConvert<QPointF>() ? value.toPointF() : QPointF();
}

bool isEditableLayer(const model::Layer& layer)
{
    // Locked layers and audio layers are never touched by these commands.
    return !layer.switches.locked && layer.type != model::LayerTypeAudio;
}

const model::Layer* editableLayerIn(const model::EvalContext& context, model::Id layerId)
{
    if (!context.composition)
        return nullptr;
    const model::Layer* layer = context.composition->layerById(layerId);
    // A missing id also gives null, so a layer removed by an earlier step is skipped.
    return layer && isEditableLayer(*layer) ? layer : nullptr;
}

} // namespace

void setLayerPosition(ViewerScene* scene, const model::Layer& layer, QPointF position)
{
    if (!scene || !scene->project())
        return;
    // A separated layer keeps x and y as two properties, so the point is split into two writes.
    if (layer.separated) {
        writeLayerTransform(scene, layer, QStringLiteral("xPosition"), position.x());
        writeLayerTransform(scene, layer, QStringLiteral("yPosition"), position.y());
    } else {
        writeLayerTransform(scene, layer, QStringLiteral("position"), position);
    }
}

void moveLayerPointTo(ViewerScene* scene, const model::EvalContext& context, const model::Layer& layer,
                      QPointF layerPoint, QPointF compTarget)
{
    // This is where the layer point sits in the composition now.
    const QPointF now = context.layerToCompTransform(layer).map(layerPoint);
    const QPointF delta = compTarget - now;
    const QTransform parent = context.parentTransform(layer);
    // Only the parent's linear part is inverted, because a delta is a direction and the parent's
    // translation must not apply to it; e.g. a parent scaled to 200% turns a 10 px composition
    // move into 5 px of position.
    const QTransform linear(parent.m11(), parent.m12(), parent.m21(), parent.m22(), 0, 0);
    bool invertible = false;
    const QTransform inverse = linear.inverted(&invertible);
    // A parent scaled to zero on an axis cannot be inverted, and the layer is then left in place.
    if (!invertible)
        return;
    const QPointF parentDelta = inverse.map(delta);
    // The current position is read at the context's time and the parent-space delta is added to
    // it.
    QPointF current;
    if (layer.separated) {
        current = QPointF(model::propertyValueAtTime(layer.transform, u"xPosition", context.time).toDouble(),
                          model::propertyValueAtTime(layer.transform, u"yPosition", context.time).toDouble());
    } else {
        current = layerPointAt(layer, u"position", context.time);
    }
    setLayerPosition(scene, layer, current + parentDelta);
}

// --- The viewer widget's commands

bool ViewerWidget::hasEditableLayers() const
{
    // Layer commands are offered only in the composition viewer, with a session and a selection.
    if (!m_context.session || m_scene->viewerKind != kCommandsCompositionKind || !m_scene->selection())
        return false;
    const model::EvalContext context = m_scene->currentContext();
    if (!context.composition)
        return false;
    for (model::Id id : m_scene->selection()->layers()) {
        if (editableLayerIn(context, id))
            return true;
    }
    return false;
}

void ViewerWidget::runLayerCommand(const QString& label,
                                   const std::function<void(const model::EvalContext&, const model::Layer&)>& step)
{
    if (!hasEditableLayers())
        return;
    const QList<model::Id> ids = m_scene->selection()->layers();
    model::Project* project = m_scene->project();
    project->beginBatch(label, 0);
    for (model::Id id : ids) {
        // Fresh for each layer: a parent edited before its child is seen where it now is.
        const model::EvalContext context = m_scene->currentContext();
        // A layer that disappeared or became uneditable during an earlier step is skipped.
        if (const model::Layer* layer = editableLayerIn(context, id))
            step(context, *layer);
    }
    project->endBatch();
}

void ViewerWidget::centerAnchorPoint()
{
    runLayerCommand(tr("Center Anchor Point in Layer Content"),
                    [this](const model::EvalContext& context, const model::Layer& layer) {
                        // The content bounds are in layer space, and empty bounds leave the layer
                        // untouched.
                        const QRectF bounds = render::layerContentBounds(context, layer);
                        if (bounds.isEmpty())
                            return;
                        const QPointF centre = bounds.center();
                        // The new position is where the content centre sits now through the
                        // layer's transform, so moving the anchor onto the centre leaves the
                        // picture in place.
                        const QPointF position = context.layerTransform(layer).map(centre);
                        writeLayerTransform(m_scene, layer, QStringLiteral("anchorPoint"), centre);
                        setLayerPosition(m_scene, layer, position);
                    });
}

void ViewerWidget::centerInView()
{
    if (!hasEditableLayers())
        return;
    // The target is the canvas centre in composition coordinates, taken once before the batch so
    // every layer goes to the same point.
    const QPointF target = m_scene->widgetToComp(QPointF(m_canvas->width() / 2.0, m_canvas->height() / 2.0));
    runLayerCommand(tr("Center In View"), [this, target](const model::EvalContext& context, const model::Layer& layer) {
        moveLayerPointTo(m_scene, context, layer, render::layerContentBounds(context, layer).center(), target);
    });
}

void ViewerWidget::fitLayersToComp(int how)
{
    QString label = tr("Fit to Comp");
    // how is 0 for both axes, 1 for width and 2 for height; any other value acts as 0.
    if (how == 1)
        label = tr("Fit to Comp Width");
    else if (how == 2)
        label = tr("Fit to Comp Height");
    runLayerCommand(label, [this, how](const model::EvalContext& context, const model::Layer& layer) {
        const QRectF bounds = render::layerContentBounds(context, layer);
        if (bounds.isEmpty())
            return;
        const QSizeF comp = context.composition->size;
        // The scale in percent that makes the content as big as the composition; e.g. 960 by 540
        // bounds in a 1920 by 1080 composition give 200 and 200. The width and height fits use one
        // factor on both axes to keep the aspect.
        const double sx = comp.width() * 100.0 / bounds.width();
        const double sy = comp.height() * 100.0 / bounds.height();
        QPointF scale(sx, sy);
        if (how == 1)
            scale = QPointF(sx, sx);
        else if (how == 2)
            scale = QPointF(sy, sy);
        writeLayerTransform(m_scene, layer, QStringLiteral("scale"), scale);
        // Rotation is reset so the scaled bounds line up with the composition's axes.
        writeLayerTransform(m_scene, layer, QStringLiteral("rotation"), 0.0);
        // The context is rebuilt after the scale and rotation writes, so the centring sees the new
        // transform.
        const model::EvalContext scaled = m_scene->currentContext();
        const model::Layer* now = scaled.composition ? scaled.composition->layerById(layer.id) : nullptr;
        if (now)
            moveLayerPointTo(m_scene, scaled, *now, bounds.center(), QPointF(comp.width() / 2.0, comp.height() / 2.0));
    });
}

void ViewerWidget::flipLayers(bool horizontal)
{
    runLayerCommand(horizontal ? tr("Flip Horizontal") : tr("Flip Vertical"),
                    [this, horizontal](const model::EvalContext& context, const model::Layer& layer) {
                        // Negates one axis of the scale at the context's time, so flipping twice
                        // gives the scale back.
                        QPointF scale = layerPointAt(layer, u"scale", context.time);
                        if (horizontal)
                            scale.setX(-scale.x());
                        else
                            scale.setY(-scale.y());
                        writeLayerTransform(m_scene, layer, QStringLiteral("scale"), scale);
                    });
}

void ViewerWidget::resetLayerTransform()
{
    runLayerCommand(tr("Reset Transform"), [this](const model::EvalContext& context, const model::Layer& layer) {
        // A null layer, or a layer without a size, gets anchor (0,0); any other layer gets the
        // middle of its size.
        const QSizeF size = model::ProjectSnapshot(context.snapshot).layerSize(layer);
        QPointF anchor;
        if (!size.isEmpty() && layer.type != model::LayerTypeNull)
            anchor = QPointF(size.width() / 2.0, size.height() / 2.0);
        const QSizeF comp = context.composition->size;
        writeLayerTransform(m_scene, layer, QStringLiteral("anchorPoint"), anchor);
        // Written through setLayerPosition, so a separated x and y are covered too.
        setLayerPosition(m_scene, layer, QPointF(comp.width() / 2.0, comp.height() / 2.0));
        writeLayerTransform(m_scene, layer, QStringLiteral("scale"), QPointF(100.0, 100.0));
        writeLayerTransform(m_scene, layer, QStringLiteral("rotation"), 0.0);
        writeLayerTransform(m_scene, layer, QStringLiteral("opacity"), 100.0);
    });
}

void ViewerWidget::clearGuides()
{
    const model::EvalContext context = m_scene->currentContext();
    // With no guides there is nothing to write, so no edit is made.
    if (!context.composition || context.composition->guides.isEmpty() || !m_scene->project())
        return;
    m_scene->project()->setGuides(context.composition->id, {});
}

bool ViewerWidget::canNudge() const
{
    // Nudging is off without a session or ui state, while the ui state names a text layer, and in
    // a footage viewer.
    if (!m_context.session || !m_context.uiState || m_context.uiState->textLayer() != 0 ||
        m_scene->viewerKind == kCommandsFootageKind)
        return false;
    // Under the selection tool, selected path vertices take the nudge before the transform overlay
    // does.
    if (m_context.uiState->toolId() == QLatin1String("selection") && PathCommands::hasSelectedVertices(m_pathOverlay))
        return true;
    return m_transformOverlay->canNudge();
}

void ViewerWidget::nudge(QPointF delta)
{
    if (!canNudge())
        return;
    // Uses the same test as canNudge, so the target that was reported as able to nudge is the one
    // moved.
    if (m_context.uiState->toolId() == QLatin1String("selection") && PathCommands::hasSelectedVertices(m_pathOverlay))
        PathCommands::nudge(m_pathOverlay, delta);
    else
        m_transformOverlay->nudge(delta);
}

} // namespace qv::ui
