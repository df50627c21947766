/*
 * Tests an overlay that draws draggable handles for the point parameters of selected effects over
 * a viewer canvas. The fixture registers a test effect with two point parameters around a number
 * parameter, puts it on a full-frame solid, and wires a ViewerScene to an ImageView that carries
 * the overlay. The tests check which points are listed for a selection, where they land in widget
 * space, and how they are painted. They also cover how a drag becomes one undo entry or is rolled
 * back, when a press may grab a point, how a point pick takes the next click, and where the
 * overlay sits in the viewer's overlay list.
 */
#include "ui/viewer/effect_point_overlay.h"

#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/vocabulary.h"
#include "services/view_request.h"
#include "support/ui_fixtures.h"
#include "support/widget_input.h"
#include "ui/kit/image_view.h"
#include "ui/viewer/path_overlay.h"
#include "ui/viewer/pen_overlay.h"
#include "ui/viewer/shape_overlay.h"
#include "ui/viewer/text_overlay.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/transform_overlay.h"
#include "ui/viewer/view_tool_overlay.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_scene.h"
#include "ui/viewer/viewer_widget.h"

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>

namespace effect_point_overlay_test {
namespace {

using qv::model::Id;
using qv::model::PropertyRef;
using qv::ui::EffectPoint;
using qv::ui::EffectPointOverlay;
using qv::ui::ViewerScene;

// Two spatial points around a plain number; only the points get handles.
const QString kTwoPoints = QStringLiteral("test.effectPointOverlay.twoPoints");

void registerTwoPointEffect()
{
    // The function-local static runs the lambda once per process, so the shared registry is given
    // the descriptor only once however many fixtures are built.
    static const bool registered = [] {
        qv::core::ParamDescriptor start;
        start.key = QStringLiteral("start");
        start.label = QStringLiteral("Start Point");
        start.kind = qv::core::ParamKindPoint;
        start.defaultValue = QPointF(480, 270);
        qv::core::ParamDescriptor amount;
        amount.key = QStringLiteral("amount");
        amount.label = QStringLiteral("Amount");
        amount.kind = qv::core::ParamKindFloat;
        amount.defaultValue = 50.0;
        // Copying start keeps the point kind; only the key, label and default differ.
        qv::core::ParamDescriptor end = start;
        end.key = QStringLiteral("end");
        end.label = QStringLiteral("End Point");
        end.defaultValue = QPointF(1440, 810);
        qv::core::EffectDescriptor descriptor;
        descriptor.id = kTwoPoints;
        descriptor.displayName = QStringLiteral("Two Points");
        descriptor.category = QStringLiteral("Test");
        // Points are expected in this parameter order, start before end, whatever order the
        // selection lists them in.
        descriptor.params = {start, amount, end};
        qv::effects::EffectRegistry::instance().add(descriptor, {}, {});
        return true;
    }();
    (void)registered;
}

bool near(const QPointF& a, const QPointF& b, double tolerance = 1e-6)
{
    // Both axes must be strictly within the tolerance.
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance;
}

QMouseEvent mouseEvent(QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    // On a release the held-buttons state is NoButton because the released button is no longer
    // down; the local and scene positions are the same point.
    return QMouseEvent(type, pos, pos, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                       Qt::NoModifier);
}

// A 960 x 540 canvas showing the 1920 x 1080 composition: widget = composition / 2. A full-frame solid at the
// composition's centre, so its layer space is composition space, carries the two-point effect.
class EffectPointOverlayTest : public qv::test::UiSessionTest
{
protected:
    EffectPointOverlayTest()
    {
        // Registration comes before addEffect so the effect id is known when the effect is added;
        // a failed add leaves effect at 0, which SetUp reports.
        registerTwoPointEffect();
        comp = addComposition();
        session.selection()->setActiveComp(comp);
        solid = addSolid(QStringLiteral("Solid"));
        effect = project().addEffect(comp, solid, kTwoPoints, -1);

        canvas.resize(960, 540);
        // A plain click would otherwise zoom the view.
        canvas.setToggleZoomOnClick(false);
        // The tiny picture is shown as a 1920 x 1080 canvas, so the view maps by canvas size
        // rather than pixel count: 1920 x 1080 fitted into 960 x 540 gives a scale of exactly 0.5.
        QImage picture(96, 54, QImage::Format_RGBA8888_Premultiplied);
        picture.fill(QColor(128, 128, 128));
        canvas.setImage(picture, QSize(1920, 1080));
        // The scene must point at the session, UI state and canvas before the overlay first asks
        // it for a context.
        scene.session = &session;
        scene.uiState = &uiState;
        scene.canvas = &canvas;
        canvas.addOverlay(&overlay);
    }

