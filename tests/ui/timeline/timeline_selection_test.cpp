/*
 * Checks how selectRow turns clicks on timeline rows, with Ctrl and Shift, into the project's
 * selection of layers, properties, keyframes and masks. It also checks the controller's own
 * selection of group rows. Groups are opened through the view state as in the row tests, and click
 * looks a row up by layer, path and kind before selecting it. selectEverything seeds every kind of
 * selection first, so each test can see what a click clears and what it keeps. The layer stack
 * order Solid, Plain, Locked, Shy, Adjustment Layer decides what a Shift range covers.
 */
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/path_shape.h"
#include "support/timeline_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace timeline_selection_test {
namespace {

using namespace qv;
using model::Id;
using ui::TimelineController;
using ui::TlRow;

// Paths of the two animated transform properties of the plain layer, each with keys at 1.0 and
// 4.0.
const QString kPosition = QStringLiteral("transform.position");
const QString kOpacity = QStringLiteral("transform.opacity");

// Click helpers and selection shortcuts over the fixture's controller and sample layers.
class TimelineSelectionTest : public test::TimelineTest
{
protected:
    // Opens the layer and the given groups of it, through the view state so no other timeline operation is needed.
    void open(Id layer, const QStringList& groups = {})
    {
        TimelineController::ViewState& state = controller->viewState();
        // The layer row is always opened, then each group named in groups.
        state.expanded.insert(TimelineController::expansionKey(layer, QString()));
        for (const QString& group : groups)
            state.expanded.insert(TimelineController::expansionKey(layer, group));
        // As in the row tests, the layer's version is bumped so that rebuildRows lays its block
        // out again.
        controller->bumpLayerVersion(layer);
        controller->rebuildRows();
    }

    // Clicks the row, failing the test when it is not shown.
    void click(Id layer, const QString& path, int kind, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const int row = controller->rowIndex(layer, path, kind);
        // An ASSERT inside a helper returns only from the helper; the failure is still recorded,
        // but the calling test goes on.
        ASSERT_NE(row, -1) << "no row " << layer << " \"" << path.toStdString() << "\" of kind " << kind;
        controller->selectRow(row, modifiers);
    }

    void clickLayer(Id layer, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        click(layer, QString(), TlRow::Layer, modifiers);
    }

    // A property reference on the plain layer in the main composition.
    model::PropertyRef plain(const QString& path) const { return {sample.mainComp, sample.plainLayer, path}; }

    model::KeyRef plainKey(const QString& path, double time) const
    {
        return {sample.mainComp, sample.plainLayer, path, time};
    }

    // Selected keys as (path, time), which KeyRef cannot be compared by directly.
    QList<QPair<QString, double>> keyList()
    {
        // Keys are read in the selection's own order, so the list comparisons also check the order
        // in which keys were added.
        QList<QPair<QString, double>> keys;
        for (const model::KeyRef& key : selection().keyframes())
            keys.append({key.path, key.time});
        return keys;
    }

