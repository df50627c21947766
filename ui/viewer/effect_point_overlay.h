// EffectPointOverlay: The point parameters of the selected layers' effects, dragged and picked on the canvas.
#pragma once

#include "model/property_ref.h"
#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTransform>

namespace qv::model {
struct EvalContext;
}

namespace qv::ui {

class ViewerScene;

// One point parameter on the canvas.
struct EffectPoint
{
    // {composition, layer, "effects/<effect id>/<parameter id>"}.
    model::PropertyRef property;
    // The parameter's display name.
    QString label;
    // The value at the context time, in widget coordinates.
    QPointF widgetPos;
    QTransform widgetToLayer;
    // The layer colour.
    QColor color;
    bool locked = false;
    // False when the layer's transform collapses the plane: the point is drawn but cannot be dragged.
    bool movable = true;
};

// A handle for every spatial point of each effect with a selected property; the selection tool drags them. A running
// point pick of the UiState takes the next left click that reaches this overlay, whatever the tool.
class EffectPointOverlay : public ImageViewOverlay, public ToolOverlay
{
public:
    explicit EffectPointOverlay(ViewerScene* scene);
    ~EffectPointOverlay() override;

    void paint(QPainter* painter, ImageView* view) override;
    bool mousePress(QMouseEvent* event, ImageView* view) override;
    void mouseMove(QMouseEvent* event, ImageView* view) override;
    void mouseRelease(QMouseEvent* event, ImageView* view) override;
    bool keyPress(QKeyEvent* event, ImageView* view) override;
    bool cursor(QPointF pos, ImageView* view, QCursor* out) override;

    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

    // Each effect once, in the order its first property was selected; its points in the effect's order.
    QList<EffectPoint> effectPoints(const model::EvalContext& context) const;

private:
    bool pickingPoint() const;
    // Sets the pick's property to the clicked point where it may, then ends the pick.
    void takePick(const model::EvalContext& context, const QPointF& widgetPos);
    // The first point that can be grabbed within reach of a widget position, or null.
    const EffectPoint* grabbablePointAt(const QList<EffectPoint>& points, const QPointF& widgetPos) const;

    ViewerScene* m_scene = nullptr;
    bool m_pressed = false;
    bool m_started = false;
    // A copy of the held point, taken at the press.
    EffectPoint m_held;
    QPointF m_pressPoint;
    QPointF m_grabOffset;
};

} // namespace qv::ui
