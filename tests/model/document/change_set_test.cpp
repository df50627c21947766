/*
 * Exercises diffSnapshots, which compares two project snapshots and returns a ChangeSet. The
 * ChangeSet holds item lists plus one CompositionChange per touched composition, each with
 * LayerChange records carrying a kind, part flags, changed property paths and a dirty time range.
 * Edits are made copy-on-write by editItem, editComposition and editLayer. Each clones only what
 * it touches, so untouched items and layers stay the very same objects in both snapshots. The
 * tests pin how far a dirty range spreads, through key spans, layer spans, motion blur, parents,
 * mattes, nested compositions and live expressions. They also check that the incremental paths,
 * ActiveExpressionCache and deriveSummary, match a full scan.
 */
#include "model/composition.h"
#include "model/document/active_expression_cache.h"
#include "model/document/change_set.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property_meta.h"
#include "model/time_ranges.h"

#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QRectF>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace qv::model {

// Lets gtest print a LayerChange in failure messages as its layer, kind, dirty range and
// comma-joined paths. It sits in qv::model, the namespace of LayerChange, so gtest's
// argument-dependent lookup finds it.
void PrintTo(const LayerChange& change, std::ostream* os)
{
    *os << "{layer " << change.layer << ", kind " << change.kind << ", dirty [" << change.dirty.first << ", "
        << change.dirty.second << "], paths " << change.changedPaths.join(u',').toStdString() << "}";
}