    void SetUp() override
    {
        UiSessionTest::SetUp();
        // A zero effect id means addEffect failed; the project's last error is printed with the
        // failure.
        ASSERT_NE(effect, 0) << qPrintable(project().lastError());
        // A picture filling the whole widget confirms the half-scale fit that every widget
        // coordinate in these tests relies on.
        ASSERT_EQ(canvas.imageRect(), QRectF(0, 0, 960, 540));
    }

    qv::model::Project& project() { return *session.project(); }

    Id addSolid(const QString& name)
    {
        return project().addSolidLayer(comp, name, QSize(1920, 1080), Qt::red, qv::model::LayerPlacement());
    }

    static PropertyRef param(Id compId, Id layer, Id effectId, const char* id)
    {
        // Builds the path "effects/<effect id>/<key>", for example effect 7 and "start" give
        // "effects/7/start".
        return {compId, layer, QStringLiteral("effects/%1/%2").arg(effectId).arg(QLatin1String(id))};
    }
    PropertyRef param(const char* id) const { return param(comp, solid, effect, id); }

    QPointF valueOf(const PropertyRef& ref)
    {
        // Reads the value through the scene's current context, so expressions and the current time
        // apply; the layer is dereferenced unchecked, so ref must name a layer of the shown
        // composition.
        const qv::model::EvalContext context = scene.currentContext();
        return context.value(*context.composition->layerById(ref.layerId), ref.path).toPointF();
    }

    QList<EffectPoint> points() const { return overlay.effectPoints(scene.currentContext()); }

    Id comp = 0;
    Id solid = 0;
    Id effect = 0;
    qv::ui::ImageView canvas;
    ViewerScene scene;
    // The scene is declared before the overlay, so it already exists when the overlay is given its
    // address.
    EffectPointOverlay overlay{&scene};
};

// Any selected property of an effect brings all its points, once; the number parameter gets none.
TEST_F(EffectPointOverlayTest, SelectedEffectShowsEachOfItsPointsOnce)
{
    EXPECT_TRUE(points().isEmpty());
    // A number parameter and both points are selected, in an order unlike the parameter list, to
    // show that each point appears once and in parameter order.
    session.selection()->setProperties({param("amount"), param("end"), param("start")});
    const QList<EffectPoint> shown = points();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].label, QStringLiteral("Start Point"));
    EXPECT_EQ(shown[0].property, param("start"));
    // The default (480, 270) at half scale gives (240, 135).
    EXPECT_TRUE(near(shown[0].widgetPos, QPointF(240, 135)));
    EXPECT_EQ(shown[1].label, QStringLiteral("End Point"));
    EXPECT_EQ(shown[1].property, param("end"));
    EXPECT_TRUE(near(shown[1].widgetPos, QPointF(720, 405)));
    // The widget-to-layer mapping inverts the placement: (720, 405) maps back to the default
    // (1440, 810).
    EXPECT_TRUE(near(shown[1].widgetToLayer.map(QPointF(720, 405)), QPointF(1440, 810)));
    EXPECT_EQ(shown[0].color,
              scene.layerColor(scene.currentContext(), *scene.currentContext().composition->layerById(solid)));

