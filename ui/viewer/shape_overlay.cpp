/*
 * Lets the user drag out rectangles, rounded rectangles, ellipses, polygons and stars in the
 * viewer, and also builds shapes that fill the whole content. A press records the tool and a start
 * point in composition coordinates, and each move updates the current point and repaints the
 * preview. On release, dragRecord() turns the two points and the modifiers into a ShapeDragRecord,
 * and createShape() commits it if the drag passed the threshold and the minimum size.
 * shapeTarget() decides where the result goes, and fromContent() supplies the transform from
 * composition to that target's coordinates. Nothing reaches the project before the release.
 */
#include "ui/viewer/shape_overlay.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "model/vocabulary.h"
#include "render/layer_content_bounds.h"
#include "ui/kit/image_view.h"
#include "ui/kit/theme.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/path_geometry.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_scene.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

constexpr double kShapeDegreesPerRadian = 57.29577951308232;
// Up and Down clamp the polygon or star point count to this range.
constexpr int kMaxPolygonPoints = 100;
constexpr int kMinPolygonPoints = 3;
// Up and Down change the rounded-rectangle corner radius by this many composition units.
constexpr double kCornerStep = 5.0;
// Widget pixels: anything smaller is taken for a click.
constexpr double kMinShapeSize = 2.0;

// Polygons and stars are dragged out from their centre, while every other tool drags from a
// corner.
bool isPolystarTool(const QString& toolId)
{
    return toolId == ToolIds::polygon || toolId == ToolIds::star;
}

model::ShapeNode shapeNode(model::ShapeType type, const QString& name,
                           std::initializer_list<std::pair<const char16_t*, QVariant>> values)
{
    // The node starts with its schema defaults, and then only the listed property ids are
    // overwritten.
    model::ShapeNode node = model::schema::makeShapeNode(type, name);
    for (const auto& [id, value] : values)
        model::setPropertyValue(node.properties, id, value);
    return node;
}

} // namespace

ShapeOverlay::ShapeOverlay(ViewerScene* scene) : m_scene(scene) {}

ShapeOverlay::~ShapeOverlay() = default;

// --- Where shapes go and how they look

ShapeTarget ShapeOverlay::shapeTarget(const ViewerScene* scene, const model::EvalContext& context)
{
    // The kinds, as createShape() uses them, are: 0 nothing can be drawn, 1 a new shape layer, 2 a
    // group added to an existing shape layer, and 3 a mask on a layer.
    if (!context.composition || !scene->uiState)
        return {};
    // When viewerKind is 1, the only possible target is a mask on the viewer's own layer, and only
    // while that layer is unlocked.
    if (scene->viewerKind == 1) {
        const model::Layer* layer = context.composition->layerById(scene->viewerLayerId);
        if (layer && !layer->switches.locked)
            return {3, layer->id};
        return {};
    }
    if (scene->viewerKind == 2)
        return {};
    const int drawTarget = scene->uiState->drawTarget();
    const model::Selection* selection = scene->selection();
    // The first selected layer that exists, is unlocked and is not audio decides the target; the
    // remaining layers are not looked at.
    for (const model::Id id : selection ? selection->layers() : QList<model::Id>()) {
        const model::Layer* layer = context.composition->layerById(id);
        if (!layer || layer->switches.locked || layer->type == model::LayerTypeAudio)
            continue;
        const bool isShape = layer->type == model::LayerTypeShape;
        // DrawMask puts a mask on any such layer. DrawShape adds to a shape layer or else makes a
        // new layer. Any other setting adds to shape layers and masks the rest.
        if (drawTarget == UiState::DrawMask)
            return {3, id};
        if (drawTarget == UiState::DrawShape)
            return isShape ? ShapeTarget{2, id} : ShapeTarget{1, 0};
        return {isShape ? 2 : 3, id};
    }
    // Without a usable selected layer, a new shape layer is made.
    return {1, 0};
}

