/*
 * Draws and drives the viewer's on-canvas layer transforms for the selection, rotate and
 * pan-behind tools: selection boxes with scale handles, rotate zones, anchor crosses, snap lines
 * and a marquee. A press records a hit or a pending mode; the first move past the drag threshold
 * promotes it into a drag mode and opens an undoable scene interaction; each later move rewrites
 * transform properties from values recorded at the press; release commits and Escape cancels. Drag
 * modes are plain integers: 0 idle, 1 pressed and waiting, 2 move, 3 scale, 4 rotate, 5 pan
 * behind, 6 marquee, 7 and 8 motion path edits. Arrow keys nudge the selection in one batch, and
 * the box drawing is cached in an image when the painter allows it.
 */
#include "ui/viewer/transform_overlay.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "model/vocabulary.h"
#include "render/layer_content_bounds.h"
#include "ui/kit/image_view.h"
#include "ui/kit/theme.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/transform_overlay_cache_p.h"
#include "ui/viewer/transform_snapping_p.h"
#include "ui/viewer/viewer_scene.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// Widget-pixel radius within which a scale handle is hit.
constexpr double kNear = 7.0;
// Rotate zone: a press outside the box between kNear and this many pixels from a corner, so a 15
// px miss of a corner rotates while 5 px scales.
constexpr double kRotateReach = 23.0;
// Snap reach in widget pixels, turned into composition units by dividing by the view scale.
constexpr double kSnapPixels = 8.0;
constexpr double kTransformDegreesPerRadian = 57.29577951308232;
// Caps the walk up a parent chain so a looping chain still ends.
constexpr int kMaxParentSteps = 256;
// The anchor's cross reaches 9 px from the anchor, the 3 px rims 2 px past a corner; a pixel to spare.
constexpr double kBoxReach = 12.0;

// Handle positions as fractions of the content bounds, clockwise from the top-left: even indices
// are corners, odd ones edge midpoints; the index doubles as the handle number in hits and
// scaling.
constexpr std::array<QPointF, 8> kHandleFractions = {QPointF(0, 0), QPointF(0.5, 0), QPointF(1, 0), QPointF(1, 0.5),
                                                     QPointF(1, 1), QPointF(0.5, 1), QPointF(0, 1), QPointF(0, 0.5)};

// Undo text per drag mode; the marquee (6) never opens an interaction, so it has no label.
QString undoLabel(int mode)
{
    switch (mode) {
    case 2:
        return QCoreApplication::translate("qv::ui::Viewer", "Move Layer");
    case 3:
        return QCoreApplication::translate("qv::ui::Viewer", "Scale Layer");
    case 4:
        return QCoreApplication::translate("qv::ui::Viewer", "Rotate Layer");
    case 5:
        return QCoreApplication::translate("qv::ui::Viewer", "Move Anchor Point");
    case 7:
        return QCoreApplication::translate("qv::ui::Viewer", "Move Keyframe");
    case 8:
        return QCoreApplication::translate("qv::ui::Viewer", "Edit Motion Path");
    default:
        return {};
    }
}

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double angleOf(const QPointF& v)
{
    // Degrees in [-180, 180], with y pointing down as in widget coordinates.
    return std::atan2(v.y(), v.x()) * kTransformDegreesPerRadian;
}

// The linear part alone: it turns deltas, not points.
QTransform transformLinearInverse(const QTransform& t)
{
    // Translation is dropped; a singular matrix yields the identity, so deltas pass through
    // unchanged rather than failing.
    const QTransform linear(t.m11(), t.m12(), t.m21(), t.m22(), 0.0, 0.0);
    bool invertible = false;
    const QTransform inverse = linear.inverted(&invertible);
    return invertible ? inverse : QTransform();
}

QPolygonF cornerPolygon(const TransformOverlay::LayerBox& box)
{
    return QPolygonF({box.corners[0], box.corners[1], box.corners[2], box.corners[3]});
}

QPointF transformPoint(const model::Layer& layer, QStringView id, double time)
{
    const QVariant value = model::propertyValueAtTime(layer.transform, id, time);
    // A missing or non-point value reads as the origin.
    return value.canConvert<QPointF>() ? value.toPointF() : QPointF();
}

// Kept for the life of the process: the icon cursors are built once.
const QCursor& iconCursor(bool rotate)
{
    static const QCursor* rotateCursor = new QCursor(ViewerScene::toolCursor(QStringLiteral("tool-rotate"), {12, 12}));
    static const QCursor* panCursor = new QCursor(ViewerScene::toolCursor(QStringLiteral("tool-pan-behind"), {12, 12}));
    return rotate ? *rotateCursor : *panCursor;
}

} // namespace

TransformOverlay::TransformOverlay(ViewerScene* scene)
    : m_scene(scene), m_pathCache(std::make_unique<MotionPathCache>()), m_boxCache(std::make_unique<BoxImage>())
{
}

TransformOverlay::~TransformOverlay() = default;

// --- State

bool TransformOverlay::isActive() const
{
    // Only the main composition viewer (kind 0), and never while a text layer is being edited.
    const UiState* ui = m_scene->uiState;
    if (m_scene->viewerKind != 0 || !ui || ui->textLayer() != 0)
        return false;
    const QString tool = ui->toolId();
    return tool == ToolIds::selection || tool == ToolIds::rotate || tool == ToolIds::panBehind;
}

