/*
 * Tests how the timeline controller's reveal commands choose which property rows a layer shows,
 * and how those reveals interact with ordinary triangle expansion. Each test drives the controller
 * through the selection, reveal, revealProperty, toggleRow and setExpanded. It then reads the view
 * state back: the set of expansion keys in expanded, the per-layer list of paths in revealed, and
 * the rows built from both. A reveal list stands in for a layer's own open state instead of adding
 * to it, which is why most checks pair revealed with isOpen.
 */
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/path_shape.h"
#include "support/timeline_fixture.h"

#include <gtest/gtest.h>

namespace timeline_reveal_test {
namespace {

using namespace qv;
using model::Id;
using ui::TlReveal;
using ui::TlRow;

// Fixture helpers that only read the controller's state or build sample data. The sample project
// and the controller come from the TimelineTest base.
class TimelineRevealTest : public test::TimelineTest
{
protected:
    using ViewState = ui::TimelineController::ViewState;

    // std::as_const picks the const overload of viewState, so reading state inside a check never
    // goes through a mutating accessor.
    const ViewState& state() const { return std::as_const(*controller).viewState(); }

    bool isOpen(Id layer, const QString& path = QString()) const
    {
        // An open row is stored as a key made from the layer id and a path. An empty path stands
        // for the layer row itself, so isOpen(layer) means the layer's own triangle is open.
        return state().expanded.contains(ui::TimelineController::expansionKey(layer, path));
    }

    // Yields an empty list both when the layer has no reveal and when its list is empty, so tests
    // use revealed.contains to tell those two cases apart.
    QStringList revealed(Id layer) const { return state().revealed.value(layer); }

    // An empty path with the Layer kind finds the layer's own row. The result is -1 when no such
    // row is built.
    int layerRow(Id layer) const { return controller->rowIndex(layer, QString(), TlRow::Layer); }

    // The rows under a layer, as "depth kind path" lines.
    QStringList rowsOf(Id layer) const
    {
        // The layer row itself is skipped, so an empty result means nothing is shown under the
        // layer. The kind is printed as its integer value, so expected strings such as "1 2
        // transform.position" depend on the enum's numbering.
        QStringList lines;
        for (const TlRow& row : controller->rows()) {
            if (row.layerId == layer && row.kind != TlRow::Layer)
                lines.append(QStringLiteral("%1 %2 %3").arg(row.depth).arg(row.kind).arg(row.path));
        }
        return lines;
    }

    const model::Layer& layer(Id id) const
    {
        // Returns the controller's own layer object so tests can read shape content ids. The
        // expectation marks the test failed when the id is unknown.
        const model::Layer* found = controller->layerById(id);
        EXPECT_NE(found, nullptr);
        return *found;
    }

    Id addMask(Id layer, const QString& name)
    {
        // Adds a 50 by 50 rectangular mask in add mode to the main composition. A zero id means
        // the project refused the mask, and its lastError is printed with the failure.
        const Id mask = project().addMaskFromPath(sample.mainComp, layer, model::PathShape::fromRect({0, 0, 50, 50}),
                                                  name, model::MaskModeAdd);
        EXPECT_NE(mask, 0u) << project().lastError().toStdString();
        return mask;
    }

