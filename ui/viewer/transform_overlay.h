// TransformOverlay: the selection, rotation and pan-behind tools. Layer boxes, handles and anchor points of the
// selected layers, moving (with axis lock and snapping), scaling, rotating, pan-behind, the marquee, the arrow-key
// nudge, and the motion paths of keyframed positions with their keys and spatial tangents.
#pragma once

#include "model/id.h"
#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <array>
#include <memory>

class QVariant;

namespace qv::model {
struct EvalContext;
struct Layer;
} // namespace qv::model

namespace qv::ui {

class ViewerScene;
struct MotionPathInputs;
struct MotionPathLook;

class TransformOverlay : public ImageViewOverlay, public ToolOverlay
{
public:
    // What a drag needs of one layer, taken at the press.
    struct LayerDragRecord
    {
        model::Id layerId = 0;
        QPointF position;
        QPointF anchorPoint;
        // Percent.
        QPointF scale;
        double rotation = 0.0;
        bool separatedPosition = false;
        // Composition-pixel deltas to parent-space deltas.
        QTransform parentInverse;
        // Composition-pixel deltas to layer-space deltas.
        QTransform layerInverse;
        // Layer space to parent space.
        QTransform ownTransform;
        QTransform widgetToLayer;
        // -1 under a mirrored parent, so a rotation follows the pointer on screen.
        double mirrorSign = 1.0;
    };

    // A selected layer's outline; corners, handles and anchor in widget coordinates.
    struct LayerBox
    {
        model::Id layerId = 0;
        bool locked = false;
        // Layer space.
        QRectF bounds;
        // Layer space to widget coordinates.
        QTransform transform;
        // Top-left, top-right, bottom-right, bottom-left.
        std::array<QPointF, 4> corners;
        // Clockwise from the top-left corner.
        std::array<QPointF, 8> handles;
        QPointF anchor;
        QColor color;
    };

    // One shown keyframe of a motion path, widget coordinates.
    struct MotionKey
    {
        int keyIndex = -1;
        double time = 0.0;
        QPointF position;
        QPointF inHandle;
        QPointF outHandle;
        bool hasIn = false;
        bool hasOut = false;
    };

    struct MotionPath
    {
        model::Id layerId = 0;
        // Parent space to widget coordinates.
        QTransform transform;
        QList<MotionKey> keys;
        QPainterPath path;
        // One per frame between the first and last shown key, thinned to at most 1200.
        QList<QPointF> dots;
        QColor color;
    };

    enum HitKind : int { HitNone = 0, HitScale = 3, HitRotate = 4, HitMotionKey = 7, HitTangent = 8 };

    struct TransformHit
    {
        int kind = HitNone;
        model::Id layerId = 0;
        // Scale handle 0..7, or the corner 0..3 of a rotation zone.
        int handle = -1;
        int keyIndex = -1;
        bool tangentIsOut = false;
    };

    explicit TransformOverlay(ViewerScene* scene);
    ~TransformOverlay() override;

    void paint(QPainter* painter, ImageView* view) override;
    bool mousePress(QMouseEvent* event, ImageView* view) override;
    void mouseMove(QMouseEvent* event, ImageView* view) override;
    void mouseRelease(QMouseEvent* event, ImageView* view) override;
    bool keyPress(QKeyEvent* event, ImageView* view) override;
    bool cursor(QPointF pos, ImageView* view, QCursor* out) override;

    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

    // The composition viewer with the selection, rotation or pan-behind tool, and no text in edit.
    bool isActive() const;
    bool canNudge() const;
    // Moves the movable selected layers by delta composition pixels as one undo step.
    void nudge(QPointF delta);

    // --- From the given context (the hit test reuses the last built motion paths while their inputs are the same)

    QList<LayerBox> layerBoxes(const model::EvalContext& context) const;
    TransformHit hitTest(const model::EvalContext& context, QPointF point) const;
    QList<MotionPath> motionPaths(const model::EvalContext& context, bool withDots) const;

