/*
 * Tests the timeline controller's layer commands against the sample project built by the timeline
 * fixture. The commands covered add layers from project items and add effects, and they create,
 * duplicate, delete, cut, split, pre-compose, arrange and open layers. The file also tests the
 * static path and drag-data helpers of ui::Timeline. Most tests loop over a table of Case rows;
 * each row sets a selection, runs one command, then compares the layer stack, the undo history
 * index and text, the selection and the status lines the fixture records. Rows that change the
 * project usually undo before the next row runs, and rows that must change nothing check that the
 * history index stayed put.
 */
#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/mask_attributes.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/text_document.h"
#include "support/timeline_fixture.h"
#include "ui/kit/drag_formats.h"
#include "ui/timeline/precompose_dialog.h"
#include "ui/timeline/timeline_paths.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <optional>

namespace timeline_layer_commands_test {
namespace {

using namespace qv;
using model::Id;
using ui::TimelineController;

// Id of the blur effect used by the effect, duplicate and delete tests; the mime test expects
// effectIdFromMime to return exactly this string from the same bytes.
const QString kBlur = QStringLiteral("fy.gaussianBlur");

// Fixture helpers read a fresh project snapshot on every call, so each check sees the project as
// the last command left it rather than a stale view.
class TimelineLayerCommandTest : public test::TimelineTest
{
protected:
    // The main composition's layers, top first, as the project holds them now.
    QList<Id> stack()
    {
        // Stays empty when the main composition cannot be found, so a size check then fails
        // instead of crashing.
        QList<Id> ids;
        // The lookup goes through sample.mainComp, not the active composition, so the stack is
        // still the main one after a test opens another composition.
        if (const model::Composition* composition = project().snapshot().compositionById(sample.mainComp)) {
            for (const auto& layer : composition->layers)
                ids.append(layer->id);
        }
        return ids;
    }

    // A copy, so it outlives the snapshot it came from.
    std::optional<model::Layer> layer(Id id, Id comp = 0)
    {
        // A comp of 0 means the main composition; pass the precomposition's item id to reach
        // layers that live inside it.
        if (const model::Layer* found = project().snapshot().layerById(comp ? comp : sample.mainComp, id))
            return *found;
        // nullopt when the layer is gone, which the cut test uses to check that the layer
        // survived.
        return std::nullopt;
    }

    // Adds a 100 by 50 rectangle mask at (10, 10) with the given name and returns its id. Index -1
    // puts it last: two calls give the order Mask A, Mask B, as the duplicate test expects.
    Id addMask(Id layer, const QString& name)
    {
        // The mask always goes on a layer of the main composition.
        return project().addMask(sample.mainComp, layer,
                                 model::schema::makeMask(model::PathShape::fromRect(QRectF(10, 10, 100, 50)), name),
                                 -1);
    }

    // Mask names of a main-composition layer, in stack order, so tests can check both where copies
    // land and how they are named.
    QStringList maskNames(Id id)
    {
        QStringList names;
        // The layer is expected to exist; the optional is dereferenced without a check.
        const std::optional<model::Layer> found = layer(id);
        for (const model::Mask& mask : found->masks)
            names.append(mask.name);
        return names;
    }

    // The group "Rectangle 1" of the sample's shape layer: a rectangle, then a fill.
    model::ShapeNode rectangleGroup() { return layer(sample.shapeLayer)->contents.value(0); }

