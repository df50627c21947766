/*
 * Tests the clipboard fragment: a JSON envelope of "format", "version", "kind" and one array key,
 * wrapped around layers, effects or keyframe clips, along with single-object reads of masks and
 * shape nodes. The helpers build layers and effects that fill many parts of the model, including
 * an effect whose match name is never registered, so its parameters live only in extra. Each test
 * writes with a *ToFragment function and reads back with the matching *FromFragment under Strict
 * or Lenient, checking the returned bool, the exact messages and what was appended to the output
 * list. The tests also fix the order of the envelope checks, the leaving out of keys a lenient
 * project read kept, and the reduced property description that keyframe entries rebuild.
 */
#include "model/file/fragment.h"

#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/effect_schema.h"
#include "model/file/json_reading.h"
#include "model/file/layer_json.h"
#include "model/layer.h"
#include "model/layer_parts.h"
#include "model/layer_schema.h"
#include "model/marker.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "model/text_document.h"
#include "model/vocabulary.h"

#include "support/keyframe_builders.h"
#include "support/model_json_fixtures.h"
#include "support/model_printers.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRectF>

#include "support/test_effects.h"

#include <gtest/gtest.h>

namespace qv::model {
namespace {

using test::key;
using test::parseJsonObject;

// kFragmentBlur is registered through registerFragmentBlur; kFragmentGone is not, so an effect
// made with it is pasted back marked missing.
const QString kFragmentBlur = QStringLiteral("test.fragment.blur");
const QString kFragmentGone = QStringLiteral("test.fragment.gone");

// A blur with a bounded radius and a tint, registered once for the whole test program.
void registerFragmentBlur()
{
    // The static local runs the lambda only on the first call, so every test can call
    // registerFragmentBlur without registering the blur twice.
    static const bool registered = [] {
        test::registerBoundedBlur(kFragmentBlur, QStringLiteral("Fragment Blur"));
        return true;
    }();
    (void)registered;
}

// Joins messages one per line so that gtest failure output shows all of them.
std::string joined(const QList<QString>& messages)
{
    return messages.join(u'\n').toStdString();
}

// A blur with a keyframed radius, a tint, a name and switched off.
Effect blurEffect(Id id)
{
    // Registration comes first because the effect's radius and tint parameters come from that
    // registration, and findMutableProperty needs them below.
    registerFragmentBlur();
    Effect effect = schema::makeEffect(kFragmentBlur);
    effect.id = id;
    effect.name = QStringLiteral("Soft");
    effect.enabled = false;
    Property* radius = findMutableProperty(effect.params, u"radius");
    // Radius goes from 5 at 0 s to 40 at 2 s, so its keyframes must survive the round trip and not
    // just a static value.
    radius->setKeyframes({key(0, 5.0), key(2, 40.0)});
    setPropertyValue(effect.params, u"tint", QColor(10, 20, 30));
    return effect;
}

// An effect this program does not have: its parameters live only in `extra`.
Effect goneEffect(Id id)
{
    Effect effect = schema::makeEffect(kFragmentGone);
    effect.id = id;
    // With no registered schema, these entries are the effect's only parameters, and a copy must
    // keep them.
    effect.extra = parseJsonObject(R"({"amount": 3, "mode": "wild"})");
    return effect;
}

// A solid using every part a layer object can hold.
Layer fullSolid()
{
    Layer layer = test::makeTestLayer(LayerTypeSolid, 7, 5, QStringLiteral("Backdrop"));
    layer.in = 0.5;
    layer.out = 8;
    layer.startTime = -1;
    layer.stretch = -150;
    layer.parent = 3;
    layer.label = 2;
    layer.comment = QStringLiteral("keep");
    layer.switches.locked = true;
    layer.switches.quality = QualityDraft;
    layer.switches.motionBlur = true;
    layer.blendMode = BlendModeMultiply;
    layer.matte = 4;
    layer.matteType = TrackMatteTypeLuma;
    layer.preserveTransparency = true;
    layer.autoOrient = AutoOrientAlongPath;
    // Each field below is given a distinct value so that a round trip comparing whole layers
    // covers every one of them.
    layer.transform = schema::makeTransformProperties(QPointF(10, 20), QPointF(960, 540));
    Property* opacity = findMutableProperty(layer.transform, u"opacity");
    opacity->setKeyframes({key(0, 0.0), key(1, 100.0)});
    // The expression is stored but switched off, so both the text and expressionEnabled must be
    // carried.
    opacity->expression = QStringLiteral("value * 0.5");
    opacity->expressionEnabled = false;
    setPropertyValue(layer.audio, u"levels", QPointF(-3, -3));

    Mask mask = schema::makeMask(PathShape::fromRect(QRectF(0, 0, 100, 50)), QStringLiteral("Hole"));
    mask.id = 11;
    mask.mode = MaskModeSubtract;
    mask.inverted = true;
    layer.masks = {mask};
    // One registered effect and one missing effect, so a layer round trip covers both paths.
    layer.effects = {blurEffect(12), goneEffect(13)};
    Marker marker;
    marker.time = 1.5;
    marker.comment = QStringLiteral("cue");
    marker.duration = 0.5;
    marker.label = 2;
    layer.markers = {marker};
    return layer;
}

Layer shapeLayer()
{
    Layer layer = test::makeTestLayer(LayerTypeShape, 8, 0, QStringLiteral("Badge"));
    // A rectangle and a fill nested in a group, next to an empty group, cover both nested and
    // empty contents.
    ShapeNode rectangle = schema::makeShapeNode(ShapeTypeRectangle, QStringLiteral("Box"));
    rectangle.id = 21;
    setPropertyValue(rectangle.properties, u"size", QPointF(40, 30));
    ShapeNode fill = schema::makeShapeNode(ShapeTypeFill, QString());
    fill.id = 22;
    ShapeNode group = schema::makeShapeGroup(QStringLiteral("Group"), {rectangle, fill});
    group.id = 20;
    layer.contents = {group, schema::makeShapeGroup(QStringLiteral("Empty"), {})};
    return layer;
}

Layer textLayer()
{
    Layer layer = test::makeTestLayer(LayerTypeText, 9, 0, QStringLiteral("Title"));
    // The source text is a text document wrapped in a QVariant, so the text layer's document must
    // be written and rebuilt.
    setPropertyValue(layer.text.properties, u"sourceText",
                     QVariant::fromValue(schema::makeTextDocument(QStringLiteral("Hello"), CharacterStyle())));
    return layer;
}

// A layer as a lenient project read leaves it: unknown keys in the layer and in a known effect kept.
Layer leniently(const char* text)
{
    QList<QString> messages;
    // EXPECT_FALSE(messages.isEmpty()) below makes sure the text really did contain something the
    // lenient read warned about and kept.
    Reporter reporter{&messages, Strictness::Lenient, false, false};
    Layer layer;
    EXPECT_TRUE(layerFromJson(parseJsonObject(text), &layer, &reporter, QStringLiteral("layers[0]")))
        << joined(messages);
    EXPECT_FALSE(messages.isEmpty());
    return layer;
}

// ---- layers ----

TEST(LayersFragmentTest, EveryKindOfLayerRoundTripsUnderStrictWithItsIds)
{
    const QList<Layer> layers = {fullSolid(), shapeLayer(), textLayer()};
    // The envelope keys come back sorted from keys(), so the expected list is alphabetical.
    const QJsonObject fragment = layersToFragment(layers);
    EXPECT_EQ(fragment.value(QStringLiteral("format")).toString(), QStringLiteral("qvfray-fragment"));
    EXPECT_EQ(fragment.value(QStringLiteral("version")).toInt(), 1);
    EXPECT_EQ(fragment.value(QStringLiteral("kind")).toString(), QStringLiteral("layers"));
    EXPECT_EQ(fragment.keys(), QStringList({QStringLiteral("format"), QStringLiteral("kind"), QStringLiteral("layers"),
                                            QStringLiteral("version")}));

    // Pasting appends: what the caller already holds stays in front.
    QList<Layer> out = {test::makeTestLayer(LayerTypeNull, 99)};
    QList<QString> messages;
    // Reading under Strict means any key the writer emits that the reader refuses makes the test
    // fail.
    ASSERT_TRUE(layersFromFragment(fragment, &out, &messages, Strictness::Strict)) << joined(messages);
    EXPECT_TRUE(messages.isEmpty()) << joined(messages);
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[0].id, 99);
    // mid(1) skips the layer already held, and whole-layer equality shows that the ids 7, 8 and 9
    // were kept and not reassigned.
    EXPECT_EQ(out.mid(1), layers);
    // The missing effect is pasted as it was, its parameters with it.
    EXPECT_TRUE(out[1].effects[1].missing);
    EXPECT_EQ(out[1].effects[1].extra, goneEffect(13).extra);
}

TEST(LayersFragmentTest, AnEmptyListIsAGoodFragmentWithNoLayers)
{
    // An empty list still writes "layers" as an array, so the read passes the envelope's array
    // check.
    const QJsonObject fragment = layersToFragment({});
    EXPECT_TRUE(fragment.value(QStringLiteral("layers")).isArray());
    QList<Layer> out;
    QList<QString> messages;
    EXPECT_TRUE(layersFromFragment(fragment, &out, &messages, Strictness::Strict));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST(LayersFragmentTest, ABadElementFailsTheReadAndKeepsOnlyTheLayersBeforeIt)
{
    QJsonObject fragment = layersToFragment({test::makeTestLayer(LayerTypeNull, 1)});
    QJsonArray array = fragment.value(QStringLiteral("layers")).toArray();
    // The array becomes a good layer, the number 3 and another good layer.
    array.append(3);
    array.append(layerToJson(test::makeTestLayer(LayerTypeNull, 2)));
    fragment.insert(QStringLiteral("layers"), array);

    QList<Layer> out;
    QList<QString> messages;
    // Strict stops at the first bad element, so the layer with id 2 after it is never appended.
    EXPECT_FALSE(layersFromFragment(fragment, &out, &messages, Strictness::Strict));
    EXPECT_EQ(messages, QList<QString>({QStringLiteral("layers[1]: expected a layer object")}));
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].id, 1);
}