namespace {

using test::makeTestLayer;
using test::ProjectBuilder;

// Bounds for the range that stands for every time, from minus to plus infinity.
constexpr double kInf = std::numeric_limits<double>::infinity();
const TimeRange kWhole{-kInf, kInf};
// The empty range, which an untouched record or a change that shows in no frame reports.
const TimeRange kNone{0.0, 0.0};

// A keyframe with only its time and value set; every other field keeps its default.
Keyframe keyAt(double t, double v)
{
    Keyframe key;
    key.t = t;
    key.v = v;
    return key;
}

// Copy-on-write edits as a document makes them: only the touched item, composition and layer are cloned.
ProjectSnapshot editItem(const ProjectSnapshot& state, Id id, const std::function<void(Item&)>& edit)
{
    // Copying ProjectData copies the item pointers, not the items. Every entry still shares the
    // old item until the loop swaps in a clone.
    auto data = std::make_shared<ProjectData>(state.data());
    for (std::shared_ptr<const Item>& item : data->items) {
        if (item->id != id)
            continue;
        auto clone = std::make_shared<Item>(*item);
        edit(*clone);
        // Only the pointer in the new list is replaced, so the old snapshot keeps its item and the
        // two states can be diffed. Items that are not edited stay the same object.
        item = clone;
    }
    return ProjectSnapshot(data);
}

ProjectSnapshot editComposition(const ProjectSnapshot& state, Id comp, const std::function<void(Composition&)>& edit)
{
    // The item is cloned first and then its composition, so the edit never writes into a
    // composition the old snapshot still holds.
    return editItem(state, comp, [&](Item& item) {
        auto clone = std::make_shared<Composition>(*item.composition);
        edit(*clone);
        item.composition = clone;
    });
}

ProjectSnapshot editLayer(const ProjectSnapshot& state, Id comp, Id layer, const std::function<void(Layer&)>& edit)
{
    // Three levels of cloning, item, composition and then the one layer with a matching id. Every
    // other layer stays shared with the old snapshot.
    return editComposition(state, comp, [&](Composition& composition) {
        for (std::shared_ptr<const Layer>& entry : composition.layers) {
            if (entry->id != layer)
                continue;
            auto clone = std::make_shared<Layer>(*entry);
            edit(*clone);
            entry = clone;
        }
    });
}

// The transform must hold a rotation property, since the found pointer is dereferenced directly.
Property& rotation(Layer& layer)
{
    return *findMutableProperty(layer.transform, u"rotation");
}

// Rotation keys at 0, 2, 3, 4 and 8 s; moving the key at 3 s changes the property over [2, 4] s.
void keyRotation(Layer& layer)
{
    rotation(layer).setKeyframes({keyAt(0, 0), keyAt(2, 20), keyAt(3, 30), keyAt(4, 40), keyAt(8, 80)});
}

void moveMiddleKey(Layer& layer)
{
    // Only the value of the key at 3 s (index 2) changes, to 300, so the curve differs only
    // between its neighbours at 2 s and 4 s.
    QList<Keyframe> keys = rotation(layer).keyframes;
    keys[2].v = 300.0;
    rotation(layer).setKeyframes(keys);
}

// Keys at 2 and 3 s hold; a new key between them changes only [2, 3] s.
void insertKey(Layer& layer)
{
    rotation(layer).setKeyframe(keyAt(2.5, 90));
}

void addExpression(Layer& layer)
{
    // Gives the layer an opacity expression; the tests use it to make the layer's composition hold
    // a live expression.
    findMutableProperty(layer.transform, u"opacity")->expression = QStringLiteral("time * 10");
}

QList<Id> recordLayers(const CompositionChange& change)
{
    QList<Id> ids;
    for (const LayerChange& layer : change.layers)
        ids.append(layer.layer);
    return ids;
}

TEST(ChangeSetTest, SameStateOrSameItemsGiveAnEmptyChange)
{
    ProjectBuilder builder;
    builder.addComposition(10, QStringLiteral("Main"));
    builder.addLayer(10, makeTestLayer(LayerTypeNull, 11));
    const ProjectSnapshot state = builder.snapshot();
    // Diffing a state with itself must equal a default ChangeSet, not merely report isEmpty.
    EXPECT_TRUE(diffSnapshots(state, state).isEmpty());
    EXPECT_EQ(diffSnapshots(state, state), ChangeSet());

    // A different ProjectData sharing every item, and a cloned but equal layer.
    EXPECT_TRUE(diffSnapshots(state, builder.snapshot()).isEmpty());
    EXPECT_TRUE(diffSnapshots(state, editLayer(state, 10, 11, [](Layer&) {})).isEmpty());
}

TEST(ChangeSetTest, ItemRecordsAndCompositionContentAreReportedApart)
{
    ProjectBuilder builder;
    builder.addFolder(1, QStringLiteral("Folder"));
    builder.addComposition(10, QStringLiteral("Main"));
    builder.addLayer(10, makeTestLayer(LayerTypeNull, 11));
    const ProjectSnapshot state = builder.snapshot();

    // A rename touches only the item record: the id lands in changedItems and no composition
    // record appears.
    const ChangeSet renamed =
        diffSnapshots(state, editItem(state, 10, [](Item& item) { item.name = QStringLiteral("Other"); }));
    EXPECT_EQ(renamed.changedItems, QList<Id>{10});
    EXPECT_TRUE(renamed.compositions.isEmpty());

    // Renaming a layer works the other way round. The item lists stay empty and composition 10
    // gets a record with the layer modified, attributesChanged set, no property paths and an empty
    // dirty range.
    const ChangeSet layerRenamed =
        diffSnapshots(state, editLayer(state, 10, 11, [](Layer& layer) { layer.name = QStringLiteral("N"); }));
    EXPECT_TRUE(layerRenamed.changedItems.isEmpty());
    ASSERT_EQ(layerRenamed.compositions.size(), 1);
    const CompositionChange& comp = layerRenamed.compositions.first();
    EXPECT_EQ(comp.comp, 10);
    // affected stays false because the edit lies in this composition itself; records reached
    // through other compositions set it.
    EXPECT_FALSE(comp.affected);
    ASSERT_EQ(comp.layers.size(), 1);
    EXPECT_EQ(comp.layers.first().kind, LayerChangeModified);
    EXPECT_TRUE(comp.layers.first().attributesChanged);
    EXPECT_TRUE(comp.layers.first().changedPaths.isEmpty());
    EXPECT_EQ(comp.layers.first().dirty, kNone);
    EXPECT_EQ(comp.dirty, kNone);

    const ChangeSet settings = diffSnapshots(state, editItem(state, 1, [](Item&) {}));
    EXPECT_TRUE(settings.isEmpty()) << "a cloned but equal item is no change";
}

TEST(ChangeSetTest, ItemsAndCompositionsComeAndGo)
{
    ProjectBuilder builder;
    builder.addFolder(1, QStringLiteral("Folder"));
    builder.addComposition(10, QStringLiteral("Gone"));
    const ProjectSnapshot before = builder.snapshot();

    ProjectBuilder next;
    next.addFolder(1, QStringLiteral("Folder"));
    next.addFootage(5, QStringLiteral("clip.mp4"), QSize(64, 64), 4.0);
    next.addComposition(20, QStringLiteral("Empty"));
    next.addComposition(30, QStringLiteral("Full"));
    next.addLayer(30, makeTestLayer(LayerTypeNull, 31));
    // Rebuilding from a second builder makes every item a new object. Putting the old folder
    // pointer back leaves 5, 20 and 30 as the new items and 10 as the removed one.
    auto data = std::make_shared<ProjectData>(next.snapshot().data());
    data->items[0] = before->items.first(); // the folder stays the same object
    const ChangeSet change = diffSnapshots(before, ProjectSnapshot(data));

    EXPECT_EQ(change.addedItems, (QList<Id>{5, 20, 30}));
    EXPECT_EQ(change.removedItems, QList<Id>{10});
    EXPECT_TRUE(change.changedItems.isEmpty());
    // One record for the removed composition 10, one for the empty 20 and one for 30 with its
    // layer. Only 30 reports layersChanged, and both 10 and 30 dirty every time.
    ASSERT_EQ(change.compositions.size(), 3);
    EXPECT_TRUE(change.compositionChange(10)->removed);
    EXPECT_EQ(change.dirtyRange(10), kWhole);
    EXPECT_TRUE(change.compositionChange(20)->added);
    EXPECT_FALSE(change.compositionChange(20)->layersChanged);
    EXPECT_TRUE(change.compositionChange(30)->layersChanged);
    EXPECT_EQ(change.dirtyRange(30), kWhole);

    // Project settings are compared too: a label colour and an unknown extra key each set
    // settingsChanged on their own.
    auto settings = std::make_shared<ProjectData>(before.data());
    settings->settings.labelColors[2] = Qt::magenta;
    EXPECT_TRUE(diffSnapshots(before, ProjectSnapshot(settings)).settingsChanged);
    settings = std::make_shared<ProjectData>(before.data());
    settings->extra.insert(QStringLiteral("kept"), 1);
    EXPECT_TRUE(diffSnapshots(before, ProjectSnapshot(settings)).settingsChanged);
}

TEST(ChangeSetTest, CompositionSettingsDirtyEverythingButMarkersGuidesAndWorkAreaDoNot)
{
    ProjectBuilder builder;
    builder.addComposition(10, QStringLiteral("Main"));
    const ProjectSnapshot state = builder.snapshot();

    // Shutter angle is a composition setting, and a setting change dirties every time.
    const ChangeSet settings =
        diffSnapshots(state, editComposition(state, 10, [](Composition& comp) { comp.shutterAngle = 90; }));
    EXPECT_TRUE(settings.compositionChange(10)->settingsChanged);
    EXPECT_EQ(settings.dirtyRange(10), kWhole);

    // Markers, guides and the work area each set their own flag while the dirty range stays empty.
    const ChangeSet other = diffSnapshots(state, editComposition(state, 10, [](Composition& comp) {
                                              comp.markers.append(Marker{});
                                              comp.guides.append(Guide{2, 100});
                                              comp.workArea = {1, 5};
                                          }));
    const CompositionChange* record = other.compositionChange(10);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->settingsChanged);
    EXPECT_TRUE(record->markersChanged);
    EXPECT_TRUE(record->guidesChanged);
    EXPECT_TRUE(record->workAreaChanged);
    EXPECT_EQ(record->dirty, kNone);
}

