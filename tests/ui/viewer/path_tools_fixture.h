/*
 * Fixture for the path-tool tests: a canvas with the path, shape and pen overlays attached to one
 * scene, a red solid in the composition, and helpers that read masks, layers and selection back
 * from the project snapshot. SetUp builds and checks the view, TearDown takes the overlays off
 * before freeing them, and the helpers turn gestures and model state into values the tests can
 * compare. Mask helpers default to the solid when no layer id is given.
 */
#pragma once

// A 960x540 viewer canvas showing a 1920x1080 composition at half size with the path, shape and pen overlays on it
// in the viewer's order, and a 400x200 solid in the middle: layer point (x, y) shows at (380 + x / 2, 220 + y / 2).
#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/vocabulary.h"
#include "canvas_scene_fixture.h"
#include "support/ui_fixtures.h"
#include "support/widget_input.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/path_overlay.h"
#include "ui/viewer/pen_overlay.h"
#include "ui/viewer/shape_overlay.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_scene.h"

#include <QImage>
#include <QPointF>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qv::test {

class PathToolsTest : public CanvasSceneTest
{
protected:
    void SetUp() override
    {
        CanvasSceneTest::SetUp();
        // All three overlays share the fixture's scene, and the pen is also given the path
        // overlay.
        paths = std::make_unique<ui::PathOverlay>(&scene);
        shapes = std::make_unique<ui::ShapeOverlay>(&scene);
        pen = std::make_unique<ui::PenOverlay>(&scene, paths.get());
        // Overlays are added in the order path, shape, pen.
        canvas->addOverlay(paths.get());
        canvas->addOverlay(shapes.get());
        canvas->addOverlay(pen.get());
        canvas->show();
        // The 0.5 view scale is what makes each widget pixel equal two layer or composition pixels
        // in every test below.
        ASSERT_DOUBLE_EQ(scene.viewScale(), 0.5);
        solid =
            project().addSolidLayer(comp, QStringLiteral("Solid"), QSize(400, 200), Qt::red, model::LayerPlacement());
        ASSERT_NE(solid, 0);
        // The solid's layer origin lands at widget (380, 220), so layer (100, 50) shows at (430,
        // 245).
        ASSERT_EQ(onCanvas(QPointF(0, 0)), QPointF(380, 220));
    }

    void TearDown() override
    {
        // The canvas drops its references first, so the overlays are not destroyed while it still
        // holds them; the pen goes before the path overlay it was given.
        for (ui::ImageViewOverlay* overlay : canvas->overlays())
            canvas->removeOverlay(overlay);
        pen.reset();
        shapes.reset();
        paths.reset();
        canvas.reset();
    }

    void click(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(canvas.get(), at, modifiers);
        release(canvas.get(), at, modifiers);
    }

    model::Selection& selection() { return *session.selection(); }
    model::EvalContext context() const { return scene.currentContext(); }
    // Reads from the current snapshot on each call, so it reflects every edit made since the last
    // call.
    const model::Layer* layer(model::Id id) const { return session.project()->snapshot().layerById(comp, id); }

    // Where a point of the solid shows on the canvas.
    QPointF onCanvas(const QPointF& layerPoint) const
    {
        const model::EvalContext c = context();
        // Goes from layer to composition through the layer transform at the scene's current time,
        // then to the widget.
        return (c.layerToCompTransform(*layer(solid)) * scene.compToWidget()).map(layerPoint);
    }

    model::Id addMask(const QList<QPointF>& layerPoints, bool closed = true)
    {
        // Adds the mask with an empty name in add mode and returns the new mask's id.
        return project().addMaskFromPath(comp, solid, model::PathShape::fromPoints(layerPoints, closed), QString(),
                                         model::MaskModeAdd);
    }

    // The solid's layer-space square (100, 50) - (300, 150): on the canvas (430, 245) - (530, 295).
    model::Id addSquareMask(bool closed = true)
    {
        return addMask({QPointF(100, 50), QPointF(300, 50), QPointF(300, 150), QPointF(100, 150)}, closed);
    }

    // Returns an empty shape when the layer or the mask is not found. The path is read at the
    // scene's current time.
    model::PathShape maskPath(model::Id mask, model::Id layerId = 0) const
    {
        const model::Layer* l = layer(layerId ? layerId : solid);
        for (const model::Mask& m : l ? l->masks : QList<model::Mask>()) {
            if (m.id == mask)
                return model::propertyValueAtTime(m.properties, u"path", context().time).value<model::PathShape>();
        }
        return {};
    }

    QList<model::Id> maskIds(model::Id layerId = 0) const
    {
        QList<model::Id> ids;
        // Dereferences the layer without a check, so the layer must exist.
        for (const model::Mask& m : layer(layerId ? layerId : solid)->masks)
            ids.append(m.id);
        return ids;
    }

    void selectMask(model::Id mask)
    {
        selection().setLayers({solid});
        // Selects the solid's layer as well as the mask, which the path tools act on.
        selection().setMasks({model::MaskRef{solid, mask}});
    }

    static model::MaskVertexRef vertexOf(model::Id layerId, model::Id mask, int vertex)
    {
        // The last field is set to true for every reference this builds.
        return model::MaskVertexRef{layerId, mask, vertex, true};
    }

    // The layers of the composition, top first.
    QList<model::Id> layerIds() const
    {
        QList<model::Id> ids;
        for (const auto& entry : session.project()->snapshot().compositionById(comp)->layers)
            ids.append(entry->id);
        return ids;
    }

    static bool near(const QPointF& a, const QPointF& b, double tolerance = 1e-6)
    {
        // Per-axis comparison, inclusive of the tolerance.
        return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
    }

    model::Id solid = 0;
    std::unique_ptr<ui::PathOverlay> paths;
    std::unique_ptr<ui::ShapeOverlay> shapes;
    std::unique_ptr<ui::PenOverlay> pen;
};

} // namespace qv::test