    // 0 idle, 1 pressed, then 2 move, 3 scale, 4 rotate, 5 pan behind, 6 marquee, 7 move a key, 8 drag a tangent.
    int dragMode() const { return m_dragMode; }
    // The snap lines of the latest move step, composition pixels.
    const QList<QLineF>& snapLines() const { return m_snapLines; }

private:
    LayerDragRecord makeDragRecord(const model::EvalContext& context, const model::Layer& layer) const;
    QList<LayerDragRecord> selectionDragRecords(const model::EvalContext& context) const;
    // Every selected layer that exists and is neither locked nor audio, ancestors regardless.
    QList<LayerDragRecord> unlockedDragRecords(const model::EvalContext& context) const;
    QList<LayerDragRecord> collectDragRecords(const model::EvalContext& context, bool skipChildren) const;
    // The layer a press at point (widget coordinates) picks, given the layer whose pixels are there.
    model::Id selectedLayerAt(const model::EvalContext& context, QPointF point, model::Id pixelLayer) const;
    QPointF snapDelta(const QPointF& delta);
    void applyPosition(const LayerDragRecord& record, const QPointF& position);
    void setTransformValue(model::Id layerId, const QString& name, const QVariant& value);
    void scaleToPoint(const QPointF& point, Qt::KeyboardModifiers modifiers);
    void rotateTo(const QPointF& point, Qt::KeyboardModifiers modifiers);
    void panBehind(const QPointF& delta);
    void marqueeSelect(Qt::KeyboardModifiers modifiers);
    void reset();

    // Motion paths
    TransformHit hitMotionPath(const model::EvalContext& context, QPointF point) const;
    void pressMotionPath(const model::EvalContext& context, const TransformHit& hit, Qt::KeyboardModifiers modifiers);
    void editMotionPath(QPointF point, Qt::KeyboardModifiers modifiers);
    MotionPathInputs motionPathInputs(const model::EvalContext& context) const;
    // The paths of motionPaths, built again only when their inputs changed.
    const QList<MotionPath>& currentMotionPaths(const model::EvalContext& context, bool withDots) const;
    void paintMotionPaths(QPainter* painter, const model::EvalContext& context) const;
    void renderMotionPaths(const QList<MotionPath>& paths, const model::EvalContext& context,
                           const MotionPathLook& look) const;
    // The rim under the lines is drawn only with drawRim; the painted image grows it from a mask instead.
    void drawMotionPaths(QPainter* painter, const QList<MotionPath>& paths, const model::EvalContext& context,
                         bool drawRim) const;

    // The selected layers' boxes, handles and anchors, from an image kept while they look the same.
    void paintBoxes(QPainter* painter, const model::EvalContext& context) const;
    void drawBoxes(QPainter* painter, const QList<LayerBox>& boxes, bool active) const;

    // A keyframe's square: 6 px, on whole pixels.
    static QRectF keySquare(QPointF centre);
    static void drawKeySquare(QPainter* painter, QPointF centre, const QColor& color);

    ViewerScene* m_scene = nullptr;
    int m_dragMode = 0;
    int m_pendingMode = 0;
    bool m_started = false;
    QPointF m_pressPoint;
    QPointF m_currentPoint;
    QList<LayerDragRecord> m_dragRecords;
    int m_handleIndex = -1;
    // The scaled layer's box at the press, layer space.
    QRectF m_handleBounds;
    QPointF m_grabOffset;
    QRectF m_selectionBounds;
    QList<QLineF> m_snapLines;
    QPointF m_pivot;
    double m_totalAngle = 0.0;
    double m_lastAngle = 0.0;
    model::Id m_keyLayerId = 0;
    double m_keyTime = 0.0;
    bool m_tangentIsOut = false;
    QTransform m_parentToWidgetInverse;

    struct MotionPathCache;
    std::unique_ptr<MotionPathCache> m_pathCache;
    struct BoxImage;
    std::unique_ptr<BoxImage> m_boxCache;
};

} // namespace qv::ui