    // Something of every kind, so a test sees what a click clears and what it keeps.
    void selectEverything()
    {
        // Layer and property selections go straight to the project selection, so no Shift anchor
        // is set here.
        selection().setLayers({sample.solidLayer, sample.textLayer});
        selection().setProperties({plain(kOpacity)});
        selection().setKeyframes({plainKey(kOpacity, 4.0)});
        // The controller's row selection is separate from the project selection and holds
        // layer-and-group pairs.
        controller->setSelectedProperties({{sample.solidLayer, QStringLiteral("transform")}});
    }
};

TEST_F(TimelineSelectionTest, APlainLayerClickLeavesExactlyThatLayer)
{
    selectEverything();
    ASSERT_EQ(controller->selectionFocus(), 1);
    // A plain click replaces every kind of selection with the clicked layer, the controller's row
    // selection included, and the focus moves from 1 to 3.
    clickLayer(sample.plainLayer);
    EXPECT_EQ(selection().layers(), QList<Id>{sample.plainLayer});
    EXPECT_TRUE(selection().properties().isEmpty());
    EXPECT_TRUE(selection().keyframes().isEmpty());
    EXPECT_TRUE(controller->propertySelection().isEmpty());
    EXPECT_EQ(controller->selectionFocus(), 3);
}

TEST_F(TimelineSelectionTest, CtrlOnASelectedLayerDeselectsItAndMakesItTheAnchor)
{
    selection().setLayers({sample.plainLayer, sample.solidLayer});
    // Ctrl on a selected layer removes it, yet still records it as the anchor for the next Shift
    // click.
    clickLayer(sample.plainLayer, Qt::ControlModifier);
    EXPECT_EQ(selection().layers(), QList<Id>{sample.solidLayer});

    // The range starts at the layer just deselected, not at Solid.
    clickLayer(sample.adjustmentLayer, Qt::ShiftModifier);
    EXPECT_EQ(controller->selectedLayerIds(),
              (QList<Id>{sample.plainLayer, sample.lockedLayer, sample.shyLayer, sample.adjustmentLayer}));

    // With an anchor, Shift wins over Ctrl; the anchor stays at Plain.
    clickLayer(sample.textLayer, Qt::ControlModifier | Qt::ShiftModifier);
    // Plain through Text makes seven layers. A second Shift click on Text gives the same range,
    // because the anchor did not move.
    EXPECT_EQ(controller->selectedLayerIds().size(), 7);
    clickLayer(sample.textLayer, Qt::ShiftModifier);
    EXPECT_EQ(controller->selectedLayerIds().size(), 7);

    // Ctrl on an unselected layer adds it.
    clickLayer(sample.textLayer);
    clickLayer(sample.nullLayer, Qt::ControlModifier);
    EXPECT_EQ(controller->selectedLayerIds(), (QList<Id>{sample.textLayer, sample.nullLayer}));
}

TEST_F(TimelineSelectionTest, AShiftRangeHoldsBothEndsSkipsOnlyHiddenShyLayersAndKeepsKeys)
{
    // Stack: ... Solid, Plain, Locked, Shy, Adjustment Layer ...
    struct Case
    {
        const char* name;
        bool hideShy;
        bool upwards;
    };
    const Case cases[] = {
        {"shown shy, downwards", false, false},
        {"shown shy, upwards", false, true},
        {"hidden shy, downwards", true, false},
        {"hidden shy, upwards", true, true},
    };
    // Each case starts from a plain click on its anchor, so the previous case's layers and anchor
    // do not carry over; the switches are set again as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(project().setCompositionSwitches(sample.mainComp, c.hideShy, false, false));
        const Id anchor = c.upwards ? sample.adjustmentLayer : sample.solidLayer;
        const Id end = c.upwards ? sample.solidLayer : sample.adjustmentLayer;
        clickLayer(anchor);
        // Properties, keys and the row selection are set after the anchor click, because that
        // plain click would have cleared them.
        selection().setProperties({plain(kPosition)});
        selection().setKeyframes({plainKey(kPosition, 1.0)});
        controller->setSelectedProperties({{sample.plainLayer, QStringLiteral("transform")}});

        // The range holds both ends whichever way it runs, drops only the shy layer when shy
        // layers are hidden, and leaves properties, keys and the row selection as they were.
        clickLayer(end, Qt::ShiftModifier);
        QList<Id> expected{sample.solidLayer, sample.plainLayer, sample.lockedLayer, sample.shyLayer,
                           sample.adjustmentLayer};
        if (c.hideShy)
            expected.removeAll(sample.shyLayer);
        EXPECT_EQ(controller->selectedLayerIds(), expected);
        EXPECT_EQ(selection().properties(), QList<model::PropertyRef>{plain(kPosition)});
        EXPECT_EQ(keyList(), (QList<QPair<QString, double>>{{kPosition, 1.0}}));
        EXPECT_EQ(controller->propertySelection().size(), 1);
    }
}

