/*
 * Tests the selection model: how its setters filter and compare lists and when they signal, how
 * switching or clearing the active composition empties lists, and how edits to the followed
 * project prune dangling references. `selectionFixture` builds the shared document snapshot.
 * `recordSignals` logs every signal by name so tests can check the order of emissions as well as
 * their count. The pruning tests drive a real `Project` and expect the selection to react only to
 * the project it currently follows, with pruning deferred inside batches and key selections
 * restored across undo and redo.
 */
#include "model/document/selection.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_items.h"
#include "model/document/project_p.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/shape_schema.h"

#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QPointF>
#include <QRectF>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace qv::model {

// Lets gtest print a vertex reference in failure messages; the mask or shape-path word matters
// because the same ids can point into either kind of path.
static void PrintTo(const MaskVertexRef& ref, std::ostream* os)
{
    *os << "{layer " << ref.layerId << ", " << (ref.isMask ? "mask " : "shape path ") << ref.maskId << ", vertex "
        << ref.vertex << "}";
}

namespace selection_test {
namespace {

// Fixed ids let references be written before any project exists; pruning then matches them against
// the ids the fixture assigns.
constexpr Id kMain = 1;
constexpr Id kOther = 2;
constexpr Id kSolid = 3;
constexpr Id kMasked = 10;
constexpr Id kShape = 20;
constexpr Id kMask = 50;
constexpr Id kShapePath = 70;
constexpr Id kShapeGroup = 71;

const QString kPosition = QStringLiteral("transform.position");
const QString kMaskPath = QStringLiteral("masks/50/path");

// "Main" holds a solid layer with a four-vertex mask and position keys at 1 and 2 s, and a shape layer whose group
// holds a three-vertex path element.
ProjectSnapshot selectionFixture()
{
    test::ProjectBuilder builder;
    builder.addComposition(kMain, QStringLiteral("Main"));
    builder.addComposition(kOther, QStringLiteral("Other"));
    builder.addSolid(kSolid, QStringLiteral("Red"), QSize(100, 100), Qt::red);

    // The solid layer takes `kSolid` as its source, so the solid item and the masked layer are
    // distinct ids that tests can prune separately.
    Layer masked = test::makeTestLayer(LayerTypeSolid, kMasked, kSolid, QStringLiteral("Masked"));
    // A rectangle path gives the mask the four vertices the tests rely on: index 3 is the last
    // valid one until a later edit shortens the path to three.
    Mask mask = schema::makeMask(PathShape::fromRect(QRectF(0, 0, 10, 10)), QStringLiteral("Mask 1"));
    mask.id = kMask;
    masked.masks.append(mask);
    Property* position = masked.property(kPosition);
    Keyframe first;
    first.t = 1.0;
    first.v = QPointF(0, 0);
    Keyframe second;
    second.t = 2.0;
    second.v = QPointF(100, 0);
    // The position keys at 1.0 and 2.0 are the ones `moveKey` finds by time and the keyframe tests
    // select.
    position->setKeyframes({first, second});
    builder.addLayer(kMain, masked);

    Layer shape = test::makeTestLayer(LayerTypeShape, kShape, 0, QStringLiteral("Shape"));
    ShapeNode path = schema::makeShapeNode(ShapeTypePath, QStringLiteral("Path 1"));
    path.id = kShapePath;
    setPropertyValue(path.properties, u"path",
                     QVariant::fromValue(PathShape::fromPoints({{0, 0}, {10, 0}, {10, 10}}, false)));
    // The path sits inside a group, which places it at `contents[0].contents[0]`, the spot the
    // shortening test edits; the group id itself names no path.
    ShapeNode group = schema::makeShapeGroup(QStringLiteral("Group 1"), {path});
    group.id = kShapeGroup;
    shape.contents.append(group);
    builder.addLayer(kMain, shape);
    return builder.snapshot();
}

// Every signal of the selection by name, in emission order.
QStringList* recordSignals(Selection& selection)
{
    // The list lives on the heap and is freed when the selection is destroyed, so callers keep a
    // raw pointer that stays valid exactly as long as the selection.
    auto* names = new QStringList;
    QObject::connect(&selection, &QObject::destroyed, [names] { delete names; });
    // Only the active composition signal records its argument, so tests can tell a switch to 0
    // from a switch to another id.
    QObject::connect(&selection, &Selection::activeCompChanged,
                     [names](Id comp) { names->append(QStringLiteral("activeCompChanged(%1)").arg(comp)); });
    QObject::connect(&selection, &Selection::currentTimeChanged,
                     [names] { names->append(QStringLiteral("currentTimeChanged")); });
    QObject::connect(&selection, &Selection::layersChanged, [names] { names->append(QStringLiteral("layers")); });
    QObject::connect(&selection, &Selection::propertiesChanged,
                     [names] { names->append(QStringLiteral("properties")); });
    QObject::connect(&selection, &Selection::keyframesChanged, [names] { names->append(QStringLiteral("keyframes")); });
    QObject::connect(&selection, &Selection::masksChanged, [names] { names->append(QStringLiteral("masks")); });
    QObject::connect(&selection, &Selection::itemsChanged, [names] { names->append(QStringLiteral("items")); });
    return names;
}

TEST(SelectionSettersTest, LayerListDropsZeroAndRepeatsAndEmitsOnlyOnChange)
{
    Selection selection;
    QSignalSpy spy(&selection, &Selection::layersChanged);

    // Zero is dropped and the repeated 5 keeps only its first place, giving {5, 7} and one signal.
    selection.setLayers({5, 0, 7, 5});
    EXPECT_EQ(selection.layers(), (QList<Id>{5, 7}));
    EXPECT_EQ(spy.count(), 1);
    // An input that reduces to the stored list is no change and emits nothing.
    selection.setLayers({5, 0, 7, 5});
    EXPECT_EQ(spy.count(), 1);

    // An additive select of an already selected layer leaves the list as it is, so the count stays
    // at 1.
    selection.selectLayer(7, true);
    EXPECT_EQ(spy.count(), 1);
    selection.toggleLayer(7);
    EXPECT_EQ(selection.layers(), (QList<Id>{5}));
    selection.toggleLayer(9);
    EXPECT_EQ(selection.layers(), (QList<Id>{5, 9}));
    // A non-additive select replaces the list. The four signals are the first set, the two toggles
    // and this replacement.
    selection.selectLayer(3, false);
    EXPECT_EQ(selection.layers(), (QList<Id>{3}));
    EXPECT_TRUE(selection.isLayerSelected(3));
    EXPECT_FALSE(selection.isLayerSelected(5));
    EXPECT_EQ(spy.count(), 4);
}

TEST(SelectionSettersTest, ItemsAreStoredAsGiven)
{
    Selection selection;
    QSignalSpy spy(&selection, &Selection::itemsChanged);
    // Unlike layers, items keep zero and repeats as given; equality with the stored list still
    // suppresses the second signal.
    selection.setItems({4, 0, 4});
    EXPECT_EQ(selection.items(), (QList<Id>{4, 0, 4}));
    selection.setItems({4, 0, 4});
    EXPECT_EQ(spy.count(), 1);
}

TEST(SelectionSettersTest, PropertiesDropEqualReferences)
{
    Selection selection;
    QSignalSpy spy(&selection, &Selection::propertiesChanged);
    const PropertyRef a{kMain, kMasked, kPosition};
    const PropertyRef b{kMain, kShape, kPosition};

    // The second `a` is dropped as equal, leaving {a, b}.
    selection.setProperties({a, b, a});
    EXPECT_EQ(selection.properties(), (QList<PropertyRef>{a, b}));
    selection.selectProperty(b, true);
    EXPECT_EQ(spy.count(), 1);
    selection.deselectProperty(a);
    EXPECT_EQ(selection.properties(), (QList<PropertyRef>{b}));
    EXPECT_FALSE(selection.isPropertySelected(a));
    EXPECT_TRUE(selection.isPropertySelected(b));
    // Counted signals: the set, the deselect of `a`, and this replacement by `a` alone; the
    // additive select of `b` changed nothing.
    selection.selectProperty(a, false);
    EXPECT_EQ(selection.properties(), (QList<PropertyRef>{a}));
    EXPECT_EQ(spy.count(), 3);
}

TEST(SelectionSettersTest, KeysAreDuplicatesOnlyAtExactlyTheSameTimeButMatchWithinTolerance)
{
    Selection selection;
    QSignalSpy spy(&selection, &Selection::keyframesChanged);
    const KeyRef at1{kMain, kMasked, kPosition, 1.0};
    const KeyRef near1{kMain, kMasked, kPosition, 1.0000001};
    const KeyRef other{kMain, kMasked, QStringLiteral("transform.scale"), 1.0};

    // Dedupe uses exact time equality, so `near1` stays as its own entry next to `at1` while the
    // repeated `at1` is dropped.
    selection.setKeyframes({at1, near1, at1});
    ASSERT_EQ(selection.keyframes().size(), 2);
    EXPECT_EQ(selection.keyframes().at(1).time, 1.0000001);
    // Lookup matches within a tolerance. 1.0000005 is about 5e-7 from `at1` and matches; 1.00001
    // is 1e-5 away and does not.
    EXPECT_TRUE(selection.isKeyframeSelected({kMain, kMasked, kPosition, 1.0000005}));
    EXPECT_FALSE(selection.isKeyframeSelected({kMain, kMasked, kPosition, 1.00001}));
    EXPECT_FALSE(selection.isKeyframeSelected(other));

    selection.selectKeyframe(other, true);
    EXPECT_EQ(selection.keyframes().size(), 3);
    // Deselect also uses the tolerance, so it removes both `at1` and `near1`, leaving only the
    // scale key.
    selection.deselectKeyframe(at1);
    ASSERT_EQ(selection.keyframes().size(), 1);
    EXPECT_EQ(selection.keyframes().at(0).path, other.path);
    selection.selectKeyframe(at1, false);
    // `near1` matches the stored `at1` within tolerance, so it reads as selected even though the
    // list holds only `at1`.
    EXPECT_TRUE(selection.isKeyframeSelected(near1));
    EXPECT_FALSE(selection.isKeyframeSelected(other));
    EXPECT_EQ(spy.count(), 4);

    // A change of time within the tolerance is still a change of the stored list.
    selection.setKeyframes({near1});
    EXPECT_EQ(spy.count(), 5);
}

TEST(SelectionSettersTest, MasksAndVerticesShareOneSignal)
{
    Selection selection;
    QSignalSpy spy(&selection, &Selection::masksChanged);

    // A non-additive select on an empty list is the first signal; the additive repeat below finds
    // the mask already selected and adds nothing.
    selection.selectMask(kMasked, kMask, false);
    selection.selectMask(kMasked, kMask, true);
    EXPECT_EQ(selection.masks(), (QList<MaskRef>{{kMasked, kMask}}));
    EXPECT_EQ(spy.count(), 1);
    selection.selectMask(kMasked, 51, true);
    EXPECT_EQ(selection.masks(), (QList<MaskRef>{{kMasked, kMask}, {kMasked, 51}}));

    // Omitting the fourth field makes a mask vertex, as `PrintTo` shows with the word mask; the
    // shape vertex states `false` explicitly.
    const QList<MaskVertexRef> vertices{{kMasked, kMask, 2}, {kShape, kShapePath, 0, false}};
    selection.setPathVertices(vertices);
    selection.setPathVertices(vertices);
    EXPECT_EQ(selection.pathVertices(), vertices);
    // Masks and path vertices share `masksChanged`: the second mask, then the first vertex set,
    // bring the count to 3, and the identical repeat adds none.
    EXPECT_EQ(spy.count(), 3);
    // The same ids pointing into a shape path are another vertex.
    selection.setPathVertices({{kMasked, kMask, 2, false}, {kShape, kShapePath, 0, false}});
    EXPECT_EQ(spy.count(), 4);
}

TEST(SelectionSettersTest, CurrentTimeIsPerCompositionAndIgnoresCompositionZero)
{
    Selection selection;
    QSignalSpy spy(&selection, &Selection::currentTimeChanged);

    // Composition 0 stores no time and emits nothing; reading it, like reading the unknown 99,
    // gives 0.0.
    selection.setCurrentTime(0, 3.0);
    EXPECT_EQ(selection.currentTime(0), 0.0);
    selection.setCurrentTime(kMain, 2.5);
    selection.setCurrentTime(kMain, 2.5);
    selection.setCurrentTime(kOther, -1.0); // no clamping
    EXPECT_EQ(selection.currentTime(kMain), 2.5);
    EXPECT_EQ(selection.currentTime(kOther), -1.0);
    EXPECT_EQ(selection.currentTime(99), 0.0);
    ASSERT_EQ(spy.count(), 2);
    // The signal carries the composition id and then the new time.
    EXPECT_EQ(spy.at(0).at(0).value<Id>(), kMain);
    EXPECT_EQ(spy.at(0).at(1).toDouble(), 2.5);
}

TEST(SelectionSettersTest, ActiveCompChangeEmptiesCompositionListsInOrder)
{
    Selection selection;
    QStringList* names = recordSignals(selection);

    // Setting the active composition to the current value 0 is no change and emits nothing.
    selection.setActiveComp(0);
    EXPECT_TRUE(names->isEmpty());

    selection.setActiveComp(kMain);
    EXPECT_EQ(*names, QStringList{QStringLiteral("activeCompChanged(1)")});
    names->clear();

    selection.setItems({kSolid});
    selection.setCurrentTime(kMain, 4.0);
    selection.setLayers({kMasked});
    selection.setProperties({{kMain, kMasked, kPosition}});
    selection.setKeyframes({{kMain, kMasked, kPosition, 1.0}});
    selection.selectMask(kMasked, kMask, false);
    selection.setPathVertices({{kMasked, kMask, 0}});
    names->clear();

    // Re-selecting the same composition neither signals nor empties anything.
    selection.setActiveComp(kMain);
    EXPECT_TRUE(names->isEmpty());

    selection.setActiveComp(kOther);
    // Lists are emptied and announced before the switch itself, so a listener on
    // `activeCompChanged` already sees them empty. `masks` appears twice: once for the mask list
    // and once for the vertex list.
    EXPECT_EQ(*names, (QStringList{"layers", "properties", "keyframes", "masks", "masks", "activeCompChanged(2)"}));
    EXPECT_EQ(selection.activeComp(), kOther);
    EXPECT_TRUE(selection.layers().isEmpty());
    EXPECT_TRUE(selection.properties().isEmpty());
    EXPECT_TRUE(selection.keyframes().isEmpty());
    EXPECT_TRUE(selection.masks().isEmpty());
    EXPECT_TRUE(selection.pathVertices().isEmpty());
    // Items and per-composition times are not tied to the active composition and survive the
    // switch.
    EXPECT_EQ(selection.items(), QList<Id>{kSolid});
    EXPECT_EQ(selection.currentTime(kMain), 4.0);
}

TEST(SelectionSettersTest, ClearEmptiesEverythingButActiveCompAndTimes)
{
    Selection selection;
    QStringList* names = recordSignals(selection);
    // Clearing an empty selection emits nothing.
    selection.clear();
    EXPECT_TRUE(names->isEmpty());

    selection.setActiveComp(kMain);
    selection.setCurrentTime(kMain, 1.0);
    selection.setItems({kSolid});
    selection.setLayers({kMasked});
    selection.setKeyframes({{kMain, kMasked, kPosition, 1.0}});
    selection.setPathVertices({{kMasked, kMask, 0}});
    names->clear();

    selection.clear();
    // Only lists that held something signal: no properties were set, and only the vertex list
    // emits `masks`, so it appears once.
    EXPECT_EQ(*names, (QStringList{"layers", "keyframes", "masks", "items"}));
    EXPECT_TRUE(selection.items().isEmpty());
    EXPECT_TRUE(selection.pathVertices().isEmpty());
    EXPECT_EQ(selection.activeComp(), kMain);
    EXPECT_EQ(selection.currentTime(kMain), 1.0);
}

class SelectionPruningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The project is loaded before the selection follows it, and signals are recorded only
        // after the switch to Main, so tests start from an empty log.
        project.reset(selectionFixture());
        selection.setProject(&project);
        selection.setActiveComp(kMain);
        names = recordSignals(selection);
    }