// A layer read leniently keeps unknown keys for the project file, but its copy must still paste.
TEST(LayersFragmentTest, ALayerReadLenientlyWithUnknownKeysCopiesAndPastes)
{
    registerFragmentBlur();
    // "wobble" is an unknown layer key, "strength" is not a parameter of the registered blur, and
    // the second effect's match name is unregistered, so its "amount" becomes extra.
    const QByteArray text = QStringLiteral(R"({"id": 4, "type": "null", "in": 0, "out": 5, "wobble": [1, 2],
        "effects": [{"id": 6, "matchName": "%1", "params": {"radius": 30, "strength": 9}},
                    {"id": 7, "matchName": "%2", "params": {"amount": 3}}]})")
                                .arg(kFragmentBlur, kFragmentGone)
                                .toUtf8();
    const Layer layer = leniently(text.constData());
    ASSERT_EQ(layer.extra.keys(), QStringList({QStringLiteral("wobble")}));
    ASSERT_EQ(layer.effects.size(), 2);
    ASSERT_EQ(layer.effects[0].extra.keys(), QStringList({QStringLiteral("strength")}));

    // The project file still writes every kept key back.
    const QJsonObject stored = layerToJson(layer);
    EXPECT_TRUE(stored.contains(QStringLiteral("wobble")));

    // Copying leaves out what a lenient read kept ("wobble" and the blur's "strength"), but not
    // the missing effect's parameters, which are its only ones.
    const QJsonObject fragment = layersToFragment({layer});
    const QJsonObject copied = fragment.value(QStringLiteral("layers")).toArray().at(0).toObject();
    EXPECT_FALSE(copied.contains(QStringLiteral("wobble")));
    const QJsonArray effects = copied.value(QStringLiteral("effects")).toArray();
    EXPECT_EQ(effects.at(0).toObject().value(QStringLiteral("params")).toObject(),
              parseJsonObject(R"({"radius": 30})"));
    EXPECT_EQ(effects.at(1).toObject().value(QStringLiteral("params")).toObject(), parseJsonObject(R"({"amount": 3})"));

    QList<Layer> out;
    QList<QString> messages;
    ASSERT_TRUE(layersFromFragment(fragment, &out, &messages, Strictness::Strict)) << joined(messages);
    ASSERT_EQ(out.size(), 1);
    // The expected layer is the source with only the two kept-unknown extras cleared.
    Layer expected = layer;
    expected.extra = QJsonObject();
    expected.effects[0].extra = QJsonObject();
    EXPECT_EQ(out[0], expected);
    EXPECT_EQ(out[0].effects[1].extra, parseJsonObject(R"({"amount": 3})"));

    // The same key written into a fragment by hand is still refused.
    QJsonObject handWritten = fragment;
    QJsonArray layers = handWritten.value(QStringLiteral("layers")).toArray();
    QJsonObject withKey = layers.at(0).toObject();
    withKey.insert(QStringLiteral("wobble"), 1);
    layers.replace(0, withKey);
    handWritten.insert(QStringLiteral("layers"), layers);
    out.clear();
    messages.clear();
    // The single layer fails, so nothing is appended and exactly one message is reported.
    EXPECT_FALSE(layersFromFragment(handWritten, &out, &messages, Strictness::Strict));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("layers[0].wobble: unknown key; accepted keys: ")))
        << joined(messages);
    EXPECT_TRUE(out.isEmpty());
}