bool TransformOverlay::canNudge() const
{
    // Nudging needs at least one selected layer that is neither locked nor audio.
    const model::Selection* selection = m_scene->selection();
    return isActive() && selection && !selection->layers().isEmpty() &&
           !selectionDragRecords(m_scene->currentContext()).isEmpty();
}

void TransformOverlay::reset()
{
    // Drops all drag state without touching the project; stop and mouseRelease handle the
    // interaction first.
    m_dragMode = 0;
    m_pendingMode = 0;
    m_started = false;
    m_dragRecords.clear();
    m_snapLines.clear();
}

void TransformOverlay::stop(bool projectReset)
{
    // Only a started drag has an open interaction; the marquee never opens one. A project reset
    // releases it instead of cancelling it.
    if (m_started && m_dragMode != 0 && m_dragMode != 6) {
        if (projectReset)
            m_scene->releaseInteraction();
        else
            m_scene->cancelInteraction();
    }
    reset();
    m_scene->updateCanvas();
}

bool TransformOverlay::wantsKey(const QKeyEvent& event) const
{
    // Escape is claimed only while a press or drag is in progress, so otherwise it reaches other
    // handlers.
    return event.key() == Qt::Key_Escape && m_dragMode != 0;
}

// --- Records and boxes

TransformOverlay::LayerDragRecord TransformOverlay::makeDragRecord(const model::EvalContext& context,
                                                                   const model::Layer& layer) const
{
    // Everything is captured at the press so each move applies the total delta from the press to
    // these values rather than adding up increments.
    const double t = context.time;
    LayerDragRecord record;
    record.layerId = layer.id;
    record.separatedPosition = layer.separated;
    // Separated positions keep x and y as two properties; applyPosition writes them back the same
    // way.
    if (layer.separated) {
        record.position = QPointF(model::propertyValueAtTime(layer.transform, u"xPosition", t).toDouble(),
                                  model::propertyValueAtTime(layer.transform, u"yPosition", t).toDouble());
    } else {
        record.position = transformPoint(layer, u"position", t);
    }
    record.anchorPoint = transformPoint(layer, u"anchorPoint", t);
    const QVariant scale = model::propertyValueAtTime(layer.transform, u"scale", t);
    // A missing scale defaults to 100 % on both axes.
    record.scale = scale.canConvert<QPointF>() ? scale.toPointF() : QPointF(100, 100);
    record.rotation = model::propertyValueAtTime(layer.transform, u"rotation", t).toDouble();
    const QTransform parent = m_scene->parentToComp(context, layer);
    const QTransform toComp = m_scene->layerToComp(context, layer);
    record.parentInverse = transformLinearInverse(parent);
    record.layerInverse = transformLinearInverse(toComp);
    record.ownTransform = context.layerTransform(layer);
    bool invertible = false;
    // layerToComp then compToWidget maps layer space to the widget; its inverse lets scaling read
    // the cursor in layer units. A singular chain falls back to the identity.
    const QTransform widgetToLayer = (toComp * m_scene->compToWidget()).inverted(&invertible);
    record.widgetToLayer = invertible ? widgetToLayer : QTransform();
    // A parent with a negative determinant mirrors the layer, so the same on-screen turn needs the
    // opposite sign on its rotation.
    record.mirrorSign = parent.determinant() < 0.0 ? -1.0 : 1.0;
    return record;
}

QList<TransformOverlay::LayerDragRecord> TransformOverlay::selectionDragRecords(const model::EvalContext& context) const
{
    return collectDragRecords(context, true);
}

QList<TransformOverlay::LayerDragRecord> TransformOverlay::unlockedDragRecords(const model::EvalContext& context) const
{
    return collectDragRecords(context, false);
}

// Locked and audio layers are skipped. With skipChildren a layer whose ancestor is also selected
// is left out, which moving and nudging use; rotate and pan behind take every unlocked selected
// layer.
QList<TransformOverlay::LayerDragRecord> TransformOverlay::collectDragRecords(const model::EvalContext& context,
                                                                              bool skipChildren) const
{
    QList<LayerDragRecord> records;
    const model::Selection* selection = m_scene->selection();
    if (!context.composition || !selection)
        return records;
    const model::Composition& comp = *context.composition;
    const QList<model::Id> selected = selection->layers();
    for (const model::Id id : selected) {
        const model::Layer* layer = comp.layerById(id);
        if (!layer || layer->switches.locked || layer->type == model::LayerTypeAudio)
            continue;
        // A child of a selected layer moves with it; moving it as well would move it twice.
        bool ancestorSelected = false;
        const model::Layer* step = layer;
        for (int i = 0; skipChildren && i < kMaxParentSteps && step && step->parent != 0; ++i) {
            step = comp.layerById(step->parent);
            if (step && selected.contains(step->id)) {
                ancestorSelected = true;
                break;
            }
        }
        if (!ancestorSelected)
            records.append(makeDragRecord(context, *layer));
    }
    return records;
}

