/*
 * Exercises the read-only lookups on ProjectSnapshot and Composition over small projects built
 * with ProjectBuilder. These cover finding items, compositions, layers and properties by id or
 * name, walking folders and nested compositions, and naming and sizing layers. They also cover
 * footage and source durations and which layers use an item or depend on a layer. Most tests start
 * from makeProject, add a few items, then take a snapshot and query it. Where a composition must
 * change after lookup, the test works on the builder directly. Many cases feed cycles, missing
 * sources and ids of the wrong kind, which must give null, empty or false.
 */
#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/text_document.h"

#include "support/keyframe_builders.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QSizeF>

#include <memory>

namespace qv::model {
namespace {

using test::key;
using test::makeTestLayer;
using test::ProjectBuilder;

// Folder 1 > folder 2 > footage 5; solid 6 and composition 10 at the top; composition 20 in folder 1.
// Composition 10 holds layers 11 (footage 5), 12 (solid 6), 13 (composition 20) and 14 (text, no source).
ProjectBuilder makeProject()
{
    // In the add calls a parent folder id comes last where given; layers are made from type, layer
    // id, then optional source item id and name.
    ProjectBuilder builder;
    builder.addFolder(1, QStringLiteral("Assets"));
    builder.addFolder(2, QStringLiteral("Clips"), 1);
    builder.addFootage(5, QStringLiteral("clip.mp4"), QSize(640, 360), 10.0, FootageKindVideo, 2);
    builder.addSolid(6, QStringLiteral("Red Solid"), QSize(300, 200), Qt::red);
    builder.addComposition(10, QStringLiteral("Main"), QSize(1280, 720));
    builder.addComposition(20, QStringLiteral("Inner"), QSize(800, 600), 4.0, 1);
    builder.addLayer(10, makeTestLayer(LayerTypeFootage, 11, 5));
    builder.addLayer(10, makeTestLayer(LayerTypeSolid, 12, 6, QStringLiteral("Background")));
    builder.addLayer(10, makeTestLayer(LayerTypeFootage, 13, 20));
    builder.addLayer(10, makeTestLayer(LayerTypeText, 14));
    builder.addLayer(20, makeTestLayer(LayerTypeShape, 21));
    return builder;
}

TEST(ProjectLookupsTest, DefaultAndNullSnapshotsShareOneEmptyProject)
{
    const ProjectSnapshot a;
    const ProjectSnapshot b(nullptr);
    // A null pointer and a default snapshot resolve to the same shared empty project, so lookups
    // on either answer without a null check.
    EXPECT_EQ(a.shared(), b.shared());
    EXPECT_TRUE(a->items.isEmpty());
    EXPECT_EQ(a.itemById(1), nullptr);
    EXPECT_EQ(a.findLayer(1, nullptr), nullptr);
    EXPECT_FALSE(a.compositionContains(1, 2));
}

TEST(ProjectLookupsTest, ItemsByIdNameAndFolder)
{
    const ProjectSnapshot snapshot = makeProject().snapshot();
    for (Id id : {1, 2, 5, 6, 10, 20})
        EXPECT_EQ(snapshot.itemById(id)->id, id);
    // Ids never added miss, and so does 21, which is a layer id; layers are not items.
    for (Id id : {0, 3, 7, 19, 21, -1})
        EXPECT_EQ(snapshot.itemById(id), nullptr) << id;

    EXPECT_EQ(snapshot.compositionById(10), snapshot.itemById(10)->composition.get());
    // Solid 6 is an item without a composition record, so the composition lookup yields null
    // rather than the item.
    EXPECT_EQ(snapshot.compositionById(6), nullptr);
    EXPECT_EQ(snapshot.compositionById(99), nullptr);

    // Name lookups match exactly and case-sensitively, and only within the requested item type; a
    // folder name is no composition name.
    EXPECT_EQ(snapshot.itemByName(QStringLiteral("Red Solid"), ItemTypeSolid), snapshot.itemById(6));
    EXPECT_EQ(snapshot.itemByName(QStringLiteral("Red Solid"), ItemTypeFootage), nullptr);
    EXPECT_EQ(snapshot.itemByName(QStringLiteral("red solid"), ItemTypeSolid), nullptr);
    EXPECT_EQ(snapshot.compositionByName(QStringLiteral("Inner")), snapshot.compositionById(20));
    EXPECT_EQ(snapshot.compositionByName(QStringLiteral("Assets")), nullptr);

    // Top-level items sit under parent 0 and come back in insertion order; a non-folder parent
    // such as footage 5 has no children.
    EXPECT_EQ(snapshot.childItems(0),
              (QList<const Item*>{snapshot.itemById(1), snapshot.itemById(6), snapshot.itemById(10)}));
    EXPECT_EQ(snapshot.childItems(1), (QList<const Item*>{snapshot.itemById(2), snapshot.itemById(20)}));
    EXPECT_TRUE(snapshot.childItems(5).isEmpty());

    // The shared pointer must keep the item alive after the snapshot that handed it out has gone
    // out of scope.
    std::shared_ptr<const Item> kept;
    {
        const ProjectSnapshot local = makeProject().snapshot();
        kept = local.sharedItemById(20);
        EXPECT_EQ(local.sharedItemById(21), nullptr);
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name, QStringLiteral("Inner"));
}

TEST(ProjectLookupsTest, LayersAndPropertiesThroughTheSnapshot)
{
    const ProjectSnapshot snapshot = makeProject().snapshot();
    const Composition& main = *snapshot.compositionById(10);
    // Layer lookups are scoped to a composition: the right layer id in the wrong composition, or
    // under a solid, finds nothing.
    EXPECT_EQ(snapshot.layerById(10, 13), main.layers.at(2).get());
    EXPECT_EQ(snapshot.layerById(20, 13), nullptr);
    EXPECT_EQ(snapshot.layerById(6, 13), nullptr);

    // findLayer searches every composition and reports the owner through the out parameter. On a
    // miss the out value keeps its old value, and a null out pointer is accepted.
    Id compId = -1;
    EXPECT_EQ(snapshot.findLayer(21, &compId), snapshot.layerById(20, 21));
    EXPECT_EQ(compId, 20);
    compId = -1;
    EXPECT_EQ(snapshot.findLayer(99, &compId), nullptr);
    EXPECT_EQ(compId, -1);
    EXPECT_EQ(snapshot.findLayer(12, nullptr), main.layers.at(1).get());

    // A precomp layer is recognised by its source being a composition, not by its type: layer 13
    // is typed as footage yet points at composition 20, while layer 14 has no source at all.
    EXPECT_TRUE(snapshot.isPrecompLayer(*main.layers.at(2)));
    EXPECT_FALSE(snapshot.isPrecompLayer(*main.layers.at(0)));
    EXPECT_FALSE(snapshot.isPrecompLayer(*main.layers.at(3)));

    const Layer* layer = snapshot.layerById(10, 12);
    // A PropertyRef resolves through composition, layer and dotted path in turn; any wrong part,
    // including an empty path, gives null.
    EXPECT_EQ(snapshot.property(PropertyRef{10, 12, QStringLiteral("transform.opacity")}),
              layer->property(QStringLiteral("transform.opacity")));
    EXPECT_NE(snapshot.property(PropertyRef{10, 12, QStringLiteral("transform.opacity")}), nullptr);
    EXPECT_EQ(snapshot.property(PropertyRef{20, 12, QStringLiteral("transform.opacity")}), nullptr);
    EXPECT_EQ(snapshot.property(PropertyRef{10, 12, QStringLiteral("transform.nothing")}), nullptr);
    EXPECT_EQ(snapshot.property(PropertyRef{10, 12, QString()}), nullptr);
}

TEST(ProjectLookupsTest, CompositionLookups)
{
    ProjectBuilder builder = makeProject();
    // Works on the builder's composition rather than a snapshot, so the solo layer added below
    // shows up through this same reference.
    Composition& main = builder.composition(10);
    EXPECT_EQ(main.layerById(14), main.layers.at(3).get());
    EXPECT_EQ(main.layerById(21), nullptr);
    EXPECT_EQ(main.sharedLayerById(12), main.layers.at(1));
    EXPECT_EQ(main.sharedLayerById(99), nullptr);
    // layerIndex is the position in the layers list, counting from 0, or -1 when absent.
    EXPECT_EQ(main.layerIndex(13), 2);
    EXPECT_EQ(main.layerIndex(99), -1);
    // By the layer's own name only: layer 11 shows "clip.mp4" but has no name.
    EXPECT_EQ(main.layerByName(QStringLiteral("Background")), main.layers.at(1).get());
    EXPECT_EQ(main.layerByName(QStringLiteral("clip.mp4")), nullptr);

    EXPECT_FALSE(main.hasSoloLayer());
    Layer solo = makeTestLayer(LayerTypeAudio, 15);
    solo.switches.solo = true;
    solo.switches.audio = false; // a solo switch counts whatever the other switches say
    builder.addLayer(10, solo);
    EXPECT_TRUE(main.hasSoloLayer());
}

TEST(ProjectLookupsTest, DisplayNames)
{
    ProjectBuilder builder = makeProject();
    // Footage 7 has an empty name, for the case of a source item that exists but has none.
    builder.addFootage(7, QString(), QSize(10, 10), 1.0);
    const ProjectSnapshot snapshot = builder.snapshot();

    const auto textLayer = [](const QString& text) {
        Layer layer = makeTestLayer(LayerTypeText, 30);
        TextDocument document;
        document.text = text;
        // Text layers take their name from the TextDocument held by the sourceText property.
        setPropertyValue(layer.text.properties, u"sourceText", QVariant::fromValue(document));
        return layer;
    };
    // Fifty characters, longer than the cut for text names. Text is cut to 40 UTF-16 units, and a
    // line break in the kept part becomes a space, so a CR LF pair gives two spaces. A surrogate
    // pair straddling the cut at units 39 and 40 is dropped whole, leaving 39 units.
    const QString fifty = QStringLiteral("0123456789").repeated(5);
    Layer keyed = textLayer(QStringLiteral("static"));
    Property* sourceText = keyed.property(QStringLiteral("text.sourceText"));
    TextDocument first;
    first.text = QStringLiteral("at zero");
    TextDocument second;
    second.text = QStringLiteral("later");
    // With keyframes set, the name comes from the keyframe at time 0, not from the static value
    // "static" or from the expression.
    sourceText->setKeyframes({key(0.0, QVariant::fromValue(first)), key(1.0, QVariant::fromValue(second))});
    sourceText->expression = QStringLiteral("'from an expression'");
    Layer unknownType;
    // A type value outside the named enumerators, which must give an empty name.
    unknownType.type = LayerType(17);

    struct Case
    {
        const char* name;
        Layer layer;
        QString expected;
    };
    // A layer's own name wins over its source item's name. A source that exists with an empty name
    // gives an empty string, not a label. Without a usable source, empty text and other types give
    // a fixed label such as "Text" or "Solid", even when the source id points nowhere.
    const Case cases[] = {
        {"own name first", makeTestLayer(LayerTypeFootage, 30, 5, QStringLiteral("Mine")), QStringLiteral("Mine")},
        {"source item name", makeTestLayer(LayerTypeFootage, 30, 5), QStringLiteral("clip.mp4")},
        {"source item without a name", makeTestLayer(LayerTypeFootage, 30, 7), QString()},
        {"text lines joined by CR LF", textLayer(QStringLiteral("one\r\ntwo")), QStringLiteral("one  two")},
        {"text cut at 40 characters", textLayer(fifty), fifty.left(40)},
        {"cut before a line break is replaced", textLayer(fifty.left(39) + QStringLiteral("\nmore")),
         fifty.left(39) + QStringLiteral(" ")},
        {"surrogate pair kept whole", textLayer(fifty.left(39) + QStringLiteral("\U0001F600x")), fifty.left(39)},
        {"keyed text at time 0, no expression", keyed, QStringLiteral("at zero")},
        {"empty text", textLayer(QString()), QStringLiteral("Text")},
        {"shape", makeTestLayer(LayerTypeShape, 30), QStringLiteral("Shape Layer")},
        {"null", makeTestLayer(LayerTypeNull, 30), QStringLiteral("Null")},
        {"solid with a missing source", makeTestLayer(LayerTypeSolid, 30, 99), QStringLiteral("Solid")},
        {"unknown type", unknownType, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snapshot.layerDisplayName(c.layer), c.expected);
    }
}

TEST(ProjectLookupsTest, LayerSizesAndTheCompositionFallback)
{
    ProjectBuilder builder = makeProject();
    // Item 30 is added as a composition and then has its composition record dropped, giving a
    // composition item with nothing to size.
    builder.addComposition(30, QStringLiteral("No composition record")).id = 30;
    builder.item(30).composition.reset();
    const ProjectSnapshot snapshot = builder.snapshot();
    const Composition& main = *snapshot.compositionById(10);

    struct Case
    {
        const char* name;
        Layer layer;
        QSizeF size;
        QSizeF orComposition;
    };
    // A default QSizeF is invalid. layerSize returns it when the layer has no sizable source, and
    // layerOrCompositionSize then falls back to the composition's size, here 1280 by 720.
    const QSizeF invalid;
    const QSizeF mainSize(1280, 720);
    // Null layers are always 100 by 100, even with a solid as source; folders, missing ids and
    // composition items without a record all count as unsized.
    const Case cases[] = {
        {"null layer", makeTestLayer(LayerTypeNull, 40), QSizeF(100, 100), QSizeF(100, 100)},
        {"null layer ignores its source", makeTestLayer(LayerTypeNull, 40, 6), QSizeF(100, 100), QSizeF(100, 100)},
        {"footage", makeTestLayer(LayerTypeFootage, 40, 5), QSizeF(640, 360), QSizeF(640, 360)},
        {"solid", makeTestLayer(LayerTypeSolid, 40, 6), QSizeF(300, 200), QSizeF(300, 200)},
        {"composition", makeTestLayer(LayerTypeFootage, 40, 20), QSizeF(800, 600), QSizeF(800, 600)},
        {"text without source", makeTestLayer(LayerTypeText, 40), invalid, mainSize},
        {"folder source", makeTestLayer(LayerTypeFootage, 40, 1), invalid, mainSize},
        {"missing source", makeTestLayer(LayerTypeFootage, 40, 99), invalid, mainSize},
        {"composition item without record", makeTestLayer(LayerTypeFootage, 40, 30), invalid, mainSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSizeF size = snapshot.layerSize(c.layer);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(size.isValid(), c.size.isValid());
        EXPECT_EQ(layerOrCompositionSize(snapshot, main, c.layer), c.orComposition);
    }

    // Footage of no known size, such as audio, also falls back.
    ProjectBuilder audio;
    // The 0 by 0 size is what marks this footage as unsized, so the audio layer gets the
    // composition's 320 by 240.
    audio.addFootage(1, QStringLiteral("a.wav"), QSize(0, 0), 3.0, FootageKindAudio);
    const Composition& composition = audio.addComposition(2, QStringLiteral("C"), QSize(320, 240));
    EXPECT_EQ(layerOrCompositionSize(audio.snapshot(), composition, makeTestLayer(LayerTypeAudio, 3, 1)),
              QSizeF(320, 240));
}

TEST(ProjectLookupsTest, FootageDuration)
{
    struct Case
    {
        const char* name;
        FootageKind kind;
        bool overridden;
        FrameRate native;
        FrameRate interpreted;
        int loops;
        double expected;
    };
    // Each case starts from a 10-second duration. A valid override on video or sequence footage
    // scales it by native over interpreted rate: 10 * 30 / 15 = 20, and two loops give 40; 24 fps
    // read as 48 gives 5. Loops multiply with or without an override, and counts below 1 play
    // once. Stills, audio, a zero denominator or a negative native rate leave the override unused.
    const Case cases[] = {
        {"plain", FootageKindVideo, false, {30, 1}, {15, 1}, 1, 10},
        {"override slows and loop doubles", FootageKindVideo, true, {30, 1}, {15, 1}, 2, 40},
        {"override speeds up", FootageKindVideo, true, {24, 1}, {48, 1}, 1, 5},
        {"rational rates", FootageKindSequence, true, {30000, 1001}, {30, 1}, 1, 10 * (30000.0 / 1001) / 30},
        {"still ignores the override", FootageKindStill, true, {30, 1}, {15, 1}, 1, 10},
        {"audio ignores the override", FootageKindAudio, true, {30, 1}, {15, 1}, 1, 10},
        {"override flag off", FootageKindVideo, false, {30, 1}, {15, 1}, 3, 30},
        {"zero override denominator", FootageKindVideo, true, {30, 1}, {15, 0}, 1, 10},
        {"negative native rate", FootageKindVideo, true, {-30, 1}, {15, 1}, 1, 10},
        {"loop count 0 plays once", FootageKindVideo, false, {30, 1}, {30, 1}, 0, 10},
        {"negative loop count plays once", FootageKindVideo, false, {30, 1}, {30, 1}, -4, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemFootage footage;
        footage.kind = c.kind;
        footage.duration = 10.0;
        footage.frameRateOverridden = c.overridden;
        footage.frameRate = c.native;
        footage.frameRateOverride = c.interpreted;
        footage.loopCount = c.loops;
        EXPECT_DOUBLE_EQ(footageDuration(footage), c.expected);
    }
}

TEST(ProjectLookupsTest, LayerSourceDuration)
{
    ProjectBuilder builder = makeProject();
    // Three loops of the 10-second clip give the 30 seconds expected below for a layer on footage
    // 5.
    builder.item(5).footage.loopCount = 3;
    builder.addFootage(7, QStringLiteral("still.png"), QSize(10, 10), 2.0, FootageKindStill);
    builder.addFootage(8, QStringLiteral("sound.wav"), QSize(), 6.0, FootageKindAudio);
    const ProjectSnapshot snapshot = builder.snapshot();
    // A composition source contributes its own duration, 4 seconds for composition 20; stills,
    // solids, folders and layers without a source give 0.
    EXPECT_EQ(snapshot.layerSourceDuration(makeTestLayer(LayerTypeFootage, 40, 20)), 4.0);
    EXPECT_EQ(snapshot.layerSourceDuration(makeTestLayer(LayerTypeFootage, 40, 5)), 30.0);
    EXPECT_EQ(snapshot.layerSourceDuration(makeTestLayer(LayerTypeAudio, 40, 8)), 6.0);
    EXPECT_EQ(snapshot.layerSourceDuration(makeTestLayer(LayerTypeFootage, 40, 7)), 0.0);
    EXPECT_EQ(snapshot.layerSourceDuration(makeTestLayer(LayerTypeSolid, 40, 6)), 0.0);
    EXPECT_EQ(snapshot.layerSourceDuration(makeTestLayer(LayerTypeFootage, 40, 1)), 0.0);
    EXPECT_EQ(snapshot.layerSourceDuration(makeTestLayer(LayerTypeText, 40)), 0.0);
}

TEST(ProjectLookupsTest, ItemUse)
{
    ProjectBuilder builder = makeProject();
    builder.addComposition(30, QStringLiteral("Third"));
    builder.addLayer(20, makeTestLayer(LayerTypeFootage, 22, 5));
    builder.addLayer(20, makeTestLayer(LayerTypeFootage, 23, 5));
    builder.addLayer(20, makeTestLayer(LayerTypeFootage, 24, 5));
    const ProjectSnapshot snapshot = builder.snapshot();

    // Each using layer comes back as a PropertyRef with an empty property path, ordered by
    // composition and then by layer. itemUseCount counts layers, while compositionsUsingItem lists
    // each composition once, so three uses in composition 20 appear as a single 20.
    EXPECT_EQ(snapshot.layersUsingItem(5),
              (QList<PropertyRef>{{10, 11, QString()}, {20, 22, QString()}, {20, 23, QString()}, {20, 24, QString()}}));
    EXPECT_EQ(snapshot.itemUseCount(5), 4);
    EXPECT_EQ(snapshot.compositionsUsingItem(5), (QList<Id>{10, 20}));
    EXPECT_EQ(snapshot.compositionsUsingItem(20), (QList<Id>{10}));
    // A nested composition counts as used by the layer that holds it, here layer 13 in composition
    // 10.
    EXPECT_EQ(snapshot.itemUseCount(20), 1);
    EXPECT_TRUE(snapshot.compositionsUsingItem(30).isEmpty());
    EXPECT_EQ(snapshot.itemUseCount(30), 0);
    // Layers without a source are no users of anything.
    EXPECT_TRUE(snapshot.layersUsingItem(0).isEmpty());
    EXPECT_EQ(snapshot.itemUseCount(0), 0);
    EXPECT_TRUE(snapshot.compositionsUsingItem(0).isEmpty());
}

TEST(ProjectLookupsTest, CompositionContainsEndsOnCycles)
{
    // A > B > C; P and Q hold each other; R stands alone.
    ProjectBuilder builder;
    // Six empty compositions; the layers below wire them into a chain, a two-way cycle and an
    // isolated one.
    for (Id id : {1, 2, 3, 4, 5, 6})
        builder.addComposition(id, QStringLiteral("Comp %1").arg(id));
    builder.addFootage(7, QStringLiteral("clip"), QSize(10, 10), 1.0);
    const Id a = 1, b = 2, c = 3, p = 4, q = 5, r = 6;
    builder.addLayer(a, makeTestLayer(LayerTypeFootage, 10, 7));
    builder.addLayer(a, makeTestLayer(LayerTypeFootage, 11, b));
    builder.addLayer(b, makeTestLayer(LayerTypeFootage, 12, c));
    builder.addLayer(p, makeTestLayer(LayerTypeFootage, 13, q));
    builder.addLayer(q, makeTestLayer(LayerTypeFootage, 14, p));
    const ProjectSnapshot snapshot = builder.snapshot();

    // A composition counts as containing itself, and containment follows nesting to any depth, so
    // A reaches C through B.
    EXPECT_TRUE(snapshot.compositionContains(r, r));
    EXPECT_TRUE(snapshot.compositionContains(a, b));
    EXPECT_TRUE(snapshot.compositionContains(a, c));
    EXPECT_FALSE(snapshot.compositionContains(c, a));
    EXPECT_FALSE(snapshot.compositionContains(a, 7)); // footage is never contained
    // The P and Q cycle must still end, reporting both directions as true, while P never reaches
    // R.
    EXPECT_TRUE(snapshot.compositionContains(p, q));
    EXPECT_TRUE(snapshot.compositionContains(q, p));
    EXPECT_FALSE(snapshot.compositionContains(p, r));
    EXPECT_FALSE(snapshot.compositionContains(99, r));
}

TEST(ProjectLookupsTest, DependentLayersFollowParentsMattesAndLayerParameters)
{
    // Builds an effect with one layer-typed parameter whose static value is the referenced layer
    // id.
    const auto layerParam = [](Id value) {
        Effect effect;
        effect.id = 90;
        Property param(std::make_shared<PropertyMeta>("layer", "Layer", ValueTypeLayer, qlonglong(0)));
        param.value = qlonglong(value);
        effect.params.append(param);
        return effect;
    };

    Composition comp;
    // Appends a solid with the given id after the caller sets parent, matte or effects on it;
    // append order is the layer stack order.
    const auto add = [&](Id id, auto&& setUp) {
        Layer layer = makeTestLayer(LayerTypeSolid, id);
        setUp(layer);
        comp.layers.append(std::make_shared<const Layer>(layer));
    };
    // Stack order puts N above M: the walk still finds M first, since N depends on M only.
    add(6, [&](Layer& n) {
        n.matteType = TrackMatteTypeLuma;
        n.matte = 2;
    });
    add(1, [](Layer&) {});                                      // L
    add(2, [](Layer& m) { m.parent = 1; });                     // M, child of L
    add(3, [](Layer& x) { x.matte = 1; });                      // matte layer set but matte type none: no dependency
    add(4, [&](Layer& y) { y.effects.append(layerParam(6)); }); // reads N through a layer parameter
    add(5, [&](Layer& z) {
        Effect effect = layerParam(0);
        effect.params[0].setKeyframes({key(0.0, qlonglong(1)), key(1.0, qlonglong(1))});
        z.effects.append(effect); // keyframes are not looked at
    });
    add(7, [](Layer& w) { w.parent = 7; }); // its own parent: never its own dependent

    // Dependents are collected transitively, in the order they are found. 2 is a child of 1, 6
    // uses 2 as a luma matte, and 4 reads 6 through a layer parameter, giving 2, 6, 4. From 2 the
    // same chain gives 6, 4.
    EXPECT_EQ(comp.dependentLayers(1), (QList<Id>{2, 6, 4}));
    EXPECT_EQ(comp.dependentLayers(2), (QList<Id>{6, 4}));
    EXPECT_TRUE(comp.dependentLayers(4).isEmpty());
    EXPECT_TRUE(comp.dependentLayers(7).isEmpty());
    // Id 0 and an id with no layer both give an empty list.
    EXPECT_TRUE(comp.dependentLayers(0).isEmpty());
    EXPECT_TRUE(comp.dependentLayers(99).isEmpty());
}

TEST(ProjectLookupsTest, IsInsideFolder)
{
    ProjectBuilder builder = makeProject();
    // A damaged chain: folders 30 and 31 hold each other.
    builder.addFolder(30, QStringLiteral("Loop A"), 31);
    builder.addFolder(31, QStringLiteral("Loop B"), 30);
    builder.addSolid(32, QStringLiteral("Lost"), QSize(1, 1), Qt::black, 30);
    builder.addSolid(33, QStringLiteral("Orphan"), QSize(1, 1), Qt::black, 99);
    const ProjectSnapshot snapshot = builder.snapshot();

    // Ancestry is transitive, and folder 0 stands for the project root that every properly rooted
    // item lies inside.
    EXPECT_TRUE(snapshot.isInsideFolder(5, 2));
    EXPECT_TRUE(snapshot.isInsideFolder(5, 1));
    EXPECT_TRUE(snapshot.isInsideFolder(5, 0));
    EXPECT_TRUE(snapshot.isInsideFolder(20, 1));
    EXPECT_FALSE(snapshot.isInsideFolder(2, 2)); // the item itself is never compared
    EXPECT_FALSE(snapshot.isInsideFolder(6, 1));
    EXPECT_FALSE(snapshot.isInsideFolder(99, 0));
    // Inside the cycle a real ancestor is still found: 32 sits in 30, which sits in 31.
    EXPECT_TRUE(snapshot.isInsideFolder(32, 31));
    EXPECT_FALSE(snapshot.isInsideFolder(32, 0)); // the chain never reaches the top; the walk gives up
    EXPECT_FALSE(snapshot.isInsideFolder(32, 1));
    EXPECT_FALSE(snapshot.isInsideFolder(33, 0)); // 99 is no item
}

} // namespace
} // namespace qv::model