TEST_F(TimelineSelectionTest, ShiftWithoutAnAnchorIsAPlainClickThatKeepsTheRowSelection)
{
    selectEverything();
    const auto rowSelection = controller->propertySelection();
    // With no anchor set, Shift acts as a plain click on layers, properties and keys. Unlike the
    // plain click above, it keeps the controller's row selection, and the focus ends at 2 instead
    // of 3.
    clickLayer(sample.plainLayer, Qt::ShiftModifier);
    EXPECT_EQ(selection().layers(), QList<Id>{sample.plainLayer});
    EXPECT_TRUE(selection().properties().isEmpty());
    EXPECT_TRUE(selection().keyframes().isEmpty());
    EXPECT_EQ(controller->propertySelection(), rowSelection);
    EXPECT_EQ(controller->selectionFocus(), 2);

    // That click set the anchor.
    clickLayer(sample.lockedLayer, Qt::ShiftModifier);
    EXPECT_EQ(controller->selectedLayerIds(), (QList<Id>{sample.plainLayer, sample.lockedLayer}));
}

TEST_F(TimelineSelectionTest, PropertyClicksSelectThePropertyWithItsKeys)
{
    open(sample.plainLayer, {QStringLiteral("transform")});
    selectEverything();

    // A property click selects its layer, the property and all its keys, here at 1.0 and 4.0, and
    // clears the row selection.
    click(sample.plainLayer, kPosition, TlRow::PropertyRow);
    EXPECT_EQ(selection().layers(), QList<Id>{sample.plainLayer});
    EXPECT_EQ(selection().properties(), QList<model::PropertyRef>{plain(kPosition)});
    EXPECT_EQ(keyList(), (QList<QPair<QString, double>>{{kPosition, 1.0}, {kPosition, 4.0}}));
    EXPECT_TRUE(controller->propertySelection().isEmpty());
    EXPECT_EQ(controller->selectionFocus(), 1);

    // Shift adds the second property and its keys, and keeps the layer selection as it is.
    selection().setLayers({sample.plainLayer, sample.solidLayer});
    click(sample.plainLayer, kOpacity, TlRow::PropertyRow, Qt::ShiftModifier);
    EXPECT_EQ(selection().layers(), (QList<Id>{sample.plainLayer, sample.solidLayer}));
    EXPECT_EQ(selection().properties(), (QList<model::PropertyRef>{plain(kPosition), plain(kOpacity)}));
    EXPECT_EQ(keyList(),
              (QList<QPair<QString, double>>{{kPosition, 1.0}, {kPosition, 4.0}, {kOpacity, 1.0}, {kOpacity, 4.0}}));
    // Shift on one already selected adds no second copy of its keys.
    click(sample.plainLayer, kOpacity, TlRow::PropertyRow, Qt::ShiftModifier);
    // Still two keys for each property.
    EXPECT_EQ(selection().keyframes().size(), 4);

    // Ctrl removes the property and its keys only.
    click(sample.plainLayer, kPosition, TlRow::PropertyRow, Qt::ControlModifier);
    EXPECT_EQ(selection().properties(), QList<model::PropertyRef>{plain(kOpacity)});
    EXPECT_EQ(keyList(), (QList<QPair<QString, double>>{{kOpacity, 1.0}, {kOpacity, 4.0}}));

    // Ctrl on an unselected one adds the property but not its keys.
    click(sample.plainLayer, kPosition, TlRow::PropertyRow, Qt::ControlModifier);
    EXPECT_EQ(selection().properties(), (QList<model::PropertyRef>{plain(kOpacity), plain(kPosition)}));
    // Only opacity's two keys remain.
    EXPECT_EQ(selection().keyframes().size(), 2);
}

