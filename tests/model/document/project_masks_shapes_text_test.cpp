/*
 * Tests the Project edits for masks, shape contents, text animators with their range selectors,
 * and the text document, all on one composition holding a text layer, a shape layer and an audio
 * layer. SetUp loads fixture() into the project before each test, and the helpers read results
 * back from the current snapshot through layer(id). Each test checks the edited data and also the
 * undo side: the undoText label, the size of historyLabels, canUndo after a refusal, and the exact
 * lastError message. The last test checks that an edit equal to the current state returns true but
 * emits no changed signal and adds no undo step.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/mask_attributes.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "model/text_document.h"
#include "model/text_schema.h"

#include "support/project_builder.h"
#include "support/property_ids.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace qv::model {
namespace project_masks_shapes_text_test {
namespace {

// Fixed ids let tests name every layer, mask, animator, selector and shape node directly. All
// three layers live in composition kComp.
constexpr Id kComp = 1;
constexpr Id kText = 10;
constexpr Id kShape = 11;
constexpr Id kAudio = 12;
constexpr Id kMask1 = 20;
constexpr Id kMask2 = 21;
constexpr Id kAnimator = 30;
constexpr Id kSelector = 31;
constexpr Id kGroup = 40;
constexpr Id kRect = 41;
constexpr Id kInner = 42;
constexpr Id kFill = 43;
constexpr Id kStroke = 44;

// A group is built through makeShapeGroup with the given contents; any other type goes through
// makeShapeNode, and contents is then ignored. The id is overwritten afterwards so the fixture's
// ids are known.
ShapeNode node(ShapeType type, Id id, const QString& name, const QList<ShapeNode>& contents = {})
{
    ShapeNode made =
        type == ShapeTypeGroup ? schema::makeShapeGroup(name, contents) : schema::makeShapeNode(type, name);
    made.id = id;
    return made;
}

// This style is given to the first character run of the fixture text.
// SetTextStringTakesTheFirstRunsStyle expects every character to carry it after an edit.
CharacterStyle bigStyle()
{
    CharacterStyle style;
    style.fontSize = 20;
    style.fill = QColor(Qt::red);
    return style;
}

// Text layer 10: masks 20 and 21 (the text path), "Hello" with its first character in a red 20 pt run, animator 30
// with selector 31. Shape layer 11: group 40 { rectangle 41, group 42 { fill 43 } }, stroke 44. Audio layer 12.
ProjectSnapshot fixture()
{
    test::ProjectBuilder builder;
    builder.addComposition(kComp, QStringLiteral("Main"));

    Layer text = test::makeTestLayer(LayerTypeText, kText, 0, QStringLiteral("Title"));
    // makeMask gives each mask an empty PathShape and an explicit name. The id is overwritten
    // afterwards so tests can refer to kMask1 and kMask2.
    for (const auto& [id, name] : {std::pair{kMask1, "Mask 1"}, std::pair{kMask2, "Mask 2"}}) {
        Mask mask = schema::makeMask(PathShape(), QString::fromLatin1(name));
        mask.id = id;
        text.masks.append(mask);
    }
    // The text path uses the second mask, so deleting kMask2 exercises clearing pathMask.
    text.text.pathMask = kMask2;
    TextDocument document = schema::makeTextDocument(QStringLiteral("Hello"), CharacterStyle());
    // The run starting at 0 with length 1 restyles only the "H". The rest keeps the default
    // CharacterStyle, so the document is mixed. This is why the no-change test first makes it
    // uniform with one setTextString.
    document.runs.append(TextRun{0, 1, bigStyle()});
    text.text.properties = schema::makeTextProperties(document);
    TextAnimator animator = schema::makeTextAnimator(QStringLiteral("Animator 1"), {QStringLiteral("opacity")});
    animator.id = kAnimator;
    // This relies on makeTextAnimator creating at least one selector. Tests refer to it as
    // kSelector.
    animator.selectors.first().id = kSelector;
    text.text.animators.append(animator);
    builder.addLayer(kComp, text);

    Layer shape = test::makeTestLayer(LayerTypeShape, kShape, 0, QStringLiteral("Shapes"));
    // kFill sits two groups deep (kGroup, then kInner), so lookups through nodeById and edits by
    // id are tested below the top level.
    shape.contents = {node(ShapeTypeGroup, kGroup, QStringLiteral("Group 1"),
                           {node(ShapeTypeRectangle, kRect, QStringLiteral("Rect")),
                            node(ShapeTypeGroup, kInner, QStringLiteral("Inner"),
                                 {node(ShapeTypeFill, kFill, QStringLiteral("Fill 1"))})}),
                      node(ShapeTypeStroke, kStroke, QStringLiteral("Stroke 1"))};
    builder.addLayer(kComp, shape);

    // The audio layer serves the refusal cases, since audio layers take no masks.
    builder.addLayer(kComp, test::makeTestLayer(LayerTypeAudio, kAudio, 0, QStringLiteral("Sound")));
    return builder.snapshot();
}

class MasksShapesTextTest : public ::testing::Test
{
protected:
    // Each test starts from a fresh fixture. Tests that loop over cases call reset again
    // themselves.
    void SetUp() override { project.reset(fixture()); }

    // Each call looks the layer up in the project's current snapshot, so after an edit it shows
    // the new state.
    const Layer& layer(Id id) const
    {
        const Layer* found = project.snapshot().layerById(kComp, id);
        EXPECT_NE(found, nullptr);
        return *found;
    }
    QStringList maskNames(Id id) const
    {
        QStringList names;
        for (const Mask& mask : layer(id).masks)
            names.append(mask.name);
        return names;
    }
    // Collects only the ids of the given level; it does not descend into groups.
    QList<Id> ids(const QList<ShapeNode>& nodes) const
    {
        QList<Id> out;
        for (const ShapeNode& each : nodes)
            out.append(each.id);
        return out;
    }
    // Evaluates the "sourceText" property at the given time, so on keyed text it yields the
    // document in effect at that time.
    TextDocument sourceText(double time) const
    {
        return propertyValueAtTime(layer(kText).text.properties, u"sourceText", time).value<TextDocument>();
    }

    Project project;
};

// --- Masks

TEST_F(MasksShapesTextTest, NewMasksCountTheMasksAlreadyThereAlsoAfterADeletion)
{
    // An empty name makes the project number the mask after those already there: with two masks
    // the new one is "Mask 3". The mask also gets the default colour (255, 204, 0).
    const Id third = project.addMaskFromPath(kComp, kText, PathShape(), QString(), MaskModeSubtract);
    ASSERT_NE(third, 0) << project.lastError().toStdString();
    EXPECT_EQ(maskNames(kText), QStringList({"Mask 1", "Mask 2", "Mask 3"}));
    EXPECT_EQ(layer(kText).masks.last().mode, MaskModeSubtract);
    EXPECT_EQ(layer(kText).masks.last().color, QColor(255, 204, 0));
    EXPECT_EQ(project.undoText(), QStringLiteral("Add Mask"));

    ASSERT_TRUE(project.removeMasks(kComp, kText, {kMask1}));
    // After deleting Mask 1 the layer again holds two masks, so the generated name is "Mask 3" a
    // second time. The ids still differ.
    const Id again = project.addMaskFromPath(kComp, kText, PathShape(), QString(), MaskModeAdd);
    ASSERT_NE(again, 0);
    EXPECT_NE(again, third);
    EXPECT_EQ(maskNames(kText), QStringList({"Mask 2", "Mask 3", "Mask 3"}));
}

TEST_F(MasksShapesTextTest, AddMaskInsertsAtIndexWithAFreshIdAndKeepsAGivenName)
{
    Mask mask = schema::makeMask(PathShape(), QStringLiteral("Window"));
    mask.id = kMask1; // a carried id is never kept
    const Id added = project.addMask(kComp, kText, mask, 1);
    ASSERT_NE(added, 0);
    EXPECT_NE(added, kMask1);
    EXPECT_EQ(maskNames(kText), QStringList({"Mask 1", "Window", "Mask 2"}));
    EXPECT_EQ(layer(kText).masks.at(1).id, added);

    // Index 7 is past the end of the three masks, so the mask is appended and named "Mask 4".
    EXPECT_NE(project.addMask(kComp, kText, schema::makeMask(PathShape(), QString()), 7), 0);
    EXPECT_EQ(maskNames(kText).last(), QStringLiteral("Mask 4"));
}

TEST_F(MasksShapesTextTest, AddMaskRefusals)
{
    Mask pathless = schema::makeMask(PathShape(), QString());
    // Clearing the properties removes the mask's path, which addMask refuses.
    pathless.properties.clear();
    const Mask good = schema::makeMask(PathShape(), QString());
    struct Case
    {
        Id comp;
        Id layer;
        Mask mask;
        QString message;
    };
    // The refusal order is shown by the cases: the audio check comes before the path check, and
    // the composition check comes before the layer check.
    const QList<Case> cases = {
        {kComp, kAudio, good, "An audio layer cannot have masks."},
        {kComp, kAudio, pathless, "An audio layer cannot have masks."}, // the audio check comes first
        {kComp, kShape, pathless, "The mask has no path (build it with schema::makeMask)."},
        {99, kText, good, "Composition 99 does not exist."},
        {kComp, 98, good, "Layer 98 does not exist in composition 1."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(project.addMask(c.comp, c.layer, c.mask, -1), 0) << c.message.toStdString();
        EXPECT_EQ(project.lastError(), c.message);
    }
    // No refusal leaves an undo step.
    EXPECT_FALSE(project.canUndo());
}

TEST_F(MasksShapesTextTest, DeletingTheTextPathMaskClearsThePathInTheSameStep)
{
    // Removing the mask also resets text.pathMask, so the single undo restores both the mask and
    // the path link.
    ASSERT_TRUE(project.removeMasks(kComp, kText, {kMask2}));
    EXPECT_EQ(layer(kText).text.pathMask, 0);
    EXPECT_EQ(project.historyLabels().size(), 2); // the initial state and this one step
    EXPECT_EQ(project.undoText(), QStringLiteral("Delete Mask"));
    ASSERT_TRUE(project.undo());
    EXPECT_EQ(layer(kText).text.pathMask, kMask2);
    EXPECT_EQ(layer(kText).masks.size(), 2);
}

TEST_F(MasksShapesTextTest, RemoveMasksIsAllOrNothing)
{
    // Each list fails on its last entry: 77 does not exist, and the repeated kMask1 counts as
    // missing the second time. The message names list.last(), and nothing is removed.
    for (const QList<Id>& list : {QList<Id>{kMask1, 77}, QList<Id>{kMask1, kMask1}}) {
        EXPECT_FALSE(project.removeMasks(kComp, kText, list));
        EXPECT_EQ(project.lastError(), QStringLiteral("Mask %1 does not exist.").arg(list.last()));
        EXPECT_EQ(maskNames(kText), QStringList({"Mask 1", "Mask 2"}));
    }
    // The order of ids in the list does not matter for removal.
    ASSERT_TRUE(project.removeMasks(kComp, kText, {kMask2, kMask1}));
    EXPECT_TRUE(layer(kText).masks.isEmpty());
    EXPECT_EQ(project.undoText(), QStringLiteral("Delete Mask"));
}

TEST_F(MasksShapesTextTest, SetMaskAttributesKeepsNameAndColourWhenNotGiven)
{
    // name and color are left unset, so the mask keeps its own. Mode, inverted and locked are
    // applied.
    MaskAttributes attributes;
    attributes.mode = MaskModeDifference;
    attributes.inverted = true;
    attributes.locked = true;
    ASSERT_TRUE(project.setMaskAttributes(kComp, kText, kMask1, attributes));
    const Mask& mask = layer(kText).masks.first();
    EXPECT_EQ(mask.name, QStringLiteral("Mask 1"));
    EXPECT_EQ(mask.color, QColor(255, 204, 0));
    EXPECT_EQ(mask.mode, MaskModeDifference);
    EXPECT_TRUE(mask.inverted);
    EXPECT_TRUE(mask.locked);
    EXPECT_EQ(project.undoText(), QStringLiteral("Change Mask"));

    attributes.name = QStringLiteral("Cut");
    attributes.color = QColor(Qt::blue);
    ASSERT_TRUE(project.setMaskAttributes(kComp, kText, kMask1, attributes));
    EXPECT_EQ(layer(kText).masks.first().name, QStringLiteral("Cut"));
    EXPECT_EQ(layer(kText).masks.first().color, QColor(Qt::blue));

    // An unknown mask id is refused with its own message.
    EXPECT_FALSE(project.setMaskAttributes(kComp, kText, 77, attributes));
    EXPECT_EQ(project.lastError(), QStringLiteral("Mask 77 does not exist."));
}

// A copy of the path mask keeping the original's id must not pull the text onto the copy.
TEST_F(MasksShapesTextTest, DuplicatingThePathMaskLeavesTheTextOnTheOriginal)
{
    ASSERT_TRUE(project.editLayer(kComp, kText, QStringLiteral("Duplicate Mask"), [](Layer& target) {
        // Appends an exact copy of the mask at index 1 (kMask2), id included. The asserts below
        // show that the stored copy ends up with a different id and that pathMask still points at
        // the original.
        target.masks.append(target.masks.at(1));
        return true;
    }));
    const Layer& edited = layer(kText);
    ASSERT_EQ(edited.masks.size(), 3);
    EXPECT_EQ(edited.masks.at(1).id, kMask2);
    EXPECT_NE(edited.masks.at(2).id, kMask2);
    EXPECT_EQ(edited.text.pathMask, kMask2);

    // When every id is renewed the path follows its mask onto the copy of the layer.
    const QList<Id> copies = project.duplicateLayers(kComp, {kText});
    ASSERT_EQ(copies.size(), 1);
    const Layer& copy = layer(copies.first());
    EXPECT_NE(copy.masks.at(1).id, kMask2);
    EXPECT_EQ(copy.text.pathMask, copy.masks.at(1).id);
}

// --- Shape contents

TEST_F(MasksShapesTextTest, AddShapeNodeRenewsEveryIdOfTheSubtree)
{
    // The pasted subtree reuses kGroup, kRect and kFill, ids already present in the layer.
    // addShapeNode must replace all three.
    const ShapeNode pasted = node(ShapeTypeGroup, kGroup, QStringLiteral("Copy"),
                                  {node(ShapeTypeEllipse, kRect, QString()), node(ShapeTypeFill, kFill, QString())});
    // The parent is the nested group kInner and the index is 0, so the copy goes before kFill,
    // which stays second.
    const Id added = project.addShapeNode(kComp, kShape, pasted, kInner, 0);
    ASSERT_NE(added, 0) << project.lastError().toStdString();
    EXPECT_EQ(project.undoText(), QStringLiteral("Add Group"));

    const ShapeNode* inner = layer(kShape).contents.first().nodeById(kInner);
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->contents.size(), 2);
    const ShapeNode& stored = inner->contents.first();
    EXPECT_EQ(stored.id, added);
    EXPECT_EQ(stored.name, QStringLiteral("Copy"));
    const QList<Id> children = ids(stored.contents);
    ASSERT_EQ(children.size(), 2);
    // The node first, then its contents in order.
    EXPECT_GT(children.at(0), added);
    EXPECT_GT(children.at(1), children.at(0));
    EXPECT_EQ(inner->contents.at(1).id, kFill);

    // A parent of 0 targets the layer's top level, and index 1 puts the node between kGroup and
    // kStroke. The undo label is built from the node's type.
    const Id gradient = project.addShapeNode(kComp, kShape, schema::makeShapeNode(ShapeTypeGradientFill, "Ramp"), 0, 1);
    ASSERT_NE(gradient, 0);
    EXPECT_EQ(project.undoText(), QStringLiteral("Add Gradient Fill"));
    EXPECT_EQ(ids(layer(kShape).contents), QList<Id>({kGroup, gradient, kStroke}));
    EXPECT_EQ(layer(kShape).contents.at(1).name, QStringLiteral("Ramp"));
}

TEST_F(MasksShapesTextTest, AddShapeNodeRefusals)
{
    const ShapeNode fill = schema::makeShapeNode(ShapeTypeFill, QString());
    struct Case
    {
        Id layer;
        Id parent;
        QString message;
    };
    const QList<Case> cases = {
        {kText, 0, "Only shape layers have contents."},
        {kShape, kRect, "Shape group 41 does not exist."}, // exists, but is no group
        {kShape, 77, "Shape group 77 does not exist."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(project.addShapeNode(kComp, c.layer, fill, c.parent, 0), 0);
        EXPECT_EQ(project.lastError(), c.message);
    }
    // No refusal leaves an undo step.
    EXPECT_FALSE(project.canUndo());
}

TEST_F(MasksShapesTextTest, RemoveShapeNodesWithAGroupAndItsChild)
{
    // kFill lies inside kGroup. Listing it together with its group is accepted and leaves only
    // kStroke.
    ASSERT_TRUE(project.removeShapeNodes(kComp, kShape, {kGroup, kFill}));
    EXPECT_EQ(ids(layer(kShape).contents), QList<Id>({kStroke}));
    EXPECT_EQ(project.undoText(), QStringLiteral("Delete Shape"));
    // The undo restores the fixture for the second case.
    ASSERT_TRUE(project.undo());

    // Removing everything inside kGroup leaves the group in place but empty.
    ASSERT_TRUE(project.removeShapeNodes(kComp, kShape, {kFill, kInner, kRect}));
    ASSERT_EQ(ids(layer(kShape).contents), QList<Id>({kGroup, kStroke}));
    EXPECT_TRUE(layer(kShape).contents.first().contents.isEmpty());
    // The history holds only the initial state and this removal; the undone step is no longer
    // counted.
    EXPECT_EQ(project.historyLabels().size(), 2);
}

TEST_F(MasksShapesTextTest, RemoveShapeNodesChecksEveryIdBeforeRemoving)
{
    EXPECT_FALSE(project.removeShapeNodes(kComp, kShape, {kRect, 77}));
    EXPECT_EQ(project.lastError(), QStringLiteral("Shape 77 does not exist."));
    EXPECT_NE(layer(kShape).contents.first().nodeById(kRect), nullptr);

    // On the text layer kRect is simply not found. Unlike addShapeNode, the error is not about the
    // layer's type.
    EXPECT_FALSE(project.removeShapeNodes(kComp, kText, {kRect}));
    EXPECT_EQ(project.lastError(), QStringLiteral("Shape 41 does not exist."));
    EXPECT_FALSE(project.canUndo());
}

TEST_F(MasksShapesTextTest, ShapeNodeFlagsAndNamesAtAnyDepth)
{
    // The undo label follows the flag: "Hide Shape" when disabling, "Show Shape" when enabling.
    ASSERT_TRUE(project.setShapeNodeEnabled(kComp, kShape, kFill, false));
    EXPECT_EQ(project.undoText(), QStringLiteral("Hide Shape"));
    EXPECT_FALSE(layer(kShape).contents.first().nodeById(kFill)->enabled);
    ASSERT_TRUE(project.setShapeNodeEnabled(kComp, kShape, kFill, true));
    EXPECT_EQ(project.undoText(), QStringLiteral("Show Shape"));

    // An empty name is accepted and stored as empty.
    ASSERT_TRUE(project.setShapeNodeName(kComp, kShape, kStroke, QString()));
    EXPECT_EQ(project.undoText(), QStringLiteral("Rename Shape"));
    EXPECT_TRUE(layer(kShape).contents.last().name.isEmpty());

    EXPECT_FALSE(project.setShapeNodeName(kComp, kShape, 77, QStringLiteral("x")));
    EXPECT_EQ(project.lastError(), QStringLiteral("Shape 77 does not exist."));
    EXPECT_FALSE(project.setShapeNodeEnabled(kComp, kShape, 77, true));
    EXPECT_EQ(project.lastError(), QStringLiteral("Shape 77 does not exist."));
}

// --- Text animators and range selectors

TEST_F(MasksShapesTextTest, AddTextAnimatorKeepsSchemaOrderAndGivesFreshIds)
{
    // With an empty name the animator is numbered after the one already there, giving "Animator
    // 2".
    const Id added = project.addTextAnimator(kComp, kText, {"opacity", "position"}, QString());
    ASSERT_NE(added, 0) << project.lastError().toStdString();
    EXPECT_EQ(project.undoText(), QStringLiteral("Add Text Animator"));
    const TextAnimator& animator = layer(kText).text.animators.last();
    EXPECT_EQ(animator.id, added);
    EXPECT_EQ(animator.name, QStringLiteral("Animator 2"));
    EXPECT_TRUE(animator.enabled);
    // The properties follow schema order, not the order requested, so position comes before
    // opacity.
    EXPECT_EQ(propertyIds(animator.properties), QStringList({"position", "opacity"}));
    ASSERT_EQ(animator.selectors.size(), 1);
    EXPECT_EQ(animator.selectors.first().name, QStringLiteral("Range Selector 1"));
    // The new selector's id is taken after the animator's own.
    EXPECT_GT(animator.selectors.first().id, added);
}

TEST_F(MasksShapesTextTest, AnimatorPropertyIdsAreCheckedExactly)
{
    // Property ids are matched case-sensitively. The message lists the allowed ids in schema
    // order.
    const QString expected = QStringLiteral("'Opacity' is not a text animator property (anchorPoint, position, scale, "
                                            "skew, skewAxis, rotation, opacity, fillColor, strokeColor, strokeWidth, "
                                            "tracking, lineSpacing, characterOffset, blur).");
    EXPECT_EQ(project.addTextAnimator(kComp, kText, {"scale", "Opacity"}, QString()), 0);
    EXPECT_EQ(project.lastError(), expected);
    EXPECT_FALSE(project.addTextAnimatorProperty(kComp, kText, kAnimator, QStringLiteral("Opacity")));
    EXPECT_EQ(project.lastError(), expected);
    // A shape layer is refused by the text-layer check.
    EXPECT_EQ(project.addTextAnimator(kComp, kShape, {"scale"}, QString()), 0);
    EXPECT_EQ(project.lastError(), QStringLiteral("Layer \"Shapes\" is not a text layer."));
    EXPECT_FALSE(project.canUndo());
}

TEST_F(MasksShapesTextTest, AddTextAnimatorPropertyGoesToItsSchemaPlace)
{
    ASSERT_TRUE(project.addTextAnimatorProperty(kComp, kText, kAnimator, QStringLiteral("blur")));
    ASSERT_TRUE(project.addTextAnimatorProperty(kComp, kText, kAnimator, QStringLiteral("anchorPoint")));
    ASSERT_TRUE(project.addTextAnimatorProperty(kComp, kText, kAnimator, QStringLiteral("fillColor")));
    EXPECT_EQ(project.undoText(), QStringLiteral("Add Animator Property"));
    // Each added property is placed by schema position around the fixture's existing opacity,
    // whatever order the calls came in.
    EXPECT_EQ(propertyIds(layer(kText).text.animators.first().properties),
              QStringList({"anchorPoint", "opacity", "fillColor", "blur"}));

    // On the shape layer the refusal names the missing animator rather than the layer type.
    EXPECT_FALSE(project.addTextAnimatorProperty(kComp, kShape, kAnimator, QStringLiteral("blur")));
    EXPECT_EQ(project.lastError(), QStringLiteral("Text animator 30 does not exist."));
}

TEST_F(MasksShapesTextTest, AnimatorAttributesSelectorsAndRemoval)
{
    // An empty name keeps "Animator 1", while enabled = false is applied.
    ASSERT_TRUE(project.setTextAnimatorAttributes(kComp, kText, kAnimator, QString(), false));
    EXPECT_EQ(project.undoText(), QStringLiteral("Change Text Animator"));
    EXPECT_EQ(layer(kText).text.animators.first().name, QStringLiteral("Animator 1"));
    EXPECT_FALSE(layer(kText).text.animators.first().enabled);

    const Id selector = project.addRangeSelector(kComp, kText, kAnimator);
    ASSERT_NE(selector, 0);
    EXPECT_EQ(project.undoText(), QStringLiteral("Add Range Selector"));
    // The second selector is numbered after the existing one.
    EXPECT_EQ(layer(kText).text.animators.first().selectors.last().name, QStringLiteral("Range Selector 2"));

    // Every selector can be removed, which leaves the animator with none.
    ASSERT_TRUE(project.removeRangeSelector(kComp, kText, kAnimator, kSelector));
    ASSERT_TRUE(project.removeRangeSelector(kComp, kText, kAnimator, selector));
    EXPECT_EQ(project.undoText(), QStringLiteral("Delete Range Selector"));
    EXPECT_TRUE(layer(kText).text.animators.first().selectors.isEmpty());
    EXPECT_FALSE(project.removeRangeSelector(kComp, kText, kAnimator, selector));
    EXPECT_EQ(project.lastError(), QStringLiteral("Range selector %1 does not exist.").arg(selector));

    ASSERT_TRUE(project.removeTextAnimator(kComp, kText, kAnimator));
    EXPECT_EQ(project.undoText(), QStringLiteral("Delete Text Animator"));
    EXPECT_TRUE(layer(kText).text.animators.isEmpty());

    // Once the animator is gone, each animator-level call fails with the same message.
    const QString missing = QStringLiteral("Text animator 30 does not exist.");
    EXPECT_FALSE(project.removeTextAnimator(kComp, kText, kAnimator));
    EXPECT_EQ(project.lastError(), missing);
    EXPECT_EQ(project.addRangeSelector(kComp, kText, kAnimator), 0);
    EXPECT_EQ(project.lastError(), missing);
    EXPECT_FALSE(project.setTextAnimatorAttributes(kComp, kText, kAnimator, QStringLiteral("x"), true));
    EXPECT_EQ(project.lastError(), missing);
    EXPECT_FALSE(project.removeRangeSelector(kComp, kText, kAnimator, kSelector));
    EXPECT_EQ(project.lastError(), missing);
}

// --- Text document

TEST_F(MasksShapesTextTest, SetTextStringTakesTheFirstRunsStyle)
{
    // The new string takes the first run's style (bigStyle) for every character, which ends the
    // fixture's mixed styling.
    ASSERT_TRUE(project.setTextString(kComp, kText, QStringLiteral("Goodbye"), 0));
    EXPECT_EQ(project.undoText(), QStringLiteral("Edit Text"));
    const TextDocument document = sourceText(0);
    EXPECT_EQ(document.text, QStringLiteral("Goodbye"));
    for (int i = 0; i < document.text.size(); ++i)
        EXPECT_EQ(document.styleAt(i), bigStyle()) << i;

    // A non-text layer is refused by name.
    EXPECT_FALSE(project.setTextString(kComp, kShape, QStringLiteral("x"), 0));
    EXPECT_EQ(project.lastError(), QStringLiteral("Layer \"Shapes\" is not a text layer."));
}

TEST_F(MasksShapesTextTest, SetTextStringOnKeyedTextAddsOrChangesAKey)
{
    // Keys the source text: at t=1 the current "Hello", at t=3 a copy reading "World".
    ASSERT_TRUE(project.editLayer(kComp, kText, QStringLiteral("Keys"), [](Layer& target) {
        Property* property = findMutableProperty(target.text.properties, u"sourceText");
        TextDocument second = property->value.value<TextDocument>();
        second.setText(QStringLiteral("World"));
        Keyframe a;
        a.t = 1;
        a.v = property->value;
        Keyframe b;
        b.t = 3;
        b.v = QVariant::fromValue(second);
        property->setKeyframes({a, b});
        return true;
    }));
    const auto keyTimes = [this] {
        QList<double> times;
        for (const Keyframe& key : findProperty(layer(kText).text.properties, u"sourceText")->keyframes)
            times.append(key.t);
        return times;
    };

    // Time 2 falls between the keys, so a third key is inserted there.
    ASSERT_TRUE(project.setTextString(kComp, kText, QStringLiteral("Middle"), 2));
    EXPECT_EQ(keyTimes(), QList<double>({1, 2, 3}));
    EXPECT_EQ(sourceText(2).text, QStringLiteral("Middle"));

    // Time 3 matches an existing key, which is replaced rather than duplicated. The key at 1 keeps
    // "Hello".
    ASSERT_TRUE(project.setTextString(kComp, kText, QStringLiteral("Last"), 3));
    EXPECT_EQ(keyTimes(), QList<double>({1, 2, 3}));
    EXPECT_EQ(sourceText(3).text, QStringLiteral("Last"));
    EXPECT_EQ(sourceText(1).text, QStringLiteral("Hello"));
}

TEST_F(MasksShapesTextTest, SetParagraphStyleReplacesTheWholeStyle)
{
    // Fields left unset keep their ParagraphStyle defaults. The stored paragraph must equal this
    // whole value, not just the two fields set.
    ParagraphStyle style;
    style.align = ParagraphAlignRight;
    style.spaceAfter = 12;
    ASSERT_TRUE(project.setParagraphStyle(kComp, kText, style, 0));
    EXPECT_EQ(project.undoText(), QStringLiteral("Change Paragraph Style"));
    EXPECT_EQ(sourceText(0).paragraph, style);
    // The paragraph edit does not touch the string.
    EXPECT_EQ(sourceText(0).text, QStringLiteral("Hello"));
}

// --- Edits that change nothing

TEST_F(MasksShapesTextTest, EditsEqualToTheCurrentStateAddNothing)
{
    // These values match the fixture's Mask 1 (mode Add, default colour), with no name given, so
    // applying them changes nothing.
    MaskAttributes same;
    same.mode = MaskModeAdd;
    same.color = QColor(255, 204, 0);
    // Every case must succeed without publishing a change or adding history.
    const QList<std::pair<const char*, std::function<bool(Project&)>>> cases = {
        {"removeMasks empty", [](Project& p) { return p.removeMasks(kComp, kText, {}); }},
        {"setMaskAttributes", [&](Project& p) { return p.setMaskAttributes(kComp, kText, kMask1, same); }},
        {"removeShapeNodes empty", [](Project& p) { return p.removeShapeNodes(kComp, kShape, {}); }},
        {"setShapeNodeEnabled", [](Project& p) { return p.setShapeNodeEnabled(kComp, kShape, kFill, true); }},
        {"setShapeNodeName", [](Project& p) { return p.setShapeNodeName(kComp, kShape, kRect, "Rect"); }},
        {"addTextAnimatorProperty",
         [](Project& p) { return p.addTextAnimatorProperty(kComp, kText, kAnimator, "opacity"); }},
        {"setTextAnimatorAttributes",
         [](Project& p) { return p.setTextAnimatorAttributes(kComp, kText, kAnimator, QString(), true); }},
        {"setTextString", [](Project& p) { return p.setTextString(kComp, kText, "Hello", 0); }},
        {"setParagraphStyle", [](Project& p) { return p.setParagraphStyle(kComp, kText, ParagraphStyle(), 0); }},
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        // Each case gets a fresh fixture, so no earlier case affects it.
        project.reset(fixture());
        if (QByteArray(name) == "setTextString") {
            // The fixture's text is mixed; once in one style, the same string again changes nothing.
            ASSERT_TRUE(edit(project));
            // Dropping the history makes canUndo below reflect only the second, unchanging call.
            project.clearUndoHistory();
        }
        // The spy is created after the preparation, so it counts only the call under test.
        QSignalSpy spy(&project, &Project::changed);
        EXPECT_TRUE(edit(project));
        EXPECT_TRUE(project.lastError().isEmpty());
        EXPECT_EQ(spy.count(), 0);
        EXPECT_FALSE(project.canUndo());
    }
}

} // namespace
} // namespace project_masks_shapes_text_test
} // namespace qv::model