// A key edit on one layer of a composition, with the layer's span, switches and neighbours varied.
TEST(ChangeSetTest, PropertyChangesNarrowTheDirtyRange)
{
    // in is the edited layer's in point and rate the composition's frame rate. parentOfAnother
    // makes layer 12 a child of 11, and liveExpressionElsewhere puts an expression on layer 12.
    // layerDirty is the range expected on layer 11.
    struct Case
    {
        const char* name;
        void (*edit)(Layer&);
        double in;
        bool motionBlur;
        FrameRate rate;
        bool parentOfAnother;
        bool liveExpressionElsewhere;
        TimeRange layerDirty;
    };
    // Moving the key at 3 s changes [2, 4]; clipped to the in point 3 that gives [3, 4]. Inserting
    // at 2.5 s changes [2, 3], and motion blur at 25 fps widens each side by 1/25 = 0.04 s to
    // [1.96, 3.04]. When a child follows the layer, the span clip is dropped and [2, 4] remains. A
    // live expression anywhere in the composition makes the range every time.
    const Case cases[] = {
        {"clipped to the layer's span", moveMiddleKey, 3.0, false, {30, 1}, false, false, {3.0, 4.0}},
        {"one frame each side with motion blur at 25 fps", insertKey, 0.0, true, {25, 1}, false, false, {1.96, 3.04}},
        {"not clipped when others follow the layer", moveMiddleKey, 3.0, false, {30, 1}, true, false, {2.0, 4.0}},
        {"everywhere while an expression lives in the composition",
         moveMiddleKey,
         3.0,
         false,
         {30, 1},
         false,
         true,
         kWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectBuilder builder;
        Composition& comp = builder.addComposition(10, QStringLiteral("Main"));
        comp.frameRate = c.rate;
        Layer layer = makeTestLayer(LayerTypeSolid, 11);
        layer.in = c.in;
        layer.switches.motionBlur = c.motionBlur;
        keyRotation(layer);
        builder.addLayer(10, layer);
        Layer other = makeTestLayer(LayerTypeNull, 12);
        if (c.parentOfAnother)
            other.parent = 11;
        if (c.liveExpressionElsewhere)
            addExpression(other);
        builder.addLayer(10, other);
        const ProjectSnapshot state = builder.snapshot();

        // Only layer 11 is cloned. Layer 12 stays the same object, so any record for it comes from
        // propagation.
        const ChangeSet change = diffSnapshots(state, editLayer(state, 10, 11, c.edit));
        const CompositionChange* record = change.compositionChange(10);
        ASSERT_NE(record, nullptr);
        const LayerChange* changed = record->layerChange(11);
        ASSERT_NE(changed, nullptr);
        EXPECT_EQ(changed->kind, LayerChangeModified);
        // Only the keyed property is listed, as the group and the property name joined by a dot.
        EXPECT_EQ(changed->changedPaths, QStringList{QStringLiteral("transform.rotation")});
        EXPECT_DOUBLE_EQ(changed->dirty.first, c.layerDirty.first);
        EXPECT_DOUBLE_EQ(changed->dirty.second, c.layerDirty.second);
        if (c.parentOfAnother) {
            // The child moves with its parent.
            const LayerChange* child = record->layerChange(12);
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(child->kind, LayerChangeAffected);
            EXPECT_EQ(child->dirty, c.layerDirty);
        } else {
            EXPECT_EQ(record->layerChange(12), nullptr);
        }
        // The composition's range covers its layer ranges. With the child sharing layer 11's
        // range, that is layer 11's range, unless a live expression widens it to every time.
        if (c.liveExpressionElsewhere)
            EXPECT_EQ(record->dirty, kWhole);
        else
            EXPECT_EQ(record->dirty, changed->dirty);
    }
}

TEST(ChangeSetTest, MovingAParentDirtiesItsChildrenAtAnyDepth)
{
    ProjectBuilder builder;
    builder.addComposition(10, QStringLiteral("Main"));
    Layer parent = makeTestLayer(LayerTypeNull, 11);
    parent.in = 4;
    parent.out = 6;
    builder.addLayer(10, parent);
    Layer child = makeTestLayer(LayerTypeSolid, 12);
    child.parent = 11;
    builder.addLayer(10, child);
    Layer grandchild = makeTestLayer(LayerTypeSolid, 13);
    grandchild.parent = 12;
    builder.addLayer(10, grandchild);
    // Layer 12 follows 11 as a child and 13 follows 12 as a grandchild. Layer 14 uses 13 as an
    // alpha track matte, so a change reaching 13 reaches 14 too. Layer 15 links to nothing and
    // must stay out of the record.
    Layer matted = makeTestLayer(LayerTypeSolid, 14);
    matted.matte = 13;
    matted.matteType = TrackMatteTypeAlpha;
    builder.addLayer(10, matted);
    builder.addLayer(10, makeTestLayer(LayerTypeSolid, 15));
    const ProjectSnapshot state = builder.snapshot();

    // A static position set on layer 11 must report 11 as modified and 12, 13 and 14 as affected,
    // in stack order, with 15 absent.
    const ChangeSet change = diffSnapshots(state, editLayer(state, 10, 11, [](Layer& layer) {
                                               setPropertyValue(layer.transform, u"position", QPointF(10, 10));
                                           }));
    const CompositionChange* record = change.compositionChange(10);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(recordLayers(*record), (QList<Id>{11, 12, 13, 14}));
    // A static value holds at every time, and the parent's span does not limit what its children show.
    for (const LayerChange& layer : record->layers) {
        SCOPED_TRACE(layer.layer);
        EXPECT_EQ(layer.dirty, kWhole);
        EXPECT_EQ(layer.kind, layer.layer == 11 ? LayerChangeModified : LayerChangeAffected);
    }

    // Unparenting reports the layer with its old dependents too.
    const ChangeSet unparented = diffSnapshots(state, editLayer(state, 10, 12, [](Layer& layer) { layer.parent = 0; }));
    const CompositionChange* second = unparented.compositionChange(10);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->layerChange(12)->attributesChanged);
    EXPECT_EQ(second->layerChange(12)->dirty, kWhole);
    EXPECT_NE(second->layerChange(13), nullptr);
    EXPECT_EQ(second->layerChange(11), nullptr);
}

