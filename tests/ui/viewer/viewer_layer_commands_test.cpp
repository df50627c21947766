// The viewer's layer commands: what each writes, that each is one undo step, and which layers they leave alone.
#include "viewer_widget_fixture.h"

#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/property.h"
#include "ui/viewer/viewer_scene.h"

#include <QLineF>

namespace viewer_layer_commands_test {
namespace {

using qv::model::Id;

// Binds the viewer to comp, with requests recorded, before every test, so that each command acts
// on a composition viewer.
class ViewerLayerCommandsTest : public qv::test::ViewerWidgetTest
{
protected:
    void SetUp() override
    {
        ViewerWidgetTest::SetUp();
        recordRequests();
        viewer->setContext(context, nullptr);
        settle();
    }

    qv::model::Project& project() { return *session.project(); }

    // Adds a blue solid of the given size to comp with a default placement and returns its id.
    Id addSolid(QSize size)
    {
        return project().addSolidLayer(comp, QStringLiteral("Solid"), size, Qt::blue, qv::model::LayerPlacement());
    }

    // Writes one transform property at time 0 through the path "transform.<name>". A failed ASSERT
    // here only returns from this helper, but it still marks the test as failed.
    void set(Id layer, const QString& name, const QVariant& value)
    {
        ASSERT_TRUE(project().setValueAtTime({comp, layer, QStringLiteral("transform.") + name}, 0.0, value));
    }

    // Looks the layer up in a fresh snapshot, so later reads see earlier writes.
    const qv::model::Layer& layer(Id id) const { return *session.project()->snapshot().layerById(comp, id); }

    QPointF point(Id id, const char* name) const
    {
        return qv::model::propertyValueAtTime(layer(id).transform, QString::fromLatin1(name), 0.0).toPointF();
    }

    double number(Id id, const char* name) const
    {
        return qv::model::propertyValueAtTime(layer(id).transform, QString::fromLatin1(name), 0.0).toDouble();
    }

    // Where a point of the layer's own space is in the composition now.
    QPointF inComp(Id id, QPointF layerPoint) const
    {
        // Evaluating the whole snapshot at time 0 brings any parent's transform into the
        // layer-to-composition mapping.
        const qv::model::EvalContext evaluated(session.project()->snapshot(), comp, 0.0);
        return evaluated.layerToCompTransform(layer(id)).map(layerPoint);
    }