// Builds one widget-space box per selected non-audio layer, locked ones included and flagged, in
// selection order.
QList<TransformOverlay::LayerBox> TransformOverlay::layerBoxes(const model::EvalContext& context) const
{
    QList<LayerBox> boxes;
    const model::Selection* selection = m_scene->selection();
    if (!context.composition || m_scene->viewerKind != 0 || !selection)
        return boxes;
    const QTransform toWidget = m_scene->compToWidget();
    for (const model::Id id : selection->layers()) {
        const model::Layer* layer = context.composition->layerById(id);
        if (!layer || layer->type == model::LayerTypeAudio)
            continue;
        LayerBox box;
        box.layerId = id;
        box.locked = layer->switches.locked;
        box.bounds = render::layerContentBounds(context, *layer);
        box.transform = m_scene->layerToComp(context, *layer) * toWidget;
        const QRectF& b = box.bounds;
        // Corners run clockwise from the top-left, which cornerPolygon relies on.
        box.corners = {box.transform.map(b.topLeft()), box.transform.map(b.topRight()),
                       box.transform.map(b.bottomRight()), box.transform.map(b.bottomLeft())};
        for (int i = 0; i < 8; ++i) {
            const QPointF f = kHandleFractions[i];
            box.handles[i] = box.transform.map(QPointF(b.left() + b.width() * f.x(), b.top() + b.height() * f.y()));
        }
        // The anchor is mapped through the same layer-to-widget transform as the bounds.
        box.anchor = box.transform.map(context.pointValue(*layer, QStringLiteral("transform.anchorPoint")));
        box.color = m_scene->layerColor(context, *layer);
        boxes.append(box);
    }
    return boxes;
}

// --- Hit test

TransformOverlay::TransformHit TransformOverlay::hitTest(const model::EvalContext& context, QPointF point) const
{
    const UiState* ui = m_scene->uiState;
    // Hits exist only for the selection tool, with layer controls shown and outside viewer kind 2.
    if (!m_scene->showLayerControls || m_scene->viewerKind == 2 || !ui || ui->toolId() != ToolIds::selection)
        return {};
    // Motion path keys and tangents take precedence over boxes.
    const TransformHit pathHit = hitMotionPath(context, point);
    if (pathHit.kind != HitNone)
        return pathHit;

    const QList<LayerBox> boxes = layerBoxes(context);
    // Boxes are scanned from the last selected backwards, and all handles are tried before any
    // rotate zone, so a handle of one box beats the rotate ring of another.
    for (auto it = boxes.crbegin(); it != boxes.crend(); ++it) {
        if (it->locked || it->bounds.isEmpty())
            continue;
        for (int i = 0; i < 8; ++i) {
            if (distance(it->handles[i], point) <= kNear)
                return {HitScale, it->layerId, i, -1, false};
        }
    }
    for (auto it = boxes.crbegin(); it != boxes.crend(); ++it) {
        // The rotate zone lies only outside the box outline; inside it a press moves the layer.
        if (it->locked || it->bounds.isEmpty() || cornerPolygon(*it).containsPoint(point, Qt::WindingFill))
            continue;
        for (int i = 0; i < 4; ++i) {
            const double d = distance(it->corners[i], point);
            if (d > kNear && d <= kRotateReach)
                return {HitRotate, it->layerId, i, -1, false};
        }
    }
    return {};
}

model::Id TransformOverlay::selectedLayerAt(const model::EvalContext& context, QPointF point,
                                            model::Id pixelLayer) const
{
    const model::Selection* selection = m_scene->selection();
    // A selected layer already under the cursor's pixels is kept as it is.
    if (!context.composition || !selection || (pixelLayer != 0 && selection->isLayerSelected(pixelLayer)))
        return pixelLayer;
    // A selected layer is grabbed anywhere inside its box, also where a layer under it shows through; a layer above
    // it keeps its pixels, so it can still be picked out of a large selected one.
    const int pixelIndex = pixelLayer != 0 ? context.composition->layerIndex(pixelLayer) : -1;
    const QList<LayerBox> boxes = layerBoxes(context);
    for (auto it = boxes.crbegin(); it != boxes.crend(); ++it) {
        if (it->locked || !cornerPolygon(*it).containsPoint(point, Qt::WindingFill))
            continue;
        // Lower layer index means above: a selected box wins only over a pixel layer further down,
        // or when no pixel was hit (index -1).
        if (pixelIndex < 0 || context.composition->layerIndex(it->layerId) < pixelIndex)
            return it->layerId;
    }
    return pixelLayer;
}

// --- Mouse