TEST(ChangeSetTest, StackMovesReportOnlyTheLayersThatMoved)
{
    ProjectBuilder builder;
    builder.addComposition(10, QStringLiteral("Main"));
    for (Id id = 1; id <= 5; ++id) {
        Layer layer = makeTestLayer(LayerTypeSolid, id);
        layer.in = id;
        layer.out = id + 0.5;
        builder.addLayer(10, layer);
    }
    const ProjectSnapshot state = builder.snapshot();

    // Moving the first layer to the end reports no layer records. Only layer 1 counts as moved, so
    // its span [1, 1.5] becomes the composition's dirty range.
    const ChangeSet change = diffSnapshots(
        state, editComposition(state, 10, [](Composition& comp) { comp.layers.append(comp.layers.takeFirst()); }));
    const CompositionChange* record = change.compositionChange(10);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->layersChanged);
    EXPECT_TRUE(record->layers.isEmpty());
    EXPECT_EQ(record->dirty, TimeRange(1.0, 1.5));

    struct Case
    {
        QList<Id> before;
        QList<Id> after;
        QList<Id> moved;
    };
    // Rotating the stack either way reports only the layer carried across it. Swapping 2 and 3
    // reports 2, reversing the middle three reports all three, and a layer dropped from the list
    // is not a move.
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {}},        {{1, 2, 3, 4, 5}, {2, 3, 4, 5, 1}, {1}},
        {{1, 2, 3, 4, 5}, {5, 1, 2, 3, 4}, {5}},       {{1, 2, 3, 4, 5}, {1, 3, 2, 4, 5}, {2}},
        {{1, 2, 3, 4, 5}, {1, 4, 3, 2, 5}, {2, 3, 4}}, {{1, 2, 3}, {1, 2}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(movedLayers(c.before, c.after), c.moved) << c.after.size();
}

TEST(ChangeSetTest, AddedAndRemovedLayersDirtyTheirSpanOrEverythingWhenFollowed)
{
    ProjectBuilder builder;
    Composition& comp = builder.addComposition(10, QStringLiteral("Main"));
    comp.frameRate = {25, 1};
    Layer leader = makeTestLayer(LayerTypeNull, 11);
    leader.in = 2;
    leader.out = 3;
    builder.addLayer(10, leader);
    Layer follower = makeTestLayer(LayerTypeSolid, 12);
    follower.parent = 11;
    builder.addLayer(10, follower);
    const ProjectSnapshot state = builder.snapshot();

    Layer added = makeTestLayer(LayerTypeSolid, 13);
    added.in = 5;
    added.out = 6;
    added.switches.motionBlur = true;
    // The prepended layer spans [5, 6] with motion blur at 25 fps, so its range grows by 1/25 s
    // each side to [4.96, 6.04]. Nothing follows it, so its span bounds the range.
    const ChangeSet addition = diffSnapshots(
        state, editComposition(state, 10, [&](Composition& c) { c.layers.prepend(std::make_shared<Layer>(added)); }));
    const CompositionChange* record = addition.compositionChange(10);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->layersChanged);
    ASSERT_EQ(record->layers.size(), 1);
    EXPECT_EQ(record->layers.first().kind, LayerChangeAdded);
    EXPECT_NEAR(record->layers.first().dirty.first, 4.96, 1e-12);
    EXPECT_NEAR(record->layers.first().dirty.second, 6.04, 1e-12);

    // Removing the first layer takes away the leader 11, which layer 12 follows. The leader then
    // dirties every time instead of its [2, 3] span, and the follower gets an affected record.
    const ChangeSet removal =
        diffSnapshots(state, editComposition(state, 10, [](Composition& c) { c.layers.removeFirst(); }));
    record = removal.compositionChange(10);
    ASSERT_NE(record, nullptr);
    const LayerChange* removed = record->layerChange(11);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->kind, LayerChangeRemoved);
    EXPECT_EQ(removed->dirty, kWhole);
    ASSERT_NE(record->layerChange(12), nullptr);
    EXPECT_EQ(record->layerChange(12)->kind, LayerChangeAffected);
}

// Each edit of one layer spanning [2, 6] s: the part flag it sets and the range it dirties.
TEST(ChangeSetTest, LayerPartsSetTheirFlagsAndDirtyTheSpanOrNothing)
{
    // Layer 11 spans [2, 6] s; layer 12 exists so that the parent edit has a layer to point at.
    ProjectBuilder builder;
    builder.addComposition(10, QStringLiteral("Main"));
    Layer base = makeTestLayer(LayerTypeShape, 11);
    base.in = 2;
    base.out = 6;
    builder.addLayer(10, base);
    builder.addLayer(10, makeTestLayer(LayerTypeNull, 12));
    const ProjectSnapshot state = builder.snapshot();

    struct Case
    {
        const char* name;
        std::function<void(Layer&)> edit;
        // Pointer to the LayerChange flag the edit must set, read through layer.*flag below.
        bool LayerChange::*flag;
        TimeRange dirty;
    };
    // Name, extra data and markers dirty nothing. Moving the out point from 6 to 8 dirties [2, 8].
    // Every other part dirties the layer's span [2, 6]. The mask row has no edit because it needs
    // a mask first.
    const Case cases[] = {
        {"name", [](Layer& l) { l.name = QStringLiteral("N"); }, &LayerChange::attributesChanged, kNone},
        {"extra", [](Layer& l) { l.extra.insert(QStringLiteral("k"), 1); }, &LayerChange::attributesChanged, kNone},
        {"parent", [](Layer& l) { l.parent = 12; }, &LayerChange::attributesChanged, {2, 6}},
        {"out point", [](Layer& l) { l.out = 8; }, &LayerChange::timingChanged, {2, 8}},
        {"blend mode", [](Layer& l) { l.blendMode = BlendModeScreen; }, &LayerChange::switchesChanged, {2, 6}},
        {"shy", [](Layer& l) { l.switches.shy = true; }, &LayerChange::switchesChanged, {2, 6}},
        {"marker", [](Layer& l) { l.markers.append(Marker{}); }, &LayerChange::markersChanged, kNone},
        {"mask mode", nullptr, &LayerChange::masksChanged, {2, 6}},
        {"shape group", [](Layer& l) { l.contents.append(ShapeNode{}); }, &LayerChange::contentsChanged, {2, 6}},
        {"text path mask", [](Layer& l) { l.text.pathMask = 3; }, &LayerChange::textChanged, {2, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectSnapshot before = state;
        std::function<void(Layer&)> edit = c.edit;
        // The mask is added to the before state, so the diff sees only the mode change and not the
        // mask's arrival.
        if (!edit) {
            before = editLayer(state, 10, 11, [](Layer& l) {
                Mask mask = schema::makeMask(PathShape::fromRect(QRectF(0, 0, 10, 10)), QStringLiteral("Mask 1"));
                mask.id = 5;
                l.masks.append(mask);
            });
            edit = [](Layer& l) { l.masks[0].mode = MaskModeSubtract; };
        }
        const ChangeSet change = diffSnapshots(before, editLayer(before, 10, 11, edit));
        const CompositionChange* record = change.compositionChange(10);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->layers.size(), 1);
        const LayerChange& layer = record->layers.first();
        EXPECT_TRUE(layer.*c.flag);
        // None of these edits is reported through property paths; the flag alone marks the part.
        EXPECT_TRUE(layer.changedPaths.isEmpty());
        EXPECT_EQ(layer.dirty, c.dirty);
        EXPECT_EQ(record->dirty, c.dirty);
    }
}

TEST(ChangeSetTest, PropertiesThatAppearOrDisappearDirtyTheSpanAndListTheirPaths)
{
    ProjectBuilder builder;
    builder.addComposition(10, QStringLiteral("Main"));
    Layer layer = makeTestLayer(LayerTypeSolid, 11);
    layer.in = 1;
    layer.out = 2;
    Mask mask = schema::makeMask(PathShape::fromRect(QRectF(0, 0, 10, 10)), QStringLiteral("Mask 1"));
    mask.id = 7;
    layer.masks.append(mask);
    builder.addLayer(10, layer);
    const ProjectSnapshot state = builder.snapshot();

    // Removing mask 7 lists each of its properties under the mask's id, beside the opacity change,
    // and dirties the layer's span [1, 2].
    const ChangeSet change = diffSnapshots(state, editLayer(state, 10, 11, [](Layer& l) {
                                               l.masks.clear();
                                               setPropertyValue(l.transform, u"opacity", 50.0);
                                           }));
    const LayerChange* record = change.compositionChange(10)->layerChange(11);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->masksChanged);
    EXPECT_EQ(record->changedPaths, (QStringList{QStringLiteral("transform.opacity"),
                                                 QStringLiteral("masks/7/expansion"), QStringLiteral("masks/7/feather"),
                                                 QStringLiteral("masks/7/opacity"), QStringLiteral("masks/7/path")}));
    EXPECT_EQ(record->dirty, TimeRange(1.0, 2.0));
}

