// PenOverlay: the pen tool in its four modes: draws new paths and adds, deletes and converts vertices.
#pragma once

#include "model/id.h"
#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

#include <QList>
#include <QPointF>

class QTransform;

namespace qv::model {
struct EvalContext;
}

namespace qv::ui {

class PathOverlay;
class ViewerScene;
struct PathTarget;

struct PenHit
{
    // 0 nothing, 1 vertex, 2 segment.
    int kind = 0;
    int target = -1;
    // The segment index for kind 2.
    int vertex = -1;
    double t = 0.0;
};

// Each vertex the pen adds is its own undo step; a new path shares its step with the tangents dragged out of its
// first vertex. The path overlay draws the outlines and vertices; this overlay only the rubber band to the pointer.
class PenOverlay : public ImageViewOverlay, public ToolOverlay
{
public:
    PenOverlay(ViewerScene* scene, PathOverlay* paths);
    ~PenOverlay() override;

    bool isActive() const;
    // Forgets the path being drawn; it stays as drawn.
    void resetPath();

    void paint(QPainter* painter, ImageView* view) override;
    bool mousePress(QMouseEvent* event, ImageView* view) override;
    void mouseMove(QMouseEvent* event, ImageView* view) override;
    void mouseRelease(QMouseEvent* event, ImageView* view) override;
    bool hover(QPointF pos, ImageView* view) override;
    bool keyPress(QKeyEvent* event, ImageView* view) override;
    bool cursor(QPointF pos, ImageView* view, QCursor* out) override;

    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

    PenHit hitTest(const QList<PathTarget>& targets, QPointF widgetPos) const;
    // Index of the open path being drawn among the targets, or -1.
    int pathInProgress(const QList<PathTarget>& targets) const;

private:
    int penMode() const;
    QTransform toWidget(const PathTarget& target) const;
    void selectVertex(const PathTarget& target, int vertex);
    void addVertexOnSegment(const PathTarget& target, int segment, double t);
    void deleteVertex(const PathTarget& target, int vertex);
    void convertVertexAt(const PathTarget& target, int vertex);
    void continuePath(const PathTarget& target, int vertex);
    void closePath(const PathTarget& target);
    void appendVertex(const PathTarget& target, QPointF widgetPos);
    void startNewPath(const model::EvalContext& context, QPointF widgetPos);
    bool createPath(const model::EvalContext& context, QPointF compPoint);
    void startTangentDrag(const PathTarget& target, int vertex);

    ViewerScene* m_scene = nullptr;
    PathOverlay* m_paths = nullptr;
    model::Id m_currentLayer = 0;
    model::Id m_currentPath = 0;
    model::Id m_dragLayer = 0;
    model::Id m_dragPath = 0;
    int m_dragMode = 0;
    int m_dragVertex = -1;
    QPointF m_pressPoint;
    QPointF m_hoverPoint;
    bool m_hoverValid = false;
};

} // namespace qv::ui