bool TransformOverlay::mousePress(QMouseEvent* event, ImageView*)
{
    if (event->button() != Qt::LeftButton || !isActive() || !m_scene->canvas || !m_scene->canvas->hasImage())
        return false;
    const model::EvalContext context = m_scene->currentContext();
    model::Selection* selection = m_scene->selection();
    if (!context.composition || !selection)
        return false;

    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // A new press discards any leftover drag state; mode 1 means pressed but not yet dragging,
    // with the actual mode parked in m_pendingMode.
    m_pressPoint = m_currentPoint = event->position();
    m_started = false;
    m_dragRecords.clear();
    m_snapLines.clear();
    m_grabOffset = QPointF();
    m_dragMode = 1;
    m_pendingMode = 0;

    const TransformHit hit = hitTest(context, m_pressPoint);
    // Motion path hits are handed over whole; pressMotionPath sets up its own mode.
    if (hit.kind == HitMotionKey || hit.kind == HitTangent) {
        pressMotionPath(context, hit, modifiers);
        return true;
    }
    if (hit.kind == HitScale || hit.kind == HitRotate) {
        const QList<LayerBox> boxes = layerBoxes(context);
        const auto box =
            std::find_if(boxes.cbegin(), boxes.cend(), [&](const LayerBox& b) { return b.layerId == hit.layerId; });
        const model::Layer* layer = context.composition->layerById(hit.layerId);
        // The hit's box or layer vanished: the press is swallowed with no drag.
        if (box == boxes.cend() || !layer) {
            m_dragMode = 0;
            return true;
        }
        if (hit.kind == HitScale) {
            // Scaling acts on the grabbed layer alone; the grab offset keeps the handle from
            // jumping under the cursor on the first move.
            m_dragRecords = {makeDragRecord(context, *layer)};
            m_handleIndex = hit.handle;
            m_handleBounds = box->bounds;
            m_grabOffset = m_pressPoint - box->handles[hit.handle];
        } else {
            m_dragRecords = unlockedDragRecords(context);
            // Rotating from a corner turns every unlocked selected layer about this box's anchor.
            m_pivot = box->anchor;
        }
        // The hit kind is stored as the drag mode itself, so mouseMove's switch dispatches on it;
        // this skips the pending step, though moves still wait for the drag threshold.
        m_dragMode = hit.kind;
        m_lastAngle = angleOf(m_pressPoint - m_pivot);
        m_totalAngle = 0.0;
        return true;
    }

    // The pixel pick is refined so a press anywhere inside a selected box grabs that layer.
    model::Id picked = m_scene->pickLayer(context, m_scene->widgetToComp(m_pressPoint));
    if (m_scene->showLayerControls && m_scene->viewerKind != 2)
        picked = selectedLayerAt(context, m_pressPoint, picked);
    // Double-click opens the layer: text goes to editing, a precomp becomes the active
    // composition, footage and solids open their layer view.
    if (picked != 0 && event->type() == QEvent::MouseButtonDblClick) {
        m_dragMode = 0;
        selection->selectLayer(picked, false);
        const model::Layer* layer = context.composition->layerById(picked);
        const model::ProjectSnapshot snapshot(context.snapshot);
        if (layer->type == model::LayerTypeText)
            emit m_scene->editTextRequested(picked, m_pressPoint);
        else if (snapshot.isPrecompLayer(*layer))
            selection->setActiveComp(layer->source);
        else if (layer->type == model::LayerTypeFootage || layer->type == model::LayerTypeSolid)
            emit m_scene->layerViewRequested(picked);
        return true;
    }
    // An empty press clears the selection unless Shift is held and arms a marquee that starts only
    // once the drag threshold is passed.
    if (picked == 0) {
        if (!(modifiers & Qt::ShiftModifier)) {
            if (!selection->layers().isEmpty())
                selection->setLayers({});
            if (!selection->keyframes().isEmpty())
                selection->setKeyframes({});
        }
        m_pendingMode = 6;
        return true;
    }
    // Shift-click only toggles; the pending mode stays 0, so a following drag ends at the
    // threshold without doing anything.
    if (modifiers & Qt::ShiftModifier) {
        selection->toggleLayer(picked);
        return true;
    }
    // An already selected layer keeps the whole selection, so a multi-selection drags together.
    if (!selection->isLayerSelected(picked))
        selection->selectLayer(picked, false);

    // Re-read after the selection may have changed, so records and boxes reflect it.
    const model::EvalContext fresh = m_scene->currentContext();
    const QString tool = m_scene->uiState->toolId();
    if (tool == ToolIds::rotate) {
        m_dragRecords = unlockedDragRecords(fresh);
        if (const model::Layer* layer = fresh.composition->layerById(picked)) {
            const QPointF anchor = fresh.pointValue(*layer, QStringLiteral("transform.anchorPoint"));
            // The pivot is the picked layer's anchor in widget coordinates; every unlocked
            // selected layer turns by the same angle.
            m_pivot = (m_scene->layerToComp(fresh, *layer) * m_scene->compToWidget()).map(anchor);
        }
        m_lastAngle = angleOf(m_pressPoint - m_pivot);
        m_totalAngle = 0.0;
        m_pendingMode = 4;
    } else if (tool == ToolIds::panBehind) {
        m_dragRecords = unlockedDragRecords(fresh);
        m_pendingMode = 5;
    } else {
        m_dragRecords = selectionDragRecords(fresh);
        // Snapping compares the union of the unlocked boxes in composition units against
        // candidates; locked boxes neither snap nor count.
        const QTransform toComp = m_scene->compToWidget().inverted();
        m_selectionBounds = QRectF();
        for (const LayerBox& box : layerBoxes(fresh)) {
            if (!box.locked)
                m_selectionBounds = m_selectionBounds.united(toComp.map(cornerPolygon(box)).boundingRect());
        }
        m_pendingMode = 2;
    }
    return true;
}