QList<model::ShapeNode> ShapeOverlay::styleNodes(const UiState* uiState)
{
    QList<model::ShapeNode> nodes;
    if (!uiState)
        return nodes;
    // Examples: a fill alone gives only a fill node; a stroke gives a stroke of the stroke width,
    // followed by a fill if there is one; neither gives a white stroke 2 wide. The stroke always
    // comes first.
    const QColor fill = uiState->fillColor();
    const QColor stroke = uiState->strokeColor();
    // Neither colour would leave the shape invisible: a white stroke stands in.
    if (stroke.isValid() || !fill.isValid())
        nodes.append(shapeNode(model::ShapeTypeStroke, QStringLiteral("Stroke 1"),
                               {{u"color", stroke.isValid() ? stroke : QColor(Qt::white)},
                                {u"width", stroke.isValid() ? uiState->strokeWidth() : 2.0}}));
    if (fill.isValid())
        nodes.append(shapeNode(model::ShapeTypeFill, QStringLiteral("Fill 1"), {{u"color", fill}}));
    return nodes;
}

ShapeDragRecord ShapeOverlay::dragRecord(Qt::KeyboardModifiers modifiers) const
{
    ShapeDragRecord record;
    record.toolId = m_pressTool;
    QPointF d = m_currentPoint - m_startPoint;
    // Example: start (100,100) and pointer (100,50) give d = (0,-50), radius 50 and rotation
    // atan2(0, 50) = 0, so the first point faces up. A pointer at (150,100) gives 90 degrees.
    if (isPolystarTool(m_pressTool)) {
        record.centre = m_startPoint;
        record.radius = std::hypot(d.x(), d.y());
        // The first point follows the pointer unless Shift keeps it upright.
        record.rotation = (modifiers & Qt::ShiftModifier) ? 0.0 : std::atan2(d.x(), -d.y()) * kShapeDegreesPerRadian;
        return record;
    }
    if (modifiers & Qt::ShiftModifier) {
        // With Shift, d = (30,-10) becomes (30,-30), a square that keeps the drag's direction.
        const double side = std::max(std::abs(d.x()), std::abs(d.y()));
        d = QPointF(std::copysign(side, d.x()), std::copysign(side, d.y()));
    }
    // With Alt, the start point is the centre, and the rectangle extends |d| to every side, so it
    // is twice the drag. Otherwise normalized() handles drags up or to the left.
    if (modifiers & Qt::AltModifier)
        record.rect = QRectF(m_startPoint.x() - std::abs(d.x()), m_startPoint.y() - std::abs(d.y()),
                             2 * std::abs(d.x()), 2 * std::abs(d.y()));
    else
        record.rect = QRectF(m_startPoint, QSizeF(d.x(), d.y())).normalized();
    record.centre = record.rect.center();
    return record;
}

model::PathShape ShapeOverlay::shapeOutline(const ShapeDragRecord& record) const
{
    // Builds the preview and mask outline in composition coordinates. A star's inner radius is
    // half its outer one, and any other tool id yields a plain rectangle.
    if (record.toolId == ToolIds::roundedRect)
        return roundedRectPath(record.rect, m_cornerRadius);
    if (record.toolId == ToolIds::ellipse)
        return model::PathShape::fromEllipse(record.rect);
    if (record.toolId == ToolIds::polygon)
        return polygonPath(record.centre, record.radius, m_polygonPoints, record.rotation);
    if (record.toolId == ToolIds::star)
        return starPath(record.centre, record.radius, record.radius / 2.0, m_polygonPoints, record.rotation);
    return model::PathShape::fromRect(record.rect);
}

// --- Creating

bool ShapeOverlay::fromContent(const ViewerScene* scene, const model::EvalContext& context, const ShapeTarget& target,
                               QTransform* toLayer)
{
    if (target.kind == 0 || !context.composition)
        return false;
    QTransform toComp;
    // A new layer's origin is taken as the composition centre. In a 1920 x 1080 composition, the
    // point (960,540) maps to the layer's (0,0).
    if (target.kind == 1) {
        const QSize size = context.composition->size;
        toComp = QTransform::fromTranslate(size.width() / 2.0, size.height() / 2.0);
    } else {
        const model::Layer* layer = context.composition->layerById(target.layerId);
        if (!layer)
            return false;
        toComp = scene->layerToComp(context, *layer);
    }
    bool invertible = false;
    *toLayer = toComp.inverted(&invertible);
    return invertible;
}