// ---- the envelope ----

TEST(FragmentEnvelopeTest, ChecksRunInOrderAndOnlyTheFirstFailureIsReported)
{
    struct Case
    {
        const char* json;
        Strictness strictness;
        bool ok;
        QList<QString> messages;
    };
    // The cases follow the checks in order: format, version, kind, the array, then unknown keys.
    // "version" 1.5 rounds up to 2 and fails, while -4 and a missing version pass. A missing kind
    // is named "nothing", and kind is case-sensitive. Envelope messages carry no "warning: "
    // prefix even under Lenient. A "layers" object gives the reader's type message before the
    // envelope's own message, which still fails under Lenient. An unknown envelope key fails only
    // under Strict.
    const QString notFragment = QStringLiteral("not a Frayline fragment (\"format\" must be \"qvfray-fragment\")");
    const QString noArray = QStringLiteral("the fragment has no \"layers\" array");
    const Case cases[] = {
        // A project file offered as a fragment.
        {R"({"format": "qvfray", "version": 1, "kind": "layers", "layers": []})",
         Strictness::Strict,
         false,
         {notFragment}},
        {R"({"version": 9, "kind": "effects"})", Strictness::Strict, false, {notFragment}},
        {R"({"format": "qvfray-fragment", "version": 2, "kind": "effects"})",
         Strictness::Strict,
         false,
         {QStringLiteral("the fragment comes from a newer version of Frayline (format version 2)")}},
        // Rounded before the check; no lower bound.
        {R"({"format": "qvfray-fragment", "version": 1.5, "kind": "layers", "layers": []})",
         Strictness::Strict,
         false,
         {QStringLiteral("the fragment comes from a newer version of Frayline (format version 2)")}},
        {R"({"format": "qvfray-fragment", "version": -4, "kind": "layers", "layers": []})",
         Strictness::Strict,
         true,
         {}},
        {R"({"format": "qvfray-fragment", "kind": "layers", "layers": []})", Strictness::Strict, true, {}},
        {R"({"format": "qvfray-fragment", "version": 1, "kind": "effects", "effects": []})",
         Strictness::Strict,
         false,
         {QStringLiteral("the fragment holds effects, not layers")}},
        {R"({"format": "qvfray-fragment", "version": 1})",
         Strictness::Strict,
         false,
         {QStringLiteral("the fragment holds nothing, not layers")}},
        {R"({"format": "qvfray-fragment", "version": 1, "kind": "Layers", "layers": []})",
         Strictness::Strict,
         false,
         {QStringLiteral("the fragment holds Layers, not layers")}},
        {R"({"format": "qvfray-fragment", "version": 1, "kind": "layers"})", Strictness::Strict, false, {noArray}},
        {R"({"format": "qvfray-fragment", "version": 1, "kind": "layers", "layers": {}})",
         Strictness::Strict,
         false,
         {QStringLiteral("layers: expected an array, got an object"), noArray}},
        {R"({"format": "qvfray-fragment", "version": 1, "kind": "layers", "layers": {}})",
         Strictness::Lenient,
         false,
         {QStringLiteral("warning: layers: expected an array, got an object"), noArray}},
        // A wrong form passes the envelope on its fallback but still fails a strict read.
        {R"({"format": "qvfray-fragment", "version": "1", "kind": "layers", "layers": []})",
         Strictness::Strict,
         false,
         {QStringLiteral("version: expected a number, got a string")}},
        {R"({"format": "qvfray-fragment", "version": 1, "kind": "layers", "layers": [], "from": "x"})",
         Strictness::Strict,
         false,
         {QStringLiteral("from: unknown key; accepted keys: format, kind, layers, version")}},
        {R"({"format": "qvfray-fragment", "version": 1, "kind": "layers", "layers": [], "from": "x"})",
         Strictness::Lenient,
         true,
         {QStringLiteral("warning: from: unknown key; accepted keys: format, kind, layers, version")}},
    };
    for (const Case& c : cases) {
        QList<Layer> out;
        QList<QString> messages;
        EXPECT_EQ(layersFromFragment(parseJsonObject(c.json), &out, &messages, c.strictness), c.ok) << c.json;
        EXPECT_EQ(messages, c.messages) << c.json;
        // No case appends anything, not even the lenient success, whose "layers" array is empty.
        EXPECT_TRUE(out.isEmpty()) << c.json;
    }
}