void TransformOverlay::mouseMove(QMouseEvent* event, ImageView*)
{
    if (m_dragMode == 0)
        return;
    m_currentPoint = event->position();
    // Until a drag starts, moves shorter than the threshold are ignored so a click stays a click.
    if (!m_started && distance(m_currentPoint, m_pressPoint) < ViewerScene::dragThreshold)
        return;
    if (m_dragMode == 1) {
        // Promotes the pending mode; a press that armed nothing (Shift toggle) ends the drag here.
        m_dragMode = m_pendingMode;
        m_pendingMode = 0;
        if (m_dragMode == 0)
            return;
    }
    // Nothing unlocked to transform: the drag does nothing and opens no interaction.
    if (m_dragMode >= 2 && m_dragMode <= 5 && m_dragRecords.isEmpty())
        return;
    if (!m_started) {
        if (m_dragMode != 6)
            m_scene->beginInteraction(undoLabel(m_dragMode));
        m_started = true;
    }

    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    // Widget pixels become composition units: a 50 px drag at 200 % is 25 units. The floor avoids
    // division by zero.
    QPointF delta = (m_currentPoint - m_pressPoint) / std::max(m_scene->viewScale(), 1e-9);
    if (shift)
        delta = lockAxis(delta);
    switch (m_dragMode) {
    case 2:
        delta = snapDelta(delta);
        for (const LayerDragRecord& record : std::as_const(m_dragRecords))
            applyPosition(record, record.position + record.parentInverse.map(delta));
        break;
    case 3:
        scaleToPoint(m_currentPoint, modifiers);
        break;
    case 4:
        rotateTo(m_currentPoint, modifiers);
        break;
    case 5:
        panBehind(delta);
        break;
    case 7:
    case 8:
        editMotionPath(m_currentPoint, modifiers);
        break;
    default:
        break;
    }
    m_scene->updateCanvas();
}

void TransformOverlay::mouseRelease(QMouseEvent* event, ImageView*)
{
    if (m_dragMode == 0)
        return;
    m_currentPoint = event->position();
    // Mode and start flag are read before reset clears them.
    const int mode = m_dragMode;
    const bool started = m_started;
    // The marquee selects only if it actually started dragging; a plain click on empty canvas has
    // already cleared the selection.
    if (mode == 6 && started)
        marqueeSelect(event->modifiers());
    reset();
    // Only drags that opened an interaction commit it; a click without movement leaves no undo
    // step.
    if (started && mode != 6)
        m_scene->commitInteraction();
    m_scene->updateCanvas();
}

// --- Drag steps

void TransformOverlay::setTransformValue(model::Id layerId, const QString& name, const QVariant& value)
{
    if (model::Project* project = m_scene->project()) {
        // A layer that vanished since the press refuses the write; the drag goes on.
        project->setValueAtTime({m_scene->activeCompId(), layerId, QStringLiteral("transform.") + name},
                                m_scene->currentTime(), value);
    }
}

// Picks between the separated x/y properties and the combined position, as the record noted at the
// press.
void TransformOverlay::applyPosition(const LayerDragRecord& record, const QPointF& position)
{
    if (record.separatedPosition) {
        setTransformValue(record.layerId, QStringLiteral("xPosition"), position.x());
        setTransformValue(record.layerId, QStringLiteral("yPosition"), position.y());
    } else {
        setTransformValue(record.layerId, QStringLiteral("position"), position);
    }
}

QPointF TransformOverlay::snapDelta(const QPointF& delta)
{
    // Old guide lines go first, so when snapping is off or nothing snaps none are drawn.
    m_snapLines.clear();
    const model::EvalContext context = m_scene->currentContext();
    if (!context.composition || m_selectionBounds.isNull())
        return delta;
    const model::Composition& comp = *context.composition;
    SnapCandidates candidates;
    bool any = false;
    const ToolSettings* tools = m_scene->toolSettings;
    // Without tool settings, object snapping counts as on. Candidates are the composition's edges
    // and centre and the edges and centres of visible unselected layers, all in composition units.
    if (!tools || tools->snapping) {
        any = true;
        const QSizeF size(comp.size);
        candidates.x = {0.0, size.width() / 2.0, size.width()};
        candidates.y = {0.0, size.height() / 2.0, size.height()};
        const model::Selection* selection = m_scene->selection();
        for (const auto& entry : comp.layers) {
            if (!entry || (selection && selection->isLayerSelected(entry->id)) ||
                !comp.isLayerVisible(*entry, context.time))
                continue;
            const QRectF r = m_scene->layerToComp(context, *entry).mapRect(render::layerContentBounds(context, *entry));
            if (r.isEmpty())
                continue;
            candidates.x << r.left() << r.center().x() << r.right();
            candidates.y << r.top() << r.center().y() << r.bottom();
        }
    }
    if (m_scene->showGuides && m_scene->snapToGuides) {
        any = true;
        for (const model::Guide& guide : comp.guides)
            (guide.orientation == 2 ? candidates.x : candidates.y).append(guide.position);
    }
    if (m_scene->showGrid && m_scene->snapToGrid && m_scene->gridSpacing > 0) {
        any = true;
        candidates.gridSpacing = m_scene->gridSpacing;
    }
    if (!any)
        return delta;
    // 8 widget pixels: at 200 % zoom that is 4 composition units.
    const double threshold = kSnapPixels / std::max(m_scene->viewScale(), 1e-6);
    return qv::ui::snapDelta(delta, m_selectionBounds, candidates, threshold, QSizeF(comp.size), &m_snapLines);
}

