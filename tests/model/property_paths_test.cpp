/*
 * Checks how a Layer resolves textual property paths, how forEachProperty visits them, and how
 * writable access detaches the layer's copy-on-write lists. It also covers the small value types
 * around them: PropertyRef and KeyRef, time ranges, and the dirty range between two versions of a
 * property. makeRichLayer builds one layer holding each path form, and most tests compare resolved
 * pointers with ones taken straight from its lists. Sharing and sharing() record which of a copy's
 * QLists still share storage with the original, so a test can pin exactly what a lookup copied.
 */
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/property_ref.h"
#include "model/shape_schema.h"
#include "model/text_schema.h"
#include "model/time_ranges.h"

#include "support/keyframe_builders.h"
#include "support/project_builder.h"
#include "support/property_ids.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QRectF>
#include <QSet>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>

namespace qv::model {
namespace {

using test::key;

constexpr double kInf = std::numeric_limits<double>::infinity();

// A minimal effect with a scalar param and a layer-reference param, enough to resolve effect
// paths.
Effect makeTestEffect(Id id)
{
    Effect effect;
    effect.id = id;
    effect.matchName = QStringLiteral("fy.test");
    effect.params.append(Property(std::make_shared<PropertyMeta>("radius", "Radius", ValueTypeScalar, 5.0)));
    effect.params.append(Property(std::make_shared<PropertyMeta>("layer", "Layer", ValueTypeLayer, qlonglong(0))));
    return effect;
}

ShapeNode shapeNode(ShapeType type, Id id)
{
    // Nodes come from the schema, so each carries its type's property list; the id is set
    // afterwards.
    ShapeNode node = schema::makeShapeNode(type, QString());
    node.id = id;
    return node;
}

// A text layer holding one of everything a path can name, all lists shared with nothing yet:
// masks 7 and 8, effect 9, contents [group 3 [group 10 [rectangle 12]], fill 15], animator 4 with selector 5.
Layer makeRichLayer()
{
    Layer layer = test::makeTestLayer(LayerTypeText, 1);
    for (Id id : {7, 8}) {
        // Both masks share one rectangle path and name; only their ids tell them apart.
        Mask mask = schema::makeMask(PathShape::fromRect(QRectF(0, 0, 10, 10)), QStringLiteral("Mask"));
        mask.id = id;
        layer.masks.append(mask);
    }
    layer.effects.append(makeTestEffect(9));

    ShapeNode inner = shapeNode(ShapeTypeGroup, 10);
    inner.contents.append(shapeNode(ShapeTypeRectangle, 12));
    ShapeNode outer = shapeNode(ShapeTypeGroup, 3);
    outer.contents.append(inner);
    layer.contents = {outer, shapeNode(ShapeTypeFill, 15)};

    // The animator gets only an opacity property, so paths naming any other animator property
    // resolve to nothing.
    TextAnimator animator = schema::makeTextAnimator(QString(), {QStringLiteral("opacity")});
    animator.id = 4;
    animator.selectors[0].id = 5; // the builder's one range selector
    layer.text.animators.append(animator);
    return layer;
}

TEST(PropertyPathsTest, ResolvesEveryPathFormAndRejectsMalformedOnes)
{
    const Layer layer = makeRichLayer();
    const ShapeNode& group3 = layer.contents.at(0);
    const ShapeNode& group10 = group3.contents.at(0);
    const ShapeNode& rect12 = group10.contents.at(0);
    const TextAnimator& animator = layer.text.animators.at(0);

    struct Case
    {
        const char* path;
        const QList<Property>* list; // null: the path names nothing
        const char* id;
    };
    // Section and property ids are case-sensitive, and list items are named by id between slashes.
    // A path must end exactly at a property, so extra or missing segments fail. Under contents
    // only the last node id and property id matter, so any chain of node ids before them is
    // accepted, even one through a fill.
    const Case cases[] = {
        {"transform.position", &layer.transform, "position"},
        {"transform.xPosition", &layer.transform, "xPosition"}, // resolves although position is not separated
        {"transform.nothing", nullptr, ""},
        {"Transform.position", nullptr, ""},
        {"audio.levels", &layer.audio, "levels"},
        {"masks/7/path", &layer.masks.at(0).properties, "path"},
        {"masks/8/feather", &layer.masks.at(1).properties, "feather"},
        {"masks/7/path/extra", nullptr, ""},
        {"masks/7", nullptr, ""},
        {"masks/x/path", nullptr, ""},
        {"masks/99/path", nullptr, ""},
        {"masks//path", nullptr, ""},
        {"effects/9/radius", &layer.effects.at(0).params, "radius"},
        {"effects/9/radius/x", nullptr, ""},
        {"effects/7/radius", nullptr, ""},
        {"contents/12/size", &rect12.properties, "size"},
        {"contents/3/contents/12/size", &rect12.properties, "size"},
        {"contents/15/contents/12/size", &rect12.properties, "size"}, // only the last two segments count
        {"contents/10/transform.position", &group10.properties, "transform.position"},
        {"contents/3/transform.position", &group3.properties, "transform.position"},
        {"contents/15/color", &layer.contents.at(1).properties, "color"},
        {"contents/12", nullptr, ""},
        {"contents/12/color", nullptr, ""},
        {"contents/99/size", nullptr, ""},
        {"text.sourceText", &layer.text.properties, "sourceText"},
        {"text.animators/4/opacity", &animator.properties, "opacity"},
        {"text.animators/4/selectors/5/start", &animator.selectors.at(0).properties, "start"},
        {"text.animators/4/selector/5/start", nullptr, ""},
        {"text.animators/4/selectors/5", nullptr, ""},
        {"text.animators/4/selectors/5/start/x", nullptr, ""},
        {"text.animators/4", nullptr, ""},
        {"text.animators/4/scale", nullptr, ""},
        {"text.animators", nullptr, ""},
        {"", nullptr, ""},
        {"position", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Expected pointers come straight from the owning list; the ASSERT makes sure each found
        // case names a property that exists there.
        const Property* expected = c.list ? findProperty(*c.list, QString::fromLatin1(c.id)) : nullptr;
        ASSERT_TRUE(!c.list || expected);
        EXPECT_EQ(layer.property(QString::fromLatin1(c.path)), expected);
    }
    // timeRemap is a single Property member rather than a list entry, so its path has no section
    // prefix.
    EXPECT_EQ(layer.property(QStringLiteral("timeRemap")), &layer.timeRemap);
}

TEST(PropertyPathsTest, TimeRemapNeedsASchemaEntryButNotEnabling)
{
    // A schema-built layer has a timeRemap entry even while remapping is switched off.
    const Layer made = test::makeTestLayer(LayerTypeFootage, 1);
    ASSERT_FALSE(made.timeRemapEnabled);
    EXPECT_EQ(made.property(QStringLiteral("timeRemap")), &made.timeRemap);

    // Without a schema entry, timeRemap neither resolves nor is visited, even with
    // timeRemapEnabled set; const and writable lookups agree.
    Layer bare; // never created from the schema
    bare.timeRemapEnabled = true;
    EXPECT_EQ(std::as_const(bare).property(QStringLiteral("timeRemap")), nullptr);
    EXPECT_EQ(bare.property(QStringLiteral("timeRemap")), nullptr);
    QStringList paths;
    forEachProperty(std::as_const(bare), [&](const QString& path, const Property&) { paths.append(path); });
    EXPECT_TRUE(paths.isEmpty());
}

TEST(PropertyPathsTest, DuplicateIdsTakeTheFirstMatchOnly)
{
    Layer layer = makeRichLayer();
    // A later animator with the same id holding "scale" is never tried.
    TextAnimator twin = schema::makeTextAnimator(QString(), {QStringLiteral("scale")});
    twin.id = 4;
    layer.text.animators.append(twin);
    // The first animator with id 4 wins even though it lacks scale, so the search stops at the
    // first id match.
    EXPECT_EQ(layer.property(QStringLiteral("text.animators/4/scale")), nullptr);
    // A node 12 placed later at the top level loses to the nested one found first, depth first.
    layer.contents.append(shapeNode(ShapeTypeRectangle, 12));
    const Layer& view = layer;
    // Depth-first order reaches 12 inside groups 3 and 10 before the later top-level node; the
    // path lookup and shapeNodeById agree.
    EXPECT_EQ(view.property(QStringLiteral("contents/12/size")),
              findProperty(view.contents.at(0).contents.at(0).contents.at(0).properties, u"size"));
    EXPECT_EQ(view.shapeNodeById(12), &view.contents.at(0).contents.at(0).contents.at(0));
}

TEST(PropertyPathsTest, VisitsInFixedOrderAndEveryPathResolvesBack)
{
    const Layer layer = makeRichLayer();
    QStringList expected;
    const auto add = [&](const QString& prefix, const QList<Property>& properties) {
        for (const QString& id : propertyIds(properties))
            expected.append(prefix + id);
    };
    // Order: transform, timeRemap, audio, masks and effects in list order, shape nodes depth-first
    // pre-order (3, 10, 12, then 15), text, then each animator followed by its selectors.
    add(QStringLiteral("transform."), layer.transform);
    expected.append(QStringLiteral("timeRemap"));
    add(QStringLiteral("audio."), layer.audio);
    add(QStringLiteral("masks/7/"), layer.masks.at(0).properties);
    add(QStringLiteral("masks/8/"), layer.masks.at(1).properties);
    add(QStringLiteral("effects/9/"), layer.effects.at(0).params);
    const ShapeNode& group3 = layer.contents.at(0);
    add(QStringLiteral("contents/3/"), group3.properties);
    add(QStringLiteral("contents/10/"), group3.contents.at(0).properties);
    add(QStringLiteral("contents/12/"), group3.contents.at(0).contents.at(0).properties);
    add(QStringLiteral("contents/15/"), layer.contents.at(1).properties);
    add(QStringLiteral("text."), layer.text.properties);
    add(QStringLiteral("text.animators/4/"), layer.text.animators.at(0).properties);
    add(QStringLiteral("text.animators/4/selectors/5/"), layer.text.animators.at(0).selectors.at(0).properties);
    // Keeps a near-empty schema from making the list comparison pass trivially.
    ASSERT_GT(expected.size(), 40);

    QStringList paths;
    forEachProperty(layer, [&](const QString& path, const Property& property) {
        paths.append(path);
        // Each visited path must resolve back to the very Property handed to the callback.
        EXPECT_EQ(layer.property(path), &property) << path.toStdString();
    });
    EXPECT_EQ(paths, expected);

    Layer copy = layer;
    QStringList writablePaths;
    // The writable overload must give the same paths in the same order. Its pointers are checked
    // through a const lookup, so the check itself detaches nothing.
    forEachProperty(copy, [&](const QString& path, Property& property) {
        writablePaths.append(path);
        EXPECT_EQ(std::as_const(copy).property(path), &property) << path.toStdString();
    });
    EXPECT_EQ(writablePaths, expected);
}

TEST(PropertyPathsTest, WritableVisitDetachesEveryListItWalks)
{
    const Layer original = makeRichLayer();
    Layer copy = original;
    // A copied Layer shares each QList until one side writes to it.
    ASSERT_TRUE(copy.transform.isSharedWith(original.transform));
    // Even a callback that writes nothing detaches each list it walks, because handing out a
    // non-const Property& needs the copy's own storage.
    forEachProperty(copy, [](const QString&, Property&) {});
    EXPECT_FALSE(copy.transform.isSharedWith(original.transform));
    EXPECT_FALSE(copy.masks.at(1).properties.isSharedWith(original.masks.at(1).properties));
    EXPECT_FALSE(copy.contents.at(0).contents.at(0).contents.at(0).properties.isSharedWith(
        original.contents.at(0).contents.at(0).contents.at(0).properties));
    EXPECT_FALSE(copy.text.animators.at(0).selectors.at(0).properties.isSharedWith(
        original.text.animators.at(0).selectors.at(0).properties));
}

// Which of a layer's lists a copy still shares with the layer it was copied from.
struct Sharing
{
    // One flag per QList that makeRichLayer fills, plus the time-remap keyframe list.
    bool transform, audio, masks, mask7Properties, mask8Properties, effects, contents, group3Properties, group3Contents,
        group10Contents, rect12Properties, fill15Properties, textProperties, animators, animatorProperties, selectors,
        selectorProperties, timeRemapKeys;

    friend bool operator==(const Sharing&, const Sharing&) = default;
    // One letter per list in declaration order: S shared, - copied.
    friend void PrintTo(const Sharing& s, std::ostream* os)
    {
        const bool fields[] = {s.transform,
                               s.audio,
                               s.masks,
                               s.mask7Properties,
                               s.mask8Properties,
                               s.effects,
                               s.contents,
                               s.group3Properties,
                               s.group3Contents,
                               s.group10Contents,
                               s.rect12Properties,
                               s.fill15Properties,
                               s.textProperties,
                               s.animators,
                               s.animatorProperties,
                               s.selectors,
                               s.selectorProperties,
                               s.timeRemapKeys};
        for (bool shared : fields)
            *os << (shared ? 'S' : '-');
    }
};

// Pairs lists by position, relying on makeRichLayer's fixed shape in both layers.
Sharing sharing(const Layer& a, const Layer& b)
{
    const ShapeNode& a3 = a.contents.at(0);
    const ShapeNode& b3 = b.contents.at(0);
    const TextAnimator& a4 = a.text.animators.at(0);
    const TextAnimator& b4 = b.text.animators.at(0);
    return {a.transform.isSharedWith(b.transform),
            a.audio.isSharedWith(b.audio),
            a.masks.isSharedWith(b.masks),
            a.masks.at(0).properties.isSharedWith(b.masks.at(0).properties),
            a.masks.at(1).properties.isSharedWith(b.masks.at(1).properties),
            a.effects.isSharedWith(b.effects),
            a.contents.isSharedWith(b.contents),
            a3.properties.isSharedWith(b3.properties),
            a3.contents.isSharedWith(b3.contents),
            a3.contents.at(0).contents.isSharedWith(b3.contents.at(0).contents),
            a3.contents.at(0).contents.at(0).properties.isSharedWith(b3.contents.at(0).contents.at(0).properties),
            a.contents.at(1).properties.isSharedWith(b.contents.at(1).properties),
            a.text.properties.isSharedWith(b.text.properties),
            a.text.animators.isSharedWith(b.text.animators),
            a4.properties.isSharedWith(b4.properties),
            a4.selectors.isSharedWith(b4.selectors),
            a4.selectors.at(0).properties.isSharedWith(b4.selectors.at(0).properties),
            a.timeRemap.keyframes.isSharedWith(b.timeRemap.keyframes)};
}

TEST(PropertyPathsTest, WritableLookupDetachesOnlyTheListsOnItsWay)
{
    Layer original = makeRichLayer();
    // Keyed so the time-remap keyframe list is a shared QList the check can observe.
    original.timeRemap.setKeyframes({key(0.0, 0.0), key(1.0, 1.0)});
    const Sharing all{true, true, true, true, true, true, true, true, true,
                      true, true, true, true, true, true, true, true, true};

    struct Case
    {
        const char* path;
        bool found;
        // The lists the lookup may copy; everything else must stay shared.
        void (*copied)(Sharing&);
    };
    // Only the containers on the way are copied: contents/12/size copies the top-level contents,
    // the child lists of groups 3 and 10, and rectangle 12's properties, but not group 3's own
    // properties. timeRemap is a member, so returning it copies no list. A lookup that fails at
    // any step leaves everything shared.
    const Case cases[] = {
        {"timeRemap", true, [](Sharing&) {}},
        {"transform.opacity", true, [](Sharing& s) { s.transform = false; }},
        {"masks/8/feather", true,
         [](Sharing& s) {
             s.masks = false;
             s.mask8Properties = false;
         }},
        {"contents/12/size", true,
         [](Sharing& s) {
             s.contents = false;
             s.group3Contents = false;
             s.group10Contents = false;
             s.rect12Properties = false;
         }},
        {"text.animators/4/selectors/5/start", true,
         [](Sharing& s) {
             s.animators = false;
             s.selectors = false;
             s.selectorProperties = false;
         }},
        {"masks/7/nothing", false, [](Sharing&) {}},
        {"masks/99/path", false, [](Sharing&) {}},
        {"contents/12/nothing", false, [](Sharing&) {}},
        {"contents/99/size", false, [](Sharing&) {}},
        {"text.animators/4/selectors/5/nothing", false, [](Sharing&) {}},
        {"text.animators/4/selectors/6/start", false, [](Sharing&) {}},
        {"text.nothing", false, [](Sharing&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh copy per case keeps one case's detachments out of the next one's sharing check.
        Layer copy = original;
        const QString path = QString::fromLatin1(c.path);
        Property* property = copy.property(path);
        EXPECT_EQ(property != nullptr, c.found);
        Sharing expected = all;
        c.copied(expected);
        const Sharing actual = sharing(copy, original);
        EXPECT_EQ(actual, expected);
        if (!property)
            continue;
        // The pointer is the copy's own storage: writing through it leaves the original alone.
        EXPECT_EQ(property, std::as_const(copy).property(path));
        property->expression = QStringLiteral("changed");
        // The original is non-const here, so this lookup reads its own storage, which the write
        // through the copy's pointer must not have touched.
        EXPECT_NE(original.property(path)->expression, QStringLiteral("changed"));
    }
}

TEST(PropertyPathsTest, LayerLookupsById)
{
    const Layer layer = makeRichLayer();
    EXPECT_EQ(layer.maskById(8), &layer.masks.at(1));
    EXPECT_EQ(layer.maskIndex(8), 1);
    EXPECT_EQ(layer.maskById(9), nullptr);
    EXPECT_EQ(layer.maskIndex(9), -1);
    EXPECT_EQ(layer.effectById(9), &layer.effects.at(0));
    EXPECT_EQ(layer.effectIndex(9), 0);
    EXPECT_EQ(layer.effectIndex(7), -1);
    EXPECT_EQ(layer.textAnimatorById(4), &layer.text.animators.at(0));
    EXPECT_EQ(layer.textAnimatorById(5), nullptr);
    EXPECT_EQ(layer.shapeNodeById(3), &layer.contents.at(0));
    EXPECT_EQ(layer.shapeNodeById(12), &layer.contents.at(0).contents.at(0).contents.at(0));
    EXPECT_EQ(layer.shapeNodeById(15), &layer.contents.at(1));
    EXPECT_EQ(layer.shapeNodeById(99), nullptr);
    EXPECT_EQ(layer.contents.at(0).nodeById(3), &layer.contents.at(0));
    EXPECT_EQ(layer.contents.at(0).nodeById(15), nullptr);
}

TEST(PropertyPathsTest, LayerEqualityReachesNestedPartsAndNaNIsNeverEqual)
{
    const Layer original = makeRichLayer();
    EXPECT_TRUE(original == Layer(original));

    Layer nested = original;
    *nested.property(QStringLiteral("contents/12/size")) = Property();
    EXPECT_FALSE(nested == original);

    Layer selector = original;
    selector.text.animators[0].selectors[0].name = QStringLiteral("other");
    EXPECT_FALSE(selector == original);

    Layer switches = original;
    switches.switches.frameBlending = true;
    EXPECT_FALSE(switches == original);

    Layer extra = original;
    extra.extra.insert(QStringLiteral("k"), 1);
    EXPECT_FALSE(extra == original);

    Layer nan = original;
    // NaN compares unequal to itself, and layer equality carries that through instead of comparing
    // bits.
    nan.stretch = std::nan("");
    EXPECT_FALSE(nan == nan);
}

TEST(PropertyRefTest, EqualityHashAndKeyMatching)
{
    // Paths compare case-sensitively, and both the composition and the layer id count.
    const PropertyRef a{1, 2, QStringLiteral("transform.position")};
    EXPECT_EQ(a, (PropertyRef{1, 2, QStringLiteral("transform.position")}));
    EXPECT_NE(a, (PropertyRef{1, 2, QStringLiteral("Transform.position")}));
    EXPECT_NE(a, (PropertyRef{1, 3, QStringLiteral("transform.position")}));
    EXPECT_NE(a, (PropertyRef{2, 2, QStringLiteral("transform.position")}));

    // Qt's combiner folded over seed, composition, layer and path, in that order.
    const size_t seed = 42;
    // Each part is hashed with seed 0 and folded into the running value in the order composition,
    // layer, path.
    size_t expected = seed;
    for (size_t h : {::qHash(Id(1), size_t(0)), ::qHash(Id(2), size_t(0)),
                     ::qHash(QStringLiteral("transform.position"), size_t(0))})
        expected ^= h + 0x9e3779b9 + (expected << 6) + (expected >> 2);
    EXPECT_EQ(qHash(a, seed), expected);

    // An empty path is a ref distinct from any named one, and re-inserting a leaves the size at 3.
    QSet<PropertyRef> set{a, PropertyRef{1, 2, QString()}, PropertyRef{2, 1, QStringLiteral("transform.position")}};
    set.insert(PropertyRef{1, 2, QStringLiteral("transform.position")});
    EXPECT_EQ(set.size(), 3);
    EXPECT_TRUE(set.contains(PropertyRef{1, 2, QString()}));
    EXPECT_FALSE(set.contains(PropertyRef{1, 2, QStringLiteral("timeRemap")}));

    const KeyRef key{1, 2, QStringLiteral("transform.position"), 1.0};
    EXPECT_EQ(key.propertyRef(), a);
    // Key times match within 1e-6: 0.9e-6 off on either side matches and 1.1e-6 does not. A
    // different path never matches at any time.
    EXPECT_TRUE(key.matches(a, 1.0 + 0.9e-6));
    EXPECT_TRUE(key.matches(a, 1.0 - 0.9e-6));
    EXPECT_FALSE(key.matches(a, 1.0 + 1.1e-6));
    EXPECT_FALSE(key.matches(PropertyRef{1, 2, QStringLiteral("timeRemap")}, 1.0));
}

TEST(TimeRangesTest, IntersectAndUnite)
{
    struct Case
    {
        TimeRange a, b, intersection, union_;
    };
    // Ranges are half-open: touching ranges share nothing, and a range with first ≥ second is
    // empty and comes back as {0, 0}. Union is the covering hull, so {0,1} and {2,3} give {0,3},
    // gap included; an empty side leaves the other unchanged.
    const Case cases[] = {
        {{0, 1}, {2, 3}, {0, 0}, {0, 3}},
        {{1, 2}, {0, 0}, {0, 0}, {1, 2}},
        {{0, 0}, {1, 2}, {0, 0}, {1, 2}},
        {{3, 1}, {0, 0}, {0, 0}, {0, 0}}, // both empty
        {{0, 2}, {1, 3}, {1, 2}, {0, 3}},
        {{0, 1}, {1, 2}, {0, 0}, {0, 2}}, // touching ranges share no time
        {{-kInf, kInf}, {1, 2}, {1, 2}, {-kInf, kInf}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.first << ".." << c.a.second << " with " << c.b.first << ".."
                                        << c.b.second);
        EXPECT_EQ(intersectTimeRanges(c.a, c.b), c.intersection);
        EXPECT_EQ(uniteTimeRanges(c.a, c.b), c.union_);
        EXPECT_EQ(uniteTimeRanges(c.b, c.a), c.union_);
    }
}

// This goes through setKeyframes, so the keys are stored normalized, unlike the raw key lists of
// the animation tests.
Property keyed(const QList<double>& times, const QList<double>& values)
{
    Property property(std::make_shared<PropertyMeta>("opacity", "Opacity", ValueTypeScalar, 0.0));
    QList<Keyframe> keys;
    for (qsizetype i = 0; i < times.size(); ++i)
        keys.append(key(times.at(i), values.at(i)));
    property.setKeyframes(keys);
    return property;
}

TEST(TimeRangesTest, DirtyRangeLiesBetweenTheUnchangedKeys)
{
    // Values 0, 10, 20, 30 at times 0 to 3. A dirty range runs from the last unchanged key before
    // the first difference to the first unchanged key after the last one, open-ended where no such
    // key exists.
    const Property base = keyed({0, 1, 2, 3}, {0, 10, 20, 30});
    Property expression = base;
    expression.expression = QStringLiteral("time");
    Property disabled = base;
    disabled.expressionEnabled = false;
    Property staticValue(base.metaPtr);
    staticValue.value = 5.0;
    Property otherValue = base; // same keys, only the unused static value differs
    otherValue.value = 99.0;

    struct Case
    {
        const char* name;
        Property after;
        TimeRange range;
    };
    // Changing the key at 2 leaves keys 1 and 3 intact, giving [1, 3), and inserting at 1.5 falls
    // between 1 and 2. Changes to the expression text, its switch, losing every key, or even an
    // unused static value dirty all time.
    const Case cases[] = {
        {"middle key changed", keyed({0, 1, 2, 3}, {0, 10, 25, 30}), {1, 3}},
        {"first key changed", keyed({0, 1, 2, 3}, {5, 10, 20, 30}), {-kInf, 1}},
        {"last key changed", keyed({0, 1, 2, 3}, {0, 10, 20, 35}), {2, kInf}},
        {"key added after the last", keyed({0, 1, 2, 3, 4}, {0, 10, 20, 30, 40}), {3, kInf}},
        {"key added before the first", keyed({-1, 0, 1, 2, 3}, {9, 0, 10, 20, 30}), {-kInf, 0}},
        {"middle key removed", keyed({0, 1, 3}, {0, 10, 30}), {1, 3}},
        {"key inserted between", keyed({0, 1, 1.5, 2, 3}, {0, 10, 15, 20, 30}), {1, 2}},
        {"all keys changed", keyed({0, 1, 2, 3}, {1, 11, 21, 31}), {-kInf, kInf}},
        {"only the expression", expression, {-kInf, kInf}},
        {"only the expression switch", disabled, {-kInf, kInf}},
        {"keys removed", staticValue, {-kInf, kInf}},
        {"same keys", otherValue, {-kInf, kInf}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(propertyDirtyRange(base, c.after), c.range);
    }
    // Two unkeyed properties give the unbounded range even when they are identical.
    EXPECT_EQ(propertyDirtyRange(staticValue, staticValue), unboundedTimeRange());
}

TEST(TimeRangesTest, DirtyRangeNeverCollapsesToEmpty)
{
    // Two unchanged keys at the same time around a change: the range still holds that instant.
    Property before(std::make_shared<PropertyMeta>("opacity", "Opacity", ValueTypeScalar, 0.0));
    before.keyframes = {key(1.0, 0.0), key(1.0, 1.0)};
    Property after = before;
    // Both neighbours of the inserted key sit at 1.0, so [1, 1) would be empty; the end moves to
    // the next representable double, so the instant 1 stays dirty.
    after.keyframes.insert(1, key(1.0, 5.0));
    const TimeRange range = propertyDirtyRange(before, after);
    EXPECT_EQ(range.first, 1.0);
    EXPECT_EQ(range.second, std::nextafter(1.0, kInf));
    EXPECT_FALSE(isEmptyTimeRange(range));
}

} // namespace
} // namespace qv::model