    // Selects something of everything in Main, the shape path's vertices included.
    void selectEverything()
    {
        selection.setItems({kMain, kSolid});
        selection.setLayers({kMasked, kShape});
        selection.setProperties({{kMain, kMasked, kPosition}, {kMain, kShape, kPosition}});
        selection.setKeyframes({{kMain, kMasked, kPosition, 1.0}, {kMain, kMasked, kPosition, 2.0}});
        selection.setMasks({{kMasked, kMask}});
        selection.setPathVertices({{kMasked, kMask, 3}, {kShape, kShapePath, 2, false}});
        names->clear();
    }

    // Moves the masked layer's position key found at `from` to time `to` in one project edit and
    // returns whether the edit succeeded. The lambda receives the indexes of the matched keys and
    // retimes the first.
    bool moveKey(double from, double to)
    {
        return Project::Private::get(project)->withKeyframes({{kMain, kMasked, kPosition, from}},
                                                             QStringLiteral("Move Keyframe"),
                                                             [to](Property& property, const QList<int>& indexes) {
                                                                 // The keys are copied, changed and set back as a
                                                                 // whole list rather than edited in place.
                                                                 QList<Keyframe> keys = property.keyframes;
                                                                 keys[indexes.first()].t = to;
                                                                 property.setKeyframes(keys);
                                                                 return true;
                                                             });
    }