TEST(FragmentEnvelopeTest, ReadFragmentNamesTheArrayKeyAndCopiesTheArray)
{
    const QJsonArray array = {QJsonObject{{QStringLiteral("path"), QStringLiteral("x")}}};
    // fragmentToJson puts the array under whatever key it is given, next to the fixed format and
    // version.
    const QJsonObject fragment = fragmentToJson("keyframes", "properties", array);
    EXPECT_EQ(fragment, QJsonObject({{QStringLiteral("format"), QStringLiteral("qvfray-fragment")},
                                     {QStringLiteral("version"), 1},
                                     {QStringLiteral("kind"), QStringLiteral("keyframes")},
                                     {QStringLiteral("properties"), array}}));

    QList<QString> messages;
    Reporter reporter{&messages, Strictness::Strict, false, false};
    QJsonArray output;
    // readFragment checks the envelope against the asked kind and array key and copies the array
    // into output.
    EXPECT_TRUE(readFragment(fragment, "keyframes", "properties", &output, &reporter));
    EXPECT_EQ(output, array);

    // A separate reporter shares the same message list, so the expected messages below come only
    // from this second read.
    Reporter other{&messages, Strictness::Strict, false, false};
    EXPECT_FALSE(readFragment(fragment, "keyframes", "keys", &output, &other));
    // The envelope's array key is the one asked for: "properties" is then an unknown key, but the missing
    // array is reported first and alone.
    EXPECT_EQ(messages, QList<QString>({QStringLiteral("the fragment has no \"keys\" array")}));
}