// Footage 5 is shown by layer 21 over [1, 3] s in composition 20, which composition 10 shows through precomp
// layers with their own timing.
TEST(ChangeSetTest, ChangedFootageReachesNestedCompositionsThroughTheirTiming)
{
    ProjectBuilder builder;
    builder.addFootage(5, QStringLiteral("clip.mp4"), QSize(64, 64), 10.0);
    builder.addComposition(10, QStringLiteral("Outer"), QSize(1920, 1080), 30.0);
    builder.addComposition(20, QStringLiteral("Inner"));
    builder.addComposition(30, QStringLiteral("Unrelated"));
    builder.addLayer(30, makeTestLayer(LayerTypeSolid, 31));
    Layer footage = makeTestLayer(LayerTypeFootage, 21, 5);
    footage.in = 1;
    footage.out = 3;
    builder.addLayer(20, footage);

    // Start time 2 and stretch 200% put inner time t at outer time 2 + 2t, so the changed span [1,
    // 3] becomes [4, 8].
    Layer stretched = makeTestLayer(LayerTypeFootage, 11, 20);
    stretched.startTime = 2;
    stretched.stretch = 200;
    stretched.in = 0;
    stretched.out = 30;
    builder.addLayer(10, stretched); // sees [4, 8]
    Layer clipped = stretched;
    clipped.id = 12;
    clipped.in = 5;
    clipped.out = 7;
    builder.addLayer(10, clipped); // sees [5, 7]
    // Stretch -100% from start time 10 puts inner time t at 10 - t, so [1, 3] becomes [7, 9].
    Layer reversed = makeTestLayer(LayerTypeFootage, 13, 20);
    reversed.startTime = 10;
    reversed.stretch = -100;
    reversed.in = 0;
    reversed.out = 30;
    builder.addLayer(10, reversed); // sees [7, 9]
    // With time remapping on, any inner time can show at any outer time, so the layer's whole span
    // [20, 25] is dirty.
    Layer remapped = makeTestLayer(LayerTypeFootage, 14, 20);
    remapped.timeRemapEnabled = true;
    remapped.in = 20;
    remapped.out = 25;
    builder.addLayer(10, remapped); // any time: its whole span
    // Same mapping as layer 11, but its span [12, 14] misses [4, 8], so it gets no record.
    Layer elsewhere = stretched;
    elsewhere.id = 15;
    elsewhere.in = 12;
    elsewhere.out = 14;
    builder.addLayer(10, elsewhere); // its span misses [4, 8]
    const ProjectSnapshot state = builder.snapshot();

    // Overriding the frame rate changes only the footage item. Layer 21, which shows the footage,
    // still gets an affected record over its own span [1, 3].
    const ChangeSet change =
        diffSnapshots(state, editItem(state, 5, [](Item& item) { item.footage.frameRateOverridden = true; }));
    EXPECT_EQ(change.changedItems, QList<Id>{5});
    EXPECT_EQ(change.compositionChange(30), nullptr);

    const CompositionChange* inner = change.compositionChange(20);
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->affected);
    ASSERT_EQ(inner->layers.size(), 1);
    EXPECT_EQ(inner->layers.first().kind, LayerChangeAffected);
    EXPECT_EQ(inner->layers.first().dirty, TimeRange(1.0, 3.0));
    EXPECT_EQ(inner->dirty, TimeRange(1.0, 3.0));

    const CompositionChange* outer = change.compositionChange(10);
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->affected);
    // Four of the five precomp layers reach the changed span; layer 15 is left out.
    EXPECT_EQ(recordLayers(*outer), (QList<Id>{11, 12, 13, 14}));
    EXPECT_EQ(outer->layerChange(11)->dirty, TimeRange(4.0, 8.0));
    EXPECT_EQ(outer->layerChange(12)->dirty, TimeRange(5.0, 7.0));
    EXPECT_EQ(outer->layerChange(13)->dirty, TimeRange(7.0, 9.0));
    EXPECT_EQ(outer->layerChange(14)->dirty, TimeRange(20.0, 25.0));
    // The outer range runs from the earliest start, 4, to the latest end, 25, of its layer ranges.
    EXPECT_EQ(outer->dirty, TimeRange(4.0, 25.0));
}

