/*
 * Checks layerFromJson when it is given a LayerSpecContext, which turns a short layer spec into a
 * full layer for an existing composition. readSpec builds a fixed project and points the context
 * at composition 10 and at a fresh SpecRead result. Its reporter collects the messages, is strict
 * by default, and treats unknown effects as errors. The tests cover several behaviours: inferring
 * the type from keys or the source item, finding sources by id or name, creating new solids sized
 * from the composition, and deriving times from the source length. They also cover centring the
 * layer, and handing links back unresolved in LayerSpecResult.
 */
#include "model/file/layer_spec.h"

#include "model/file/json_reading.h"
#include "model/file/layer_json.h"
#include "model/layer.h"
#include "model/property.h"

#include "support/model_json_fixtures.h"
#include "support/model_printers.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace qv::model {
namespace {

using test::parseJsonObject;

// Context prefix expected at the start of every message these specs produce.
const QString kSpecAt = QStringLiteral("layers[0]");
// Id of the composition "Main", which is 1280 by 720 and lasts 20 seconds. It is the default
// target.
constexpr Id kComp = 10;

// Items in id order: a folder and a solid share the name "Shared", the folder first.
ProjectSnapshot testProject()
{
    test::ProjectBuilder builder;
    builder.addFolder(1, QStringLiteral("Shared"));
    builder.addFootage(2, QStringLiteral("Music"), QSize(0, 0), 12.0, FootageKindAudio);
    builder.addFootage(3, QStringLiteral("Clip"), QSize(200, 100), 5.0, FootageKindVideo);
    builder.addSolid(4, QStringLiteral("Red Solid"), QSize(300, 300), Qt::red);
    builder.addFootage(5, QStringLiteral("Still"), QSize(640, 480), 0.0, FootageKindStill);
    builder.addSolid(6, QStringLiteral("Shared"), QSize(50, 50));
    builder.addComposition(7, QStringLiteral("Inner"), QSize(800, 600), 3.0);
    builder.addComposition(kComp, QStringLiteral("Main"), QSize(1280, 720), 20.0);
    return builder.snapshot();
}

// ok holds layerFromJson's return value. result collects the layer and the side values, and
// messages holds the reporter's lines.
struct SpecRead
{
    bool ok = false;
    LayerSpecResult result;
    QStringList messages;
};

// A new project is built on each call, so tests share no state. The composition argument lets a
// test target an id that is missing or is not a composition.
SpecRead readSpec(const char* text, Strictness strictness = Strictness::Strict, Id composition = kComp)
{
    SpecRead read;
    LayerSpecContext context;
    context.snapshot = testProject();
    context.composition = composition;
    context.result = &read.result;
    Reporter reporter;
    reporter.messages = &read.messages;
    reporter.strictness = strictness;
    reporter.unknownEffectIsError = true;
    // The layer is written into read.result.layer, and context.result points at that same result,
    // so the side values end up beside it.
    read.ok = layerFromJson(parseJsonObject(text), &read.result.layer, &reporter, kSpecAt, &context);
    return read;
}

// Reads only the static value of a transform property by id, such as "anchorPoint" or "xPosition".
QVariant transformValue(const Layer& layer, const char* id)
{
    return propertyOrEmpty(layer.transform, QString::fromLatin1(id)).value;
}

struct InferenceCase
{
    const char* spec;
    LayerType type;
    Id source;
};

// Lets GoogleTest show the spec text for each parameter in failure output.
void PrintTo(const InferenceCase& c, std::ostream* os)
{
    *os << c.spec;
}

class TypeInferenceTest : public testing::TestWithParam<InferenceCase>
{
};

TEST_P(TypeInferenceTest, InfersTheTypeFromKeysAndSource)
{
    const InferenceCase& c = GetParam();
    const SpecRead read = readSpec(c.spec);
    EXPECT_TRUE(read.ok) << read.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(read.result.layer.type, c.type);
    EXPECT_EQ(read.result.layer.source, c.source);
    // None of these specs asks for an adjustment layer, so the switch stays off.
    EXPECT_FALSE(read.result.layer.switches.adjustment);
}

INSTANTIATE_TEST_SUITE_P(Specs, TypeInferenceTest,
                         testing::Values(InferenceCase{R"({"text": "Hello"})", LayerTypeText, 0},
                                         InferenceCase{R"({"d": "M0 0 L10 0 L10 10 Z"})", LayerTypeShape, 0},
                                         InferenceCase{R"({"contents": []})", LayerTypeShape, 0},
                                         InferenceCase{R"({"source": "Red Solid"})", LayerTypeSolid, 4},
                                         InferenceCase{R"({"source": "Music"})", LayerTypeAudio, 2},
                                         InferenceCase{R"({"source": "Clip"})", LayerTypeFootage, 3},
                                         InferenceCase{R"({"source": 5})", LayerTypeFootage, 5},
                                         InferenceCase{R"({"source": "Inner"})", LayerTypeFootage, 7},
                                         InferenceCase{R"({"color": "#00ff00"})", LayerTypeSolid, 0},
                                         // The keys are tested before the source item.
                                         InferenceCase{R"({"text": "Hello", "source": "Clip"})", LayerTypeText, 3},
                                         // A given type is never overridden.
                                         InferenceCase{R"({"type": "footage", "source": "Red Solid"})",
                                                       LayerTypeFootage, 4}));

TEST(LayerSpecTest, NothingToInferIsRefused)
{
    const SpecRead read = readSpec(R"({"name": "Nothing"})");
    EXPECT_FALSE(read.ok);
    // When nothing can be inferred, the error lists all eight layer types a spec accepts.
    EXPECT_EQ(read.messages, QStringList{QStringLiteral("layers[0].type: a layer needs a \"type\": footage, solid, "
                                                        "text, shape, null, audio, adjustment, precomp")});
}

TEST(LayerSpecTest, MissingCompositionStopsBeforeAnyKey)
{
    const SpecRead read =
        readSpec(R"({"type": "Bogus", "source": "Nope", "index": -5, "what": 1})", Strictness::Strict, 99);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.messages, QStringList{QStringLiteral("layers[0]: composition 99 does not exist")});
    // Every result field keeps its default because no key was read.
    EXPECT_EQ(read.result.layer.type, Layer().type);
    EXPECT_EQ(read.result.index, 0);
    EXPECT_TRUE(read.result.parentSpec.isNull());
    EXPECT_FALSE(read.result.newSolid);

    // An item that is no composition is no target either.
    EXPECT_EQ(readSpec(R"({"type": "null"})", Strictness::Strict, 4).messages,
              QStringList{QStringLiteral("layers[0]: composition 4 does not exist")});
}

TEST(LayerSpecTest, NewSolidsTakeTheirDefaultsFromTheComposition)
{
    // An adjustment layer is made as a solid layer with the adjustment switch on. It gets a new
    // white solid the size of the composition and no source item yet.
    const SpecRead adjustment = readSpec(R"({"type": "adjustment"})");
    ASSERT_TRUE(adjustment.ok) << adjustment.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(adjustment.result.layer.type, LayerTypeSolid);
    EXPECT_TRUE(adjustment.result.layer.switches.adjustment);
    EXPECT_TRUE(adjustment.result.newSolid);
    EXPECT_EQ(adjustment.result.solidColor, QColor(Qt::white));
    EXPECT_EQ(adjustment.result.solidSize, QSize(1280, 720));
    EXPECT_TRUE(adjustment.result.solidName.isEmpty());
    EXPECT_EQ(adjustment.result.layer.source, 0);

    const SpecRead solid = readSpec(R"({"type": "solid"})");
    ASSERT_TRUE(solid.ok);
    EXPECT_TRUE(solid.result.newSolid);
    // A plain new solid defaults to black.
    EXPECT_EQ(solid.result.solidColor, QColor(Qt::black));
    EXPECT_FALSE(solid.result.layer.switches.adjustment);

    const SpecRead red = readSpec(R"({"color": "#ff0000"})");
    ASSERT_TRUE(red.ok);
    EXPECT_EQ(red.result.layer.type, LayerTypeSolid);
    EXPECT_TRUE(red.result.newSolid);
    EXPECT_EQ(red.result.solidColor, QColor(Qt::red));
    EXPECT_EQ(red.result.solidSize, QSize(1280, 720));

    // The solid's own size places the anchor; sizes are rounded.
    const SpecRead sized = readSpec(R"({"type": "solid", "width": 200, "height": 100.4})");
    ASSERT_TRUE(sized.ok);
    EXPECT_EQ(sized.result.solidSize, QSize(200, 100));
    EXPECT_EQ(transformValue(sized.result.layer, "anchorPoint").toPointF(), QPointF(100, 50));
}

TEST(LayerSpecTest, NewSolidSizeIsClampedHeightFirst)
{
    const char* spec = R"({"type": "solid", "width": 0, "height": 40000})";
    const SpecRead lenient = readSpec(spec, Strictness::Lenient);
    EXPECT_TRUE(lenient.ok);
    // Height is checked before width, and each is clamped to 1 to 30000, giving 1 by 30000. A
    // strict read fails on the same values.
    EXPECT_EQ(lenient.messages,
              (QStringList{QStringLiteral("warning: layers[0].height: 40000 is out of range (1 to 30000)"),
                           QStringLiteral("warning: layers[0].width: 0 is out of range (1 to 30000)")}));
    EXPECT_EQ(lenient.result.solidSize, QSize(1, 30000));
    EXPECT_FALSE(readSpec(spec).ok);
}

TEST(LayerSpecTest, SolidWithSourceIsNoNewSolid)
{
    // "color" together with "source" is refused. The layer still uses item 4, and no new solid is
    // made.
    const SpecRead read = readSpec(R"({"type": "solid", "color": "#ff0000", "source": 4})");
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.messages, QStringList{QStringLiteral("layers[0]: \"color\", \"width\" and \"height\" only apply to "
                                                        "a new solid or adjustment layer without \"source\"")});
    EXPECT_FALSE(read.result.newSolid);
    EXPECT_FALSE(read.result.solidColor.isValid());
    EXPECT_EQ(read.result.layer.source, 4);
    // The solid item's size places the anchor.
    EXPECT_EQ(transformValue(read.result.layer, "anchorPoint").toPointF(), QPointF(150, 150));
}

TEST(LayerSpecTest, SourceProblems)
{
    struct Case
    {
        const char* spec;
        QStringList messages;
        Id source;
    };
    // An unknown name gives two lines: the failed lookup, then the type's need for a source. An id
    // is kept as the source even when the item is a folder (1) or does not exist (999). A
    // non-string, non-number source is only a warning before the need for a source.
    const Case cases[] = {
        {R"({"type": "footage", "source": "Nope"})",
         {QStringLiteral("layers[0].source: there is no item named 'Nope'"),
          QStringLiteral("layers[0].source: a footage layer needs a \"source\" item")},
         0},
        // Names are compared exactly.
        {R"({"type": "footage", "source": "clip"})",
         {QStringLiteral("layers[0].source: there is no item named 'clip'"),
          QStringLiteral("layers[0].source: a footage layer needs a \"source\" item")},
         0},
        {R"({"type": "footage", "source": 1})",
         {QStringLiteral("layers[0].source: item 1 cannot be used as a layer")},
         1},
        {R"({"type": "footage", "source": 999})",
         {QStringLiteral("layers[0].source: item 999 cannot be used as a layer")},
         999},
        {R"({"type": "footage", "source": true})",
         {QStringLiteral("warning: layers[0].source: expected an item id or name"),
          QStringLiteral("layers[0].source: a footage layer needs a \"source\" item")},
         0},
        // A precomp still needs its source.
        {R"({"type": "precomp"})", {QStringLiteral("layers[0].source: a precomp layer needs a \"source\" item")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const SpecRead read = readSpec(c.spec, Strictness::Lenient);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.messages, c.messages);
        EXPECT_EQ(read.result.layer.source, c.source);
    }
}

TEST(LayerSpecTest, FolderNamesAreNeverMatched)
{
    // The folder "Shared" comes first in id order; the solid of that name is taken.
    const SpecRead read = readSpec(R"({"source": "Shared"})");
    ASSERT_TRUE(read.ok) << read.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(read.result.layer.source, 6);
    EXPECT_EQ(read.result.layer.type, LayerTypeSolid);
}

TEST(LayerSpecTest, MissingSourceItemIsNotUsedForInferenceOrPlacement)
{
    // Item 999 is unknown, so it gives its own message and cannot help infer the type, which adds
    // a second message.
    const SpecRead read = readSpec(R"({"source": 999})", Strictness::Lenient);
    EXPECT_FALSE(read.ok);
    // Nothing is known about item 999, so the type cannot be inferred.
    ASSERT_EQ(read.messages.size(), 2);
    EXPECT_TRUE(read.messages.at(1).startsWith(QStringLiteral("layers[0].type: a layer needs a \"type\"")));

    const SpecRead typed = readSpec(R"({"type": "footage", "source": 999})", Strictness::Lenient);
    // With no known item size the anchor stays at (0, 0), and with no known length "out" spans the
    // composition to 20.
    EXPECT_EQ(transformValue(typed.result.layer, "anchorPoint").toPointF(), QPointF(0, 0));
    EXPECT_EQ(typed.result.layer.out, 20.0);
}

TEST(LayerSpecTest, TimesFollowTheSource)
{
    struct Case
    {
        const char* spec;
        double in;
        double startTime;
        double out;
    };
    // Music lasts 12 s. With in 2 and stretch 50, the layer plays 12 × 0.5 = 6 s and ends at 8.
    // Stretch -50 gives the same length. A start time alone moves in to 1 and out to 1 + 12 = 13.
    // "Inner" (3 s) with in 1 ends at 4. Sources with no length, and layers with no source, run to
    // the composition's end at 20.
    const Case cases[] = {
        {R"({"source": "Music"})", 0.0, 0.0, 12.0},
        {R"({"source": "Music", "in": 2, "stretch": 50})", 2.0, 2.0, 8.0},
        // Backwards playing takes as long.
        {R"({"source": "Music", "in": 2, "stretch": -50})", 2.0, 2.0, 8.0},
        {R"({"source": "Music", "in": 2, "startTime": 1, "out": 4})", 2.0, 1.0, 4.0},
        // A start time alone starts the layer with its source, which then plays to its end.
        {R"({"source": "Music", "startTime": 1})", 1.0, 1.0, 13.0},
        {R"({"source": "Inner", "startTime": -1, "out": 1})", -1.0, -1.0, 1.0},
        {R"({"source": "Still", "startTime": 1})", 0.0, 1.0, 20.0},
        {R"({"source": "Inner", "in": 1})", 1.0, 1.0, 4.0},
        // Without a source length the layer spans the composition.
        {R"({"source": "Still", "in": 1})", 1.0, 0.0, 20.0},
        {R"({"type": "solid", "in": 3})", 3.0, 0.0, 20.0},
        {R"({"type": "null"})", 0.0, 0.0, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const SpecRead read = readSpec(c.spec);
        EXPECT_TRUE(read.ok) << read.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_DOUBLE_EQ(read.result.layer.in, c.in);
        EXPECT_DOUBLE_EQ(read.result.layer.startTime, c.startTime);
        EXPECT_DOUBLE_EQ(read.result.layer.out, c.out);
    }
    // A stretch of 0 is rejected, and the layer keeps the full 12-second length.
    EXPECT_EQ(readSpec(R"({"source": "Music", "stretch": 0})", Strictness::Lenient).result.layer.out, 12.0);
}

TEST(LayerSpecTest, PlacementCentresTheLayer)
{
    // A null layer has no size, so its anchor stays at (0, 0). Its position is the centre of the
    // 1280-by-720 composition, (640, 360), and the split xPosition matches.
    const SpecRead null = readSpec(R"({"type": "null"})");
    EXPECT_EQ(transformValue(null.result.layer, "anchorPoint").toPointF(), QPointF(0, 0));
    EXPECT_EQ(transformValue(null.result.layer, "position").toPointF(), QPointF(640, 360));
    EXPECT_EQ(transformValue(null.result.layer, "xPosition").toDouble(), 640.0);

    const SpecRead clip = readSpec(R"({"source": "Clip"})");
    // The anchor is half of Clip's 200-by-100 size, so the clip is centred in the composition.
    EXPECT_EQ(transformValue(clip.result.layer, "anchorPoint").toPointF(), QPointF(100, 50));
    EXPECT_EQ(transformValue(clip.result.layer, "position").toPointF(), QPointF(640, 360));

    // A text layer has no source size.
    const SpecRead text = readSpec(R"({"text": "Hi"})");
    EXPECT_EQ(transformValue(text.result.layer, "anchorPoint").toPointF(), QPointF(0, 0));

    // Given values win over the placement, and the split position follows the position given.
    const SpecRead moved = readSpec(R"({"source": "Clip", "position": [100, 200], "anchorPoint": [1, 2]})");
    ASSERT_TRUE(moved.ok) << moved.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(transformValue(moved.result.layer, "position").toPointF(), QPointF(100, 200));
    EXPECT_EQ(transformValue(moved.result.layer, "anchorPoint").toPointF(), QPointF(1, 2));
    EXPECT_EQ(transformValue(moved.result.layer, "xPosition").toDouble(), 100.0);
    EXPECT_EQ(transformValue(moved.result.layer, "yPosition").toDouble(), 200.0);
}

TEST(LayerSpecTest, LinksAreHandedBackRaw)
{
    // Parent and matte are given as a name and an id, and the index as 2.5.
    const SpecRead read = readSpec(R"({"type": "null", "parent": "Title", "matte": 3, "matteType": "luma",
                                      "index": 2.5})");
    ASSERT_TRUE(read.ok) << read.messages.join(QLatin1Char('\n')).toStdString();
    // Links are returned as the raw JSON values for the caller to resolve. The layer's own parent
    // and matte ids stay 0.
    EXPECT_EQ(read.result.parentSpec, QJsonValue(QStringLiteral("Title")));
    EXPECT_EQ(read.result.matteSpec, QJsonValue(3));
    EXPECT_EQ(read.result.layer.parent, 0);
    EXPECT_EQ(read.result.layer.matte, 0);
    EXPECT_EQ(read.result.layer.matteType, TrackMatteTypeLuma);
    // The index 2.5 is rounded to 3.
    EXPECT_EQ(read.result.index, 3);

    // Absent links come back undefined; the matte type is kept even without a matte.
    const SpecRead bare = readSpec(R"({"type": "null", "matteType": "alpha"})");
    ASSERT_TRUE(bare.ok);
    // Absent links are returned as undefined, and the index defaults to 0.
    EXPECT_TRUE(bare.result.parentSpec.isUndefined());
    EXPECT_TRUE(bare.result.matteSpec.isUndefined());
    EXPECT_EQ(bare.result.layer.matteType, TrackMatteTypeAlpha);
    EXPECT_EQ(bare.result.index, 0);
}

TEST(LayerSpecTest, IndexIsRangeChecked)
{
    const SpecRead lenient = readSpec(R"({"type": "null", "index": -5})", Strictness::Lenient);
    EXPECT_TRUE(lenient.ok);
    // The index range is -1 to 1e+06. A value of -5 is clamped to -1.
    EXPECT_EQ(lenient.messages,
              QStringList{QStringLiteral("warning: layers[0].index: -5 is out of range (-1 to 1e+06)")});
    EXPECT_EQ(lenient.result.index, -1);

    const SpecRead strict = readSpec(R"({"type": "null", "index": -5})");
    EXPECT_FALSE(strict.ok);
    // The strict read fails but still stores the clamped index.
    EXPECT_EQ(strict.result.index, -1);
}

TEST(LayerSpecTest, UnknownKeysFailAndAreNeverKept)
{
    const SpecRead strict = readSpec(R"({"type": "null", "separated": true})");
    EXPECT_FALSE(strict.ok);
    ASSERT_EQ(strict.messages.size(), 1);
    // An unknown key fails a strict read. In both modes it is left out of the layer's extra,
    // unlike an unknown effect parameter.
    EXPECT_TRUE(strict.messages.at(0).startsWith(QStringLiteral("layers[0].separated: unknown key; accepted keys: ")));
    EXPECT_TRUE(strict.result.layer.extra.isEmpty());

    const SpecRead lenient = readSpec(R"({"type": "null", "separated": true})", Strictness::Lenient);
    EXPECT_TRUE(lenient.ok);
    EXPECT_TRUE(lenient.result.layer.extra.isEmpty());
}

} // namespace
} // namespace qv::model