// ---- effects ----

TEST(EffectsFragmentTest, EffectsRoundTripAndUnknownParametersAreLeftOut)
{
    registerFragmentBlur();
    Effect lenient = blurEffect(31);
    // Extra holds keys a lenient read would have kept; the copy must drop them, while radius and
    // tint in params stay.
    lenient.extra = parseJsonObject(R"({"strength": 2, "tint": "#ff0000"})");
    const QList<Effect> effects = {lenient, goneEffect(32), schema::makeEffect(kFragmentBlur)};

    const QJsonObject fragment = effectsToFragment(effects);
    EXPECT_EQ(fragment.value(QStringLiteral("kind")).toString(), QStringLiteral("effects"));
    QList<Effect> out;
    QList<QString> messages;
    ASSERT_TRUE(effectsFromFragment(fragment, &out, &messages, Strictness::Strict)) << joined(messages);
    EXPECT_TRUE(messages.isEmpty()) << joined(messages);

    Effect expected = lenient;
    expected.extra = QJsonObject();
    // The missing effect keeps its extra, and the fresh default blur round trips unchanged.
    EXPECT_EQ(out, QList<Effect>({expected, goneEffect(32), schema::makeEffect(kFragmentBlur)}));
}

TEST(EffectsFragmentTest, ReadingAsTheWrongKindOrWithABadElementFails)
{
    registerFragmentBlur();
    QList<Effect> out;
    QList<QString> messages;
    // The wrong-kind message names the kind found, then the kind asked for.
    EXPECT_FALSE(effectsFromFragment(layersToFragment({}), &out, &messages, Strictness::Strict));
    EXPECT_EQ(messages, QList<QString>({QStringLiteral("the fragment holds layers, not effects")}));

    messages.clear();
    // Element 0 is an effect with an unknown parameter, and element 1 is a string; unlike envelope
    // failures, both element errors are reported.
    const QByteArray text = QStringLiteral(R"({"format": "qvfray-fragment", "version": 1, "kind": "effects",
        "effects": [{"matchName": "%1", "params": {"strength": 1}}, "blur"]})")
                                .arg(kFragmentBlur)
                                .toUtf8();
    EXPECT_FALSE(effectsFromFragment(parseJsonObject(text.constData()), &out, &messages, Strictness::Strict));
    EXPECT_EQ(messages, QList<QString>({QStringLiteral("effects[0].params.strength: unknown parameter; parameters of "
                                                       "test.fragment.blur: radius, tint"),
                                        QStringLiteral("effects[1]: expected an effect object")}));
    EXPECT_TRUE(out.isEmpty());
}

