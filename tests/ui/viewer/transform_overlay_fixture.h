/*
 * Sets up transform-overlay tests on top of CanvasSceneTest: a TransformOverlay on the scene is
 * added to the canvas, the canvas is shown, and setup asserts the half-scale fit that puts
 * composition (1920, 1080) at widget (960, 540). Helpers read layer properties through the scene's
 * current EvalContext, write them at time 0 through the project, map layer-space points to widget
 * coordinates, and fetch the overlay's box for one layer.
 */
#pragma once

// The transform overlay on the fitted canvas, driven through the scene as the viewer widget drives it.
#include "canvas_scene_fixture.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property_ref.h"
#include "support/ui_fixtures.h"
#include "support/widget_input.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/transform_overlay.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_scene.h"

#include <QImage>
#include <QPointF>
#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

class TransformOverlayTest : public CanvasSceneTest
{
protected:
    void SetUp() override
    {
        CanvasSceneTest::SetUp();
        overlay = std::make_unique<ui::TransformOverlay>(&scene);
        canvas->addOverlay(overlay.get());
        canvas->show();
        // Every widget coordinate in the tests depends on this fit: widget = composition × 0.5.
        ASSERT_DOUBLE_EQ(scene.viewScale(), 0.5);
        ASSERT_EQ(scene.compToWidget().map(QPointF(1920, 1080)), QPointF(960, 540));
    }

    void TearDown() override
    {
        // The overlay is taken off the canvas before it is destroyed, and the canvas is reset
        // after it.
        canvas->removeOverlay(overlay.get());
        overlay.reset();
        canvas.reset();
    }

    model::Selection& selection() { return *session.selection(); }
    model::EvalContext context() const { return scene.currentContext(); }

    // A solid centred in the composition.
    model::Id addSolid(const QSize& size, const QColor& color = Qt::red)
    {
        return project().addSolidLayer(comp, QStringLiteral("Solid"), size, color, model::LayerPlacement());
    }

    // Reads a new snapshot on each call, so it sees the latest edits. Callers dereference the
    // result without checking it.
    const model::Layer* layer(model::Id id) const { return session.project()->snapshot().layerById(comp, id); }

    QVariant value(model::Id id, const QString& path) const { return context().value(*layer(id), path); }
    QPointF point(model::Id id, const QString& path) const { return value(id, path).toPointF(); }

    bool set(model::Id id, const QString& path, const QVariant& v)
    {
        // All edits go in at time 0.0, which is the time the tests read values at.
        return project().setValueAtTime({comp, id, path}, 0.0, v);
    }

    // Where a layer-space point of the layer shows on the canvas.
    QPointF widgetPoint(model::Id id, const QPointF& layerPoint) const
    {
        const model::EvalContext c = context();
        // QTransform multiplication applies the left operand first: layer to composition, then
        // composition to widget.
        return (c.layerToCompTransform(*layer(id)) * scene.compToWidget()).map(layerPoint);
    }

    ui::TransformOverlay::LayerBox box(model::Id id) const
    {
        // If the overlay has no box for the id, the test records a failure and gets a default
        // LayerBox back.
        for (const auto& b : overlay->layerBoxes(context())) {
            if (b.layerId == id)
                return b;
        }
        ADD_FAILURE() << "no box for layer " << id;
        return {};
    }

    std::unique_ptr<ui::TransformOverlay> overlay;
};

} // namespace qv::test