void TransformOverlay::scaleToPoint(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    // Scaling always has exactly one record, set by mousePress.
    const LayerDragRecord& record = m_dragRecords.first();
    const QPointF f = kHandleFractions[std::clamp(m_handleIndex, 0, 7)];
    // The cursor, less the grab offset, is read in the layer's own space against the press-time
    // bounds and anchor; Shift is passed on to scaleByHandle.
    const HandleScale scale = scaleByHandle(record.widgetToLayer.map(point - m_grabOffset), record.anchorPoint,
                                            m_handleBounds, f.x(), f.y(), modifiers & Qt::ShiftModifier);
    const QPointF k = scale.factors;
    // The factors multiply the scale recorded at the press, so 2.0 on 100 % gives 200 %.
    setTransformValue(record.layerId, QStringLiteral("scale"),
                      QPointF(k.x() * record.scale.x(), k.y() * record.scale.y()));
    // A fixed point at the anchor needs no position change.
    const QPointF offset = scale.fixedPoint - record.anchorPoint;
    if (offset.isNull())
        return;
    // Scaling about the anchor would carry the fixed point away by (1 - k) of its offset; the position takes that back.
    const QTransform& own = record.ownTransform;
    const QTransform linear(own.m11(), own.m12(), own.m21(), own.m22(), 0.0, 0.0);
    // Example: fixed point 100 units right of the anchor and factor 2 would move it 100 units
    // right; adding 100 × (1 − 2) = −100, turned through the layer's linear part, puts it back.
    applyPosition(record,
                  record.position + linear.map(QPointF(offset.x() * (1.0 - k.x()), offset.y() * (1.0 - k.y()))));
}

void TransformOverlay::rotateTo(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    const QPointF v = point - m_pivot;
    // Within 2 px of the pivot the angle swings wildly, so those moves are ignored.
    if (std::hypot(v.x(), v.y()) < 2.0)
        return;
    const double a = angleOf(v);
    // Summing wrapped steps lets a drag pass ±180° without a jump and go past a full turn.
    m_totalAngle += wrapAngle(a - m_lastAngle);
    m_lastAngle = a;
    for (const LayerDragRecord& record : std::as_const(m_dragRecords)) {
        double rotation = m_totalAngle * record.mirrorSign + record.rotation;
        // Shift rounds the final rotation, not the drag angle, to multiples of 45°.
        if (modifiers & Qt::ShiftModifier)
            rotation = roundAngle(rotation, 45.0);
        setTransformValue(record.layerId, QStringLiteral("rotation"), rotation);
    }
}

void TransformOverlay::panBehind(const QPointF& delta)
{
    for (const LayerDragRecord& record : std::as_const(m_dragRecords)) {
        // The delta is turned into layer space, so the anchor moves in the layer's own units.
        const QPointF anchor = record.anchorPoint + record.layerInverse.map(delta);
        setTransformValue(record.layerId, QStringLiteral("anchorPoint"), anchor);
        // The position follows the anchor so the picture stays where it was.
        applyPosition(record, record.ownTransform.map(anchor));
    }
}

void TransformOverlay::marqueeSelect(Qt::KeyboardModifiers modifiers)
{
    model::Selection* selection = m_scene->selection();
    const model::EvalContext context = m_scene->currentContext();
    if (!selection || !context.composition)
        return;
    // The widget rectangle is turned into composition units; any unlocked visible layer whose
    // transformed bounds touch it is picked.
    const QRectF marquee =
        m_scene->compToWidget().inverted().mapRect(QRectF(m_pressPoint, m_currentPoint).normalized());
    // Shift adds to the current selection instead of replacing it.
    QList<model::Id> layers = (modifiers & Qt::ShiftModifier) ? selection->layers() : QList<model::Id>();
    for (const auto& entry : context.composition->layers) {
        if (!entry || entry->switches.locked || !context.composition->isLayerVisible(*entry, context.time))
            continue;
        const QRectF bounds = render::layerContentBounds(context, *entry);
        if (bounds.isEmpty())
            continue;
        const QRectF box = m_scene->layerToComp(context, *entry).map(QPolygonF(bounds)).boundingRect();
        // Layers are appended in composition order, with duplicates skipped.
        if (box.intersects(marquee) && !layers.contains(entry->id))
            layers.append(entry->id);
    }
    selection->setLayers(layers);
}

// --- Keys

bool TransformOverlay::keyPress(QKeyEvent* event, ImageView*)
{
    if (event->key() == Qt::Key_Escape && m_dragMode != 0) {
        stop(false);
        return true;
    }
    QPointF direction;
    switch (event->key()) {
    case Qt::Key_Left:
        direction = QPointF(-1, 0);
        break;
    case Qt::Key_Right:
        direction = QPointF(1, 0);
        break;
    case Qt::Key_Up:
        direction = QPointF(0, -1);
        break;
    case Qt::Key_Down:
        direction = QPointF(0, 1);
        break;
    default:
        return false;
    }
    // Keypad arrows carry the keypad modifier, so it is ignored along with Shift; any other
    // modifier leaves the key to others.
    const Qt::KeyboardModifiers others = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (others != Qt::NoModifier || m_dragMode != 0 || !canNudge())
        return false;
    // One composition unit per press, ten with Shift.
    nudge(direction * ((event->modifiers() & Qt::ShiftModifier) ? 10.0 : 1.0));
    return true;
}

void TransformOverlay::nudge(QPointF delta)
{
    model::Project* project = m_scene->project();
    const QList<LayerDragRecord> records = selectionDragRecords(m_scene->currentContext());
    if (!project || records.isEmpty())
        return;
    // All layers move in one batch, giving a single Nudge undo step.
    project->beginBatch(QCoreApplication::translate("qv::ui::Viewer", "Nudge"), model::Project::NotifyEachEdit);
    for (const LayerDragRecord& record : records)
        applyPosition(record, record.position + record.parentInverse.map(delta));
    project->endBatch();
}