    // The layer's own transform carries its points along.
    ASSERT_TRUE(project().setValueAtTime({comp, solid, QStringLiteral("transform.position")}, 0.0, QPointF(1060, 590)));
    // Moving the layer from the centre (960, 540) to (1060, 590) shifts it by (100, 50) in the
    // composition, (50, 25) in the widget: (240, 135) becomes (290, 160).
    EXPECT_TRUE(near(points()[0].widgetPos, QPointF(290, 160)));

    // Nothing where layer controls are hidden or in the footage viewer.
    scene.showLayerControls = false;
    EXPECT_TRUE(points().isEmpty());
    scene.showLayerControls = true;
    // Kind 2 is the footage viewer, which shows no effect points.
    scene.viewerKind = 2;
    EXPECT_TRUE(points().isEmpty());
}

TEST_F(EffectPointOverlayTest, OnlyLiveEffectsOfTheShownCompositionGivePoints)
{
    // Each selected reference below breaks exactly one condition, so no condition alone is enough
    // to produce a point.
    const Id otherComp = addComposition(QStringLiteral("Comp 2"));
    session.selection()->setProperties({
        param(otherComp, solid, effect, "start"),                            // another composition
        param(comp, solid, effect + 1000, "start"),                          // an effect that does not exist
        {comp, solid, QStringLiteral("effects/x/start")},                    // no effect id
        {comp, solid, QStringLiteral("transform.position")},                 // not an effect
        {comp, solid + 1000, QStringLiteral("effects/%1/start").arg(effect)} // a layer that does not exist
    });
    EXPECT_TRUE(points().isEmpty());
}

TEST_F(EffectPointOverlayTest, ExpressionDrivenPointIsDrawnAtItsResult)
{
    session.selection()->setProperties({param("start")});
    // The expression overrides the default; (100, 200) at half scale is drawn at (50, 100).
    ASSERT_TRUE(project().setExpression(param("start"), QStringLiteral("[100, 200]")));
    // The context needs an evaluator for the expression result to be used rather than the stored
    // value.
    ASSERT_NE(scene.currentContext().evaluator, nullptr);
    EXPECT_TRUE(near(points()[0].widgetPos, QPointF(50, 100)));
}

TEST_F(EffectPointOverlayTest, LayerViewerShowsOnlyItsLayersPoints)
{
    const Id other = addSolid(QStringLiteral("Other"));
    const Id otherEffect = project().addEffect(comp, other, kTwoPoints, -1);
    // The second solid is moved to the composition's origin, so in the composition viewer its
    // points sit well away from the first solid's.
    ASSERT_TRUE(project().setValueAtTime({comp, other, QStringLiteral("transform.position")}, 0.0, QPointF(0, 0)));
    session.selection()->setProperties({param("start"), param(comp, other, otherEffect, "start")});
    // Two points for each of the two selected effects.
    ASSERT_EQ(points().size(), 4);

    // Kind 1 with a layer id shows that layer alone; only its effect's points remain.
    scene.viewerKind = 1;
    scene.viewerLayerId = other;
    const QList<EffectPoint> shown = points();
    ASSERT_EQ(shown.size(), 2);
    for (const EffectPoint& point : shown)
        EXPECT_EQ(point.property.layerId, other);
    // The layer viewer shows layer pixels: the layer's position does not move the point.
    EXPECT_TRUE(near(shown[0].widgetPos, QPointF(240, 135)));
}