// ---- keyframes ----

TEST(KeyframesFragmentTest, ClipsRoundTripWithTangentsEasesAndARebuiltDescription)
{
    const QList<PropertyMetaPtr>& transform = schema::transformSchema();
    // The test depends on position being the second transform entry, and the asserts stop it early
    // if the schema order changes.
    const PropertyMetaPtr positionMeta = transform.at(1);
    ASSERT_EQ(positionMeta->id, QStringLiteral("position"));
    ASSERT_TRUE(positionMeta->spatial);

    Property position(positionMeta);
    Keyframe first = key(0, QPointF(0, 0));
    // The first key has an outgoing tangent, bezier and ease; the second has an incoming tangent
    // and ease and a hold after it, so every tangent and ease field is written.
    first.to = QPointF(30, -10);
    first.outInterpolation = InterpolationBezier;
    first.easeOut = {Ease{12.5, 40}};
    Keyframe second = key(1.5, QPointF(200, 100));
    second.ti = QPointF(-20, 5);
    second.inInterpolation = InterpolationBezier;
    second.easeIn = {Ease{0, 75}};
    second.outInterpolation = InterpolationHold;
    position.setKeyframes({first, second});

    // An integer, bounded entry: pasted values must come back neither limited nor rounded.
    auto countMeta = std::make_shared<PropertyMeta>("count", "Count", ValueTypeScalar, 0.0);
    countMeta->integer = true;
    countMeta->min = 0;
    countMeta->max = 10;
    Property count{PropertyMetaPtr(countMeta)};
    count.setKeyframes({key(0, 2.0), key(1, 7.0)});
    QList<Keyframe> countKeys = count.keyframes;
    countKeys[1].v = 150.4;

    const PropertyMetaPtr modeMeta = schema::makeEnumMeta("mode", "Mode", maskModeNames(), 1);

    // The clip with a null meta is left out of the fragment (3 entries from 4), while the mode
    // clip is written with no keys but with its choices.
    const QList<KeyframeClip> clips = {
        {QStringLiteral("transform.position"), positionMeta, position.keyframes},
        {QStringLiteral("effects/4/count"), countMeta, countKeys},
        {QStringLiteral("skipped"), nullptr, {key(0, 1.0)}},
        {QStringLiteral("masks/2/mode"), modeMeta, {}},
    };
    const QJsonObject fragment = keyframesToFragment(clips);
    const QJsonArray entries = fragment.value(QStringLiteral("properties")).toArray();
    ASSERT_EQ(entries.size(), 3);
    // "spatial" is written only when true; the count entry leaves it out.
    EXPECT_EQ(entries.at(0).toObject().value(QStringLiteral("spatial")), QJsonValue(true));
    EXPECT_FALSE(entries.at(1).toObject().contains(QStringLiteral("spatial")));
    EXPECT_EQ(entries.at(2).toObject().value(QStringLiteral("keys")), QJsonValue(QJsonArray()));
    EXPECT_EQ(entries.at(2).toObject().value(QStringLiteral("choices")).toArray().size(), maskModeNames().size());

    QList<KeyframeClip> out;
    QList<QString> messages;
    ASSERT_TRUE(keyframesFromFragment(fragment, &out, &messages, Strictness::Strict)) << joined(messages);
    EXPECT_TRUE(messages.isEmpty()) << joined(messages);
    ASSERT_EQ(out.size(), 3);

    EXPECT_EQ(out[0].path, QStringLiteral("transform.position"));
    EXPECT_EQ(out[0].keyframes, position.keyframes);
    // The rebuilt description holds only the id, the value type and spatial, so it must equal an
    // otherwise default PropertyMeta.
    PropertyMeta positionRebuilt;
    positionRebuilt.id = QStringLiteral("position");
    positionRebuilt.valueType = ValueTypeVec2;
    positionRebuilt.spatial = true;
    EXPECT_EQ(*out[0].meta, positionRebuilt);

    EXPECT_EQ(out[1].meta->id, QStringLiteral("count"));
    // Neither the integer flag nor the bounds are carried, so 150.4 comes back neither rounded nor
    // limited to 10.
    EXPECT_FALSE(out[1].meta->integer);
    EXPECT_EQ(out[1].meta->max, std::numeric_limits<double>::infinity());
    ASSERT_EQ(out[1].keyframes.size(), 2);
    EXPECT_EQ(out[1].keyframes[1].v.toDouble(), 150.4);

    EXPECT_EQ(out[2].meta->id, QStringLiteral("mode"));
    EXPECT_EQ(out[2].meta->valueType, ValueTypeEnum);
    EXPECT_EQ(out[2].meta->choiceIds, maskModeNames());
    // Only the choice ids are carried; the labels are left empty.
    EXPECT_TRUE(out[2].meta->choiceLabels.isEmpty());
    EXPECT_TRUE(out[2].keyframes.isEmpty());
}

