/*
 * Checks how the timeline controller lays a composition out as a flat list of rows: one per layer,
 * more for opened groups, properties, expressions and waveforms, and fewer under shy hiding,
 * search or reveals. The fixture provides `controller`, `sample` and `project()`. The helpers
 * change the controller's view state directly and then rebuild, so no click handling is involved.
 * Row lists are compared as "kind:depth:path" strings. The later tests cover lookups by y and by
 * path, keyframe summaries of a group, and the per-layer rebuild after an edit.
 */
#include "model/composition.h"
#include "model/document/project.h"
#include "model/layer.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/vocabulary.h"
#include "support/timeline_fixture.h"

#include <QPointF>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace timeline_rows_test {
namespace {

using namespace qv;
using model::Id;
using ui::TlRow;

// Helpers shared by the row tests; each one reads or changes only the controller that the timeline
// fixture provides.
class TimelineRows : public test::TimelineTest
{
protected:
    // Opens a layer (empty path) or one of its groups, as the disclosure triangles leave the view state.
    void open(Id layer, const QString& path = QString())
    {
        // An empty path is the layer row's own triangle; a group is named by its dotted path, such
        // as "transform".
        controller->viewState().expanded.insert(ui::TimelineController::expansionKey(layer, path));
        // Changing the view state does not touch the layer, so its version is bumped before
        // rebuildRows; the last test shows the rebuild redoing a layer's block when that layer
        // changes.
        controller->bumpLayerVersion(layer);
        controller->rebuildRows();
    }

    void revealOnly(Id layer, const QStringList& paths)
    {
        // A reveal list limits the layer to the rows on those paths, as the reveal test shows with
        // only transform.position left under the layer row.
        controller->viewState().revealed.insert(layer, paths);
        controller->bumpLayerVersion(layer);
        controller->rebuildRows();
    }

    QList<TlRow> rowsOf(Id layer) const
    {
        QList<TlRow> found;
        // Rows keep the controller's order, so a layer's own row comes first and its children
        // follow in display order.
        for (const TlRow& row : controller->rows()) {
            if (row.layerId == layer)
                found.append(row);
        }
        return found;
    }

    static QStringList paths(const QList<TlRow>& rows)
    {
        QStringList list;
        // The kind is printed as its integer, so a closed layer row reads "0:0:" and a property
        // one level down reads "2:1:transform.position".
        for (const TlRow& row : rows)
            list.append(QStringLiteral("%1:%2:%3").arg(row.kind).arg(row.depth).arg(row.path));
        return list;
    }
};

TEST_F(TimelineRows, ClosedLayersHaveOneRowAndOpenOnesShowTheirTopGroups)
{
    const model::Composition& comp = *controller->comp();
    // Nothing is opened yet, so there is exactly one row per layer, in stack order.
    ASSERT_EQ(controller->rows().size(), comp.layers.size());
    for (int i = 0; i < comp.layers.size(); ++i) {
        const TlRow& row = controller->rows().at(i);
        EXPECT_EQ(row.kind, TlRow::Layer);
        EXPECT_EQ(row.layerIndex, i);
        // Closed rows are 22 pixels tall and stacked without gaps: the third layer starts at y 44.
        EXPECT_EQ(row.y, i * 22);
        EXPECT_FALSE(row.expanded);
    }
    EXPECT_EQ(controller->totalHeight(), comp.layers.size() * 22);

    open(sample.plainLayer);
    const QList<TlRow> rows = rowsOf(sample.plainLayer);
    ASSERT_GE(rows.size(), 2);
    EXPECT_TRUE(rows.first().expanded);
    // Opening only the layer shows its top groups at depth 1; property rows appear only once a
    // group is opened too.
    for (int i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].depth, 1) << rows[i].path.toStdString();
        EXPECT_NE(rows[i].kind, TlRow::PropertyRow) << rows[i].path.toStdString();
    }
    EXPECT_NE(controller->rowIndex(sample.plainLayer, QStringLiteral("transform"), TlRow::Group), -1);

    // Opening transform puts position one level deeper, at depth 2, with a pointer to its model
    // property.
    open(sample.plainLayer, QStringLiteral("transform"));
    const int position =
        controller->rowIndex(sample.plainLayer, QStringLiteral("transform.position"), TlRow::PropertyRow);
    ASSERT_NE(position, -1);
    EXPECT_EQ(controller->rows().at(position).depth, 2);
    ASSERT_NE(controller->rows().at(position).property, nullptr);
}