// --- Cursor and paint

bool TransformOverlay::cursor(QPointF pos, ImageView*, QCursor* out)
{
    // Returning false lets another overlay or the view choose the cursor.
    if (!isActive() || !m_scene->canvas || !m_scene->canvas->hasImage())
        return false;
    const model::EvalContext context = m_scene->currentContext();
    if (!context.composition)
        return false;
    const QString tool = m_scene->uiState->toolId();
    if (tool == ToolIds::rotate) {
        *out = iconCursor(true);
        return true;
    }
    if (tool == ToolIds::panBehind) {
        *out = iconCursor(false);
        return true;
    }
    // During a move the four-way cursor holds even where the pointer leaves the box.
    if (m_dragMode == 2) {
        *out = QCursor(Qt::SizeAllCursor);
        return true;
    }
    const TransformHit hit = hitTest(context, pos);
    if (hit.kind == HitMotionKey || hit.kind == HitTangent) {
        *out = QCursor(Qt::CrossCursor);
        return true;
    }
    if (hit.kind == HitScale || hit.kind == HitRotate) {
        const QList<LayerBox> boxes = layerBoxes(context);
        const auto box =
            std::find_if(boxes.cbegin(), boxes.cend(), [&](const LayerBox& b) { return b.layerId == hit.layerId; });
        if (hit.kind == HitRotate || box == boxes.cend()) {
            *out = iconCursor(true);
            return true;
        }
        // The handle's direction from the anchor, folded into [0, 180): a handle straight right
        // gives 0° and a horizontal cursor, one down-right (y down) gives 45° and a top-left to
        // bottom-right diagonal.
        double a = std::fmod(angleOf(box->handles[hit.handle] - box->anchor), 180.0);
        if (a < 0.0)
            a += 180.0;
        Qt::CursorShape shape = Qt::SizeBDiagCursor;
        if (a < 22.5 || a >= 157.5)
            shape = Qt::SizeHorCursor;
        else if (a < 67.5)
            shape = Qt::SizeFDiagCursor;
        else if (a < 112.5)
            shape = Qt::SizeVerCursor;
        *out = QCursor(shape);
        return true;
    }
    if (m_scene->showLayerControls && m_scene->viewerKind != 2) {
        for (const LayerBox& box : layerBoxes(context)) {
            if (!box.locked && cornerPolygon(box).containsPoint(pos, Qt::WindingFill)) {
                *out = QCursor(Qt::SizeAllCursor);
                return true;
            }
        }
    }
    *out = QCursor(Qt::ArrowCursor);
    return true;
}

QRectF TransformOverlay::keySquare(QPointF centre)
{
    // Snaps a 6 px square onto half pixels so a 1 px pen draws it crisp: a centre x of 10.2 gives
    // round(6.7) + 0.5 = 7.5, spanning 7.5 to 13.5.
    return QRectF(std::round(centre.x() - 3.5) + 0.5, std::round(centre.y() - 3.5) + 0.5, 6.0, 6.0);
}

void TransformOverlay::drawKeySquare(QPainter* painter, QPointF centre, const QColor& color)
{
    painter->setPen(ViewerScene::handlePen(Theme::color(Theme::window), 1.0));
    painter->setBrush(color);
    painter->drawRect(keySquare(centre));
}

void TransformOverlay::paintBoxes(QPainter* painter, const model::EvalContext& context) const
{
    BoxLook look;
    const model::Id editedText = m_scene->uiState ? m_scene->uiState->textLayer() : 0;
    for (const LayerBox& box : layerBoxes(context)) {
        // The text layer being edited shows no box.
        if (box.layerId != editedText)
            look.boxes.append(box);
    }
    const QTransform world = painter->worldTransform();
    const QPaintDevice* device = painter->device();
    // The cached image is laid out in widget pixels, so it is used only under a whole-pixel
    // translation; any scale, rotation or fractional offset draws directly.
    if (world.type() > QTransform::TxTranslate || world.dx() != std::round(world.dx()) ||
        world.dy() != std::round(world.dy()) || !device) {
        drawBoxes(painter, look.boxes, isActive());
        return;
    }
    // The 3 px rims go through Qt's wide-pen stroker: with many selected layers the boxes cost more than a frame, so
    // they are painted again only when what they show changed.
    look.active = isActive();
    look.size = m_scene->canvas->size();
    look.dpr = device->devicePixelRatioF();
    look.colors = {Theme::color(Theme::window).rgba(), ViewerScene::shadowPen(3.0).color().rgba()};
    // An empty canvas or a device pixel ratio that is zero, negative or NaN draws nothing.
    if (look.size.isEmpty() || !(look.dpr > 0.0))
        return;
    BoxImage& cache = *m_boxCache;
    // The image is redrawn only when the boxes, activity, size, ratio or colours differ from the
    // last drawing.
    if (!cache.painted || !cache.look.sameAs(look)) {
        const QSize deviceSize(int(std::ceil(look.size.width() * look.dpr)),
                               int(std::ceil(look.size.height() * look.dpr)));
        if (cache.image.size() != deviceSize) {
            // A fresh image is already transparent, so there is no old region left to clear.
            cache.image = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
            cache.image.fill(Qt::transparent);
            cache.bounds = QRect();
        }
        cache.image.setDevicePixelRatio(look.dpr);
        QPolygonF points;
        for (const LayerBox& box : look.boxes) {
            points += cornerPolygon(box);
            points.append(box.anchor);
        }
        // The anchor's cross and the rims reach past the corners and the anchor.
        const QRect bounds = points.isEmpty() ? QRect()
                                              : points.boundingRect()
                                                    .adjusted(-kBoxReach, -kBoxReach, kBoxReach, kBoxReach)
                                                    .toAlignedRect()
                                                    .intersected(QRect(QPoint(0, 0), look.size));
        QPainter boxes(&cache.image);
        // Source mode wipes only the previously drawn region, which is cheaper than clearing the
        // whole image.
        boxes.setCompositionMode(QPainter::CompositionMode_Source);
        boxes.fillRect(cache.bounds, Qt::transparent);
        boxes.setCompositionMode(QPainter::CompositionMode_SourceOver);
        boxes.setRenderHint(QPainter::Antialiasing, true);
        drawBoxes(&boxes, look.boxes, look.active);
        boxes.end();
        cache.bounds = bounds;
        cache.look = std::move(look);
        cache.painted = true;
    }
    if (cache.bounds.isEmpty())
        return;
    const qreal dpr = cache.look.dpr;
    // With a whole-number ratio only the dirty region is copied, its source rectangle scaled by
    // the ratio; otherwise the whole image is drawn to avoid rounding seams.
    if (dpr == std::round(dpr)) {
        const QRect source(cache.bounds.topLeft() * int(dpr), cache.bounds.size() * int(dpr));
        painter->drawImage(QRectF(cache.bounds), cache.image, QRectF(source));
    } else {
        painter->drawImage(QPointF(0, 0), cache.image);
    }
}

