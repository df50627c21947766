/*
 * Shows and edits the spatial 2D parameters of selected effects as crosshair handles on the viewer
 * picture. effectPoints rebuilds the handle list for each paint, cursor query and press, from the
 * scene's selection and current context, mapping values through the layer and composition
 * transforms into widget space. With the selection tool, a press grabs a handle, and moving past
 * the drag threshold opens one scene interaction that the release commits. While the UI state is
 * picking a point, a press instead writes the clicked position into the pick property. Drag state
 * is valid only between a press that returned true and the matching release or stop.
 */
#include "ui/viewer/effect_point_overlay.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "ui/kit/image_view.h"
#include "ui/kit/theme.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_scene.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>

#include <utility>

namespace qv::ui {

namespace {

// A press within this many widget pixels of a handle's centre grabs it; the painted ring has
// radius 6.
constexpr double kGrabRadius = 9.0;

bool showsPicture(const ImageView* view)
{
    return view && view->hasImage();
}

} // namespace

EffectPointOverlay::EffectPointOverlay(ViewerScene* scene) : m_scene(scene) {}

EffectPointOverlay::~EffectPointOverlay() = default;

bool EffectPointOverlay::pickingPoint() const
{
    return m_scene->uiState && m_scene->uiState->isPickingPoint();
}

QList<EffectPoint> EffectPointOverlay::effectPoints(const model::EvalContext& context) const
{
    QList<EffectPoint> points;
    const model::Selection* selection = m_scene->selection();
    if (!context.composition || !selection || !m_scene->showLayerControls || m_scene->viewerKind == 2)
        return points;
    const model::Id compId = context.composition->id;
    const QTransform compToWidget = m_scene->compToWidget();
    QSet<std::pair<model::Id, model::Id>> seen;
    for (const model::PropertyRef& ref : selection->properties()) {
        // Only properties under "effects/" of the shown composition count. In viewer kind 1, only
        // the viewer's own layer counts.
        if (ref.compId != compId || !ref.path.startsWith(QLatin1String("effects/")))
            continue;
        if (m_scene->viewerKind == 1 && ref.layerId != m_scene->viewerLayerId)
            continue;
        bool isNumber = false;
        // The second path section is the effect id, so "effects/42/amount" gives 42. A non-numeric
        // section skips the entry.
        const model::Id effectId = ref.path.section(QLatin1Char('/'), 1, 1).toLongLong(&isNumber);
        if (!isNumber)
            continue;
        const model::Layer* layer = context.composition->layerById(ref.layerId);
        const model::Effect* effect = layer ? layer->effectById(effectId) : nullptr;
        // Every spatial parameter of an effect is listed, not just the selected one, so several
        // selected properties of one effect would otherwise repeat its handles.
        if (!effect || seen.contains({layer->id, effectId}))
            continue;
        seen.insert({layer->id, effectId});

        const QTransform toWidget = m_scene->layerToComp(context, *layer) * compToWidget;
        // A singular transform still draws the point but marks it immovable, so grabbablePointAt
        // passes it over.
        bool invertible = false;
        const QTransform toLayer = toWidget.inverted(&invertible);
        const QColor color = m_scene->layerColor(context, *layer);
        for (const model::Property& param : effect->params) {
            const model::PropertyMeta& meta = param.meta();
            if (meta.valueType != model::ValueTypeVec2 || !meta.spatial)
                continue;
            EffectPoint point;
            point.property = {compId, layer->id, QStringLiteral("effects/%1/%2").arg(effectId).arg(meta.id)};
            point.label = meta.displayName;
            point.widgetPos = toWidget.map(context.evaluate(layer, point.property.path, param).toPointF());
            point.widgetToLayer = toLayer;
            point.color = color;
            point.locked = layer->switches.locked;
            point.movable = invertible;
            points.append(point);
        }
    }
    return points;
}

const EffectPoint* EffectPointOverlay::grabbablePointAt(const QList<EffectPoint>& points,
                                                        const QPointF& widgetPos) const
{
    // List order decides between overlapping handles. The returned pointer points into points, so
    // the caller must copy it before that list goes away.
    for (const EffectPoint& point : points) {
        if (!point.locked && point.movable && QLineF(point.widgetPos, widgetPos).length() <= kGrabRadius)
            return &point;
    }
    return nullptr;
}

void EffectPointOverlay::takePick(const model::EvalContext& context, const QPointF& widgetPos)
{
    const model::PropertyRef ref = m_scene->uiState->pickProperty();
    // A pick aimed at another composition finds no layer and writes nothing.
    const model::Layer* layer =
        ref.compId == context.composition->id ? context.composition->layerById(ref.layerId) : nullptr;
    // The layer viewer shows its own layer's pixels; a point of another layer has no place in them.
    const bool otherLayerShown = m_scene->viewerKind == 1 && ref.layerId != m_scene->viewerLayerId;
    model::Project* project = m_scene->project();
    if (layer && !layer->switches.locked && m_scene->viewerKind != 2 && !otherLayerShown && project) {
        bool invertible = false;
        const QTransform toLayer =
            (m_scene->layerToComp(context, *layer) * m_scene->compToWidget()).inverted(&invertible);
        if (invertible)
            project->setValueAtTime(ref, context.time, toLayer.map(widgetPos));
    }
    // The pick ends whether or not a value was written, so a click on a locked or unmappable layer
    // still leaves pick mode.
    m_scene->uiState->finishPointPick();
}

bool EffectPointOverlay::mousePress(QMouseEvent* event, ImageView* view)
{
    if (event->button() != Qt::LeftButton || !showsPicture(view) || !m_scene->uiState)
        return false;
    const model::EvalContext context = m_scene->currentContext();
    if (!context.composition)
        return false;
    if (m_scene->uiState->isPickingPoint()) {
        takePick(context, event->position());
        return true;
    }
    // Handles are grabbed only with the selection tool and only while textLayer() is zero.
    if (m_scene->uiState->toolId() != ToolIds::selection || m_scene->uiState->textLayer() != 0)
        return false;
    const QList<EffectPoint> points = effectPoints(context);
    const EffectPoint* point = grabbablePointAt(points, event->position());
    if (!point)
        return false;
    // The point is copied because it points into the local list. m_held keeps the press-time
    // property and inverse transform for the whole drag.
    m_held = *point;
    m_pressed = true;
    m_started = false;
    m_pressPoint = event->position();
    // The offset keeps the handle at its grabbed distance from the pointer, rather than snapping
    // its centre to it.
    m_grabOffset = m_pressPoint - m_held.widgetPos;
    return true;
}

void EffectPointOverlay::mouseMove(QMouseEvent* event, ImageView*)
{
    if (!m_pressed)
        return;
    const QPointF pos = event->position();
    if (!m_started) {
        // Nothing is written until the pointer travels dragThreshold from the press, so a plain
        // click opens no interaction.
        if (QLineF(pos, m_pressPoint).length() < ViewerScene::dragThreshold)
            return;
        m_started = true;
        m_scene->beginInteraction(QCoreApplication::translate("qv::ui::Viewer", "Move Effect Point"));
    }
    // Each move writes at the scene's current time, mapped with the inverse captured at press.
    if (model::Project* project = m_scene->project())
        project->setValueAtTime(m_held.property, m_scene->currentTime(), m_held.widgetToLayer.map(pos - m_grabOffset));
}

void EffectPointOverlay::mouseRelease(QMouseEvent*, ImageView*)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    // A press that never became a drag has nothing to commit.
    if (m_started)
        m_scene->commitInteraction();
    m_started = false;
}

