/*
 * Tests ViewerScene, the session-bound helper behind the viewer. The tests cover how a drag opens
 * and closes one project batch and one preview-engine interaction, and what the scene returns when
 * it has no session. They also cover the size it reports for each viewer kind, the editable paths
 * it lists with their transforms and lock and active flags, which layer a click picks, label
 * colors, and the pens and cursor it draws with. The fixture points the scene at the test session
 * and makes a fresh composition active, so every call to currentContext resolves to that
 * composition.
 */
#include "ui/viewer/viewer_scene.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/mask_attributes.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "model/shape_schema.h"
#include "model/vocabulary.h"
#include "services/preview_engine.h"
#include "support/ui_fixtures.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QPen>
#include <QPixmap>
#include <QSignalSpy>
#include <QTransform>
#include <gtest/gtest.h>

#include <cmath>

namespace viewer_scene_test {
namespace {

using qv::model::Id;
using qv::model::PathShape;
using qv::ui::PathTarget;
using qv::ui::ViewerScene;

// One key is used both for setValueAtTime writes and for pointValue reads, so the tests read back
// exactly the property they wrote.
const QString kPosition = QStringLiteral("transform.position");

bool samePoint(const QPointF& a, const QPointF& b)
{
    // Uses an absolute tolerance per axis, so points mapped through differently composed transform
    // chains still match despite floating-point rounding.
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

class ViewerSceneTest : public qv::test::UiSessionTest
{
protected:
    ViewerSceneTest()
    {
        // The scene reads the project, selection and engine through this pointer; without it the
        // scene behaves as WithoutSessionEverythingIsEmpty checks.
        scene.session = &session;
        comp = addComposition();
        // currentContext and activeCompId resolve to the active composition, so this makes the
        // fixture's composition the one every test sees.
        session.selection()->setActiveComp(comp);
    }

    qv::model::Project& project() { return *session.project(); }

    Id addSolid(const QString& name, const QSize& size, const QColor& color)
    {
        return project().addSolidLayer(comp, name, size, color, qv::model::LayerPlacement());
    }

    // Looks the layer up in a fresh snapshot on each call, so it reflects edits made since;
    // callers dereference it, so the id must exist in comp.
    const qv::model::Layer* layer(Id id) { return project().snapshot().layerById(comp, id); }

    // Evaluates the position through the scene's own context, so the value is what the scene would
    // show at its current time.
    QPointF position(Id id) { return scene.currentContext().pointValue(*layer(id), kPosition); }

    // The interaction count of the preview engine, read by raising and lowering it once.
    int interactionCount()
    {
        qv::services::PreviewEngine* engine = session.previewEngine();
        // setInteracting returns the count after the change, so raising once reports one more than
        // before and lowering restores it. With no drag open, raising returns 1 and the result is
        // 0; during a drag it returns 2 and the result is 1.
        const int raised = engine->setInteracting(true);
        engine->setInteracting(false);
        return raised - 1;
    }

    ViewerScene scene;
    Id comp = 0;
};

// A drag is one undo step under the label it opened with; a stray commit or cancel is nothing at all.
TEST_F(ViewerSceneTest, InteractionIsOneUndoStepUnderTheFirstLabel)
{
    ASSERT_NE(session.previewEngine(), nullptr);
    const Id solid = addSolid(QStringLiteral("Red"), QSize(100, 100), Qt::red);
    QSignalSpy changes(&scene, &ViewerScene::interactionChanged);
    const QStringList before = project().historyLabels();

    // With no interaction open, commit, cancel and release must each be a no-op: no signal and no
    // history entry.
    scene.commitInteraction();
    scene.cancelInteraction();
    scene.releaseInteraction();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(project().historyLabels(), before);

    scene.beginInteraction(QStringLiteral("Move"));
    // A second begin while one is open is ignored, so the label stays "Move" and the engine count
    // stays at 1 instead of 2.
    scene.beginInteraction(QStringLiteral("Rotate"));
    EXPECT_TRUE(scene.interacting);
    EXPECT_TRUE(project().isInBatch());
    EXPECT_EQ(interactionCount(), 1);
    // Two writes inside the same batch must fold into one undo entry, and the later value wins.
    ASSERT_TRUE(project().setValueAtTime({comp, solid, kPosition}, 0.0, QPointF(10, 20)));
    ASSERT_TRUE(project().setValueAtTime({comp, solid, kPosition}, 0.0, QPointF(30, 40)));
    scene.commitInteraction();
    EXPECT_FALSE(scene.interacting);
    EXPECT_FALSE(project().isInBatch());
    EXPECT_EQ(interactionCount(), 0);
    EXPECT_EQ(project().historyLabels().size(), before.size() + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Move"));
    EXPECT_EQ(position(solid), QPointF(30, 40));
    // Only two signals fire: true from the first begin and false from the commit; the ignored
    // second begin emits none.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    EXPECT_FALSE(changes.at(1).at(0).toBool());

    // A drag that changed nothing leaves the history alone.
    const QStringList afterMove = project().historyLabels();
    scene.beginInteraction(QStringLiteral("Move"));
    scene.commitInteraction();
    EXPECT_EQ(project().historyLabels(), afterMove);
    // An empty drag still emits its begin and end signals, taking the count from 2 to 4, even
    // though it adds no history.
    EXPECT_EQ(changes.count(), 4);
}

// Cancel must roll back every write made since begin, including writes already visible in the
// evaluated context.
TEST_F(ViewerSceneTest, CancelRestoresTheProjectAfterAppliedSteps)
{
    const Id solid = addSolid(QStringLiteral("Red"), QSize(100, 100), Qt::red);
    const QPointF start = position(solid);
    const QStringList before = project().historyLabels();

    scene.beginInteraction(QStringLiteral("Move"));
    for (const QPointF step : {QPointF(1, 1), QPointF(2, 2), QPointF(3, 3)}) {
        ASSERT_TRUE(project().setValueAtTime({comp, solid, kPosition}, 0.0, step));
        EXPECT_EQ(position(solid), step) << "each step shows at once";
    }
    scene.cancelInteraction();
    EXPECT_EQ(position(solid), start);
    EXPECT_EQ(project().historyLabels(), before);
    EXPECT_FALSE(project().isInBatch());
    EXPECT_EQ(interactionCount(), 0);

    // Release is for a batch that no longer exists: it never touches the project.
    scene.beginInteraction(QStringLiteral("Move"));
    ASSERT_TRUE(project().setValueAtTime({comp, solid, kPosition}, 0.0, QPointF(5, 5)));
    QSignalSpy changes(&scene, &ViewerScene::interactionChanged);
    // Release clears only the scene's interacting flag and the engine count, emitting one signal,
    // and leaves the project batch open.
    scene.releaseInteraction();
    EXPECT_FALSE(scene.interacting);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(interactionCount(), 0);
    EXPECT_TRUE(project().isInBatch());
    // Closes the batch that release left open, so the project is not left inside a batch after the
    // test.
    project().cancelBatch();
}

TEST_F(ViewerSceneTest, WithoutSessionEverythingIsEmpty)
{
    // This scene never gets a session, unlike the fixture's scene.
    ViewerScene loose;
    QSignalSpy changes(&loose, &ViewerScene::interactionChanged);
    const qv::model::EvalContext context = loose.currentContext();
    EXPECT_EQ(context.composition, nullptr);
    EXPECT_EQ(loose.activeCompId(), 0);
    loose.beginInteraction(QStringLiteral("Move"));
    loose.commitInteraction();
    EXPECT_FALSE(loose.interacting);
    EXPECT_EQ(changes.count(), 0);
    // Even when given the fixture scene's live context, the sessionless scene lists no paths and
    // picks no layer.
    EXPECT_TRUE(loose.pathTargets(scene.currentContext()).isEmpty());
    PathTarget target;
    target.propertyPath = QStringLiteral("masks/1/path");
    // Writing is refused without a session, even for a well-formed mask property path.
    EXPECT_FALSE(loose.setPathValue(target, PathShape()));
    EXPECT_EQ(loose.pickLayer(scene.currentContext(), QPointF(10, 10)), 0);

    // Without a canvas the mapping is the identity.
    EXPECT_TRUE(loose.compToWidget().isIdentity());
    // With no canvas there is no zoom or pan, so widget and composition coordinates are the same.
    EXPECT_EQ(loose.widgetToComp(QPointF(3.5, 7)), QPointF(3.5, 7));
    EXPECT_EQ(loose.viewScale(), 1.0);
}

TEST_F(ViewerSceneTest, ContentSizeFollowsTheViewer)
{
    const Id nullLayer = addNullLayer(comp);
    const Id solid = addSolid(QStringLiteral("Solid"), QSize(400, 300), Qt::blue);
    const qv::model::EvalContext context = scene.currentContext();
    ASSERT_NE(context.composition, nullptr);

    struct Case
    {
        int kind;
        Id layer;
        QSizeF size;
    };
    // Kind 0 always reports the composition frame, 1920x1080 here, whatever the layer is. Kind 1
    // reports the viewed layer's own size (400x300 for the solid), and falls back to the
    // composition frame for a null layer or for id 0.
    for (const Case& c : {Case{0, solid, QSizeF(1920, 1080)}, Case{1, solid, QSizeF(400, 300)},
                          Case{1, nullLayer, QSizeF(1920, 1080)}, Case{1, 0, QSizeF(1920, 1080)}}) {
        scene.viewerKind = c.kind;
        scene.viewerLayerId = c.layer;
        EXPECT_EQ(scene.contentSize(context), c.size) << c.kind << " " << c.layer;
    }
    // A context built from an empty snapshot with composition 0 has no composition, so the size is
    // empty.
    EXPECT_TRUE(scene.contentSize(qv::model::EvalContext(qv::model::ProjectSnapshot(), 0, 0.0)).isEmpty());
}

// A solid with two masks (the second locked) and a shape layer whose path sits in two groups.
class PathTargetsTest : public ViewerSceneTest
{
protected:
    PathTargetsTest()
    {
        solid = addSolid(QStringLiteral("Solid"), QSize(400, 400), Qt::green);
        // Moves the solid off its default position so that its layer-to-composition transform is
        // not the identity, which the mask test relies on.
        project().setValueAtTime({comp, solid, kPosition}, 0.0, QPointF(300, 200));
        maskA = project().addMaskFromPath(comp, solid, PathShape::fromRect(QRectF(0, 0, 10, 10)), QStringLiteral("A"),
                                          qv::model::MaskModeAdd);
        maskB = project().addMaskFromPath(comp, solid, PathShape::fromRect(QRectF(5, 5, 20, 20)), QStringLiteral("B"),
                                          qv::model::MaskModeAdd);
        // The attributes are rewritten whole, so the name and color are copied from mask B and
        // only the locked flag changes.
        qv::model::MaskAttributes attributes;
        attributes.name = QStringLiteral("B");
        attributes.color = layer(solid)->maskById(maskB)->color;
        attributes.locked = true;
        project().setMaskAttributes(comp, solid, maskB, attributes);

        using namespace qv::model;
        ShapeNode path = schema::makeShapeNode(ShapeTypePath, QStringLiteral("Path 1"));
        setPropertyValue(path.properties, u"path",
                         QVariant::fromValue(PathShape::fromPoints({{0, 0}, {10, 0}}, false)));
        ShapeNode inner = schema::makeShapeGroup(QStringLiteral("Inner"), {path});
        // The inner group doubles the path, and the outer group shifts it by 100 in x;
        // MasksThenNestedShapePathsInCompositionSpace checks that both steps appear in the target
        // transform, inner first.
        setPropertyValue(inner.properties, u"transform.scale", QPointF(200, 200));
        ShapeNode outer = schema::makeShapeGroup(QStringLiteral("Outer"), {inner});
        setPropertyValue(outer.properties, u"transform.position", QPointF(100, 0));
        // Parametric elements are not listed as paths.
        outer.contents.append(schema::makeShapeNode(ShapeTypeRectangle, QString()));
        shape = project().addShapeLayer(comp, {outer}, QStringLiteral("Shape"), LayerPlacement());
        // Label 3 picks the shape path's color from the project's label colors.
        project().setLayerLabel(comp, shape, 3);
        // Walks outer group, then inner group, then the path node to get the id that the shape
        // target must report.
        pathId = layer(shape)->contents.at(0).contents.at(0).contents.at(0).id;
        // Both layers are selected, and the tests below expect targets from both.
        session.selection()->setLayers({solid, shape});
    }

    Id solid = 0;
    Id maskA = 0;
    Id maskB = 0;
    Id shape = 0;
    Id pathId = 0;
};

TEST_F(PathTargetsTest, MasksThenNestedShapePathsInCompositionSpace)
{
    ASSERT_NE(maskA, 0);
    ASSERT_NE(maskB, 0);
    ASSERT_NE(shape, 0);
    // Only mask A is selected, so A is active and B, which is locked and unselected, is not.
    session.selection()->setMasks({{solid, maskA}});
    const qv::model::EvalContext context = scene.currentContext();
    QList<PathTarget> targets = scene.pathTargets(context);
    // Masks come first, then shape paths; the rectangle adds nothing, leaving two masks and one
    // path.
    ASSERT_EQ(targets.size(), 3);

    const QTransform solidToComp = context.layerToCompTransform(*layer(solid));
    EXPECT_FALSE(solidToComp.isIdentity());
    const PathTarget& a = targets.at(0);
    EXPECT_EQ(a.pathId, maskA);
    EXPECT_TRUE(a.isMask);
    EXPECT_FALSE(a.locked);
    EXPECT_TRUE(a.active);
    EXPECT_EQ(a.propertyPath, QStringLiteral("masks/%1/path").arg(maskA));
    EXPECT_EQ(a.path, PathShape::fromRect(QRectF(0, 0, 10, 10)));
    EXPECT_EQ(a.transform, solidToComp);
    EXPECT_EQ(a.color, layer(solid)->maskById(maskA)->color);
    const PathTarget& b = targets.at(1);
    EXPECT_EQ(b.pathId, maskB);
    EXPECT_TRUE(b.locked);
    EXPECT_FALSE(b.active);

    // Inner group (scale 2), then outer (x + 100), then the layer.
    const PathTarget& s = targets.at(2);
    EXPECT_EQ(s.layerId, shape);
    EXPECT_EQ(s.pathId, pathId);
    EXPECT_FALSE(s.isMask);
    EXPECT_TRUE(s.active);
    EXPECT_FALSE(s.locked);
    EXPECT_EQ(s.propertyPath, QStringLiteral("contents/%1/path").arg(pathId));
    EXPECT_EQ(s.path.vertices.size(), 2);
    const QTransform shapeToComp = context.layerToCompTransform(*layer(shape));
    // Trace of vertex (10,0): scaled by 2 it becomes (20,0), and shifted by 100 it becomes
    // (120,0), before the layer transform. Point (0,5) likewise becomes (0,10) and then (100,10).
    EXPECT_TRUE(samePoint(s.transform.map(QPointF(10, 0)), shapeToComp.map(QPointF(120, 0))));
    EXPECT_TRUE(samePoint(s.transform.map(QPointF(0, 5)), shapeToComp.map(QPointF(100, 10))));
    // Shape paths take the layer's label color, while mask targets take each mask's own color.
    EXPECT_EQ(s.color, context.snapshot->settings.labelColors.at(3));

    // A selected vertex makes its mask active as well.
    session.selection()->setMasks({});
    // With no mask selected, a selected vertex on mask B makes B active and leaves A inactive.
    session.selection()->setPathVertices({{solid, maskB, 0, true}});
    targets = scene.pathTargets(context);
    ASSERT_EQ(targets.size(), 3);
    EXPECT_FALSE(targets.at(0).active);
    EXPECT_TRUE(targets.at(1).active);

    // A locked layer locks every path on it.
    ASSERT_TRUE(project().setLayerSwitch(comp, shape, qv::model::LayerSwitchLocked, true));
    ASSERT_TRUE(project().setLayerSwitch(comp, solid, qv::model::LayerSwitchLocked, true));
    targets = scene.pathTargets(scene.currentContext());
    ASSERT_EQ(targets.size(), 3);
    for (const PathTarget& t : targets)
        EXPECT_TRUE(t.locked) << t.propertyPath.toStdString();
}

TEST_F(PathTargetsTest, WritingAPathRefusesLockedTargets)
{
    // Moving to time 1.0 makes the writes go in at a nonzero time.
    session.selection()->setCurrentTime(comp, 1.0);
    const QList<PathTarget> targets = scene.pathTargets(scene.currentContext());
    ASSERT_EQ(targets.size(), 3);
    const PathShape moved = PathShape::fromRect(QRectF(50, 50, 5, 5));
    const QStringList before = project().historyLabels();

    // The locked mask B is refused and leaves the history untouched; the unlocked mask A and the
    // shape path are then written.
    EXPECT_FALSE(scene.setPathValue(targets.at(1), moved));
    EXPECT_EQ(project().historyLabels(), before);
    EXPECT_TRUE(scene.setPathValue(targets.at(0), moved));
    EXPECT_TRUE(scene.setPathValue(targets.at(2), moved));

    const QList<PathTarget> after = scene.pathTargets(scene.currentContext());
    EXPECT_EQ(after.at(0).path, moved);
    // Re-reading shows that the two accepted targets now hold the new path and that locked B kept
    // its old one.
    EXPECT_EQ(after.at(1).path, targets.at(1).path);
    EXPECT_EQ(after.at(2).path, moved);
}

TEST_F(PathTargetsTest, LayerViewerListsEveryMaskInLayerSpaceAndNoShapePaths)
{
    const Id shapeMask = project().addMaskFromPath(comp, shape, PathShape::fromRect(QRectF(0, 0, 30, 30)),
                                                   QStringLiteral("M"), qv::model::MaskModeAdd);
    // Kind 1 is the layer viewer. It lists only masks of the viewed layer, in that layer's own
    // space, so the transform is the identity and shape paths are left out.
    scene.viewerKind = 1;
    scene.viewerLayerId = shape;
    const qv::model::EvalContext context = scene.currentContext();
    QList<PathTarget> targets = scene.pathTargets(context);
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets.at(0).pathId, shapeMask);
    EXPECT_TRUE(targets.at(0).active);
    EXPECT_TRUE(targets.at(0).transform.isIdentity());

    scene.viewerLayerId = solid;
    targets = scene.pathTargets(context);
    ASSERT_EQ(targets.size(), 2);
    // In the layer viewer every mask is active, even locked, unselected mask B, and the
    // layer-to-composition mapping is the identity.
    EXPECT_TRUE(targets.at(0).active && targets.at(1).active);
    EXPECT_TRUE(targets.at(1).transform.isIdentity());
    EXPECT_TRUE(scene.layerToComp(context, *layer(solid)).isIdentity());

    scene.viewerLayerId = 0;
    // With no viewed layer, the layer viewer has no paths.
    EXPECT_TRUE(scene.pathTargets(context).isEmpty());
}

// A full-frame locked solid over a smaller solid whose centre a mask leaves transparent.
TEST_F(ViewerSceneTest, PickLayerPassesLockedLayersByBox)
{
    const Id under = addSolid(QStringLiteral("Under"), QSize(400, 400), Qt::blue);
    project().addMaskFromPath(comp, under, PathShape::fromRect(QRectF(0, 0, 50, 50)), QStringLiteral("Corner"),
                              qv::model::MaskModeAdd);
    const Id top = addSolid(QStringLiteral("Top"), QSize(1920, 1080), Qt::red);
    // Index 0 is the frontmost layer, so top is tested first when picking.
    ASSERT_EQ(project().snapshot().compositionById(comp)->layerIndex(top), 0);

    qv::model::EvalContext context = scene.currentContext();
    const QTransform underToComp = context.layerToCompTransform(*layer(under));
    const QPointF transparentInBox = underToComp.map(QPointF(200, 200));
    const QPointF outsideBox = underToComp.map(QPointF(-100, -100));
    // The unlocked full-frame top covers the point and wins.
    EXPECT_EQ(scene.pickLayer(context, transparentInBox), top);

    ASSERT_TRUE(project().setLayerSwitch(comp, top, qv::model::LayerSwitchLocked, true));
    context = scene.currentContext();
    // Once top is locked it is passed over, and under is picked at its centre even though its only
    // mask leaves that point transparent, because picking goes by the layer's box. Outside that
    // box nothing is picked.
    EXPECT_EQ(scene.pickLayer(context, transparentInBox), under);
    EXPECT_EQ(scene.pickLayer(context, outsideBox), 0);

    // Nothing unlocked and visible under it: nothing is picked.
    ASSERT_TRUE(project().setLayerSwitch(comp, under, qv::model::LayerSwitchVideo, false));
    context = scene.currentContext();
    EXPECT_EQ(scene.pickLayer(context, transparentInBox), 0);

    scene.viewerKind = 1;
    ASSERT_TRUE(project().setLayerSwitch(comp, top, qv::model::LayerSwitchLocked, false));
    // In the layer viewer with no viewed layer, nothing is picked even after top is unlocked.
    EXPECT_EQ(scene.pickLayer(scene.currentContext(), transparentInBox), 0);
}

TEST_F(ViewerSceneTest, LayerColorFallsBackToTheAccent)
{
    const qv::model::EvalContext context = scene.currentContext();
    const QList<QColor>& colors = context.snapshot->settings.labelColors;
    // Seventeen colors make 16 the last valid index; labels 1 through 16 take their own color.
    ASSERT_EQ(colors.size(), 17);
    const QColor accent = qv::ui::Theme::color(qv::ui::Theme::accent);
    struct Case
    {
        int label;
        QColor color;
    };
    // Label 0, negative labels and labels past the list all fall back to the theme accent.
    for (const Case& c : {Case{0, accent}, Case{-1, accent}, Case{1, colors.at(1)}, Case{16, colors.at(16)},
                          Case{17, accent}, Case{40, accent}}) {
        qv::model::Layer layer;
        layer.label = c.label;
        EXPECT_EQ(scene.layerColor(context, layer), c.color) << c.label;
    }
}

TEST(ViewerScenePens, PensAndCursorsDrawOutlinesThatReadOnAnyPicture)
{
    const QPen handle = ViewerScene::handlePen(Qt::yellow, 1.0);
    // A cosmetic pen keeps its width in screen pixels at any zoom, so handles look the same size
    // when zoomed.
    EXPECT_TRUE(handle.isCosmetic());
    EXPECT_EQ(handle.color(), QColor(Qt::yellow));
    EXPECT_EQ(handle.capStyle(), Qt::SquareCap);
    EXPECT_EQ(handle.joinStyle(), Qt::BevelJoin);
    const QPen shadow = ViewerScene::shadowPen(3.0);
    EXPECT_EQ(shadow.widthF(), 3.0);
    // The shadow pen is partly transparent at alpha 150 and takes the width it is given.
    EXPECT_EQ(shadow.color().alpha(), 150);
    EXPECT_TRUE(shadow.isCosmetic());

    const QCursor cursor = ViewerScene::toolCursor(QStringLiteral("tool-rotate"), QPoint(12, 12));
    EXPECT_EQ(cursor.hotSpot(), QPoint(12, 12));
    const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // The cursor pixmap is 24x24 and keeps the requested hotspot.
    ASSERT_EQ(image.size(), QSize(24, 24));
    // The bright icon shows, and the rim around it covers more than the icon alone.
    const QColor bright = qv::ui::Theme::color(qv::ui::Theme::textBright);
    // A bare icon in the same bright color, used to compare how many pixels the cursor covers
    // beyond the icon itself.
    const QImage icon = qv::ui::Theme::iconPixmap(QStringLiteral("tool-rotate"), 20, 1.0, bright)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
    // Counts pixels with any coverage, so antialiased edges count too.
    const auto covered = [](const QImage& picture) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                count += qAlpha(picture.pixel(x, y)) > 0;
        }
        return count;
    };
    int brightPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            brightPixels += image.pixel(x, y) == bright.rgb();
    }
    EXPECT_GT(brightPixels, 0);
    EXPECT_GT(covered(icon), 0);
    EXPECT_GT(covered(image), covered(icon));
    // The corner stays transparent, so the rim does not fill the whole cursor square.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

} // namespace
} // namespace viewer_scene_test