    // Builds a row path such as "masks/12" from a prefix and an id, in the form idFromPath reads
    // back.
    static QString path(const char* prefix, Id id) { return QLatin1String(prefix) + QString::number(id); }
};

// --- Adding layers from project items

TEST_F(TimelineLayerCommandTest, AddingACompositionThatHoldsTheCurrentOneIsRefusedByName)
{
    // Sets up a chain: Outer holds the main composition, and Outermost holds Outer. Outermost
    // therefore holds the main composition two levels down.
    const Id outer = addComposition(QStringLiteral("Outer"));
    ASSERT_NE(project().addLayerFromItem(outer, sample.mainComp, model::LayerPlacement{}), 0);
    const Id outermost = addComposition(QStringLiteral("Outermost"));
    ASSERT_NE(project().addLayerFromItem(outermost, outer, model::LayerPlacement{}), 0);
    // Message expected when the current composition itself is dropped in.
    const QString self = QStringLiteral("A composition cannot be placed inside itself.");
    // Builds the message expected when the dropped composition already contains the current one,
    // with the container's name filled in.
    const auto holds = [](const char* name) {
        return QStringLiteral("'%1' already contains this composition: adding it here would nest it inside itself.")
            .arg(QLatin1String(name));
    };

    // One drop: the items, how many layers should result and the single status line expected
    // (empty for none).
    struct Case
    {
        const char* name;
        QList<Id> items;
        int added;
        QString message;
    };
    // The third row shows that only the last refusal is kept. The main composition is refused, the
    // footage is added and Outer is refused, so one layer is made and only Outer's message is
    // left.
    const Case cases[] = {
        {"the current composition", {sample.mainComp}, 0, self},
        {"a composition holding it two levels down", {outermost}, 0, holds("Outermost")},
        {"a later refusal replaces the earlier message",
         {sample.mainComp, sample.footageItem, outer},
         1,
         holds("Outer")},
        {"a composition that does not hold it", {sample.precompItem, sample.footageItem}, 2, QString()},
    };
    // Statuses are cleared before each row so that each row's expected list stands alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorded.statuses.clear();
        const int before = int(stack().size());
        const int history = project().historyIndex();
        // Drops every item at stack index 0 at time 0.0.
        const QList<Id> made = controller->addLayersFromItems(c.items, 0, 0.0);
        EXPECT_EQ(made.size(), c.added);
        EXPECT_EQ(stack().size(), before + c.added);
        EXPECT_EQ(recorded.statuses, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // A drop that adds nothing must not leave an empty undo step. A drop that adds layers is
        // undone so the next row starts from the same stack.
        if (c.added == 0)
            EXPECT_EQ(project().historyIndex(), history);
        else
            project().undo();
    }
}

// Of five entries only the footage, audio and solid items make layers. They sit in drop order, one
// below the other, starting at the index, and the whole drop is one undo step named "Add Layers".
TEST_F(TimelineLayerCommandTest, DroppedItemsStackDownwardFromTheIndexAsOneStep)
{
    const Id folder = project().newFolder(QStringLiteral("Folder"));
    // A folder and an id of nothing are skipped without a word.
    const QList<Id> items{sample.footageItem, folder, sample.audioItem, 424242, sample.solidItem};
    // Layer count before any drop; the "past the end" row expects the new block to start here.
    const int count = int(stack().size());

    // index and start go in; base is where the first new layer is expected in the stack, and in is
    // its expected in point and start time.
    struct Case
    {
        const char* name;
        int index;
        double start;
        int base;
        double in;
    };
    // Out-of-range input is clamped. Index -1 gives base 0 and start -1.0 gives in 0.0. Index 99
    // on a stack of count layers gives base count, so the block is appended at the bottom.
    const Case cases[] = {
        {"inside the stack", 2, 1.5, 2, 1.5},
        {"a negative index and start", -1, -1.0, 0, 0.0},
        {"past the end", 99, 0.5, count, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorded.statuses.clear();
        const int history = project().historyIndex();
        const QList<Id> made = controller->addLayersFromItems(items, c.index, c.start);
        ASSERT_EQ(made.size(), 3);
        // The three new layers are contiguous from base, in the same order as the returned list.
        EXPECT_EQ(stack().mid(c.base, 3), made);
        EXPECT_EQ(layer(made[0])->source, sample.footageItem);
        EXPECT_EQ(layer(made[1])->source, sample.audioItem);
        EXPECT_EQ(layer(made[2])->source, sample.solidItem);
        EXPECT_DOUBLE_EQ(layer(made[0])->in, c.in);
        // The start time and the in point both take the drop time.
        EXPECT_DOUBLE_EQ(layer(made[0])->startTime, c.in);
        EXPECT_EQ(project().historyIndex(), history + 1);
        EXPECT_EQ(project().undoText(), QStringLiteral("Add Layers"));
        // The new layers become the whole selection, and no status is shown for the skipped folder
        // or unknown id.
        EXPECT_EQ(selection().layers(), made);
        EXPECT_TRUE(recorded.statuses.isEmpty());
        project().undo();
    }
}

// --- Effects

TEST_F(TimelineLayerCommandTest, AddEffectRefusesLockedLayersAndSelectsTheLayerItWentOn)
{
    // One addEffect call: the target layer, the effect id, the selection beforehand, whether an
    // effect should appear, the status expected and the selection afterwards.
    struct Case
    {
        const char* name;
        Id layer;
        QString effect;
        QList<Id> selectedBefore;
        bool added;
        QString message;
        QList<Id> selectedAfter;
    };
    // The rows cover the refusals (locked layer, unknown id, empty id, a layer outside the main
    // composition) and the two selection rules. An unselected target becomes the only selected
    // layer, and a target that is already selected leaves the selection as it was.
    const Case cases[] = {
        {"a locked layer",
         sample.lockedLayer,
         kBlur,
         {sample.plainLayer},
         false,
         QStringLiteral("The layer is locked."),
         {sample.plainLayer}},
        {"an unselected layer",
         sample.plainLayer,
         kBlur,
         {sample.solidLayer, sample.textLayer},
         true,
         QString(),
         {sample.plainLayer}},
        {"one of the selected layers",
         sample.plainLayer,
         kBlur,
         {sample.solidLayer, sample.plainLayer},
         true,
         QString(),
         {sample.solidLayer, sample.plainLayer}},
        {"an unknown effect",
         sample.plainLayer,
         QStringLiteral("fy.noSuchEffect"),
         {sample.solidLayer},
         false,
         QStringLiteral("There is no effect 'fy.noSuchEffect'."),
         {sample.solidLayer}},
        {"no effect id", sample.plainLayer, QString(), {sample.solidLayer}, false, QString(), {sample.solidLayer}},
        {"a layer of another composition",
         sample.precompInnerLayer,
         kBlur,
         {sample.solidLayer},
         false,
         QString(),
         {sample.solidLayer}},
    };
    // Effects added by earlier rows are not undone, so each row counts relative to its own before
    // value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorded.statuses.clear();
        selection().setLayers(c.selectedBefore);
        // The inner layer lives in the precomposition, so its effect count must be read there.
        const Id home = c.layer == sample.precompInnerLayer ? sample.precompItem : sample.mainComp;
        const qsizetype before = layer(c.layer, home)->effects.size();
        // Index -1 asks for the effect at the end; the returned id is then compared with the last
        // effect.
        const Id effect = controller->addEffect(c.layer, c.effect, -1);
        const model::Layer after = *layer(c.layer, home);
        if (c.added) {
            ASSERT_EQ(after.effects.size(), before + 1);
            EXPECT_EQ(effect, after.effects.last().id);
        } else {
            // Each refusal returns 0 and leaves the effect list unchanged. The empty effect id and
            // the other composition's layer are refused without any status line.
            EXPECT_EQ(effect, 0);
            EXPECT_EQ(after.effects.size(), before);
        }
        EXPECT_EQ(recorded.statuses, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(selection().layers(), c.selectedAfter);
    }
}

// --- New layers

TEST_F(TimelineLayerCommandTest, NewLayersGoOnTopAtTimeZeroSelectedAlone)
{
    // One creation command as a member-function pointer, with the layer type it should produce.
    struct Case
    {
        const char* name;
        void (TimelineController::*command)();
        model::LayerType type;
    };
    // The adjustment command makes a solid-type layer; what marks it is its adjustment switch,
    // checked after the loop.
    const Case cases[] = {
        {"null", &TimelineController::newNullLayer, model::LayerTypeNull},
        {"adjustment", &TimelineController::newAdjustmentLayer, model::LayerTypeSolid},
        {"shape", &TimelineController::newShapeLayer, model::LayerTypeShape},
        {"text", &TimelineController::newTextLayer, model::LayerTypeText},
    };
    // The current time is 3.0, yet each new layer is expected to start at 0.0.
    controller->setCurrentTime(3.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection().setLayers({sample.plainLayer});
        const QList<Id> before = stack();
        (controller.get()->*c.command)();
        const QList<Id> after = stack();
        ASSERT_EQ(after.size(), before.size() + 1);
        // The new layer is on top: removing the first entry gives back the old stack unchanged.
        EXPECT_EQ(after.mid(1), before);
        const model::Layer made = *layer(after.first());
        EXPECT_EQ(made.type, c.type);
        EXPECT_DOUBLE_EQ(made.in, 0.0);
        EXPECT_EQ(selection().layers(), QList<Id>{made.id});
    }
    // Rows are not undone, so once the loop ends the stack starts text, shape, adjustment, null.
    // Index 2 is the adjustment layer and index 1 the shape layer.
    const Id adjustment = stack().at(2);
    EXPECT_TRUE(layer(adjustment)->switches.adjustment);

    // The shape layer opens on its empty contents.
    const Id shape = stack().at(1);
    // Expansion keys are built per layer and path; an empty path stands for the layer's own row.
    const QSet<QString>& expanded = controller->viewState().expanded;
    EXPECT_TRUE(expanded.contains(TimelineController::expansionKey(shape, QString())));
    EXPECT_TRUE(expanded.contains(TimelineController::expansionKey(shape, QStringLiteral("contents"))));
    // The contents group row must exist in the visible rows once its layer and contents are
    // expanded.
    EXPECT_GE(controller->rowIndex(shape, QStringLiteral("contents"), ui::TlRow::Group), 0);
    // Text is typed right away.
    EXPECT_EQ(uiState.toolId(), QStringLiteral("text"));
}

// Each row sets the text-defaults property of the UI state, makes a text layer and reads its
// source text at time 0.
TEST_F(TimelineLayerCommandTest, NewTextTakesOnlyTheCharacterStyleOfTheTextDefaults)
{
    // The defaults carry text, character style and paragraph alignment, so the test can show that
    // only the character style is applied.
    model::TextDocument defaults;
    defaults.text = QStringLiteral("ignored");
    defaults.style.font = QStringLiteral("DejaVu Sans");
    defaults.style.fontSize = 30;
    defaults.style.fill = QColor(10, 200, 30);
    defaults.paragraph.align = model::ParagraphAlignCenter;

    struct Case
    {
        const char* name;
        QVariant value;
        model::CharacterStyle style;
    };
    // Anything that is not a TextDocument, including an empty value, gives the default character
    // style.
    const Case cases[] = {
        {"no defaults", QVariant(), model::CharacterStyle()},
        {"something that is no document", QVariant(QStringLiteral("DejaVu Sans")), model::CharacterStyle()},
        {"a document", QVariant::fromValue(defaults), defaults.style},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiState.setProperty(ui::UiState::textDefaultsProperty, c.value);
        controller->newTextLayer();
        const std::optional<model::Layer> text = layer(stack().first());
        ASSERT_TRUE(text.has_value());
        const model::Property* source = text->property(QStringLiteral("text.sourceText"));
        ASSERT_NE(source, nullptr);
        const model::TextDocument document = source->valueAtTime(0.0).value<model::TextDocument>();
        // The typed text of the defaults is ignored; the new layer always reads "Text".
        EXPECT_EQ(document.text, QStringLiteral("Text"));
        EXPECT_EQ(document.style, c.style);
        // The centred paragraph in the defaults is not carried over either.
        EXPECT_EQ(document.paragraph, model::ParagraphStyle());
    }
}

// Solid creation and solid settings are handed to the shell by name through the fixture's
// recorded.named list. Layer settings for any other layer emits renameRequested instead.
TEST_F(TimelineLayerCommandTest, SolidsAndSolidSettingsGoToTheShellOtherLayersToRenaming)
{
    controller->newSolidLayer();
    EXPECT_EQ(recorded.named, QStringList{QStringLiteral("newSolid")});

    QSignalSpy renames(controller.get(), &TimelineController::renameRequested);
    // With a null layer selected above a solid, only the first selected layer counts: one rename
    // request, for the null layer.
    selection().setLayers({sample.nullLayer, sample.solidLayer});
    controller->layerSettings();
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames.at(0).at(0).value<Id>(), sample.nullLayer);

    // For a solid on its own, the settings go to the shell as solidSettings and its source item
    // becomes the selected item, with no further rename.
    selection().setLayers({sample.solidLayer});
    controller->layerSettings();
    EXPECT_EQ(recorded.named, (QStringList{QStringLiteral("newSolid"), QStringLiteral("solidSettings")}));
    EXPECT_EQ(selection().items(), QList<Id>{sample.solidItem});
    EXPECT_EQ(renames.size(), 1);
}

// --- Duplicate, delete, cut, clear

TEST_F(TimelineLayerCommandTest, DuplicatingRowsPlacesEachCopyBesideItsOriginalInOneStep)
{
    // Mask A gets subtract mode and, going by the later checks, the inverted flag, so the copy can
    // be shown to keep both.
    const Id maskA = addMask(sample.plainLayer, QStringLiteral("Mask A"));
    addMask(sample.plainLayer, QStringLiteral("Mask B"));
    ASSERT_TRUE(
        project().setMaskAttributes(sample.mainComp, sample.plainLayer, maskA,
                                    model::MaskAttributes{QString(), QColor(), model::MaskModeSubtract, true, false}));
    const Id blur = project().addEffect(sample.mainComp, sample.plainLayer, kBlur, -1);
    // The rectangle group holds a rectangle then a fill; the fill at index 1 is the shape element
    // duplicated here.
    const model::ShapeNode group = rectangleGroup();
    ASSERT_EQ(group.contents.size(), 2);
    const model::ShapeNode fill = group.contents[1];

    // Rows from two layers, of four kinds. Layers are selected too, yet the stack must not change:
    // with rows selected, duplicate works on the rows and not on the layers.
    const QList<TimelineController::SelectedProperty> rows{
        {sample.plainLayer, path("masks/", maskA)},
        {sample.plainLayer, path("effects/", blur)},
        {sample.shapeLayer, path("contents/", fill.id)},
        {sample.plainLayer, QStringLiteral("transform")},
    };
    controller->setSelectedProperties(rows);
    selection().setLayers({sample.plainLayer, sample.shapeLayer});
    const QList<Id> before = stack();
    const int history = project().historyIndex();
    controller->duplicate();

    // All row copies are made in one undo step named "Duplicate".
    EXPECT_EQ(project().historyIndex(), history + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Duplicate"));
    EXPECT_EQ(stack(), before);

    const model::Layer plain = *layer(sample.plainLayer);
    // The mask copy lands right after its original, before Mask B, and takes the name plus "
    // copy".
    ASSERT_EQ(maskNames(sample.plainLayer),
              (QStringList{QStringLiteral("Mask A"), QStringLiteral("Mask A copy"), QStringLiteral("Mask B")}));
    const model::Mask& original = plain.masks[0];
    const model::Mask& copy = plain.masks[1];
    EXPECT_NE(copy.id, original.id);
    EXPECT_EQ(copy.mode, model::MaskModeSubtract);
    EXPECT_TRUE(copy.inverted);
    EXPECT_EQ(copy.properties, original.properties);
    // The selected effect row gives one more effect.
    EXPECT_EQ(plain.effects.size(), 2);

    // Inside its group, before the copied element.
    const model::ShapeNode after = rectangleGroup();
    // In the group the shape copy goes in before the original: rectangle, fill copy, fill, so the
    // original fill moves to index 2.
    ASSERT_EQ(after.contents.size(), 3);
    EXPECT_EQ(after.contents[1].name, fill.name + QStringLiteral(" copy"));
    EXPECT_NE(after.contents[1].id, fill.id);
    EXPECT_EQ(after.contents[1].properties, fill.properties);
    EXPECT_EQ(after.contents[2].id, fill.id);

    // The row selection still names the originals after duplicating.
    EXPECT_EQ(controller->propertySelection(), rows);
}

// Selects Plain and Solid, duplicates them and checks that the copies replace the originals in the
// selection.
TEST_F(TimelineLayerCommandTest, DuplicatingLayersSelectsTheCopies)
{
    selection().setLayers({sample.plainLayer, sample.solidLayer});
    controller->duplicate();
    const QList<Id> after = stack();
    // The copies come back in stack order: Solid sits above Plain, so copies[0] is Solid's copy.
    const QList<Id> copies = selection().layers();
    ASSERT_EQ(copies.size(), 2);
    EXPECT_FALSE(copies.contains(sample.plainLayer));
    EXPECT_FALSE(copies.contains(sample.solidLayer));
    // Each copy sits directly above its original.
    EXPECT_EQ(after.indexOf(copies[0]) + 1, after.indexOf(sample.solidLayer));
    EXPECT_EQ(after.indexOf(copies[1]) + 1, after.indexOf(sample.plainLayer));
}

// Locked layers are left out of a delete. A selection of only locked layers makes no undo step at
// all.
TEST_F(TimelineLayerCommandTest, DeletingLayersSparesLockedOnes)
{
    struct Case
    {
        const char* name;
        QList<Id> selected;
        QList<Id> deleted;
    };
    const Case cases[] = {
        {"a locked one among them", {sample.plainLayer, sample.lockedLayer}, {sample.plainLayer}},
        {"only locked ones", {sample.lockedLayer}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection().setLayers(c.selected);
        const QList<Id> before = stack();
        const int history = project().historyIndex();
        controller->deleteSelected();
        // Expected stack: the old one minus the layers that should go.
        QList<Id> expected = before;
        for (const Id id : c.deleted)
            expected.removeAll(id);
        EXPECT_EQ(stack(), expected);
        EXPECT_EQ(project().historyIndex(), history + (c.deleted.isEmpty() ? 0 : 1));
        if (!c.deleted.isEmpty())
            project().undo();
    }
}

// Sets up a mask, an effect, a shape fill, a range selector inside Animator 1 and all of Animator
// 2. Deleting them all is one undo step named "Delete".
TEST_F(TimelineLayerCommandTest, DeletingRowsRemovesEveryKindOfElementInOneStep)
{
    const Id maskA = addMask(sample.plainLayer, QStringLiteral("Mask A"));
    const Id blur = project().addEffect(sample.mainComp, sample.plainLayer, kBlur, -1);
    const Id fill = rectangleGroup().contents.value(1).id;
    const Id animator1 = project().addTextAnimator(sample.mainComp, sample.textLayer, {QStringLiteral("opacity")},
                                                   QStringLiteral("Animator 1"));
    const Id animator2 = project().addTextAnimator(sample.mainComp, sample.textLayer, {QStringLiteral("tracking")},
                                                   QStringLiteral("Animator 2"));
    // Going by the assertion below, Animator 1 then holds two selectors; deleting one must leave
    // the other.
    const Id selector = project().addRangeSelector(sample.mainComp, sample.textLayer, animator1);
    ASSERT_NE(selector, 0);
    ASSERT_EQ(layer(sample.textLayer)->text.animators.value(0).selectors.size(), 2);

    // The selector row uses a nested path, animator then selector, while Animator 2's row names
    // the whole animator.
    controller->setSelectedProperties({
        {sample.plainLayer, path("masks/", maskA)},
        {sample.plainLayer, path("effects/", blur)},
        {sample.shapeLayer, path("contents/", fill)},
        {sample.textLayer, path("text.animators/", animator1) + path("/selectors/", selector)},
        {sample.textLayer, path("text.animators/", animator2)},
    });
    const int history = project().historyIndex();
    controller->deleteSelected();

    EXPECT_EQ(project().historyIndex(), history + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Delete"));
    const model::Layer plain = *layer(sample.plainLayer);
    EXPECT_TRUE(plain.masks.isEmpty());
    EXPECT_TRUE(plain.effects.isEmpty());
    // Only the rectangle is left in the group once the fill is gone.
    EXPECT_EQ(rectangleGroup().contents.size(), 1);
    const model::Layer text = *layer(sample.textLayer);
    // Animator 1 stays with one selector left; Animator 2 is removed.
    ASSERT_EQ(text.text.animators.size(), 1);
    EXPECT_EQ(text.text.animators[0].id, animator1);
    EXPECT_EQ(text.text.animators[0].selectors.size(), 1);
    // Rows that were deleted are dropped from the row selection.
    EXPECT_TRUE(controller->propertySelection().isEmpty());
}

// With a keyframe selected, cut removes only that key: the selected layer survives and its opacity
// keeps one keyframe.
TEST_F(TimelineLayerCommandTest, CutAndDeleteWithSelectedKeysRemoveTheKeysOnly)
{
    const QString opacity = QStringLiteral("transform.opacity");
    selection().setLayers({sample.plainLayer});
    selection().setKeyframes({{sample.mainComp, sample.plainLayer, opacity, 1.0}});
    controller->cut();
    ASSERT_TRUE(layer(sample.plainLayer).has_value());
    EXPECT_EQ(layer(sample.plainLayer)->property(opacity)->keyframes.size(), 1);

    // Nothing selected: nothing to cut.
    controller->clearSelection();
    const int history = project().historyIndex();
    controller->cut();
    controller->deleteSelected();
    EXPECT_EQ(project().historyIndex(), history);
}

// Clearing empties the row, layer and keyframe selections and resets the selection focus to 0, but
// the active composition stays the main one.
TEST_F(TimelineLayerCommandTest, ClearSelectionEmptiesRowsAndTheSelectionButKeepsTheComposition)
{
    selection().setLayers({sample.plainLayer});
    selection().setItems({sample.footageItem});
    selection().setKeyframes({{sample.mainComp, sample.plainLayer, QStringLiteral("transform.opacity"), 1.0}});
    controller->setSelectedProperties({{sample.plainLayer, QStringLiteral("transform")}});
    controller->clearSelection();
    EXPECT_TRUE(controller->propertySelection().isEmpty());
    EXPECT_TRUE(selection().layers().isEmpty());
    EXPECT_TRUE(selection().keyframes().isEmpty());
    EXPECT_EQ(controller->selectionFocus(), 0);
    EXPECT_EQ(selection().activeComp(), sample.mainComp);
}

// --- Split

TEST_F(TimelineLayerCommandTest, SplittingAtALayersEndsLeavesItWhole)
{
    // clip.mp4 lasts from 0 to 2 s. Off-frame times, which only the Selection takes, are within the tolerance but
    // strictly inside the layer, where the project itself would split.
    selection().setLayers({sample.footageLayer});
    // 5e-7 off each end of the 0 to 2 s layer is taken to fall within the split tolerance, so none
    // of these times splits the layer.
    for (const double t : {0.0, 5e-7, 2.0 - 5e-7, 2.0}) {
        SCOPED_TRACE(t);
        // The time is set through the Selection, which takes off-frame values; the assertion
        // checks that the controller reads the same time back.
        selection().setCurrentTime(sample.mainComp, t);
        ASSERT_EQ(controller->currentTime(), t);
        const int history = project().historyIndex();
        controller->splitLayers();
        // No split means no undo step, and the selection stays on the original layer.
        EXPECT_EQ(project().historyIndex(), history);
        EXPECT_EQ(selection().layers(), QList<Id>{sample.footageLayer});
    }
}

// Splits at 1.0 s with no layer selected, then checks every layer of the stack by its id.
TEST_F(TimelineLayerCommandTest, SplittingWithNothingSelectedSplitsEverySpanningUnlockedLayer)
{
    // tone.wav ends at 1 s, so it does not span the cut; Locked is locked.
    controller->setCurrentTime(1.0);
    // Out points are taken before the split, so the layers left whole can be shown to keep theirs.
    const QList<Id> before = stack();
    QHash<Id, double> outs;
    for (const Id id : before)
        outs.insert(id, layer(id)->out);
    const int history = project().historyIndex();
    controller->splitLayers();

    EXPECT_EQ(project().historyIndex(), history + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Split Layer"));
    const QList<Id> after = stack();
    const QList<Id> parts = selection().layers();
    // Thirteen layers minus the locked one and tone.wav gives eleven parts. The stack grows by
    // exactly that many, and the parts become the selection.
    ASSERT_EQ(parts.size(), before.size() - 2);
    ASSERT_EQ(after.size(), before.size() + parts.size());
    for (const Id id : before) {
        const model::Layer original = *layer(id);
        const int index = int(after.indexOf(id));
        // Only the locked and audio layers are expected to stay whole.
        const bool split = id != sample.lockedLayer && id != sample.audioLayer;
        SCOPED_TRACE(original.name.toStdString() + " " + std::to_string(id));
        if (!split) {
            EXPECT_EQ(original.out, outs.value(id));
            // A whole layer gets no part directly above it.
            EXPECT_TRUE(index == 0 || !parts.contains(after[index - 1]));
            continue;
        }
        // Each split original now ends at the cut; its new part sits directly above it and starts
        // at 1.0 with the same source.
        EXPECT_DOUBLE_EQ(original.out, 1.0);
        ASSERT_GT(index, 0);
        const model::Layer part = *layer(after[index - 1]);
        EXPECT_TRUE(parts.contains(part.id));
        EXPECT_DOUBLE_EQ(part.in, 1.0);
        EXPECT_EQ(part.source, original.source);
    }
}

// --- Pre-compose

TEST_F(TimelineLayerCommandTest, PrecomposeProposesAFreeNameAndOffersLeavingOnlyForOneLayerWithASource)
{
    // One opening of the dialog: the selection, a composition name already taken, the name the
    // dialog should propose, and whether it offers leaving the attributes.
    struct Case
    {
        const char* name;
        QList<Id> selected;
        QString existing;
        QString proposed;
        bool canLeave;
    };
    // Several layers get "Pre-comp N"; one layer gets its name plus " Comp N". N skips taken
    // names, so a "Pre-comp 1" that exists gives "Pre-comp 2". Leaving the attributes is offered
    // only for the footage layer, the one selected layer with a source.
    const Case cases[] = {
        {"several layers", {sample.solidLayer, sample.plainLayer}, QString(), QStringLiteral("Pre-comp 1"), false},
        {"several, the first name taken",
         {sample.solidLayer, sample.plainLayer},
         QStringLiteral("Pre-comp 1"),
         QStringLiteral("Pre-comp 2"),
         false},
        {"one footage layer", {sample.footageLayer}, QString(), QStringLiteral("clip.mp4 Comp 1"), true},
        {"one text layer", {sample.textLayer}, QStringLiteral("Title Comp 1"), QStringLiteral("Title Comp 2"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compositions added here are not undone; later rows rely only on names they set up
        // themselves.
        if (!c.existing.isEmpty())
            addComposition(c.existing);
        selection().setLayers(c.selected);
        test::ScriptedDialogs dialogs;
        QString proposed;
        bool canLeave = false;
        // Reads the proposed name and whether moving all attributes is unticked, then rejects, so
        // nothing is created.
        dialogs.answer([&](QDialog* dialog) {
            auto* precompose = qobject_cast<ui::PrecomposeDialog*>(dialog);
            if (!precompose)
                return int(QDialog::Rejected);
            // Assumes the dialog has a line edit holding the name.
            proposed = dialog->findChild<QLineEdit*>()->text();
            canLeave = !precompose->moveAllAttributes();
            return int(QDialog::Rejected);
        });
        const QList<Id> before = stack();
        const int history = project().historyIndex();
        controller->precomposeDialog();
        // One dialog per command, and the rejection leaves both the stack and the history as they
        // were.
        ASSERT_EQ(dialogs.dialogs.size(), 1);
        EXPECT_EQ(proposed, c.proposed);
        EXPECT_EQ(canLeave, c.canLeave);
        EXPECT_EQ(stack(), before);
        EXPECT_EQ(project().historyIndex(), history);
    }
}

// Each row types a name, sets the open checkbox and accepts the dialog, then checks the new
// composition, the layer that replaced the selection and where the user ends up.
TEST_F(TimelineLayerCommandTest, AnAcceptedPrecomposeAppliesTheDialogsChoices)
{
    struct Case
    {
        const char* name;
        QList<Id> selected;
        QString typed;
        bool open;
        QString created;
        // Leaving the attributes keeps the layer, its source swapped.
        bool layerKept;
    };
    // Surrounding blanks are trimmed. A name of blanks only falls back to the proposal, and with
    // the undo after each row "Pre-comp 1" is free again. Footage with an untouched dialog is left
    // in place.
    const Case cases[] = {
        {"several layers, a padded name",
         {sample.solidLayer, sample.plainLayer},
         QStringLiteral("  Nested  "),
         false,
         QStringLiteral("Nested"),
         false},
        {"blanks only, then opened",
         {sample.textLayer},
         QStringLiteral("   "),
         true,
         QStringLiteral("Pre-comp 1"),
         false},
        {"one footage layer left in place",
         {sample.footageLayer},
         QString(),
         false,
         QStringLiteral("clip.mp4 Comp 1"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection().setActiveComp(sample.mainComp);
        selection().setLayers(c.selected);
        const QList<Id> before = stack();
        // The nested layer is expected at the index of the first selected layer.
        const int at = int(before.indexOf(c.selected.first()));
        test::ScriptedDialogs dialogs;
        dialogs.answer([&c](QDialog* dialog) {
            // An empty typed name leaves the proposed name in the field.
            if (!c.typed.isEmpty())
                dialog->findChild<QLineEdit*>()->setText(c.typed);
            dialog->findChild<QCheckBox*>()->setChecked(c.open);
            return int(QDialog::Accepted);
        });
        controller->precomposeDialog();

        const model::Item* made = project().snapshot().itemByName(c.created, model::ItemTypeComposition);
        ASSERT_NE(made, nullptr);
        const Id madeId = made->id;
        const QList<Id> after = stack();
        // The selected layers collapse to one layer, for example 13 - 2 + 1 = 12 in the first row.
        ASSERT_EQ(after.size(), before.size() - c.selected.size() + 1);
        const model::Layer nested = *layer(after[at]);
        EXPECT_EQ(nested.source, madeId);
        // When the attributes are left, the original layer keeps its id with the new composition
        // as source. Otherwise a new layer takes its place.
        EXPECT_EQ(nested.id == c.selected.first(), c.layerKept);
        // Opening makes the new composition active; staying makes the nested layer the only
        // selected layer.
        if (c.open) {
            EXPECT_EQ(selection().activeComp(), madeId);
        } else {
            EXPECT_EQ(selection().activeComp(), sample.mainComp);
            EXPECT_EQ(selection().layers(), QList<Id>{nested.id});
        }
        // The main composition is made active again before the undo, so the next row starts in it.
        selection().setActiveComp(sample.mainComp);
        project().undo();
    }
}

// Calls precomposeSelected directly to see which refusals put a status line in front of the user.
TEST_F(TimelineLayerCommandTest, PrecomposeRefusalsReachTheUser)
{
    selection().setLayers({sample.solidLayer, sample.plainLayer});
    // Asking to leave the attributes of two layers is refused with a status line, and the stack
    // keeps all 13 layers.
    EXPECT_EQ(controller->precomposeSelected(QStringLiteral("Both"), false, false), 0);
    EXPECT_EQ(recorded.statuses,
              QStringList{QStringLiteral(
                  "\"Leave all attributes\" works on one layer that has a source (footage, solid or composition).")});
    EXPECT_EQ(stack().size(), 13);

    selection().setLayers({});
    // With nothing selected the call returns 0, and the status list still holds one line: this
    // refusal adds none.
    EXPECT_EQ(controller->precomposeSelected(QStringLiteral("None"), true, false), 0);
    EXPECT_EQ(recorded.statuses.size(), 1);
}

// --- Arrange and reorder

TEST_F(TimelineLayerCommandTest, ArrangeMovesTheSelectedBlockAmongTheOthers)
{
    // Title, Controller, Shape, Matte, Matted, Solid, Plain, Locked, Shy, Adjustment Layer, Pre, clip.mp4, tone.wav
    const QList<Id> start = stack();
    // Each expected order is built from this list of 13 layers.
    ASSERT_EQ(start.size(), 13);
    const Id title = sample.textLayer, controllerLayer = sample.nullLayer, shape = sample.shapeLayer,
             matte = sample.matteLayer, plain = sample.plainLayer, tone = sample.audioLayer;
    // The starting stack with the moved layers taken out.
    const auto without = [&start](const QList<Id>& moved) {
        QList<Id> rest = start;
        for (const Id id : moved)
            rest.removeAll(id);
        return rest;
    };
    // Puts the moved layers back as one block starting at the given index of the remaining list,
    // in the order given.
    const auto placed = [&without](const QList<Id>& moved, int index) {
        QList<Id> order = without(moved);
        for (int i = 0; i < moved.size(); ++i)
            order.insert(index + i, moved[i]);
        return order;
    };

    struct Case
    {
        const char* name;
        int mode;
        QList<Id> selected;
        QList<Id> expected;
    };
    // Modes as the rows use them: 0 to the top, 1 up one, 2 down one, 3 to the bottom. A move past
    // either end changes nothing. Several layers move as one block in stack order: {matte, title}
    // to the bottom gives the other 11, then Title, then Matte. Shape at 2 and Plain at 6 moved up
    // by one gives Shape at 1 with Plain right below it.
    const Case cases[] = {
        {"the second layer up one", 1, {controllerLayer}, placed({controllerLayer}, 0)},
        {"the top layer up one", 1, {title}, start},
        {"to the top", 0, {plain}, placed({plain}, 0)},
        {"the top layer down one", 2, {title}, placed({title}, 1)},
        {"the bottom layer down one", 2, {tone}, start},
        {"two layers to the bottom", 3, {matte, title}, placed({title, matte}, 11)},
        {"two layers up one, by the upper one", 1, {plain, shape}, placed({shape, plain}, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection().setLayers(c.selected);
        const int history = project().historyIndex();
        controller->arrangeLayers(c.mode);
        EXPECT_EQ(stack(), c.expected);
        // Arrange may take more than one undo step, so undo until the history is back where it
        // started.
        while (project().historyIndex() > history)
            project().undo();
        ASSERT_EQ(stack(), start);
    }
}

TEST_F(TimelineLayerCommandTest, ArrangeAndReorderLeaveSelectedLockedLayersWhereTheyAre)
{
    // Title, Controller, Shape, Matte, Matted, Solid, Plain, Locked, Shy, Adjustment Layer, Pre, clip.mp4, tone.wav
    const QList<Id> start = stack();
    // The locked layer keeps its index in every row; only the unlocked selected layer moves.
    ASSERT_EQ(start.size(), 13);
    const Id plain = sample.plainLayer, locked = sample.lockedLayer, shy = sample.shyLayer, solid = sample.solidLayer;
    // Moves one layer to a given index of the full list. Locked stays in the list and keeps its
    // place.
    const auto placed = [&start](Id moved, int index) {
        QList<Id> order = start;
        order.removeAll(moved);
        order.insert(index, moved);
        return order;
    };

    struct Case
    {
        const char* name;
        QList<Id> selected;
        std::function<void()> run;
        QList<Id> expected;
    };
    // The lambdas capture the raw controller pointer, which outlives the case table.
    TimelineController* tl = controller.get();
    const Case cases[] = {
        {"to the top", {plain, locked}, [tl] { tl->arrangeLayers(0); }, placed(plain, 0)},
        {"to the bottom", {locked, shy}, [tl] { tl->arrangeLayers(3); }, placed(shy, 12)},
        // The locked layer is one of the layers Plain steps past.
        {"down one", {plain, locked}, [tl] { tl->arrangeLayers(2); }, placed(plain, 7)},
        {"only a locked layer", {locked}, [tl] { tl->arrangeLayers(0); }, start},
        // A drop above the Adjustment Layer: the seventh of the layers not dragged.
        {"dropped",
         {solid, locked},
         [tl, solid, locked] {
             // The drop index counts only layers not dragged. Without Solid and Locked, index 7 is
             // the Adjustment Layer. In the full list, with Locked still in place, that is index
             // 8, so Solid lands right above it.
             tl->reorderLayers({solid, locked}, 7);
         },
         placed(solid, 8)},
        {"dropped on top",
         {locked, plain},
         [tl, plain, locked] {
             // Plain goes to the very top, and Locked again stays where it was.
             tl->reorderLayers({plain, locked}, 0);
         },
         placed(plain, 0)},
        {"only a locked layer dropped", {locked}, [tl, locked] { tl->reorderLayers({locked}, 0); }, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection().setLayers(c.selected);
        const int history = project().historyIndex();
        c.run();
        EXPECT_EQ(stack(), c.expected);
        // A command that moves nothing must add no undo step; any move adds exactly one.
        EXPECT_EQ(project().historyIndex(), history + (c.expected == start ? 0 : 1));
        while (project().historyIndex() > history)
            project().undo();
        ASSERT_EQ(stack(), start);
    }
}

// --- Opening a layer's source

TEST_F(TimelineLayerCommandTest, OpenLayerSourceOpensCompositionsHereAndFootageInTheViewer)
{
    // One call with the given layer selected above the footage layer: the composition that should
    // be active afterwards and the layers the viewer should open.
    struct Case
    {
        const char* name;
        Id layer;
        Id activeComp;
        QList<qlonglong> viewed;
    };
    // Only the first selected layer acts, so the second layer, footage, is never opened. A
    // precomposition opens in the timeline and the viewer gets nothing. Footage and solids are
    // opened in the viewer, and a text layer does nothing.
    const Case cases[] = {
        {"a precomposition", sample.precompLayer, sample.precompItem, {}},
        {"footage", sample.footageLayer, sample.mainComp, {sample.footageLayer}},
        {"a solid", sample.solidLayer, sample.mainComp, {sample.solidLayer}},
        {"a layer without a source", sample.textLayer, sample.mainComp, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection().setActiveComp(sample.mainComp);
        viewerPanel->openedLayers.clear();
        selection().setLayers({c.layer, sample.footageLayer});
        controller->openLayerSource();
        EXPECT_EQ(selection().activeComp(), c.activeComp);
        // Element-wise: Qt 6.4's list comparison hands memcmp a null pointer for an empty list.
        EXPECT_TRUE(std::equal(viewerPanel->openedLayers.cbegin(), viewerPanel->openedLayers.cend(), c.viewed.cbegin(),
                               c.viewed.cend()));
        // Layers open as layers, never as footage, and no panel is raised.
        EXPECT_TRUE(viewerPanel->openedFootage.isEmpty());
        EXPECT_TRUE(recorded.panels.isEmpty());
    }
}

TEST_F(TimelineLayerCommandTest, OpenLayerSourceWithoutAViewerSelectsTheItemAndRaisesTheViewer)
{
    // With the viewer panel gone, the footage item is selected instead and the shell is asked by
    // name to raise the viewer panel.
    delete viewerPanel;
    viewerPanel = nullptr;
    selection().setLayers({sample.footageLayer});
    controller->openLayerSource();
    EXPECT_EQ(selection().items(), QList<Id>{sample.footageItem});
    EXPECT_EQ(recorded.panels, QStringList{QStringLiteral("viewer")});
}

// --- The shared per-layer loop

TEST_F(TimelineLayerCommandTest, ForEachSelectedLayerSeesEarlierEditsInOneBatch)
{
    // Iterates in stack order, not selection order: Solid sits above Plain, so its turn comes
    // first.
    selection().setLayers({sample.plainLayer, sample.solidLayer});
    QStringList seen;
    const int history = project().historyIndex();
    controller->forEachSelectedLayer(QStringLiteral("Rename Both"), [&](const model::Layer& layer) {
        seen.append(layer.name);
        // Solid comes first in the stack; its turn renames Plain before Plain's turn.
        if (layer.id == sample.solidLayer)
            project().setLayerName(sample.mainComp, sample.plainLayer, QStringLiteral("Renamed"));
        // Each turn appends "!" to the name of the layer it was given. Plain's turn therefore sees
        // "Renamed" and ends as "Renamed!", which shows that each callback gets the layer as
        // earlier turns left it.
        project().setLayerName(sample.mainComp, layer.id, layer.name + QStringLiteral("!"));
    });
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Solid"), QStringLiteral("Renamed")}));
    EXPECT_EQ(layer(sample.plainLayer)->name, QStringLiteral("Renamed!"));
    // All edits of the loop form one undo step under the text passed in.
    EXPECT_EQ(project().historyIndex(), history + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Rename Both"));

    selection().setLayers({});
    // With no layer selected the callback never runs; seen keeps its two names.
    controller->forEachSelectedLayer(QStringLiteral("Nothing"),
                                     [&](const model::Layer&) { seen.append(QStringLiteral("called")); });
    EXPECT_EQ(seen.size(), 2);
}

// --- Path and drag helpers

TEST(TimelinePathsTest, ItemIdsFromMimeKeepsOnlyPositiveIdsADoubleCanHold)
{
    // Raw bytes stored under the item-ids mime type and the ids the parse should give.
    struct Case
    {
        const char* name;
        QByteArray payload;
        QList<Id> ids;
    };
    // Entries are split on commas and blanks are trimmed. Order and repeats are kept. Zero, words,
    // negatives, fractions and exponent forms are dropped. 2^53 - 1 is the largest id accepted,
    // and 2^53 and 2^53 + 1 are rejected.
    const Case cases[] = {
        {"blanks, words and zeros", "3, x,0 ,5", {3, 5}},
        {"order kept", "12,4,12", {12, 4, 12}},
        {"the largest id a double holds", "9007199254740991", {9007199254740991LL}},
        {"2^53 and beyond", "9007199254740992,9007199254740993,7", {7}},
        {"negative and fractional", "-4,2.5,1e3,8", {8}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        data.setData(QString::fromLatin1(ui::itemIdsMimeType), c.payload);
        EXPECT_EQ(ui::Timeline::itemIdsFromMime(&data), c.ids);
    }
    // Text under another format, and a null mime, both give no ids.
    QMimeData other;
    other.setText(QStringLiteral("3,5"));
    EXPECT_TRUE(ui::Timeline::itemIdsFromMime(&other).isEmpty());
    EXPECT_TRUE(ui::Timeline::itemIdsFromMime(nullptr).isEmpty());

    // The effect id is read as text from the effect mime type; another format or null gives an
    // empty string.
    QMimeData effect;
    effect.setData(QString::fromLatin1(ui::effectMimeType), QByteArray("fy.gaussianBlur"));
    EXPECT_EQ(ui::Timeline::effectIdFromMime(&effect), kBlur);
    EXPECT_TRUE(ui::Timeline::effectIdFromMime(&other).isEmpty());
    EXPECT_TRUE(ui::Timeline::effectIdFromMime(nullptr).isEmpty());
}

// Only a numeric last segment counts: "masks/12/feather" and "effects/x" give 0, like a path with
// no id.
TEST(TimelinePathsTest, IdFromPathReadsTheLastSegment)
{
    struct Case
    {
        const char* path;
        Id id;
    };
    // Nested paths work: the selector id 9 comes from the last segment.
    const Case cases[] = {
        {"masks/12", 12}, {"contents/7", 7},       {"text.animators/4/selectors/9", 9}, {"masks", 0}, {"", 0},
        {"effects/x", 0}, {"masks/12/feather", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::Timeline::idFromPath(QString::fromLatin1(c.path)), c.id) << c.path;
}

// Builds a small tree where the test can name every node's parent group and index.
TEST(TimelinePathsTest, FindShapeParentNamesTheDirectGroupAndIndex)
{
    // Group 1 { rectangle 2, group 3 { fill 4 } }, path 5.
    const auto node = [](Id id, model::ShapeType type, QList<model::ShapeNode> contents = {}) {
        model::ShapeNode made;
        made.id = id;
        made.type = type;
        made.contents = std::move(contents);
        return made;
    };
    // Two top-level nodes: group 1, holding rectangle 2 and group 3, which holds fill 4; then path
    // 5.
    const QList<model::ShapeNode> contents{
        node(1, model::ShapeTypeGroup,
             {node(2, model::ShapeTypeRectangle), node(3, model::ShapeTypeGroup, {node(4, model::ShapeTypeFill)})}),
        node(5, model::ShapeTypePath),
    };
    struct Case
    {
        Id node;
        bool found;
        Id parent;
        int index;
    };
    // Top-level nodes report parent 0 and their index in the top list. A node nested two deep
    // reports its direct group (4 is in group 3, at index 0). An unknown id returns false and
    // leaves both outputs as they were, at -1.
    const Case cases[] = {
        {1, true, 0, 0}, {2, true, 1, 0}, {3, true, 1, 1}, {4, true, 3, 0}, {5, true, 0, 1}, {99, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        Id parent = -1;
        int index = -1;
        EXPECT_EQ(ui::Timeline::findShapeParent(contents, c.node, &parent, &index), c.found);
        EXPECT_EQ(parent, c.parent);
        EXPECT_EQ(index, c.index);
    }

    // A copy of group 1, so the source tree keeps its ids for the lookups above.
    model::ShapeNode copy = contents[0];
    // Clearing reaches every depth: the group, its child group and that group's fill all end with
    // id 0.
    ui::Timeline::clearShapeNodeIds(copy);
    EXPECT_EQ(copy.id, 0);
    EXPECT_EQ(copy.contents[1].id, 0);
    EXPECT_EQ(copy.contents[1].contents[0].id, 0);
}

} // namespace
} // namespace timeline_layer_commands_test