TEST_F(TimelineRows, HiddenShyLayersHaveNoRowsButStillCountInTheStack)
{
    const model::Composition& comp = *controller->comp();
    const int shyIndex = comp.layerIndex(sample.shyLayer);
    // The first switch hides shy layers. No rebuildRows call is made here, so the rows follow the
    // project change by themselves.
    ASSERT_TRUE(project().setCompositionSwitches(sample.mainComp, true, false, false));
    EXPECT_TRUE(rowsOf(sample.shyLayer).isEmpty());
    ASSERT_LT(shyIndex + 1, comp.layers.size());
    const Id below = controller->comp()->layers.at(shyIndex + 1)->id;
    ASSERT_EQ(rowsOf(below).size(), 1);
    // layerIndex stays the position in the composition's stack, not in the row list, so the layer
    // below keeps shyIndex + 1 while the row count drops by one.
    EXPECT_EQ(rowsOf(below).first().layerIndex, shyIndex + 1);
    EXPECT_EQ(controller->rows().size(), comp.layers.size() - 1);
}

TEST_F(TimelineRows, SearchShowsMatchingBranchesAndHidesLayersWithoutAMatch)
{
    // Blanks around the text and letter case are ignored: " POS " still finds transform.position.
    controller->setSearchText(QStringLiteral(" POS "));
    // A layer whose name does not match shows only the matching properties, without the Transform group row.
    const QList<TlRow> plain = rowsOf(sample.plainLayer);
    EXPECT_EQ(paths(plain), (QStringList{QStringLiteral("0:0:"), QStringLiteral("2:1:transform.position")}));

    // The layer row's label is its name; searching for it uppercased matches the layer itself,
    // which then shows closed with no property rows.
    const QString plainName = controller->rows().at(controller->rowIndex(sample.plainLayer, QString(), 0)).label;
    controller->setSearchText(plainName.toUpper());
    EXPECT_EQ(rowsOf(sample.plainLayer).size(), 1);
    EXPECT_FALSE(rowsOf(sample.plainLayer).first().expanded);

    // With no match anywhere, every layer is dropped, so the list is empty and the height is zero.
    controller->setSearchText(QStringLiteral("no such name anywhere"));
    EXPECT_TRUE(controller->rows().isEmpty());
    EXPECT_EQ(controller->totalHeight(), 0);
}

TEST_F(TimelineRows, RevealsShowOnlyTheirPathsAndTheWaveformClosesTheAudioGroup)
{
    // A reveal shows the layer row and just the revealed paths at depth 1, with no group rows
    // between them.
    revealOnly(sample.plainLayer, {QStringLiteral("transform.position")});
    EXPECT_EQ(paths(rowsOf(sample.plainLayer)),
              (QStringList{QStringLiteral("0:0:"), QStringLiteral("2:1:transform.position")}));

    // The waveform row ends the opened audio group and is 46 pixels tall instead of 22.
    open(sample.footageLayer);
    open(sample.footageLayer, QStringLiteral("audio"));
    const QList<TlRow> footage = rowsOf(sample.footageLayer);
    ASSERT_FALSE(footage.isEmpty());
    EXPECT_EQ(footage.last().kind, TlRow::Waveform);
    EXPECT_EQ(footage.last().height, 46);
    EXPECT_EQ(footage.last().path, QStringLiteral("audio.waveform"));

    // A waveform can be revealed by its path, like a property.
    revealOnly(sample.audioLayer, {QStringLiteral("audio.waveform")});
    EXPECT_EQ(paths(rowsOf(sample.audioLayer)),
              (QStringList{QStringLiteral("0:0:"), QStringLiteral("4:1:audio.waveform")}));
}

TEST_F(TimelineRows, ExpressionRowsFollowTheirPropertyAlsoWhenDisabled)
{
    // Revealing the expression property gives three rows: the layer, the property at depth 1 and
    // its expression at depth 2, a normal 22-pixel row whose label starts with "Expression: ".
    revealOnly(sample.expressionLayer, {sample.expressionPath});
    QList<TlRow> rows = rowsOf(sample.expressionLayer);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].kind, TlRow::Expression);
    EXPECT_EQ(rows[2].depth, 2);
    EXPECT_EQ(rows[2].height, 22);
    EXPECT_TRUE(rows[2].label.startsWith(QStringLiteral("Expression: ")));

    // rowValue reports through its out flag whether the value came from the expression; here the
    // expression yields (480, 270).
    bool viaExpression = false;
    EXPECT_EQ(controller->rowValue(rows[1], &viaExpression).toPointF(), QPointF(480, 270));
    EXPECT_TRUE(viaExpression);

    const model::PropertyRef ref{sample.mainComp, sample.expressionLayer, sample.expressionPath};
    // Disabling the expression keeps its row, but the value falls back to the property's own and
    // the flag clears.
    ASSERT_TRUE(project().setExpressionEnabled(ref, false));
    rows = rowsOf(sample.expressionLayer);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].kind, TlRow::Expression);
    EXPECT_NE(controller->rowValue(rows[1], &viaExpression).toPointF(), QPointF(480, 270));
    EXPECT_FALSE(viaExpression);
}