    // Members are destroyed in reverse order, so the selection goes before the project it follows,
    // and its destruction frees the list `names` points to.
    Project project;
    Selection selection;
    QStringList* names = nullptr;
};

TEST_F(SelectionPruningTest, AnEditThatRemovesNothingKeepsEverythingAndEmitsNothing)
{
    selectEverything();
    const QList<MaskVertexRef> vertices = selection.pathVertices();

    // A rename removes no target, so every list stays whole and nothing is emitted.
    ASSERT_TRUE(project.setLayerName(kMain, kMasked, QStringLiteral("Renamed")));
    EXPECT_TRUE(names->isEmpty());
    // Shape path vertices used to vanish here: they are checked against the shape path, not the masks.
    EXPECT_EQ(selection.pathVertices(), vertices);
    EXPECT_EQ(selection.keyframes().size(), 2);
    EXPECT_EQ(selection.layers().size(), 2);
}

TEST_F(SelectionPruningTest, DeletingASelectedLayerPrunesWhatPointedIntoIt)
{
    selectEverything();

    // Deleting the masked layer drops its layer id, its property, both its keys, its mask and its
    // mask vertex, each with its own signal in the usual order.
    ASSERT_TRUE(project.deleteLayers(kMain, {kMasked}));
    EXPECT_EQ(*names, (QStringList{"layers", "properties", "keyframes", "masks", "masks"}));
    EXPECT_EQ(selection.layers(), QList<Id>{kShape});
    EXPECT_EQ(selection.properties(), (QList<PropertyRef>{{kMain, kShape, kPosition}}));
    EXPECT_TRUE(selection.keyframes().isEmpty());
    EXPECT_TRUE(selection.masks().isEmpty());
    // The shape layer's vertex and property survive because they point into a layer that still
    // exists.
    EXPECT_EQ(selection.pathVertices(), (QList<MaskVertexRef>{{kShape, kShapePath, 2, false}}));
    EXPECT_EQ(selection.items(), (QList<Id>{kMain, kSolid}));
    EXPECT_EQ(selection.activeComp(), kMain);

    // Undo brings the layer back but not its selection.
    names->clear();
    // Undo restores the layer, but pruned references are not restored, so no selection signal is
    // expected.
    ASSERT_TRUE(project.undo());
    EXPECT_TRUE(names->isEmpty());
}