TEST(ChangeSetTest, NestedCompositionThatMissesItsLayerSpanGetsAnEmptyAffectedRecord)
{
    ProjectBuilder builder;
    builder.addComposition(10, QStringLiteral("Outer"));
    builder.addComposition(20, QStringLiteral("Inner"));
    Layer inner = makeTestLayer(LayerTypeSolid, 21);
    inner.in = 8;
    keyRotation(inner);
    builder.addLayer(20, inner);
    // Layer 11 shows composition 20 with no offset only up to outer time 5, so the inner change at
    // [8, 10] never shows through it. The outer composition still gets an affected record, but
    // with no layers and nothing dirty.
    Layer precomp = makeTestLayer(LayerTypeFootage, 11, 20);
    precomp.out = 5;
    builder.addLayer(10, precomp);
    const ProjectSnapshot state = builder.snapshot();

    const ChangeSet change = diffSnapshots(state, editLayer(state, 20, 21, [](Layer& layer) {
                                               QList<Keyframe> keys = rotation(layer).keyframes;
                                               keys[4].v = 0.0; // changes [4, +inf) clipped to [8, 10]
                                               rotation(layer).setKeyframes(keys);
                                           }));
    EXPECT_EQ(change.dirtyRange(20), TimeRange(8.0, 10.0));
    const CompositionChange* outer = change.compositionChange(10);
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->affected);
    EXPECT_TRUE(outer->layers.isEmpty());
    EXPECT_EQ(outer->dirty, kNone);
}

TEST(ChangeSetTest, CyclicNestingEndsThePropagation)
{
    ProjectBuilder builder;
    builder.addComposition(10, QStringLiteral("A"));
    builder.addComposition(20, QStringLiteral("B"));
    Layer showsB = makeTestLayer(LayerTypeFootage, 11, 20);
    showsB.startTime = 1; // every pass through the cycle moves the range, so only the cap stops it
    showsB.out = 1e9;
    builder.addLayer(10, showsB);
    Layer showsA = makeTestLayer(LayerTypeFootage, 21, 10);
    showsA.out = 1e9;
    builder.addLayer(20, showsA);
    builder.addLayer(20, makeTestLayer(LayerTypeSolid, 22));
    const ProjectSnapshot state = builder.snapshot();

    const ChangeSet change =
        diffSnapshots(state, editLayer(state, 20, 22, [](Layer& layer) { layer.switches.shy = true; }));
    // Each composition in the cycle is recorded once, and the outer one still ends with a
    // non-empty range.
    EXPECT_EQ(change.compositions.size(), 2);
    EXPECT_FALSE(isEmptyTimeRange(change.dirtyRange(10)));
}

TEST(ChangeSetTest, TheCacheFollowsPrecompLayersAcrossSuccessiveDiffs)
{
    ProjectBuilder builder;
    builder.addComposition(10, QStringLiteral("Outer"));
    builder.addComposition(20, QStringLiteral("Inner"));
    builder.addComposition(30, QStringLiteral("Other"));
    Layer inner = makeTestLayer(LayerTypeSolid, 21);
    keyRotation(inner);
    builder.addLayer(20, inner);
    builder.addLayer(10, makeTestLayer(LayerTypeFootage, 11, 20));
    builder.addLayer(30, makeTestLayer(LayerTypeSolid, 31));

    // touchInner changes the value of the key at 3 s on layer 21 of composition 20. addPrecomp
    // adds a layer showing composition 20, and removeLayer drops a layer by id.
    const auto touchInner = [](double value) {
        return [value](const ProjectSnapshot& state) {
            return editLayer(state, 20, 21, [value](Layer& layer) {
                QList<Keyframe> keys = rotation(layer).keyframes;
                keys[2].v = value;
                rotation(layer).setKeyframes(keys);
            });
        };
    };
    const auto addPrecomp = [](Id comp, Id layer) {
        return [comp, layer](const ProjectSnapshot& state) {
            return editComposition(state, comp, [layer](Composition& c) {
                c.layers.append(std::make_shared<Layer>(makeTestLayer(LayerTypeFootage, layer, 20)));
            });
        };
    };
    const auto removeLayer = [](Id comp, Id layer) {
        return [comp, layer](const ProjectSnapshot& state) {
            return editComposition(state, comp, [layer](Composition& c) {
                c.layers.removeIf([layer](const auto& entry) { return entry->id == layer; });
            });
        };
    };
    // Composition 30 is recorded for an inner edit only while a layer of it still shows
    // composition 20. Once 32 is gone and 33's source is 0, inner edits reach only 10, and after
    // 11 goes they reach only 20 itself.
    struct Step
    {
        const char* what;
        std::function<ProjectSnapshot(const ProjectSnapshot&)> edit;
        QList<Id> recorded;
    };
    // Each step is diffed with one cache kept across all of them, as a document does.
    const Step steps[] = {
        {"Other gains a precomp layer", addPrecomp(30, 32), {30}},
        {"both precomps see the inner edit", touchInner(1), {10, 20, 30}},
        {"Other gains a second one", addPrecomp(30, 33), {30}},
        {"Other loses the first", removeLayer(30, 32), {30}},
        {"the second still carries it up", touchInner(2), {10, 20, 30}},
        {"the second shows nothing",
         [](const ProjectSnapshot& state) { return editLayer(state, 30, 33, [](Layer& layer) { layer.source = 0; }); },
         {30}},
        {"only Outer sees the inner edit", touchInner(3), {10, 20}},
        {"Outer loses its precomp", removeLayer(10, 11), {10}},
        {"nothing shows Inner", touchInner(4), {20}},
    };
    // One cache serves every step, and each diff through it must equal a diff without it. Recorded
    // ids are sorted, so the check ignores record order.
    ActiveExpressionCache cache;
    ProjectSnapshot current = builder.snapshot();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const ProjectSnapshot next = step.edit(current);
        const ChangeSet change = diffSnapshots(current, next, &cache);
        EXPECT_EQ(change, diffSnapshots(current, next));
        QList<Id> recorded;
        for (const CompositionChange& record : change.compositions)
            recorded.append(record.comp);
        std::sort(recorded.begin(), recorded.end());
        EXPECT_EQ(recorded, step.recorded);
        // The next step edits from this result, so the cache sees the states in sequence.
        current = next;
    }
}