bool ShapeOverlay::addMask(model::Id layerId, const model::PathShape& path)
{
    model::Project* project = m_scene->project();
    if (!project)
        return false;
    // Fails when there is no project or when the project returns id 0. On success, the selection
    // is replaced with just the new mask.
    const model::Id maskId =
        project->addMaskFromPath(m_scene->activeCompId(), layerId, path, QString(), model::MaskModeAdd);
    if (maskId == 0)
        return false;
    if (model::Selection* selection = m_scene->selection())
        selection->setMasks({model::MaskRef{layerId, maskId}});
    return true;
}

bool ShapeOverlay::createShape(const ShapeDragRecord& record)
{
    const model::EvalContext context = m_scene->currentContext();
    const ShapeTarget target = shapeTarget(m_scene, context);
    model::Project* project = m_scene->project();
    if (target.kind == 0 || !project)
        return false;
    QTransform toLayer;
    if (!fromContent(m_scene, context, target, &toLayer))
        return false;
    // Masks take the outline path itself, moved into layer coordinates. Shape layers instead get
    // parametric nodes, built below.
    if (target.kind == 3)
        return addMask(target.layerId, shapeOutline(record).transformed(toLayer));

    // sx and sy are the lengths of the transform's basis vectors, the scale from composition units
    // to layer units. Under a layer scaled to 200%, they are 0.5, so a 100-unit drag becomes a
    // size of 50.
    const double sx = std::hypot(toLayer.m11(), toLayer.m12());
    const double sy = std::hypot(toLayer.m21(), toLayer.m22());
    const QPointF size(record.rect.width() * sx, record.rect.height() * sy);
    model::ShapeNode element;
    QString groupName;
    if (isPolystarTool(record.toolId)) {
        element = shapeNode(model::ShapeTypePolystar, QStringLiteral("Polystar Path 1"),
                            {{u"starType", record.toolId == ToolIds::polygon ? 1 : 0},
                             {u"points", double(m_polygonPoints)},
                             {u"position", toLayer.map(record.centre)},
                             {u"rotation", record.rotation},
                             {u"outerRadius", record.radius * sx},
                             {u"innerRadius", record.radius * 0.5 * sx}});
        groupName = QStringLiteral("Polystar 1");
    } else if (record.toolId == ToolIds::ellipse) {
        element = shapeNode(model::ShapeTypeEllipse, QStringLiteral("Ellipse Path 1"),
                            {{u"size", size}, {u"position", toLayer.map(record.rect.center())}});
        groupName = QStringLiteral("Ellipse 1");
    } else {
        element = shapeNode(model::ShapeTypeRectangle, QStringLiteral("Rectangle Path 1"),
                            {{u"size", size}, {u"position", toLayer.map(record.rect.center())}});
        if (record.toolId == ToolIds::roundedRect) {
            // The roundness cannot exceed half the shorter side: a 40 x 100 rectangle with a
            // corner radius of 30 gets 20, then scaled by sx.
            const double roundness =
                std::min(std::min(record.rect.width(), record.rect.height()) / 2.0, m_cornerRadius) * sx;
            model::setPropertyValue(element.properties, u"roundness", roundness);
        }
        groupName = QStringLiteral("Rectangle 1");
    }
    // The path node comes first in the group, followed by the style nodes from the current
    // colours.
    QList<model::ShapeNode> contents{element};
    contents.append(styleNodes(m_scene->uiState));
    const model::ShapeNode group = model::schema::makeShapeGroup(groupName, contents);

    const model::Id comp = context.composition->id;
    // Kind 2 adds the group into the chosen layer. Kind 1 makes a new layer holding the group and
    // selects it.
    if (target.kind == 2)
        return project->addShapeNode(comp, target.layerId, group, 0, 0) != 0;
    const model::Id layerId = project->addShapeLayer(comp, {group}, QString(), model::LayerPlacement{0.0, 0});
    if (layerId == 0)
        return false;
    if (model::Selection* selection = m_scene->selection())
        selection->setLayers({layerId});
    return true;
}