TEST_F(SelectionPruningTest, VerticesAreCheckedAgainstTheirOwnKindOfPath)
{
    // Each entry names an existing id, but only the first two name it as the kind it is.
    selection.setPathVertices({
        {kMasked, kMask, 3},
        {kShape, kShapePath, 0, false},
        {kShape, kShapePath, 0, true},   // a shape element is no mask
        {kMasked, kMask, 0, false},      // a mask is no shape path
        {kShape, kShapeGroup, 0, false}, // a group has no path
        {kShape, kShapePath, 3, false},  // past the last of three vertices
        {kMasked, kMask, -1},            // negative index
        {kShape, kMask, 0, true},        // the mask belongs to another layer
    });
    // Any edit runs a pruning pass over all vertices; renaming is used only to trigger one.
    ASSERT_TRUE(project.setLayerName(kMain, kShape, QStringLiteral("Renamed")));
    EXPECT_EQ(selection.pathVertices(), (QList<MaskVertexRef>{{kMasked, kMask, 3}, {kShape, kShapePath, 0, false}}));
}

TEST_F(SelectionPruningTest, ShortenedPathsDropVerticesOutOfRange)
{
    selection.setPathVertices({{kMasked, kMask, 1}, {kMasked, kMask, 3}, {kShape, kShapePath, 2, false}});
    names->clear();

    // The mask shrinks to three vertices, so index 3 is dropped and index 1 kept, with one `masks`
    // signal.
    ASSERT_TRUE(project.editLayer(kMain, kMasked, QStringLiteral("Delete Vertex"), [](Layer& layer) {
        return setPropertyValue(layer.masks[0].properties, u"path",
                                QVariant::fromValue(PathShape::fromPoints({{0, 0}, {5, 0}, {5, 5}}, true)));
    }));
    EXPECT_EQ(*names, QStringList{"masks"});
    EXPECT_EQ(selection.pathVertices(), (QList<MaskVertexRef>{{kMasked, kMask, 1}, {kShape, kShapePath, 2, false}}));

    // The shape path shrinks to two vertices, dropping index 2 and leaving only the mask vertex.
    ASSERT_TRUE(project.editLayer(kMain, kShape, QStringLiteral("Delete Vertex"), [](Layer& layer) {
        return setPropertyValue(layer.contents[0].contents[0].properties, u"path",
                                QVariant::fromValue(PathShape::fromPoints({{0, 0}, {5, 0}}, false)));
    }));
    EXPECT_EQ(selection.pathVertices(), (QList<MaskVertexRef>{{kMasked, kMask, 1}}));
}