TEST(ChangeSetTest, ChangedSolidReachesItsLayers)
{
    ProjectBuilder builder;
    builder.addSolid(6, QStringLiteral("Solid"), QSize(10, 10));
    builder.addComposition(10, QStringLiteral("Main"));
    Layer layer = makeTestLayer(LayerTypeSolid, 11, 6);
    layer.in = 1;
    layer.out = 2;
    layer.switches.motionBlur = true;
    builder.addLayer(10, layer);
    const ProjectSnapshot state = builder.snapshot();

    const ChangeSet change = diffSnapshots(state, editItem(state, 6, [](Item& item) { item.solidColor = Qt::red; }));
    const CompositionChange* record = change.compositionChange(10);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->affected);
    // The solid colour change reaches layer 11 over its span [1, 2], widened by 1/30 s on each
    // side for motion blur.
    EXPECT_NEAR(record->dirty.first, 1.0 - 1.0 / 30, 1e-12);
    EXPECT_NEAR(record->dirty.second, 2.0 + 1.0 / 30, 1e-12);
}

// Composition 10 holds a live expression on layer 11 and is shown by layer 41 of composition 40; composition 20
// holds none; composition 30 holds one and is unrelated to both.
class LiveExpressionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        builder.addComposition(10, QStringLiteral("Driven"));
        Layer driven = makeTestLayer(LayerTypeSolid, 11);
        addExpression(driven);
        builder.addLayer(10, driven);
        Layer plain = makeTestLayer(LayerTypeSolid, 12);
        plain.in = 1;
        plain.out = 2;
        builder.addLayer(10, plain);

        builder.addComposition(20, QStringLiteral("Plain"));
        Layer keyed = makeTestLayer(LayerTypeSolid, 21);
        keyRotation(keyed);
        builder.addLayer(20, keyed);

        builder.addComposition(30, QStringLiteral("Reader"));
        // The expression names composition "Plain", which is composition 20; holding it makes
        // composition 30 live.
        Layer reader = makeTestLayer(LayerTypeText, 31);
        findMutableProperty(reader.text.properties, u"sourceText")->expression =
            QStringLiteral("comp('Plain').layer(1).name");
        builder.addLayer(30, reader);

        builder.addComposition(40, QStringLiteral("Outer"));
        // Layer 41 shows composition 10 over [3, 4] s, the range composition 40 redraws whenever
        // 10 changes.
        Layer precomp = makeTestLayer(LayerTypeFootage, 41, 10);
        precomp.in = 3;
        precomp.out = 4;
        builder.addLayer(40, precomp);
        state = builder.snapshot();
    }

    ProjectBuilder builder;
    ProjectSnapshot state;
};

TEST_F(LiveExpressionTest, AnyChangeInTheCompositionDirtiesItWhole)
{
    const ProjectSnapshot renamed =
        editLayer(state, 10, 12, [](Layer& layer) { layer.name = QStringLiteral("Renamed"); });
    // Elsewhere, a layer rename and a marker dirty nothing and a stack swap dirties only the moved
    // span. Here each of them dirties every time.
    const ProjectSnapshot marked = editComposition(state, 10, [](Composition& comp) { comp.markers.append(Marker{}); });
    const ProjectSnapshot moved = editComposition(state, 10, [](Composition& comp) { comp.layers.swapItemsAt(0, 1); });
    for (const ProjectSnapshot& after : {renamed, marked, moved}) {
        const ChangeSet change = diffSnapshots(state, after);
        EXPECT_EQ(change.dirtyRange(10), kWhole);
        // The record is not affected, because the edit lies in composition 10 itself.
        EXPECT_FALSE(change.compositionChange(10)->affected);
        // The composition showing it redraws its precomp layer's span.
        EXPECT_EQ(change.dirtyRange(40), TimeRange(3.0, 4.0));
    }
}

TEST_F(LiveExpressionTest, AnyChangeElsewhereAddsAnAffectedRecordForEveryCompositionHoldingOne)
{
    // Composition 20 keeps its own narrow range. Both compositions holding live expressions, 10
    // and 30, get affected records with no layers and every time dirty.
    const ChangeSet change = diffSnapshots(state, editLayer(state, 20, 21, moveMiddleKey));
    EXPECT_EQ(change.dirtyRange(20), TimeRange(2.0, 4.0)) << "no expression here: the range stays narrow";
    for (Id comp : {10, 30}) {
        SCOPED_TRACE(comp);
        const CompositionChange* record = change.compositionChange(comp);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->affected);
        EXPECT_TRUE(record->layers.isEmpty());
        EXPECT_EQ(record->dirty, kWhole);
    }
    // Composition 40 redraws only its precomp layer's span [3, 4], even though composition 10 is
    // dirty everywhere.
    EXPECT_EQ(change.dirtyRange(40), TimeRange(3.0, 4.0));

    // Item-only changes count too: an expression may read a composition's name.
    const ChangeSet renamed =
        diffSnapshots(state, editItem(state, 20, [](Item& item) { item.name = QStringLiteral("Other"); }));
    EXPECT_EQ(renamed.dirtyRange(30), kWhole);
    // The item rename adds no record for composition 20 itself, since none of its layers changed.
    EXPECT_EQ(renamed.compositionChange(20), nullptr);

    // Disabled or empty expressions are not live; nothing changed, nothing reported.
    EXPECT_TRUE(diffSnapshots(state, state).isEmpty());
    // With the text expression disabled, composition 30 holds none live, so the same key edit no
    // longer reaches it, while 10 still gets every time.
    const ProjectSnapshot disabled = editLayer(state, 30, 31, [](Layer& layer) {
        findMutableProperty(layer.text.properties, u"sourceText")->expressionEnabled = false;
    });
    const ChangeSet quiet = diffSnapshots(disabled, editLayer(disabled, 20, 21, moveMiddleKey));
    EXPECT_EQ(quiet.compositionChange(30), nullptr);
    EXPECT_EQ(quiet.dirtyRange(10), kWhole);
}

TEST_F(LiveExpressionTest, RemovingTheLastExpressionStillDirtiesTheCompositionWhole)
{
    // Clearing layer 11's only expression still dirties every time for the layer and for
    // composition 10, though the new state holds no live expression.
    const ChangeSet change = diffSnapshots(state, editLayer(state, 10, 11, [](Layer& layer) {
                                               findMutableProperty(layer.transform, u"opacity")->expression.clear();
                                           }));
    EXPECT_EQ(change.dirtyRange(10), kWhole);
    EXPECT_EQ(change.compositionChange(10)->layerChange(11)->dirty, kWhole);
}

