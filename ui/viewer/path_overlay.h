// PathOverlay: Mask and shape paths: outlines, vertices and tangents, edited in place.
#pragma once

#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"
#include "ui/viewer/viewer_scene.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QTransform>

namespace qv::model {
struct MaskVertexRef;
}

namespace qv::ui {

struct SegmentHit;

// A target as it was at the press, with its selected vertices; every step of a drag starts again from it.
struct PathDragRecord
{
    PathTarget target;
    QList<int> selected;
};

struct PathHit
{
    // 0 nothing, 1 vertex, 2 in-tangent handle, 3 out-tangent handle, 4 segment of an active path, 5 segment of an
    // inactive path.
    int kind = 0;
    int target = -1;
    // The segment index for kinds 4 and 5.
    int vertex = -1;
    double t = 0.0;
};

// The selection tool's editing of mask and shape paths, and the outlines and vertex squares the pen works on too.
class PathOverlay : public ImageViewOverlay, public ToolOverlay
{
public:
    explicit PathOverlay(ViewerScene* scene);
    ~PathOverlay() override;

    void paint(QPainter* painter, ImageView* view) override;
    bool mousePress(QMouseEvent* event, ImageView* view) override;
    void mouseMove(QMouseEvent* event, ImageView* view) override;
    void mouseRelease(QMouseEvent* event, ImageView* view) override;
    bool keyPress(QKeyEvent* event, ImageView* view) override;
    bool cursor(QPointF pos, ImageView* view, QCursor* out) override;

    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

    // --- What the viewer's actions read and call

    bool isActive() const;
    bool hasSelectedVertices() const;
    bool hasCommandTargets() const;
    bool allCommandTargetsClosed() const;
    bool canSetFirstVertex() const;
    bool isFreeTransform() const { return m_freeTransform; }
    void setClosed(bool closed);
    void setFirstVertexCommand();
    void setFreeTransform(bool on);
    // Content pixels.
    void nudge(QPointF delta);
    // A path left with fewer than 2 vertices goes as a whole.
    void deleteSelectedPoints();

    PathHit hitTest(const QList<PathTarget>& targets, QPointF widgetPos) const;
    // The target's vertex nearest to the widget position within reach (a later vertex wins a tie), or -1.
    static int nearestVertex(const PathTarget& target, const QTransform& toWidget, QPointF widgetPos, double reach);
    // The nearest segment within reach of the widget position; its segment is -1 when there is none.
    static SegmentHit nearestSegment(const PathTarget& target, const QTransform& toWidget, QPointF widgetPos,
                                     double reach);
    // The target's selected vertex indices, in selection order.
    static QList<int> selectedIndices(const PathTarget& target, const QList<model::MaskVertexRef>& vertices);
    QList<PathDragRecord> dragRecords(const QList<PathTarget>& targets) const;
    QList<PathTarget> commandTargets(const QList<PathTarget>& targets) const;

private:
    QTransform toWidget(const PathTarget& target) const;
    QList<model::MaskVertexRef> selectedVertices() const;
    void setSelectedVertices(const QList<model::MaskVertexRef>& vertices);
    // Widget bounds of the selected vertices; false when there are none.
    bool selectionBox(const QList<PathTarget>& targets, QRectF* box) const;
    // Handles 0 to 7 clockwise from the top left corner.
    static QPointF boxHandlePoint(const QRectF& box, int handle);
    // 1 on a handle (written to handle), 2 in the move zone, 3 in the rotate ring, 0 outside.
    static int boxZone(const QRectF& box, QPointF pos, int* handle);
    bool pressBox(QPointF pos, const QList<PathTarget>& targets);
    void selectWholeTarget(const PathTarget& target, bool addMask);
    void startMove(const model::EvalContext& context);
    void moveVertices(QPointF pos, Qt::KeyboardModifiers modifiers);
    void dragTangent(QPointF pos, Qt::KeyboardModifiers modifiers);
    void transformBox(QPointF pos, Qt::KeyboardModifiers modifiers);
    void finishMarquee(Qt::KeyboardModifiers modifiers);
    void writeClosed(bool closed);
    void paintPaths(QPainter* painter, const QList<PathTarget>& targets) const;
    void paintBox(QPainter* painter, const QList<PathTarget>& targets) const;

    ViewerScene* m_scene = nullptr;
    int m_dragMode = 0;
    bool m_started = false;
    QPointF m_pressPoint;
    QPointF m_currentPoint;
    QList<PathDragRecord> m_dragRecords;
    bool m_tangentIsOut = true;
    int m_tangentVertex = -1;
    bool m_freeTransform = false;
    int m_boxHandle = -1;
    QRectF m_box;
    QTransform m_dragTransform;
    double m_lastAngle = 0.0;
    double m_totalAngle = 0.0;
};

} // namespace qv::ui