TEST(KeyframesFragmentTest, EntriesAreReadWithTheirOwnLocations)
{
    // Entry 0 is a plain scalar, entry 1 is the number 7, and entry 2 has an unknown valueType
    // "vector" and a number among its choices.
    const char* text = R"({"format": "qvfray-fragment", "version": 1, "kind": "keyframes", "properties": [
        {"path": "effects/3/radius", "valueType": "scalar", "keys": [{"t": 0, "v": 1}, {"t": 2, "v": 900}]},
        7,
        {"path": "a.b", "valueType": "vector", "spatial": true, "choices": ["x", 3], "keys": []}]})";
    QList<KeyframeClip> out;
    QList<QString> messages;
    ASSERT_TRUE(keyframesFromFragment(parseJsonObject(text), &out, &messages, Strictness::Lenient));
    // The only message is the valueType warning; the 7 and the numeric choice are read without any
    // message.
    EXPECT_EQ(messages, QList<QString>({QStringLiteral("warning: properties[2].valueType: expected one of: %1")
                                            .arg(valueTypeNames().join(QStringLiteral(", ")))}));
    ASSERT_EQ(out.size(), 3);
    // The id is the last path segment, split on "/" or ".": "effects/3/radius" gives "radius" and
    // "a.b" gives "b".
    EXPECT_EQ(out[0].meta->id, QStringLiteral("radius"));
    EXPECT_EQ(out[0].meta->valueType, ValueTypeScalar);
    ASSERT_EQ(out[0].keyframes.size(), 2);
    EXPECT_EQ(out[0].keyframes[1].v.toDouble(), 900.0);
    // An element that is not an object reads as an empty entry.
    EXPECT_TRUE(out[1].path.isEmpty());
    EXPECT_TRUE(out[1].keyframes.isEmpty());
    EXPECT_EQ(out[2].meta->id, QStringLiteral("b"));
    // The unknown valueType falls back to scalar.
    EXPECT_EQ(out[2].meta->valueType, ValueTypeScalar);
    EXPECT_TRUE(out[2].meta->spatial);
    // The numeric choice 3 reads as an empty string.
    EXPECT_EQ(out[2].meta->choiceIds, QStringList({QStringLiteral("x"), QString()}));

    const char* broken = R"({"format": "qvfray-fragment", "version": 1, "kind": "keyframes", "properties": [
        {"path": "opacity", "keys": [{"t": 0}], "when": 1}]})";
    out.clear();
    messages.clear();
    EXPECT_FALSE(keyframesFromFragment(parseJsonObject(broken), &out, &messages, Strictness::Strict));
    // The unknown key is reported first, then the keyframe's shape, then the missing "v".
    ASSERT_EQ(messages.size(), 3) << joined(messages);
    EXPECT_EQ(
        messages[0],
        QStringLiteral("properties[0].when: unknown key; accepted keys: choices, keys, path, spatial, valueType"));
    EXPECT_EQ(messages[1], QStringLiteral("properties[0].keys[0]: a keyframe needs \"t\" (seconds) and \"v\" (value)"));
    EXPECT_EQ(messages[2], QStringLiteral("properties[0].keys[0].v: missing"));
    // The entry is still appended, but its broken keyframe is dropped.
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out[0].keyframes.isEmpty());
}