TEST_F(SelectionPruningTest, AKeyMovedInsideABatchStaysSelectedAndOutsideIsDropped)
{
    selectEverything();

    // Inside a batch, pruning waits for the batch to end: the key ref at 1.0 still reads as
    // selected although the key now sits at 1.5, and nothing is emitted.
    project.beginBatch(QStringLiteral("Move Keyframe"));
    ASSERT_TRUE(moveKey(1.0, 1.5));
    EXPECT_TRUE(selection.isKeyframeSelected({kMain, kMasked, kPosition, 1.0}));
    EXPECT_TRUE(names->isEmpty());
    ASSERT_TRUE(project.endBatch());
    // The log is cleared after `endBatch` so only the next edit's signals are checked.
    names->clear();

    // After this unbatched move neither ref names an existing key: 1.0 was moved to 1.5 in the
    // batch and 2.0 now becomes 3.0, so both go with one signal.
    ASSERT_TRUE(moveKey(2.0, 3.0));
    EXPECT_EQ(*names, QStringList{"keyframes"});
    EXPECT_TRUE(selection.keyframes().isEmpty());
}

// Returns the selected key times in stored order, so comparisons check order as well as values.
QList<double> selectedKeyTimesOf(const Selection& selection)
{
    QList<double> times;
    for (const KeyRef& key : selection.keyframes())
        times.append(key.time);
    return times;
}

