// ViewerScene: the hub every tool overlay of a viewer shares. The active composition's evaluation context, the
// transforms between layers, the composition and the canvas, the editable paths, layer picking, the undoable drag,
// pens and cursors, and the viewer's view options.
#pragma once

#include "model/id.h"
#include "model/path_shape.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <functional>

class QCursor;
class QPen;

namespace qv::model {
struct EvalContext;
struct Layer;
struct ShapeNode;
class Project;
class Selection;
} // namespace qv::model

namespace qv::services {
class Session;
}

namespace qv::ui {

class ImageView;
class ToolSettings;
class UiState;

// One editable mask or shape path of the viewer.
struct PathTarget
{
    model::Id layerId = 0;
    // The mask id, or the id of the shape layer's path element.
    model::Id pathId = 0;
    bool isMask = false;
    // The layer is locked, or for a mask the mask is.
    bool locked = false;
    // A selected mask or one with a selected vertex; every mask in the layer viewer; every shape path.
    bool active = false;
    // "masks/<id>/path" or "contents/<id>/path".
    QString propertyPath;
    model::PathShape path;
    // Path space to composition space.
    QTransform transform;
    QColor color;
};

class ViewerScene : public QObject
{
    Q_OBJECT

public:
    explicit ViewerScene(QObject* parent = nullptr);
    ~ViewerScene() override;

    // --- Set by the viewer widget; not owned

    services::Session* session = nullptr;
    UiState* uiState = nullptr;
    ImageView* canvas = nullptr;
    ToolSettings* toolSettings = nullptr;

    // --- View options (the viewer widget's setters keep them; overlays change a few and emit viewOptionsEdited)

    // A services::Resolution value.
    int resolution = 0;
    bool transparencyGrid = false;
    bool roiEnabled = false;
    // Content pixels.
    QRect roi;
    bool titleActionSafe = false;
    bool showGrid = false;
    int gridSpacing = 100;
    bool showRulers = false;
    bool showGuides = true;
    bool lockGuides = false;
    bool snapToGuides = true;
    bool snapToGrid = false;
    bool showLayerControls = true;
    // 0 RGB, 1 Red, 2 Green, 3 Blue, 4 Alpha, 5 RGB Straight.
    int channel = 0;
    // Stops, -10 .. 10.
    double exposure = 0.0;
    // Keyframes shown on each side of the current time on motion paths; 0 shows all.
    int motionPathKeyframes = 0;
    // 0 composition, 1 layer, 2 footage.
    int viewerKind = 0;
    model::Id viewerLayerId = 0;
    // The next drag on the canvas draws the region of interest.
    bool roiPending = false;
    // Shows a status message; installed by the viewer widget.
    std::function<void(const QString&)> messageCallback;
    bool interacting = false;

    // --- Accessors; null or 0 without a session

    model::Project* project() const;
    model::Selection* selection() const;
    model::Id activeCompId() const;
    double currentTime() const;
    // The active composition at the current time; its composition is null when none is active.
    model::EvalContext currentContext() const;

    // --- Coordinates

    // Content pixels to canvas widget coordinates; the identity without a canvas showing a picture.
    QTransform compToWidget() const;
    QPointF widgetToComp(const QPointF& point) const;
    // Widget pixels per content pixel; 1 without a picture.
    double viewScale() const;
    QSizeF contentSize(const model::EvalContext& context) const;
    // The identity in the layer viewer.
    QTransform layerToComp(const model::EvalContext& context, const model::Layer& layer) const;
    QTransform parentToComp(const model::EvalContext& context, const model::Layer& layer) const;

    // --- Paths and picking

    // Rebuilt on every call: layer by layer, the masks, then the shape paths depth first.
    QList<PathTarget> pathTargets(const model::EvalContext& context) const;
    // False without a project or for a locked target.
    bool setPathValue(const PathTarget& target, const model::PathShape& path);
    // The layer under a composition point; a locked layer passes the click to the unlocked one under it by box.
    model::Id pickLayer(const model::EvalContext& context, QPointF compPoint) const;

    // --- The undoable drag: one batch, one undo entry

    // Widget pixels a press must travel before the overlays open the interaction; a shorter click edits nothing.
    static constexpr double dragThreshold = 3.0;
    void beginInteraction(const QString& label);
    void commitInteraction();
    void cancelInteraction();
    // After the project was replaced: closes the interaction without touching the project.
    void releaseInteraction();

    // --- Drawing

    static QPen handlePen(const QColor& color, double width);
    static QPen shadowPen(double width);
    static QCursor toolCursor(const QString& iconName, QPoint hotSpot);
    QColor layerColor(const model::EvalContext& context, const model::Layer& layer) const;
    void updateCanvas();

signals:
    void editTextRequested(qv::model::Id layerId, QPointF widgetPos);
    void layerViewRequested(qv::model::Id layerId);
    void interactionChanged(bool interactive);
    void viewOptionsEdited();

private:
    void appendShapePaths(const model::EvalContext& context, const model::Layer& layer,
                          const QList<model::ShapeNode>& nodes, const QString& prefix, const QTransform& groups,
                          const QTransform& layerTransform, const QColor& color, QList<PathTarget>* targets) const;
};

} // namespace qv::ui