TEST_F(TimelineSelectionTest, AnExpressionRowSelectsItsPropertyAndAWaveformRowNothing)
{
    open(sample.expressionLayer, {QStringLiteral("transform")});
    // The expression row stands for its property: the layer and the property are selected, with no
    // keys.
    click(sample.expressionLayer, sample.expressionPath, TlRow::Expression);
    EXPECT_EQ(selection().layers(), QList<Id>{sample.expressionLayer});
    EXPECT_EQ(selection().properties(),
              (QList<model::PropertyRef>{{sample.mainComp, sample.expressionLayer, sample.expressionPath}}));
    EXPECT_TRUE(selection().keyframes().isEmpty());

    open(sample.audioLayer, {QStringLiteral("audio")});
    // A waveform row has nothing to select, so even a Ctrl click changes nothing and sends no
    // signal.
    QSignalSpy changed(controller.get(), &TimelineController::selectionChanged);
    click(sample.audioLayer, QStringLiteral("audio.waveform"), TlRow::Waveform, Qt::ControlModifier);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(selection().layers(), QList<Id>{sample.expressionLayer});
}

TEST_F(TimelineSelectionTest, MaskGroupRowsReachTheSelectionsMasks)
{
    // Both masks get the same rectangle. Each call returns a new id, and that id names the mask's
    // group row as masks/<id>.
    const auto addMask = [this] {
        return project().addMaskFromPath(sample.mainComp, sample.plainLayer,
                                         model::PathShape::fromRect(QRectF(0, 0, 100, 100)), QString(),
                                         model::MaskModeAdd);
    };
    const Id first = addMask();
    const Id second = addMask();
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    open(sample.plainLayer, {QStringLiteral("masks")});
    const QString firstPath = QStringLiteral("masks/%1").arg(first);
    const QString secondPath = QStringLiteral("masks/%1").arg(second);
    selectEverything();

    // Clicking a mask's group row puts it in the row selection and the matching mask in the
    // project selection. Like a layer click, it clears properties and keys.
    click(sample.plainLayer, firstPath, TlRow::Group);
    EXPECT_EQ(controller->propertySelection(),
              (QList<TimelineController::SelectedProperty>{{sample.plainLayer, firstPath}}));
    EXPECT_EQ(selection().masks(), (QList<model::MaskRef>{{sample.plainLayer, first}}));
    EXPECT_EQ(selection().layers(), QList<Id>{sample.plainLayer});
    EXPECT_TRUE(selection().properties().isEmpty());
    EXPECT_TRUE(selection().keyframes().isEmpty());
    EXPECT_EQ(controller->selectionFocus(), 2);

    // A selected key outranks the rows for the edit commands.
    selection().selectKeyframe(plainKey(kPosition, 1.0), false);
    EXPECT_EQ(controller->selectionFocus(), 1);

    // Ctrl adds a second mask and keeps the key; Ctrl on each again empties the masks.
    click(sample.plainLayer, secondPath, TlRow::Group, Qt::ControlModifier);
    EXPECT_EQ(selection().masks(), (QList<model::MaskRef>{{sample.plainLayer, first}, {sample.plainLayer, second}}));
    // The selected key survives Ctrl clicks on mask rows.
    EXPECT_EQ(selection().keyframes().size(), 1);
    // Removing both rows from the row selection also drops both masks.
    click(sample.plainLayer, firstPath, TlRow::Group, Qt::ControlModifier);
    click(sample.plainLayer, secondPath, TlRow::Group, Qt::ControlModifier);
    EXPECT_TRUE(controller->propertySelection().isEmpty());
    EXPECT_TRUE(selection().masks().isEmpty());

    // Storing the same row selection again tells nobody.
    controller->setSelectedProperties({{sample.plainLayer, QStringLiteral("masks")}});
    EXPECT_TRUE(selection().masks().isEmpty());
    // The spy starts after the first store, so only the repeated store is counted.
    QSignalSpy changed(controller.get(), &TimelineController::selectionChanged);
    controller->setSelectedProperties({{sample.plainLayer, QStringLiteral("masks")}});
    EXPECT_EQ(changed.count(), 0);
}

} // namespace
} // namespace timeline_selection_test