TEST_F(SelectionPruningTest, UndoAndRedoOfAKeyMoveSelectTheSameKeysAtTheirTimes)
{
    const KeyRef at1{kMain, kMasked, kPosition, 1.0};
    const KeyRef at2{kMain, kMasked, kPosition, 2.0};
    const KeyRef at15{kMain, kMasked, kPosition, 1.5};
    const KeyRef at3{kMain, kMasked, kPosition, 3.0};
    // A drag moves the keys and the selection with them as one step, telling each move or only the end.
    for (const int mode : {int(Project::NotifyEachEdit), int(Project::NotifyAtEnd)}) {
        SCOPED_TRACE(mode);
        // Each mode starts from a fresh snapshot so the keys are back at 1.0 and 2.0.
        project.reset(selectionFixture());
        selection.setKeyframes({at1, at2});
        project.beginBatch(QStringLiteral("Move Keyframes"), mode);
        ASSERT_TRUE(moveKey(2.0, 3.0));
        ASSERT_TRUE(moveKey(1.0, 1.5));
        // Setting the selection to the new times inside the batch makes it part of the step, which
        // undo and redo then swap back and forth.
        selection.setKeyframes({at15, at3});
        ASSERT_TRUE(project.endBatch());
        names->clear();

        ASSERT_TRUE(project.undo());
        EXPECT_EQ(selectedKeyTimesOf(selection), (QList<double>{1.0, 2.0}));
        // Undo restores the earlier key selection with a single `keyframes` signal.
        EXPECT_EQ(*names, QStringList{"keyframes"});
        ASSERT_TRUE(project.redo());
        EXPECT_EQ(selectedKeyTimesOf(selection), (QList<double>{1.5, 3.0}));
        ASSERT_TRUE(project.undo());
        EXPECT_EQ(selectedKeyTimesOf(selection), (QList<double>{1.0, 2.0}));
    }

    // A selection the step leaves whole is the user's own: undo keeps it.
    selection.setKeyframes({at2});
    // This step touches no selected key, so it records no selection. Undo then leaves the {at1}
    // chosen afterwards in place instead of bringing back {at2}.
    ASSERT_TRUE(project.setLayerName(kMain, kMasked, QStringLiteral("Renamed")));
    selection.setKeyframes({at1});
    ASSERT_TRUE(project.undo());
    EXPECT_EQ(selectedKeyTimesOf(selection), QList<double>{1.0});
}

