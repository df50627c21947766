// ShapeOverlay: The shape tools: rectangles, ellipses, polygons and stars drawn as shapes or masks.
#pragma once

#include "model/id.h"
#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class QTransform;

namespace qv::model {
struct EvalContext;
struct PathShape;
struct ShapeNode;
} // namespace qv::model

namespace qv::ui {

class UiState;
class ViewerScene;

// What a drag describes, in content coordinates. The rectangle serves the rectangle, rounded rectangle and ellipse
// tools; centre, radius and rotation (degrees) the polygon and star tools.
struct ShapeDragRecord
{
    QString toolId;
    QRectF rect;
    QPointF centre;
    double radius = 0.0;
    double rotation = 0.0;
};

// Where a new shape or pen path goes.
struct ShapeTarget
{
    // 0 nothing can be drawn, 1 a new shape layer, 2 a new group in an existing shape layer, 3 a new mask.
    int kind = 0;
    model::Id layerId = 0;
};

class ShapeOverlay : public ImageViewOverlay, public ToolOverlay
{
public:
    explicit ShapeOverlay(ViewerScene* scene);
    ~ShapeOverlay() override;

    void paint(QPainter* painter, ImageView* view) override;
    bool mousePress(QMouseEvent* event, ImageView* view) override;
    void mouseMove(QMouseEvent* event, ImageView* view) override;
    void mouseRelease(QMouseEvent* event, ImageView* view) override;
    bool keyPress(QKeyEvent* event, ImageView* view) override;
    bool cursor(QPointF pos, ImageView* view, QCursor* out) override;

    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

    // Every key release the viewer sees: letting go of Space ends moving the shape.
    void keyRelease(const QKeyEvent& event);
    // A composition-sized shape of that tool, as a double-click on the tools bar's shape button asks.
    void fullSizeShape(const QString& toolId);

    // Shared with the pen: where a new path goes and which fill and stroke it gets.
    static ShapeTarget shapeTarget(const ViewerScene* scene, const model::EvalContext& context);
    static QList<model::ShapeNode> styleNodes(const UiState* uiState);
    // Content coordinates into the target layer's, a new shape layer taken to sit at the composition's centre; false
    // without such a layer or when its transform collapses the plane.
    static bool fromContent(const ViewerScene* scene, const model::EvalContext& context, const ShapeTarget& target,
                            QTransform* toLayer);

    ShapeDragRecord dragRecord(Qt::KeyboardModifiers modifiers) const;
    model::PathShape shapeOutline(const ShapeDragRecord& record) const;
    // One project edit; false when nothing was made.
    bool createShape(const ShapeDragRecord& record);

    int polygonPoints() const { return m_polygonPoints; }
    double cornerRadius() const { return m_cornerRadius; }

private:
    bool canDraw(const ImageView* view) const;
    bool addMask(model::Id layerId, const model::PathShape& path);

    ViewerScene* m_scene = nullptr;
    bool m_pressed = false;
    bool m_started = false;
    bool m_spaceHeld = false;
    QString m_pressTool;
    QPointF m_pressPoint;
    QPointF m_startPoint;
    QPointF m_currentPoint;
    int m_modifiers = 0;
    // Last as long as the viewer; only the arrow keys during a drag change them.
    int m_polygonPoints = 5;
    double m_cornerRadius = 20.0;
};

} // namespace qv::ui