void ShapeOverlay::fullSizeShape(const QString& toolId)
{
    if (!isShapeTool(toolId))
        return;
    const model::EvalContext context = m_scene->currentContext();
    const ShapeTarget target = shapeTarget(m_scene, context);
    if (target.kind == 0)
        return;
    ShapeDragRecord record;
    record.toolId = toolId;
    // For masks, the layer's content bounds are already in layer coordinates, so the outline is
    // used without the toLayer transform.
    if (target.kind == 3) {
        // The layer's own content, already in layer coordinates.
        const model::Layer* layer = context.composition->layerById(target.layerId);
        const QRectF bounds = layer ? render::layerContentBounds(context, *layer) : QRectF();
        if (!bounds.isEmpty()) {
            record.rect = bounds;
            record.centre = bounds.center();
            record.radius = std::min(bounds.width(), bounds.height()) / 2.0;
            addMask(target.layerId, shapeOutline(record));
            m_scene->updateCanvas();
            return;
        }
    }
    // Otherwise, including a mask target with empty bounds, the rectangle spans the content size
    // from the origin, and createShape() treats it as composition coordinates. The radius of half
    // the shorter side keeps a polygon or star inside.
    record.rect = QRectF(QPointF(0, 0), m_scene->contentSize(context));
    record.centre = record.rect.center();
    record.radius = std::min(record.rect.width(), record.rect.height()) / 2.0;
    createShape(record);
    m_scene->updateCanvas();
}

// --- Input

bool ShapeOverlay::canDraw(const ImageView* view) const
{
    const UiState* ui = m_scene->uiState;
    // Drawing is refused while the UI state reports a non-zero text layer.
    return ui && isShapeTool(ui->toolId()) && view && view->hasImage() && m_scene->viewerKind != 2 &&
           ui->textLayer() == 0;
}

bool ShapeOverlay::mousePress(QMouseEvent* event, ImageView* view)
{
    if (event->button() != Qt::LeftButton || !canDraw(view) || !m_scene->currentContext().composition)
        return false;
    // The tool is captured at press time, so dragRecord() and the key handlers keep using it if
    // the current tool changes mid-drag.
    m_pressTool = m_scene->uiState->toolId();
    m_pressed = true;
    m_started = false;
    m_spaceHeld = false;
    m_pressPoint = event->position();
    m_startPoint = m_currentPoint = m_scene->widgetToComp(m_pressPoint);
    m_modifiers = int(event->modifiers());
    return true;
}

void ShapeOverlay::mouseMove(QMouseEvent* event, ImageView*)
{
    if (!m_pressed)
        return;
    m_modifiers = int(event->modifiers());
    const QPointF pos = event->position();
    // m_started latches once the pointer has moved the drag threshold from the press, and it stays
    // set until release or stop.
    if (QLineF(pos, m_pressPoint).length() >= ViewerScene::dragThreshold)
        m_started = true;
    const QPointF p = m_scene->widgetToComp(pos);
    // While Space is held, the start point moves with the pointer, so the whole shape slides
    // instead of resizing.
    if (m_spaceHeld)
        m_startPoint += p - m_currentPoint;
    m_currentPoint = p;
    m_scene->updateCanvas();
}