void TransformOverlay::drawBoxes(QPainter* painter, const QList<LayerBox>& boxes, bool active) const
{
    for (const LayerBox& box : boxes) {
        painter->setBrush(Qt::NoBrush);
        // An empty content box draws only the anchor.
        if (!box.bounds.isEmpty()) {
            const QPolygonF outline = cornerPolygon(box);
            // A 3 px shadow under a 1 px coloured line keeps the outline visible on any
            // background; locked boxes are dashed and show no handles.
            painter->setPen(ViewerScene::shadowPen(3.0));
            painter->drawPolygon(outline);
            QPen pen = ViewerScene::handlePen(box.color, 1.0);
            if (box.locked)
                pen.setStyle(Qt::DashLine);
            painter->setPen(pen);
            painter->drawPolygon(outline);
            if (!box.locked && active) {
                // Antialiasing is off so the 7 px handle squares land on whole pixels: a handle at
                // 10.4 fills 7 to 14.
                painter->setRenderHint(QPainter::Antialiasing, false);
                painter->setPen(Qt::NoPen);
                painter->setBrush(box.color);
                for (const QPointF& h : box.handles)
                    painter->drawRect(QRectF(std::round(h.x()) - 3.0, std::round(h.y()) - 3.0, 7.0, 7.0));
                painter->setBrush(Qt::NoBrush);
                painter->setRenderHint(QPainter::Antialiasing, true);
            }
        }
        const QPointF a = box.anchor;
        painter->setPen(ViewerScene::shadowPen(3.0));
        painter->drawEllipse(a, 4.5, 4.5);
        painter->setPen(ViewerScene::handlePen(box.color, 1.0));
        painter->drawEllipse(a, 4.5, 4.5);
        // The cross reaches 9 px each way, which kBoxReach allows for.
        painter->drawLine(QPointF(a.x() - 9.0, a.y()), QPointF(a.x() + 9.0, a.y()));
        painter->drawLine(QPointF(a.x(), a.y() - 9.0), QPointF(a.x(), a.y() + 9.0));
    }
}

void TransformOverlay::paint(QPainter* painter, ImageView*)
{
    if (m_scene->viewerKind != 0 || !m_scene->canvas || !m_scene->canvas->hasImage())
        return;
    const model::EvalContext context = m_scene->currentContext();
    if (!context.composition)
        return;
    const QTransform toWidget = m_scene->compToWidget();

    // Motion paths and boxes go under the snap lines and the marquee.
    if (m_scene->showLayerControls) {
        paintMotionPaths(painter, context);
        paintBoxes(painter, context);
    }

    const QColor accent = Theme::color(Theme::accent);
    if (!m_snapLines.isEmpty()) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(ViewerScene::handlePen(accent, 1.0));
        // Snap lines are stored in composition units, mapped to the widget and set on half pixels
        // so the 1 px lines stay sharp.
        const auto snap = [](double v) { return std::round(v) + 0.5; };
        for (const QLineF& line : std::as_const(m_snapLines)) {
            const QLineF w = toWidget.map(line);
            painter->drawLine(QLineF(snap(w.x1()), snap(w.y1()), snap(w.x2()), snap(w.y2())));
        }
        painter->setRenderHint(QPainter::Antialiasing, true);
    }
    // The marquee shows only once the drag has passed the threshold, filled with the accent at
    // alpha 36 of 255.
    if (m_dragMode == 6 && m_started) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        QColor fill = accent;
        fill.setAlpha(36);
        painter->setPen(ViewerScene::handlePen(accent, 1.0));
        painter->setBrush(fill);
        painter->drawRect(QRectF(m_pressPoint, m_currentPoint).normalized());
        painter->setRenderHint(QPainter::Antialiasing, true);
    }
}

} // namespace qv::ui