    // Sets a layer, or a group under it when a path is given, open through setExpanded with both
    // trailing flags false.
    void open(Id layer, const QString& path = QString()) { controller->setExpanded(layer, path, true, false); }
};

QString maskPath(Id mask, const char* leaf = nullptr)
{
    // For example, mask 7 with leaf "feather" gives "masks/7/feather", and without a leaf it gives
    // the group path "masks/7".
    const QString group = QStringLiteral("masks/%1").arg(mask);
    return leaf ? group + QLatin1Char('/') + QLatin1String(leaf) : group;
}

TEST_F(TimelineRevealTest, ARevealShowsWhatItsModeCollectsAndTheSameRevealAgainClosesTheLayer)
{
    // Separating position makes the solid layer expose x and y position properties, so its
    // Position reveal lists two paths instead of one.
    ASSERT_TRUE(project().setPositionSeparated(sample.mainComp, sample.solidLayer, true));
    const QString position = QStringLiteral("transform.position");
    const QString opacity = QStringLiteral("transform.opacity");
    struct Case
    {
        Id layer;
        TlReveal mode;
        QStringList shown; // empty: nothing to show, the layer stays closed
    };
    const QList<Case> cases = {
        {sample.plainLayer, TlReveal::Position, {position}},
        {sample.solidLayer, TlReveal::Position, {"transform.xPosition", "transform.yPosition"}},
        {sample.plainLayer, TlReveal::AnchorPoint, {"transform.anchorPoint"}},
        {sample.plainLayer, TlReveal::Scale, {"transform.scale"}},
        {sample.plainLayer, TlReveal::Rotation, {"transform.rotation"}},
        {sample.plainLayer, TlReveal::Opacity, {opacity}},
        {sample.plainLayer, TlReveal::Keyframes, {position, opacity}},
        {sample.plainLayer, TlReveal::Animated, {position, opacity}},
        {sample.expressionLayer, TlReveal::Animated, {sample.expressionPath}},
        {sample.expressionLayer, TlReveal::Expressions, {sample.expressionPath}},
        {sample.expressionLayer, TlReveal::Keyframes, {}},
        {sample.footageLayer, TlReveal::AudioLevels, {"audio.levels"}},
        {sample.footageLayer, TlReveal::Waveform, {"audio.waveform"}},
        {sample.plainLayer, TlReveal::Waveform, {}},
        // An audio layer has no transform: nothing to show rather than an open, empty layer.
        {sample.audioLayer, TlReveal::Position, {}},
    };
    for (const Case& c : cases) {
        // Labels any failure inside the loop with the layer id and the mode's integer value.
        SCOPED_TRACE(QStringLiteral("layer %1, mode %2").arg(c.layer).arg(int(c.mode)).toStdString());
        selection().setLayers({c.layer});
        controller->reveal(c.mode, false);
        EXPECT_EQ(revealed(c.layer), c.shown);
        // An empty expected list means the layer gets no entry at all, not an empty one.
        EXPECT_EQ(state().revealed.contains(c.layer), !c.shown.isEmpty());
        // A reveal never sets the layer's own expansion key; the revealed list alone decides what
        // is shown.
        EXPECT_FALSE(isOpen(c.layer));
        // Repeating the same mode without Shift acts as a toggle and removes the layer's reveal
        // entirely.
        controller->reveal(c.mode, false);
        EXPECT_FALSE(state().revealed.contains(c.layer));
        EXPECT_FALSE(isOpen(c.layer));
    }

    // Modified takes every property that differs from its default, keyed ones among them.
    selection().setLayers({sample.plainLayer});
    // Position and opacity count as modified because they are keyed, as the Keyframes case above
    // shows, while rotation stays at its default and is left out.
    controller->reveal(TlReveal::Modified, false);
    EXPECT_TRUE(revealed(sample.plainLayer).contains(position));
    EXPECT_TRUE(revealed(sample.plainLayer).contains(opacity));
    EXPECT_FALSE(revealed(sample.plainLayer).contains(QStringLiteral("transform.rotation")));
}

TEST_F(TimelineRevealTest, ARevealReplacesAnOpenLayerUntilTheTriangleClosesAndReopensIt)
{
    const Id plain = sample.plainLayer;
    selection().setLayers({plain});
    // Both the layer and its transform group start open, so the reveal below has an existing open
    // state to replace.
    open(plain);
    open(plain, QStringLiteral("transform"));
    ASSERT_TRUE(rowsOf(plain).contains(QStringLiteral("1 1 transform")));

    controller->reveal(TlReveal::Position, false);
    // The layer key is dropped while the transform group key is kept. Only the revealed property
    // appears, at depth 1, with no transform group row above it.
    EXPECT_EQ(revealed(plain), QStringList{QStringLiteral("transform.position")});
    EXPECT_FALSE(isOpen(plain));
    EXPECT_TRUE(isOpen(plain, QStringLiteral("transform")));
    EXPECT_EQ(rowsOf(plain), QStringList{QStringLiteral("1 2 transform.position")});
    ASSERT_NE(layerRow(plain), -1);
    // The layer row still reports expanded although its key is not in the expanded set, because a
    // reveal counts as open for the triangle.
    EXPECT_TRUE(controller->rows().at(layerRow(plain)).expanded);

    // The triangle of a revealed layer shows it open, so a press closes it and ends the reveal.
    controller->toggleRow(layerRow(plain), false);
    EXPECT_FALSE(state().revealed.contains(plain));
    EXPECT_FALSE(isOpen(plain));
    EXPECT_TRUE(rowsOf(plain).isEmpty());
    EXPECT_FALSE(controller->rows().at(layerRow(plain)).expanded);

    // A second press opens the layer normally, and the transform group comes back open because its
    // key survived the reveal.
    controller->toggleRow(layerRow(plain), false);
    EXPECT_TRUE(isOpen(plain));
    const int transform = controller->rowIndex(plain, QStringLiteral("transform"), TlRow::Group);
    ASSERT_NE(transform, -1);
    EXPECT_TRUE(controller->rows().at(transform).expanded);
    EXPECT_NE(controller->rowIndex(plain, QStringLiteral("transform.position"), TlRow::PropertyRow), -1);
}

TEST_F(TimelineRevealTest, ShiftAddsToARevealAndTakesAwayOnlyWhatItAddedAgain)
{
    const Id plain = sample.plainLayer;
    const Id shape = sample.shapeLayer;
    const Id mask = addMask(shape, QStringLiteral("Cut"));
    selection().setLayers({plain});
    controller->reveal(TlReveal::Position, false);
    // With Shift the Scale paths are appended after Position's. Pressing Shift with Scale again
    // removes only what Scale added.
    controller->reveal(TlReveal::Scale, true);
    EXPECT_EQ(revealed(plain), QStringList({QStringLiteral("transform.position"), QStringLiteral("transform.scale")}));
    EXPECT_EQ(rowsOf(plain),
              QStringList({QStringLiteral("1 2 transform.position"), QStringLiteral("1 2 transform.scale")}));
    controller->reveal(TlReveal::Scale, true);
    EXPECT_EQ(revealed(plain), QStringList{QStringLiteral("transform.position")});

    // Shape is open without a reveal: Shift leaves it as it is, the masks' expansion included. Plain has no masks to
    // add and keeps what it showed.
    open(shape);
    selection().setLayers({plain, shape});
    const QSet<QString> openBefore = state().expanded;
    controller->reveal(TlReveal::Masks, true);
    EXPECT_FALSE(state().revealed.contains(shape));
    EXPECT_EQ(state().expanded, openBefore);
    EXPECT_FALSE(isOpen(shape, maskPath(mask)));
    EXPECT_EQ(revealed(plain), QStringList{QStringLiteral("transform.position")});
}

TEST_F(TimelineRevealTest, MaskAndEffectRevealsOpenMasksCloseEffectsAndCloseALayerWithout)
{
    const Id plain = sample.plainLayer;
    const Id first = addMask(plain, QStringLiteral("One"));
    const Id second = addMask(plain, QStringLiteral("Two"));
    const Id blur = project().addEffect(sample.mainComp, plain, QStringLiteral("fy.gaussianBlur"), -1);
    ASSERT_NE(blur, 0u) << project().lastError().toStdString();
    const QString blurPath = QStringLiteral("effects/%1").arg(blur);
    selection().setLayers({plain});
    // The effect group is opened first so the test can show that an Effects reveal closes it
    // again.
    open(plain, blurPath);

    controller->reveal(TlReveal::Effects, false);
    EXPECT_EQ(revealed(plain), QStringList{blurPath});
    // Effects lists each effect's group path and closes that group. The result is an "effects" row
    // at depth 1 and one effect row at depth 2 with no parameters.
    EXPECT_FALSE(isOpen(plain, blurPath));
    // The effect's own row, closed: none of its parameters.
    EXPECT_EQ(rowsOf(plain), QStringList({QStringLiteral("1 1 effects"), QStringLiteral("2 1 ") + blurPath}));

    controller->reveal(TlReveal::Masks, false);
    // Masks lists the "masks" group itself and opens it along with every mask group, so each
    // mask's properties get rows.
    EXPECT_EQ(revealed(plain), QStringList{QStringLiteral("masks")});
    for (const QString& group : {QStringLiteral("masks"), maskPath(first), maskPath(second)})
        EXPECT_TRUE(isOpen(plain, group)) << group.toStdString();
    EXPECT_NE(controller->rowIndex(plain, maskPath(first, "path"), TlRow::PropertyRow), -1);
    EXPECT_NE(controller->rowIndex(plain, maskPath(second, "expansion"), TlRow::PropertyRow), -1);

    controller->reveal(TlReveal::MaskPath, false);
    // MaskPath and MaskFeather list one path per mask, in the order the masks were added.
    EXPECT_EQ(revealed(plain), QStringList({maskPath(first, "path"), maskPath(second, "path")}));
    controller->reveal(TlReveal::MaskFeather, false);
    EXPECT_EQ(revealed(plain), QStringList({maskPath(first, "feather"), maskPath(second, "feather")}));

    // A layer without masks has nothing to show: an open one ends closed.
    const Id solid = sample.solidLayer;
    selection().setLayers({solid});
    open(solid);
    // The solid layer has no masks, so the reveal finds nothing. It leaves the layer closed with
    // no reveal entry and no rows, even though the layer was open beforehand.
    controller->reveal(TlReveal::MaskPath, false);
    EXPECT_FALSE(isOpen(solid));
    EXPECT_FALSE(state().revealed.contains(solid));
    EXPECT_TRUE(rowsOf(solid).isEmpty());
}

TEST_F(TimelineRevealTest, ARevealActsOnTheSelectedLayersElseOnEveryLayer)
{
    const QList<Id> chosen = {sample.footageLayer, sample.plainLayer, sample.textLayer};
    selection().setLayers(chosen);
    // Stack order, not the order of the clicks.
    EXPECT_EQ(controller->revealTargets(), QList<Id>({sample.textLayer, sample.plainLayer, sample.footageLayer}));
    controller->reveal(TlReveal::Opacity, false);
    EXPECT_EQ(QSet<Id>(state().revealed.keyBegin(), state().revealed.keyEnd()),
              QSet<Id>(chosen.cbegin(), chosen.cend()));

    selection().setLayers({});
    QList<Id> all;
    for (const auto& layer : controller->comp()->layers)
        all.append(layer->id);
    // With nothing selected, the targets are every layer of the composition in comp()->layers
    // order.
    EXPECT_EQ(controller->revealTargets(), all);
    controller->reveal(TlReveal::Rotation, false);
    for (const Id id : all) {
        // The audio layer has no transform, so the Rotation reveal leaves it with an empty list
        // while every other layer gets the rotation path.
        const QStringList expected = id == sample.audioLayer ? QStringList() : QStringList{"transform.rotation"};
        EXPECT_EQ(revealed(id), expected) << id;
    }
}

TEST_F(TimelineRevealTest, RevealPropertyOpensTheGroupsOnTheWayOrRevealsItOnAClosedLayer)
{
    const Id plain = sample.plainLayer;
    const Id mask = addMask(plain, QStringLiteral("Cut"));
    const model::Layer& shape = layer(sample.shapeLayer);
    ASSERT_EQ(shape.contents.size(), 1);
    ASSERT_GE(shape.contents.first().contents.size(), 1);
    const Id group = shape.contents.first().id;
    const Id rectangle = shape.contents.first().contents.first().id;
    // Nested shape elements are addressed by their own id alone: the groups above are found in the tree.
    const QString rectangleSize = QStringLiteral("contents/%1/size").arg(rectangle);

    struct Case
    {
        Id layer;
        QString path;
        QStringList groups;
    };
    const QList<Case> cases = {
        {plain, maskPath(mask, "feather"), {QStringLiteral("masks"), maskPath(mask)}},
        {sample.shapeLayer,
         rectangleSize,
         {QStringLiteral("contents"), QStringLiteral("contents/%1").arg(group),
          QStringLiteral("contents/%1").arg(rectangle)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The layer is opened first, so revealProperty must open the groups along the path rather
        // than create a reveal list.
        open(c.layer);
        const model::PropertyRef ref{sample.mainComp, c.layer, c.path};
        // The returned row index must point at the property row itself. -1 means it could not be
        // shown.
        const int row = controller->revealProperty(ref);
        ASSERT_NE(row, -1);
        EXPECT_EQ(controller->rows().at(row).path, c.path);
        EXPECT_EQ(controller->rows().at(row).kind, TlRow::PropertyRow);
        for (const QString& path : c.groups)
            EXPECT_TRUE(isOpen(c.layer, path)) << path.toStdString();
        EXPECT_FALSE(state().revealed.contains(c.layer));
        // Shown already: the same row, nothing changed.
        const QSet<QString> openNow = state().expanded;
        // A property that is already visible returns the same row and leaves the expansion set
        // untouched.
        EXPECT_EQ(controller->revealProperty(ref), row);
        EXPECT_EQ(state().expanded, openNow);
    }

    // A closed layer reveals the property alone; a revealed one adds it.
    const Id solid = sample.solidLayer;
    // The solid layer is closed, so the property is revealed on its own and its row sits at depth
    // 1 with no group rows above it.
    const int scale = controller->revealProperty({sample.mainComp, solid, QStringLiteral("transform.scale")});
    EXPECT_EQ(revealed(solid), QStringList{QStringLiteral("transform.scale")});
    ASSERT_NE(scale, -1);
    EXPECT_EQ(controller->rows().at(scale).depth, 1);
    // A layer that already has a reveal gets the new path appended, and its own triangle stays
    // closed.
    controller->revealProperty({sample.mainComp, solid, QStringLiteral("transform.opacity")});
    EXPECT_EQ(revealed(solid), QStringList({QStringLiteral("transform.scale"), QStringLiteral("transform.opacity")}));
    EXPECT_FALSE(isOpen(solid));

    // A group is made visible but has no property row; another composition's reference is refused.
    EXPECT_EQ(controller->revealProperty({sample.mainComp, plain, QStringLiteral("transform")}), -1);
    // A reference into the precomposition rather than the main composition is refused with -1.
    EXPECT_EQ(
        controller->revealProperty({sample.precompItem, sample.precompInnerLayer, QStringLiteral("transform.scale")}),
        -1);
}

TEST_F(TimelineRevealTest, CtrlOnALayerTriangleOpensEveryGroupAndTheSelectedLayersFollow)
{
    const Id shape = sample.shapeLayer;
    // With the second argument true, a layer triangle press opens the layer and every group under
    // it, nested shape groups and transform included.
    controller->toggleRow(layerRow(shape), true);
    EXPECT_TRUE(isOpen(shape));
    const model::ShapeNode& group = layer(shape).contents.first();
    // The two children are asserted first so that indexing them below is valid.
    ASSERT_EQ(group.contents.size(), 2);
    const QStringList groups = {QStringLiteral("contents"), QStringLiteral("contents/%1").arg(group.id),
                                QStringLiteral("contents/%1").arg(group.contents.at(0).id),
                                QStringLiteral("contents/%1").arg(group.contents.at(1).id),
                                QStringLiteral("transform")};
    for (const QString& path : groups) {
        const int row = controller->rowIndex(shape, path, TlRow::Group);
        ASSERT_NE(row, -1) << path.toStdString();
        EXPECT_TRUE(controller->rows().at(row).expanded) << path.toStdString();
    }
    // Every row under the shape layer that has children must be expanded, not only the groups
    // listed above.
    for (const TlRow& row : controller->rows()) {
        if (row.layerId == shape && row.hasChildren) {
            EXPECT_TRUE(row.expanded) << row.path.toStdString();
        }
    }

    // A second Ctrl press closes the layer and also drops the group keys, so reopening would start
    // with all groups closed.
    controller->toggleRow(layerRow(shape), true);
    EXPECT_FALSE(isOpen(shape));
    EXPECT_FALSE(isOpen(shape, QStringLiteral("contents")));
    EXPECT_FALSE(isOpen(shape, QStringLiteral("transform")));

    // With several layers selected the pressed one's triangle acts on all of them; unselected, on itself alone.
    selection().setLayers({sample.plainLayer, sample.solidLayer});
    // Pressing a selected layer's triangle opens every selected layer. Pressing the unselected
    // null layer opens only that layer, and plain stays open.
    controller->toggleRow(layerRow(sample.solidLayer), false);
    EXPECT_TRUE(isOpen(sample.plainLayer));
    EXPECT_TRUE(isOpen(sample.solidLayer));
    controller->toggleRow(layerRow(sample.nullLayer), false);
    EXPECT_TRUE(isOpen(sample.nullLayer));
    EXPECT_TRUE(isOpen(sample.plainLayer));
}

TEST_F(TimelineRevealTest, ClosingAGroupShownForARevealedPropertyGivesThatPropertyUp)
{
    const Id plain = sample.plainLayer;
    const Id mask = addMask(plain, QStringLiteral("Cut"));
    selection().setLayers({plain});
    controller->reveal(TlReveal::Position, false);
    // revealProperty on a layer that already has a reveal appends the feather path and opens the
    // masks groups it needs.
    controller->revealProperty({sample.mainComp, plain, maskPath(mask, "feather")});
    ASSERT_EQ(revealed(plain), QStringList({QStringLiteral("transform.position"), maskPath(mask, "feather")}));

    const int masks = controller->rowIndex(plain, QStringLiteral("masks"), TlRow::Group);
    ASSERT_NE(masks, -1);
    EXPECT_TRUE(controller->rows().at(masks).expanded);
    // Closing the masks group, which was opened only for the feather path, removes that path from
    // the reveal. The masks row then disappears because nothing revealed lies under it.
    controller->toggleRow(masks, false);
    EXPECT_EQ(revealed(plain), QStringList{QStringLiteral("transform.position")});
    EXPECT_FALSE(isOpen(plain, QStringLiteral("masks")));
    EXPECT_EQ(controller->rowIndex(plain, QStringLiteral("masks"), TlRow::Group), -1);

    // A group the reveal names itself opens and closes as usual, its reveal kept.
    controller->reveal(TlReveal::Masks, false);
    const int named = controller->rowIndex(plain, QStringLiteral("masks"), TlRow::Group);
    ASSERT_NE(named, -1);
    // The Masks reveal lists "masks" by name, so closing that group only closes it and the reveal
    // list is kept.
    controller->toggleRow(named, false);
    EXPECT_EQ(revealed(plain), QStringList{QStringLiteral("masks")});
    EXPECT_FALSE(isOpen(plain, QStringLiteral("masks")));

    // Opening or closing the layer itself ends its reveal.
    controller->setExpanded(plain, QString(), true, false);
    EXPECT_FALSE(state().revealed.contains(plain));
}

} // namespace
} // namespace timeline_reveal_test