void ShapeOverlay::mouseRelease(QMouseEvent* event, ImageView* view)
{
    if (!m_pressed)
        return;
    // Takes the final pointer position and modifiers before the record is built.
    mouseMove(event, view);
    m_pressed = false;
    const ShapeDragRecord record = dragRecord(event->modifiers());
    const double z = m_scene->viewScale();
    // The size is checked in widget pixels: at zoom 0.5, a rectangle 3 units wide is 1.5 pixels,
    // below kMinShapeSize, so the release counts as a click and creates nothing.
    const bool bigEnough = isPolystarTool(record.toolId)
                               ? z * record.radius >= kMinShapeSize
                               : z * record.rect.width() >= kMinShapeSize && z * record.rect.height() >= kMinShapeSize;
    if (m_started && bigEnough)
        createShape(record);
    m_started = false;
    m_spaceHeld = false;
    m_scene->updateCanvas();
}

bool ShapeOverlay::keyPress(QKeyEvent* event, ImageView*)
{
    if (!m_pressed)
        return false;
    const bool polystar = isPolystarTool(m_pressTool);
    const bool rounded = m_pressTool == ToolIds::roundedRect;
    // Keys act only during a drag. Left and Right are swallowed without effect, and Up and Down
    // stay clamped by the constants above.
    switch (event->key()) {
    case Qt::Key_Space:
        m_spaceHeld = true;
        return true;
    case Qt::Key_Escape:
        stop(false);
        return true;
    case Qt::Key_Up:
        if (polystar)
            m_polygonPoints = std::min(m_polygonPoints + 1, kMaxPolygonPoints);
        else if (rounded)
            m_cornerRadius += kCornerStep;
        m_scene->updateCanvas();
        return true;
    case Qt::Key_Down:
        if (polystar)
            m_polygonPoints = std::max(m_polygonPoints - 1, kMinPolygonPoints);
        else if (rounded)
            m_cornerRadius = std::max(m_cornerRadius - kCornerStep, 0.0);
        m_scene->updateCanvas();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

void ShapeOverlay::keyRelease(const QKeyEvent& event)
{
    // Auto-repeat releases are ignored, so holding Space keeps the shape sliding.
    if (event.key() == Qt::Key_Space && !event.isAutoRepeat())
        m_spaceHeld = false;
}

bool ShapeOverlay::wantsKey(const QKeyEvent& event) const
{
    if (!m_pressed)
        return false;
    // Claims exactly the keys that keyPress() consumes, and only during a drag.
    switch (event.key()) {
    case Qt::Key_Space:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

void ShapeOverlay::stop(bool)
{
    // Nothing reaches the project before the release, so there is nothing to undo.
    m_pressed = false;
    m_started = false;
    m_spaceHeld = false;
    m_scene->updateCanvas();
}

bool ShapeOverlay::cursor(QPointF, ImageView* view, QCursor* out)
{
    const UiState* ui = m_scene->uiState;
    // The same tests as canDraw(), except that an active text layer does not change the cursor.
    if (!ui || !isShapeTool(ui->toolId()) || !view || !view->hasImage() || m_scene->viewerKind == 2)
        return false;
    *out = QCursor(Qt::CrossCursor);
    return true;
}

void ShapeOverlay::paint(QPainter* painter, ImageView*)
{
    if (!m_pressed || !m_started)
        return;
    // Paint events carry no modifiers, so those saved by the last press or move shape the preview.
    const ShapeDragRecord record = dragRecord(Qt::KeyboardModifiers(m_modifiers));
    const QPainterPath outline = m_scene->compToWidget().map(shapeOutline(record).toPainterPath());
    QColor fill = m_scene->uiState ? m_scene->uiState->fillColor() : QColor();
    if (!fill.isValid())
        fill = Theme::color(Theme::accent);
    // The preview fill is the fill colour, or the accent colour without one, made translucent. A
    // 3-pixel shadow pen goes under a 1-pixel bright outline so the edge shows on any background.
    fill.setAlpha(60);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(fill);
    painter->setPen(ViewerScene::shadowPen(3.0));
    painter->drawPath(outline);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(ViewerScene::handlePen(Theme::color(Theme::textBright), 1.0));
    painter->drawPath(outline);
    painter->restore();
}

} // namespace qv::ui