// The handles and labels are painted, a locked layer's too, and nowhere else.
TEST_F(EffectPointOverlayTest, PaintsEveryHandleWithItsLabel)
{
    // The layer is locked to show that locking stops grabbing (see the press test) but not
    // painting.
    ASSERT_TRUE(project().setLayerSwitch(comp, solid, qv::model::LayerSwitchLocked, true));
    session.selection()->setProperties({param("start")});
    const QImage shot = canvas.grab().toImage();
    // The background is sampled at the canvas centre, between the two handles, where nothing is
    // drawn.
    const QColor background = shot.pixelColor(600, 300);
    auto differs = [&](int x, int y) { return shot.pixelColor(x, y) != background; };
    // Six pixels right of the start point's centre lies on the handle's circle, nine pixels above
    // it on the tick, and the label is searched for in the box below and to the right.
    EXPECT_TRUE(differs(246, 135)) << "circle";
    EXPECT_TRUE(differs(240, 126)) << "tick";
    bool labelInk = false;
    for (int x = 252; x < 300 && !labelInk; ++x)
        for (int y = 142; y < 156 && !labelInk; ++y)
            labelInk = differs(x, y);
    EXPECT_TRUE(labelInk);
    EXPECT_TRUE(differs(726, 405)) << "the end point";
    EXPECT_FALSE(differs(480, 270)) << "nothing between them";
}