bool EffectPointOverlay::keyPress(QKeyEvent* event, ImageView*)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    // Escape cancels a drag first, and leaves pick mode only when no drag is held.
    if (m_pressed) {
        stop(false);
        return true;
    }
    if (pickingPoint()) {
        m_scene->uiState->finishPointPick();
        return true;
    }
    return false;
}

bool EffectPointOverlay::wantsKey(const QKeyEvent& event) const
{
    return event.key() == Qt::Key_Escape && (m_pressed || pickingPoint());
}

void EffectPointOverlay::stop(bool projectReset)
{
    // With projectReset the interaction is released rather than cancelled. A press that never
    // started dragging only clears its flags, and the canvas is repainted in every case.
    if (m_pressed && m_started) {
        if (projectReset)
            m_scene->releaseInteraction();
        else
            m_scene->cancelInteraction();
    }
    m_pressed = false;
    m_started = false;
    m_scene->updateCanvas();
}

bool EffectPointOverlay::cursor(QPointF pos, ImageView* view, QCursor* out)
{
    if (!showsPicture(view) || !m_scene->uiState)
        return false;
    // In pick mode the crosshair shows anywhere over the picture; otherwise it shows only over a
    // grabbable handle with the selection tool.
    if (!m_scene->uiState->isPickingPoint()) {
        if (m_scene->uiState->toolId() != ToolIds::selection ||
            !grabbablePointAt(effectPoints(m_scene->currentContext()), pos))
            return false;
    }
    *out = QCursor(Qt::CrossCursor);
    return true;
}

void EffectPointOverlay::paint(QPainter* painter, ImageView* view)
{
    if (!showsPicture(view))
        return;
    const QList<EffectPoint> points = effectPoints(m_scene->currentContext());
    if (points.isEmpty())
        return;
    painter->setFont(Theme::smallFont());
    painter->setBrush(Qt::NoBrush);
    const QPen shadow = ViewerScene::shadowPen(3.0);
    const QColor labelShadow = Theme::color(Theme::window);
    const QColor labelColor = Theme::color(Theme::textBright);
    for (const EffectPoint& point : points) {
        const double x = point.widgetPos.x();
        const double y = point.widgetPos.y();
        // The dark pass first keeps the handle readable on any picture.
        for (const QPen& pen : {shadow, ViewerScene::handlePen(point.color, 1.0)}) {
            painter->setPen(pen);
            painter->drawEllipse(point.widgetPos, 6.0, 6.0);
            painter->drawLine(QPointF(x - 11, y), QPointF(x - 2.5, y));
            painter->drawLine(QPointF(x + 2.5, y), QPointF(x + 11, y));
            painter->drawLine(QPointF(x, y - 11), QPointF(x, y - 2.5));
            painter->drawLine(QPointF(x, y + 2.5), QPointF(x, y + 11));
        }
        // The label sits 10 px right of and 6 px below the centre, over a 1 px offset shadow in
        // the window colour.
        const QRectF labelRect(x + 10, y + 6, 200, 16);
        painter->setPen(labelShadow);
        painter->drawText(labelRect.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, point.label);
        painter->setPen(labelColor);
        painter->drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, point.label);
    }
}

} // namespace qv::ui