TEST_F(TimelineRows, LookupsByYAndByPath)
{
    // Rows cover half-open spans [y, y + 22): y 21 is still row 0, y 22 is row 1, and both
    // totalHeight and a negative y fall outside every row.
    EXPECT_EQ(controller->rowAtY(controller->totalHeight()), -1);
    EXPECT_EQ(controller->rowAtY(-1), -1);
    EXPECT_EQ(controller->rowAtY(0), 0);
    EXPECT_EQ(controller->rowAtY(21), 0);
    EXPECT_EQ(controller->rowAtY(22), 1);

    // A mask gives the layer a masks group row to look up.
    ASSERT_NE(project().addMaskFromPath(sample.mainComp, sample.plainLayer,
                                        model::PathShape::fromRect(QRectF(0, 0, 10, 10)), QString(),
                                        model::MaskMode(1)),
              0);
    open(sample.plainLayer);
    const int layerRow = controller->rowIndex(sample.plainLayer, QString(), 0);
    const int masks = controller->rowIndex(sample.plainLayer, QStringLiteral("masks"), 0);
    ASSERT_NE(layerRow, -1);
    ASSERT_NE(masks, -1);
    EXPECT_EQ(controller->rows().at(masks).kind, TlRow::Group);
    // Any y inside a row finds it: five pixels below the group's top still hits the group.
    EXPECT_EQ(controller->rowAtY(controller->rows().at(masks).y + 5), masks);
    EXPECT_EQ(controller->rowIndex(sample.plainLayer, QStringLiteral("no/such"), 0), -1);
    // rowRef of a group row names the group path itself, together with the row's composition and
    // layer.
    const model::PropertyRef ref = controller->rowRef(controller->rows().at(masks));
    EXPECT_EQ(ref, (model::PropertyRef{sample.mainComp, sample.plainLayer, QStringLiteral("masks")}));
}

TEST_F(TimelineRows, SummaryTimesMergeNearlyEqualKeysAndStayWithinTheGroup)
{
    // Animating scale adds a key at 1.0000005, a hair after the key at 1.0 already on the layer,
    // so the transform summary still has just two times, 1.0 and 4.0.
    const model::PropertyRef scale{sample.mainComp, sample.plainLayer, QStringLiteral("transform.scale")};
    ASSERT_TRUE(project().setAnimated(scale, true, 1.0000005));
    const model::Layer* layer = controller->layerById(sample.plainLayer);
    ASSERT_NE(layer, nullptr);
    const QList<double> transform = controller->summaryKeyTimes(*layer, QStringLiteral("transform"));
    ASSERT_EQ(transform.size(), 2);
    EXPECT_DOUBLE_EQ(transform[0], 1.0);
    EXPECT_DOUBLE_EQ(transform[1], 4.0);
    // An empty group path summarises the whole layer, which here has keys only under transform; a
    // group without keys gives an empty list.
    EXPECT_EQ(controller->summaryKeyTimes(*layer, QString()), transform);
    EXPECT_TRUE(controller->summaryKeyTimes(*layer, QStringLiteral("audio")).isEmpty());

    const struct
    {
        const char* path;
        const char* group;
        bool within;
    } cases[] = {
        {"transform.position", "transform", true},
        {"masks/3/path", "masks/3", true},
        {"masks/31/path", "masks/3", false},
        {"transform", "transform", true},
        {"anything", "", true},
        {"Transform.x", "transform", false},
    };
    // A path is within a group when it equals the group or continues it after a separator. So
    // masks/31/path is not inside masks/3, the empty group holds everything, and the match is
    // case-sensitive.
    for (const auto& c : cases)
        EXPECT_EQ(ui::TimelineController::isPathWithin(QString::fromLatin1(c.path), QString::fromLatin1(c.group)),
                  c.within)
            << c.path << " in " << c.group;
}

TEST_F(TimelineRows, AnEditRebuildsOnlyTheEditedLayersBlock)
{
    open(sample.plainLayer);
    open(sample.plainLayer, QStringLiteral("transform"));
    const int before = controller->rows().size();
    QSignalSpy rowsChanged(controller.get(), &ui::TimelineController::rowsChanged);
    const model::KeyRef key{sample.mainComp, sample.plainLayer, QStringLiteral("transform.position"), 1.0};
    // Moving the key at 1.0 by 0.5 puts it at 1.5. The row count is unchanged and rowsChanged
    // fires exactly once.
    ASSERT_TRUE(project().moveKeyframes({key}, 0.5));
    EXPECT_EQ(rowsChanged.size(), 1);
    EXPECT_EQ(controller->rows().size(), before);
    EXPECT_EQ(controller->repaintScope(), 1);
    // The row's property is the edited layer's new one.
    const int position = controller->rowIndex(sample.plainLayer, QStringLiteral("transform.position"), 2);
    ASSERT_NE(position, -1);
    // The row must point at the property of the rebuilt layer, which has the moved key at 1.5; a
    // pointer to the old property would miss it.
    EXPECT_NE(controller->rows().at(position).property->keyIndexAt(1.5), -1);
}

} // namespace
} // namespace timeline_rows_test