TEST_F(SelectionPruningTest, DeletingTheActiveCompositionDeactivatesIt)
{
    selectEverything();
    QSignalSpy spy(&selection, &Selection::activeCompChanged);

    // Deleting the composition prunes items first, then the Main-scoped lists, and deactivates
    // last with id 0.
    ASSERT_TRUE(project.deleteItems({kMain}, true).ok);
    EXPECT_EQ(*names,
              (QStringList{"items", "layers", "properties", "keyframes", "masks", "masks", "activeCompChanged(0)"}));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<Id>(), 0);
    EXPECT_EQ(selection.activeComp(), 0);
    // The solid item does not depend on Main and stays selected.
    EXPECT_EQ(selection.items(), QList<Id>{kSolid});
}

TEST_F(SelectionPruningTest, ResettingTheProjectPrunesAgainstTheNewDocument)
{
    selectEverything();
    // Switching to Other already emptied Main's lists before the log was cleared, so the reset can
    // change only items.
    selection.setActiveComp(kOther);
    selection.setItems({kOther, kSolid});
    names->clear();

    test::ProjectBuilder other;
    other.addComposition(kOther, QStringLiteral("Other"));
    project.reset(other.snapshot());
    // Main is gone from the new document and is pruned from items; the solid is gone too, leaving
    // {kOther}, and Other stays active because it exists.
    EXPECT_EQ(*names, QStringList{"items"});
    EXPECT_EQ(selection.items(), QList<Id>{kOther});
    EXPECT_EQ(selection.activeComp(), kOther);
}

TEST(SelectionProjectTest, FollowsOnlyTheCurrentProjectAndSurvivesItsDestruction)
{
    Selection selection;
    auto first = std::make_unique<Project>();
    first->reset(selectionFixture());
    Project second;
    second.reset(selectionFixture());
    QSignalSpy spy(&selection, &Selection::layersChanged);

    selection.setProject(first.get());
    selection.setActiveComp(kMain);
    selection.setLayers({kMasked, 99});
    // Following a project does not prune, so the unknown id 99 stays until an edit.
    EXPECT_EQ(spy.count(), 1); // nothing is pruned when a project is set

    selection.setProject(&second);
    // Edits to a project the selection no longer follows leave it untouched.
    ASSERT_TRUE(first->deleteLayers(kMain, {kMasked}));
    EXPECT_EQ(selection.layers(), (QList<Id>{kMasked, 99}));
    // An edit to the followed project prunes 99, which names no layer there, while `kMasked`
    // exists in that document too.
    ASSERT_TRUE(second.setLayerName(kMain, kShape, QStringLiteral("Renamed")));
    EXPECT_EQ(selection.layers(), QList<Id>{kMasked});

    selection.setProject(first.get());
    // Destroying the followed project must leave the selection usable; it still accepts
    // `setLayers` afterwards.
    first.reset();
    selection.setLayers({kShape});
    selection.setProject(nullptr);
    // With no project followed, no edit prunes the selection.
    ASSERT_TRUE(second.deleteLayers(kMain, {kShape}));
    EXPECT_EQ(selection.layers(), QList<Id>{kShape});
}

} // namespace
} // namespace selection_test
} // namespace qv::model