// A press on a point without 3 px of movement is no edit; a drag is one undo entry that keeps the grab offset.
TEST_F(EffectPointOverlayTest, DragIsOneUndoEntryOpenedAfterThreePixels)
{
    session.selection()->setProperties({param("start")});
    const QStringList before = project().historyLabels();
    QSignalSpy interactions(&scene, &ViewerScene::interactionChanged);

    // The press is 3 px right of the handle's centre, well inside the grab radius; the move to 245
    // is only 2 px, below the 3 px threshold, so no edit starts.
    qv::test::press(&canvas, QPointF(243, 135));
    qv::test::moveTo(&canvas, QPointF(245, 135));
    qv::test::release(&canvas, QPointF(245, 135));
    EXPECT_EQ(project().historyLabels(), before);
    // No interaction began, so the scene never signalled a change.
    EXPECT_EQ(interactions.count(), 0);
    EXPECT_EQ(valueOf(param("start")), QPointF(480, 270));

    // The drag moves the pointer by (100, 50) widget pixels, (200, 100) in the composition: (480,
    // 270) becomes (680, 370). Keeping the 3 px grab offset is what keeps x at 680 rather than
    // (343 - 3 px offset ignored) 686.
    qv::test::drag(&canvas, {QPointF(243, 135), QPointF(293, 160), QPointF(343, 185)});
    EXPECT_TRUE(near(valueOf(param("start")), QPointF(680, 370)));
    EXPECT_EQ(project().historyLabels().size(), before.size() + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Move Effect Point"));
    // One signal when the drag starts interacting and one when it ends.
    EXPECT_EQ(interactions.count(), 2);
    EXPECT_FALSE(scene.interacting);
}

TEST_F(EffectPointOverlayTest, EscapeRollsTheDragBack)
{
    session.selection()->setProperties({param("end")});
    const QStringList before = project().historyLabels();
    // Pressing on the end point and moving 40 px right moves it 80 composition pixels, to (1520,
    // 810), while the button is still down.
    qv::test::press(&canvas, QPointF(720, 405));
    qv::test::moveTo(&canvas, QPointF(760, 405));
    EXPECT_TRUE(near(valueOf(param("end")), QPointF(1520, 810))) << "the picture follows the drag";
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The overlay asks for Escape only while a drag is live.
    EXPECT_TRUE(overlay.wantsKey(escape));
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_FALSE(overlay.wantsKey(escape));
    EXPECT_EQ(valueOf(param("end")), QPointF(1440, 810));
    EXPECT_FALSE(scene.interacting);
    // The release after Escape adds no history entry because the drag was already rolled back.
    qv::test::release(&canvas, QPointF(760, 405));
    EXPECT_EQ(project().historyLabels(), before);

    // After the project was replaced the batch is gone: stop releases the interaction and leaves the project alone.
    qv::test::press(&canvas, QPointF(720, 405));
    qv::test::moveTo(&canvas, QPointF(760, 405));
    // With true the overlay drops the gesture without touching the project: the batch stays open
    // and the dragged value stays, so the test cancels the batch itself.
    overlay.stop(true);
    EXPECT_FALSE(scene.interacting);
    EXPECT_TRUE(project().isInBatch());
    EXPECT_TRUE(near(valueOf(param("end")), QPointF(1520, 810)));
    project().cancelBatch();
    qv::test::release(&canvas, QPointF(760, 405));
    EXPECT_EQ(project().historyLabels(), before) << "a release after stop records nothing";
}

// Only the selection tool grabs, only an unlocked point, only within 9 px, and never while a text is edited.
TEST_F(EffectPointOverlayTest, PressGrabsOnlyWhereTheSelectionToolMay)
{
    session.selection()->setProperties({param("start")});
    // Each probe presses and then releases so no gesture is left open between probes.
    auto claims = [&](QPointF pos) {
        QMouseEvent press = mouseEvent(QEvent::MouseButtonPress, pos);
        const bool claimed = overlay.mousePress(&press, &canvas);
        QMouseEvent release = mouseEvent(QEvent::MouseButtonRelease, pos);
        overlay.mouseRelease(&release, &canvas);
        return claimed;
    };
    auto crossCursor = [&](QPointF pos) {
        QCursor cursor;
        // The cursor call must both claim the position and choose the cross shape.
        return overlay.cursor(pos, &canvas, &cursor) && cursor.shape() == Qt::CrossCursor;
    };
    // 9 px from the handle's centre still grabs; 10 px does not.
    EXPECT_TRUE(claims(QPointF(249, 135)));
    EXPECT_TRUE(crossCursor(QPointF(249, 135)));
    EXPECT_FALSE(claims(QPointF(250, 135)));
    EXPECT_FALSE(crossCursor(QPointF(250, 135)));

    QMouseEvent right = mouseEvent(QEvent::MouseButtonPress, QPointF(240, 135), Qt::RightButton);
    // Only the left button grabs.
    EXPECT_FALSE(overlay.mousePress(&right, &canvas));

    // Under any tool but selection the handles neither grab nor change the cursor.
    uiState.setToolId(qv::ui::ToolIds::rotate);
    EXPECT_FALSE(claims(QPointF(240, 135)));
    EXPECT_FALSE(crossCursor(QPointF(240, 135)));
    uiState.setToolId(qv::ui::ToolIds::selection);

    // Text editing of the solid blocks grabbing; zero ids end it again.
    uiState.setTextEditing(solid, 0, 0);
    EXPECT_FALSE(claims(QPointF(240, 135)));
    uiState.setTextEditing(0, 0, 0);

    // A locked layer's point is painted but cannot be grabbed.
    ASSERT_TRUE(project().setLayerSwitch(comp, solid, qv::model::LayerSwitchLocked, true));
    EXPECT_FALSE(claims(QPointF(240, 135)));
    EXPECT_FALSE(crossCursor(QPointF(240, 135)));
}

// A layer scaled to nothing has no way back from the widget: its points show but cannot be dragged.
TEST_F(EffectPointOverlayTest, CollapsedLayerPointCannotBeDragged)
{
    session.selection()->setProperties({param("start")});
    // An x scale of zero collapses the layer, so no widget position can be mapped back into layer
    // space.
    ASSERT_TRUE(project().setValueAtTime({comp, solid, QStringLiteral("transform.scale")}, 0.0, QPointF(0, 100)));
    const QList<EffectPoint> shown = points();
    ASSERT_EQ(shown.size(), 2);
    // The point is still listed but marked immovable, and a press right on it is refused.
    EXPECT_FALSE(shown[0].movable);
    QMouseEvent press = mouseEvent(QEvent::MouseButtonPress, shown[0].widgetPos);
    EXPECT_FALSE(overlay.mousePress(&press, &canvas));
}

// The pick takes the next left click whatever the tool, sets the property where it may, and ends either way.
TEST_F(EffectPointOverlayTest, PointPickTakesTheNextClickAndEnds)
{
    const Id otherComp = addComposition(QStringLiteral("Comp 2"));
    const Id other = addSolid(QStringLiteral("Other"));
    const Id otherEffect = project().addEffect(comp, other, kTwoPoints, -1);
    struct Case
    {
        const char* what;
        QString tool;
        PropertyRef property;
        std::function<void()> setup;
        bool sets;
    };
    // The no-op setup for cases that need no extra state.
    const auto nothing = [] {};
    const QList<Case> cases{
        {"selection tool", qv::ui::ToolIds::selection, param("start"), nothing, true},
        {"pen tool", qv::ui::ToolIds::pen, param("start"), nothing, true},
        {"star tool", qv::ui::ToolIds::star, param("end"), nothing, true},
        {"text tool while editing", qv::ui::ToolIds::text, param("start"), [&] { uiState.setTextEditing(solid, 0, 0); },
         true},
        {"another composition", qv::ui::ToolIds::selection, param(otherComp, solid, effect, "start"), nothing, false},
        {"locked layer", qv::ui::ToolIds::selection, param("start"),
         [&] { project().setLayerSwitch(comp, solid, qv::model::LayerSwitchLocked, true); }, false},
        {"footage viewer", qv::ui::ToolIds::selection, param("start"), [&] { scene.viewerKind = 2; }, false},
        {"layer viewer of another layer", qv::ui::ToolIds::selection, param("start"),
         [&] {
             // The layer viewer shows another layer, so a property of the solid is off the view
             // and the pick leaves it unchanged.
             scene.viewerKind = 1;
             scene.viewerLayerId = other;
         },
         false},
        {"layer viewer of its layer", qv::ui::ToolIds::selection, param(comp, other, otherEffect, "start"),
         [&] {
             // Here the picked property belongs to the layer the viewer shows, so the click sets
             // it.
             scene.viewerKind = 1;
             scene.viewerLayerId = other;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uiState.setToolId(c.tool);
        c.setup();
        // Recorded before the pick so a refused case can be compared against it.
        const QPointF before = valueOf(c.property);
        QSignalSpy finished(&uiState, &qv::ui::UiState::pointPickFinished);
        uiState.requestPointPick(c.property);
        // The click at (100, 50) is (200, 100) in the composition and, in the layer viewer, in the
        // centred layer's pixels too.
        qv::test::press(&canvas, QPointF(100, 50));
        qv::test::release(&canvas, QPointF(100, 50));
        // The pick ends and signals once whether or not it set the property.
        EXPECT_FALSE(uiState.isPickingPoint());
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(valueOf(c.property), c.sets ? QPointF(200, 100) : before);

        // The click after the pick is an ordinary click again.
        const QPointF afterPick = valueOf(c.property);
        // The second click lies far from any handle, so it must not change the value once the pick
        // is over.
        qv::test::press(&canvas, QPointF(300, 200));
        qv::test::release(&canvas, QPointF(300, 200));
        EXPECT_EQ(valueOf(c.property), afterPick);

        // State changed by a case's setup is reset here so the next case starts from the
        // composition viewer with an unlocked, unedited layer.
        uiState.setTextEditing(0, 0, 0);
        project().setLayerSwitch(comp, solid, qv::model::LayerSwitchLocked, false);
        scene.viewerKind = 0;
        scene.viewerLayerId = 0;
    }
}

TEST_F(EffectPointOverlayTest, EscapeEndsAPickWithoutSettingIt)
{
    // A pick is requested with nothing selected, so no handle is shown anywhere.
    uiState.requestPointPick(param("start"));
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(overlay.wantsKey(escape));
    QCursor cursor;
    // During a pick the cross cursor is offered anywhere, even far from every handle.
    EXPECT_TRUE(overlay.cursor(QPointF(700, 10), &canvas, &cursor));
    EXPECT_EQ(cursor.shape(), Qt::CrossCursor);
    // Escape ends the pick without writing the default over with any point.
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_FALSE(uiState.isPickingPoint());
    EXPECT_FALSE(overlay.wantsKey(escape));
    EXPECT_EQ(valueOf(param("start")), QPointF(480, 270));
}

// In the viewer the pick is asked before every editing overlay and after the hand and zoom overlay, which takes
// the click first with its own tools.
TEST_F(EffectPointOverlayTest, ViewerAsksThePickBeforeTheEditingOverlays)
{
    qv::ui::ToolSettings settings;
    qv::ui::ViewerWidget viewer;
    // Requests from the viewer are swallowed so the test needs nothing to serve them.
    viewer.requestSink = [](const qv::services::ViewRequest&) {};
    viewer.resize(800, 520);
    viewer.show();
    viewer.setContext(context, &settings);

    // Holds the canvas overlays in list order; the assertions below compare positions in that
    // list.
    const QList<qv::ui::ImageViewOverlay*> order = viewer.canvas()->overlays();
    // The tag carries a type as a value into the generic lambda; it returns the first overlay of
    // that type, or -1 when there is none.
    auto indexOf = [&](auto typeTag) {
        using Type = typename decltype(typeTag)::type;
        for (qsizetype i = 0; i < order.size(); ++i)
            if (dynamic_cast<Type*>(order[i]))
                return i;
        return qsizetype(-1);
    };
    const qsizetype points = indexOf(std::type_identity<EffectPointOverlay>());
    ASSERT_GE(points, 0);
    // The hand and zoom overlay is last in the list and the effect point overlay second to last.
    EXPECT_EQ(indexOf(std::type_identity<qv::ui::ViewToolOverlay>()), order.size() - 1);
    EXPECT_EQ(points, order.size() - 2);
    for (const qsizetype editing :
         {indexOf(std::type_identity<qv::ui::TransformOverlay>()), indexOf(std::type_identity<qv::ui::PathOverlay>()),
          indexOf(std::type_identity<qv::ui::ShapeOverlay>()), indexOf(std::type_identity<qv::ui::PenOverlay>()),
          indexOf(std::type_identity<qv::ui::TextOverlay>())}) {
        // Each editing overlay must exist and come before the effect point overlay in the list.
        EXPECT_GE(editing, 0);
        EXPECT_LT(editing, points);
    }

    // A click on the layer with the selection tool goes to the pick.
    QImage picture(96, 54, QImage::Format_RGBA8888_Premultiplied);
    // A solid picture makes the click land on visible content, where a selection click would
    // otherwise select a layer.
    picture.fill(Qt::red);
    viewer.canvas()->setImage(picture, QSize(1920, 1080));
    ASSERT_TRUE(viewer.scene()->canvas);
    // Clearing the layer selection makes any selection by the transform overlay visible at the
    // end.
    session.selection()->setLayers({});
    uiState.requestPointPick(param("start"));
    // Clicking off the centre gives a point that differs from the default.
    const QPointF click = viewer.canvas()->imageRect().center() + QPointF(20, 10);
    qv::test::press(viewer.canvas(), click);
    qv::test::release(viewer.canvas(), click);
    EXPECT_FALSE(uiState.isPickingPoint());
    // widgetToComp gives the expected value at whatever scale the 800 x 520 viewer picked; the
    // looser tolerance allows for that scale not being a round half.
    EXPECT_TRUE(near(valueOf(param("start")), viewer.scene()->widgetToComp(click), 1e-3));
    EXPECT_TRUE(session.selection()->layers().isEmpty()) << "the transform overlay never saw the click";
}

} // namespace
} // namespace effect_point_overlay_test