    void select(const QList<Id>& layers) { session.selection()->setLayers(layers); }
};

// The 1e-6 tolerance absorbs rounding from the transform arithmetic.
void expectNear(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
}

// With the anchor and the position both at the origin, centring the anchor moves both to (960,
// 540). The layer's own origin therefore still maps to composition (0, 0), so the picture stays
// put.
TEST_F(ViewerLayerCommandsTest, CenterAnchorPointKeepsThePictureInPlaceAndUndoesAsOneStep)
{
    set(solid, QStringLiteral("anchorPoint"), QPointF(0, 0));
    set(solid, QStringLiteral("position"), QPointF(0, 0));
    select({solid});

    viewer->centerAnchorPoint();

    expectNear(point(solid, "anchorPoint"), {960, 540});
    expectNear(point(solid, "position"), {960, 540});
    expectNear(inComp(solid, {0, 0}), {0, 0});
    EXPECT_EQ(project().undoText(), QStringLiteral("Center Anchor Point in Layer Content"));
    // A single undo restores both properties, which proves that they changed in one step.
    ASSERT_TRUE(project().undo());
    expectNear(point(solid, "anchorPoint"), {0, 0});
    expectNear(point(solid, "position"), {0, 0});
}

TEST_F(ViewerLayerCommandsTest, FitToCompScalesAndCentresTheContent)
{
    struct Case
    {
        QSize size;
        // 0 fits both axes, 1 fits the width and 2 fits the height, as the labels pair them.
        int how;
        QPointF scale;
        const char* label;
    };
    // Worked against 1920x1080: a width of 960 needs 200% on both axes; a 1000x1000 solid fitted
    // whole gets 192 by 108, scaled per axis; a height of 270 needs 400%.
    const Case cases[] = {
        {{960, 540}, 1, {200, 200}, "Fit to Comp Width"},
        {{1000, 1000}, 0, {192, 108}, "Fit to Comp"},
        {{960, 270}, 2, {400, 400}, "Fit to Comp Height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case uses a fresh solid that is rotated and moved off centre, so that the rotation
        // reset and the centring both show.
        const Id layerId = addSolid(c.size);
        set(layerId, QStringLiteral("rotation"), 30.0);
        set(layerId, QStringLiteral("position"), QPointF(100, 50));
        select({layerId});

        viewer->fitLayersToComp(c.how);

        expectNear(point(layerId, "scale"), c.scale);
        EXPECT_DOUBLE_EQ(number(layerId, "rotation"), 0.0);
        // The content's centre, half its size in the layer's own space, must land on the
        // composition centre.
        expectNear(inComp(layerId, QPointF(c.size.width() / 2.0, c.size.height() / 2.0)), {960, 540});
        EXPECT_EQ(project().undoText(), QString::fromLatin1(c.label));
    }
}

TEST_F(ViewerLayerCommandsTest, FlipNegatesOneAxisAndTwiceRestores)
{
    set(solid, QStringLiteral("scale"), QPointF(50, 80));
    select({solid});

    // true negates x, false negates y; two horizontal flips give back the starting scale.
    viewer->flipLayers(true);
    expectNear(point(solid, "scale"), {-50, 80});
    viewer->flipLayers(true);
    expectNear(point(solid, "scale"), {50, 80});
    viewer->flipLayers(false);
    expectNear(point(solid, "scale"), {50, -80});
    EXPECT_EQ(project().undoText(), QStringLiteral("Flip Vertical"));
}

TEST_F(ViewerLayerCommandsTest, ResetPutsANullAtTheCentreWithItsAnchorAtTheOrigin)
{
    const Id null = addNullLayer(comp);
    set(null, QStringLiteral("anchorPoint"), QPointF(30, 40));
    set(null, QStringLiteral("position"), QPointF(5, 6));
    set(null, QStringLiteral("scale"), QPointF(-20, 300));
    set(null, QStringLiteral("rotation"), 45.0);
    set(null, QStringLiteral("opacity"), 10.0);
    select({null});

    // On a null, reset puts the anchor at 0, the position at the composition centre, scale at 100,
    // rotation at 0 and opacity at 100.
    viewer->resetLayerTransform();

    expectNear(point(null, "anchorPoint"), {0, 0});
    expectNear(point(null, "position"), {960, 540});
    expectNear(point(null, "scale"), {100, 100});
    EXPECT_DOUBLE_EQ(number(null, "rotation"), 0.0);
    EXPECT_DOUBLE_EQ(number(null, "opacity"), 100.0);
    EXPECT_EQ(project().undoText(), QStringLiteral("Reset Transform"));
}

TEST_F(ViewerLayerCommandsTest, CenterInViewTurnsTheMoveIntoARotatedParentsSpace)
{
    const Id parent = addNullLayer(comp);
    set(parent, QStringLiteral("rotation"), 90.0);
    set(parent, QStringLiteral("position"), QPointF(300, 200));
    const Id child = addSolid(QSize(200, 100));
    ASSERT_TRUE(project().setLayerParent(comp, child, parent, true, 0.0));
    set(child, QStringLiteral("position"), QPointF(40, -70));
    select({child});
    // The composition point under the canvas centre, which is where the child's content centre
    // should go.
    const QPointF target =
        viewer->scene()->widgetToComp(QPointF(viewer->canvas()->width() / 2.0, viewer->canvas()->height() / 2.0));

    // The child must start more than 100 units away, so that the later check proves a real move.
    ASSERT_GT(QLineF(inComp(child, {100, 50}), target).length(), 100.0);

    // The content centre (100, 50) of the 200x100 child must reach the target, although the
    // child's position is expressed in its 90°-rotated parent's space.
    viewer->centerInView();

    expectNear(inComp(child, {100, 50}), target);
    EXPECT_EQ(project().undoText(), QStringLiteral("Center In View"));
}

TEST_F(ViewerLayerCommandsTest, ASeparatedPositionGetsBothAxesInOneStep)
{
    set(solid, QStringLiteral("anchorPoint"), QPointF(0, 0));
    // With position separated, the command has to write xPosition and yPosition instead of
    // position.
    ASSERT_TRUE(project().setPositionSeparated(comp, solid, true));
    set(solid, QStringLiteral("xPosition"), 0.0);
    set(solid, QStringLiteral("yPosition"), 0.0);
    select({solid});

    // Both axes get 960 and 540, and a single undo restores both to 0.
    viewer->centerAnchorPoint();

    EXPECT_DOUBLE_EQ(number(solid, "xPosition"), 960.0);
    EXPECT_DOUBLE_EQ(number(solid, "yPosition"), 540.0);
    ASSERT_TRUE(project().undo());
    EXPECT_DOUBLE_EQ(number(solid, "xPosition"), 0.0);
    EXPECT_DOUBLE_EQ(number(solid, "yPosition"), 0.0);
}

TEST_F(ViewerLayerCommandsTest, LockedAndSoundLayersAreNeverChanged)
{
    const Id locked = addSolid(QSize(100, 100));
    ASSERT_TRUE(project().setLayerSwitch(comp, locked, qv::model::LayerSwitchLocked, true));
    const Id sound = addSoundLayer(comp);
    ASSERT_NE(sound, 0);
    set(solid, QStringLiteral("scale"), QPointF(50, 50));
    set(locked, QStringLiteral("scale"), QPointF(50, 50));

    select({locked, solid});
    // One editable layer is enough: the flip changes the solid and skips the locked layer.
    ASSERT_TRUE(viewer->hasEditableLayers());
    viewer->flipLayers(true);
    expectNear(point(solid, "scale"), {-50, 50});
    expectNear(point(locked, "scale"), {50, 50});

    // With only a locked layer and a sound layer selected, no command adds an undo entry, as the
    // unchanged undo text shows.
    select({locked, sound});
    EXPECT_FALSE(viewer->hasEditableLayers());
    const QString before = project().undoText();
    viewer->flipLayers(true);
    viewer->resetLayerTransform();
    viewer->fitLayersToComp(0);
    EXPECT_EQ(project().undoText(), before);
    expectNear(point(locked, "scale"), {50, 50});
}

TEST_F(ViewerLayerCommandsTest, ClearGuidesEmptiesThemAsOneStepAndIgnoresACompositionWithout)
{
    // With no guides, clearing adds no undo step.
    const QString before = project().undoText();
    viewer->clearGuides();
    EXPECT_EQ(project().undoText(), before);

    qv::model::Guide guide;
    guide.position = 100;
    // Two guides at the same position are set, then removed as one step labelled Change Guides.
    ASSERT_TRUE(project().setGuides(comp, {guide, guide}));
    viewer->clearGuides();
    EXPECT_TRUE(project().snapshot().compositionById(comp)->guides.isEmpty());
    EXPECT_EQ(project().undoText(), QStringLiteral("Change Guides"));
}

TEST_F(ViewerLayerCommandsTest, NudgeMovesTheSelectedLayersUnlessATextIsBeingEdited)
{
    uiState.setToolId(QStringLiteral("selection"));
    set(solid, QStringLiteral("position"), QPointF(100, 100));
    select({solid});
    ASSERT_TRUE(viewer->canNudge());

    // Nudging adds the offset to position: (100, 100) becomes (110, 99).
    viewer->nudge(QPointF(10, -1));
    expectNear(point(solid, "position"), {110, 99});
    EXPECT_EQ(project().undoText(), QStringLiteral("Nudge"));

    // While text is being edited, canNudge is false and nudge leaves the position alone.
    uiState.setTextEditing(solid, 0, 0);
    EXPECT_FALSE(viewer->canNudge());
    viewer->nudge(QPointF(10, 0));
    expectNear(point(solid, "position"), {110, 99});
}

} // namespace
} // namespace viewer_layer_commands_test