// ---- masks and shape nodes ----

TEST(SingleObjectPasteTest, MasksAndShapeNodesReadWithTheGivenLocation)
{
    Mask mask;
    QList<QString> messages;
    // An empty location gives message paths with no prefix, and "rect" is a shorthand that builds
    // the mask path.
    ASSERT_TRUE(maskFromJson(parseJsonObject(R"({"id": 4, "name": "Cut", "rect": [0, 0, 10, 20]})"), &mask, &messages,
                             Strictness::Strict, QString()));
    EXPECT_TRUE(messages.isEmpty()) << joined(messages);
    EXPECT_EQ(mask.id, 4);
    EXPECT_EQ(propertyOrEmpty(mask.properties, u"path").value.value<PathShape>(),
              PathShape::fromRect(QRectF(0, 0, 10, 20)));

    // A three-number rect fails under Strict with the "mask." location, while under Lenient the
    // same input succeeds with a warning and a bare path.
    EXPECT_FALSE(maskFromJson(parseJsonObject(R"({"rect": [0, 0, 10]})"), &mask, &messages, Strictness::Strict,
                              QStringLiteral("mask")));
    EXPECT_EQ(messages, QList<QString>({QStringLiteral("mask.rect: expected [x, y, width, height]")}));
    messages.clear();
    EXPECT_TRUE(
        maskFromJson(parseJsonObject(R"({"rect": [0, 0, 10]})"), &mask, &messages, Strictness::Lenient, QString()));
    EXPECT_EQ(messages, QList<QString>({QStringLiteral("warning: rect: expected [x, y, width, height]")}));

    ShapeNode node;
    messages.clear();
    // The nested rectangle's "size" shorthand sets its size property.
    ASSERT_TRUE(shapeNodeFromJson(
        parseJsonObject(
            R"({"type": "group", "id": 3, "name": "G", "contents": [{"type": "rectangle", "size": [4, 5]}]})"),
        &node, &messages, Strictness::Strict, QString()));
    EXPECT_TRUE(messages.isEmpty()) << joined(messages);
    EXPECT_EQ(node.id, 3);
    ASSERT_EQ(node.contents.size(), 1);
    EXPECT_EQ(propertyOrEmpty(node.contents[0].properties, u"size").value.toPointF(), QPointF(4, 5));

    // An unknown key in a nested node fails the whole Strict read, and its path starts at
    // "contents[0]" because the location is empty.
    EXPECT_FALSE(
        shapeNodeFromJson(parseJsonObject(R"({"type": "group", "contents": [{"type": "ellipse", "spin": 1}]})"), &node,
                          &messages, Strictness::Strict, QString()));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("contents[0].spin: unknown key; accepted keys: ")))
        << joined(messages);
    messages.clear();
    // A node with no "type" fails even under Lenient, and the message lists every accepted type.
    EXPECT_FALSE(shapeNodeFromJson(parseJsonObject(R"({"name": "x"})"), &node, &messages, Strictness::Lenient,
                                   QStringLiteral("node")));
    EXPECT_EQ(messages, QList<QString>({QStringLiteral("node.type: a shape needs a \"type\": %1")
                                            .arg(shapeTypeNames().join(QStringLiteral(", ")))}));
}

} // namespace
} // namespace qv::model