TEST_F(LiveExpressionTest, TheCacheGivesTheSameChangesAsAFullScan)
{
    ActiveExpressionCache cache;
    ProjectSnapshot current = state;
    // These steps key layer 21, give it an expression, rename it, disable the expression and
    // rename it again. The cache has to follow composition 20 going live and back.
    const std::function<void(Layer&)> steps[] = {
        moveMiddleKey,
        [](Layer& layer) { addExpression(layer); },
        [](Layer& layer) { layer.name = QStringLiteral("Again"); },
        [](Layer& layer) { findMutableProperty(layer.transform, u"opacity")->expressionEnabled = false; },
        [](Layer& layer) { layer.name = QStringLiteral("Quiet"); },
    };
    for (const auto& step : steps) {
        const ProjectSnapshot next = editLayer(current, 20, 21, step);
        EXPECT_EQ(diffSnapshots(current, next, &cache), diffSnapshots(current, next));
        current = next;
    }
    // Indices 0 and 1 are compositions 10 and 20, in the order the fixture adds them. After the
    // last step only 10 still holds a live expression.
    EXPECT_FALSE(cache.hasActiveExpression(current->items.at(1)->composition));
    EXPECT_TRUE(cache.hasActiveExpression(current->items.at(0)->composition));
}

// Layers 1 to 6 linked through a parent, a track matte, a switched-off matte, a layer parameter and a parent cycle.
Composition linkedComposition()
{
    Composition comp;
    comp.id = 10;
    const auto add = [&comp](Id id, const std::function<void(Layer&)>& link) {
        Layer layer = makeTestLayer(LayerTypeSolid, id);
        link(layer);
        comp.layers.append(std::make_shared<Layer>(layer));
    };
    add(1, [](Layer&) {});
    add(2, [](Layer& l) { l.parent = 1; });
    add(3, [](Layer& l) {
        l.matte = 2;
        l.matteType = TrackMatteTypeAlpha;
    });
    add(4, [](Layer& l) { l.matte = 1; }); // no matte type: not a link
    add(5, [](Layer& l) {
        // A layer-typed effect parameter whose value 3 links layer 5 to layer 3.
        Property param(std::make_shared<PropertyMeta>("source", "Source", ValueTypeLayer, QVariant(0)));
        param.value = 3;
        Effect effect;
        effect.id = 50;
        effect.params.append(param);
        l.effects.append(effect);
    });
    // A layer parented to itself, a one-layer cycle.
    add(6, [](Layer& l) { l.parent = 6; });
    return comp;
}

TEST(ChangeSetTest, CompositionSummariesFollowTheLayerLinks)
{
    const Composition comp = linkedComposition();
    // The summary must give the same dependents as dependentLayers for every id, including 0 and
    // 7, which no layer has.
    const CompositionSummary summary = summarizeComposition(comp);
    EXPECT_EQ(summary.liveExpressionLayers, 0);
    for (Id id = 0; id <= 7; ++id)
        EXPECT_EQ(summary.dependents(comp, id), comp.dependentLayers(id)) << id;
    // Layer 1 is followed through 2's parent link; no layer links to 4.
    EXPECT_TRUE(summary.isFollowed(1));
    EXPECT_FALSE(summary.isFollowed(4));
    EXPECT_FALSE(summary.isFollowed(6)) << "a layer does not follow itself";

    // Deriving from the old summary gives what a full scan of the new composition gives.
    const std::function<void(Composition&)> edits[] = {
        [](Composition& c) { c.layers.removeAt(1); },
        [](Composition& c) { c.layers.move(0, 4); },
        [](Composition& c) { c.layers.append(std::make_shared<Layer>(makeTestLayer(LayerTypeNull, 9))); },
        [](Composition& c) {
            Layer layer = *c.layers.at(2);
            layer.matteType = TrackMatteTypeNone;
            addExpression(layer);
            c.layers[2] = std::make_shared<Layer>(layer);
        },
        [](Composition& c) {
            Layer layer = *c.layers.at(0);
            layer.parent = 5;
            c.layers.removeAt(0);
            c.layers.append(std::make_shared<Layer>(layer));
        },
    };
    // Each edit removes, moves, adds or relinks a layer. Deriving from the old summary and both
    // compositions must equal a fresh summary of the result, and give the same dependents.
    for (const auto& edit : edits) {
        Composition after = comp;
        edit(after);
        const CompositionSummary derived = deriveSummary(summary, comp, after);
        EXPECT_EQ(derived, summarizeComposition(after));
        for (Id id = 1; id <= 9; ++id)
            EXPECT_EQ(derived.dependents(after, id), after.dependentLayers(id)) << id;
    }
}

TEST(ChangeSetTest, AccessorsAndStaleExpressionErrors)
{
    ChangeSet change;
    // An empty change set reports the empty range and no record for any composition.
    EXPECT_EQ(change.dirtyRange(10), kNone);
    EXPECT_EQ(change.compositionChange(10), nullptr);
    // compositionRecord creates a record on first use, marked affected with nothing dirty, and
    // returns the same stored record on later calls. The record alone makes the change set
    // non-empty.
    CompositionChange& record = change.compositionRecord(10);
    EXPECT_TRUE(record.affected);
    EXPECT_EQ(record.dirty, kNone);
    EXPECT_EQ(&change.compositionRecord(10), &change.compositions.first());
    EXPECT_FALSE(change.isEmpty());

    LayerChange layer;
    layer.layer = 11;
    layer.changedPaths = {QStringLiteral("transform.position"), QStringLiteral("transform.scale")};
    change.compositions.first().layers.append(layer);
    // An error is stale only when its composition, layer and path all match a changed path. Layer
    // 11's scale error is returned; layer 12's position error is not.
    const QHash<PropertyRef, QString> store{
        {PropertyRef{10, 11, QStringLiteral("transform.scale")}, QStringLiteral("bad")},
        {PropertyRef{10, 12, QStringLiteral("transform.position")}, QStringLiteral("other layer")},
    };
    EXPECT_EQ(staleExpressionErrors(change, store),
              QList<PropertyRef>{(PropertyRef{10, 11, QStringLiteral("transform.scale")})});

    // Change sets travel through queued connections.
    change.direction = ChangeDirectionUndo;
    // Direction and label are set so the QVariant round trip compares them as well.
    change.label = QStringLiteral("Move");
    const QVariant carried = QVariant::fromValue(change);
    EXPECT_EQ(carried.value<ChangeSet>(), change);
}

} // namespace
} // namespace qv::model
