/*
 * Checks the JSON that describeComposition and describeLayer build from project snapshots:
 * frame-rate numbers, frame counts, and which fields are left out. Each helper takes a snapshot
 * from a ProjectBuilder and keeps it in a local for the whole call, because the composition or
 * layer it describes is reached through that snapshot. The helper then looks the item up by id or
 * by layer position and describes it. Brief descriptions carry a fixed set of keys, while detailed
 * ones add a field only when it differs from its default. Most checks therefore compare whole
 * objects, so that stray keys are caught.
 */
#include "effects/built_in_effects.h"
#include "headless/descriptions.h"
#include "model/keyframe.h"
#include "model/shape_schema.h"
#include "model/text_document.h"
#include "support/json_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv::headless;
using qv::model::FrameRate;
using qv::test::jsonObject;
using qv::test::jsonValue;
using qv::test::makeTestLayer;

namespace {

QJsonObject describeOnly(const qv::test::ProjectBuilder& builder, qv::model::Id comp, bool detailed)
{
    const auto snapshot = builder.snapshot();
    return describeComposition(snapshot, *snapshot.itemById(comp), detailed);
}

QJsonObject layerDescription(const qv::test::ProjectBuilder& builder, qv::model::Id comp, int index)
{
    const auto snapshot = builder.snapshot();
    const qv::model::Composition& composition = *snapshot.compositionById(comp);
    // Always asks for the detailed form of the layer at the given position.
    return describeLayer(snapshot, composition, *composition.layers.at(index), true);
}

} // namespace

TEST(Describe, FrameRatesAndFrameCounts)
{
    // Whole rates come out as integers and fractional rates as decimals: 30000 / 1001 = 29.97003
    // shows as 29.97, and 24000 / 1001 = 23.976024 as 23.976.
    EXPECT_EQ(frameRateToJson({30, 1}), QJsonValue(30));
    EXPECT_EQ(frameRateToJson({30000, 1001}), QJsonValue(29.97));
    EXPECT_EQ(frameRateToJson({24000, 1001}), QJsonValue(23.976));
    EXPECT_EQ(frameRateToJson({12500, 1000}), QJsonValue(12.5));

    // Frames are the duration times the rate, rounded up and never below 1: 29.97 × 10 = 299.7
    // gives 300, and 24 × 0.01 = 0.24 and 0 s both give 1. The last two cases pin a tolerance: 25
    // × 1.0000001 overshoots 25 by 2.5e-6 frames and gives 26, while 25 × 1.00000001 overshoots by
    // 2.5e-7 and stays 25.
    const struct
    {
        FrameRate rate;
        double duration;
        qint64 frames;
    } cases[] = {{{30000, 1001}, 10, 300}, {{30, 1}, 10, 300},       {{24, 1}, 0.01, 1},
                 {{24, 1}, 0, 1},          {{25, 1}, 1.0000001, 26}, {{25, 1}, 1.00000001, 25}};
    for (const auto& c : cases) {
        qv::test::ProjectBuilder builder;
        // addComposition returns the composition by reference, so the rate is set in the builder
        // before the snapshot is taken.
        builder.addComposition(1, QStringLiteral("C"), QSize(320, 240), c.duration).frameRate = c.rate;
        const QJsonObject brief = describeOnly(builder, 1, false);
        EXPECT_EQ(brief.value(QLatin1String("frames")).toInteger(), c.frames) << c.duration;
        EXPECT_EQ(brief.value(QLatin1String("frameRate")), frameRateToJson(c.rate));
    }
}

TEST(Describe, CompositionsBriefAndDetailed)
{
    qv::test::ProjectBuilder builder;
    qv::model::Composition& comp = builder.addComposition(4, QStringLiteral("Main"), QSize(640, 360), 2.0000004);
    comp.workArea = {0.5, 1.25};
    builder.addLayer(4, makeTestLayer(qv::model::LayerTypeNull, 5, 0, QStringLiteral("N")));
    // 2.0000004 s is shown as duration 2 but as 61 frames at 30 fps: 60.000012 frames lies past
    // the tolerance and rounds up.
    EXPECT_EQ(describeOnly(builder, 4, false), jsonObject(R"({"id": 4, "name": "Main", "width": 640, "height": 360,
        "frameRate": 30, "duration": 2, "frames": 61, "layerCount": 1})"));

    QJsonObject detailed = describeOnly(builder, 4, true);
    EXPECT_EQ(detailed.value(QLatin1String("background")), QJsonValue("#000000"));
    EXPECT_EQ(detailed.value(QLatin1String("workArea")), jsonValue("[0.5, 1.25]"));
    EXPECT_EQ(detailed.value(QLatin1String("layers")).toArray().size(), 1);
    // With default settings none of these keys appear, even in the detailed form.
    for (const char* key : {"startTimecode", "enableMotionBlur", "hideShy", "draft", "motionBlur", "markers"})
        EXPECT_FALSE(detailed.contains(QLatin1String(key))) << key;

    // Raising adaptiveSampleLimit alone brings in the whole motionBlur object, its default values
    // included.
    comp.adaptiveSampleLimit = 64;
    comp.draft = true;
    comp.startTimecode = 3600;
    // A translucent background is written with alpha first: 128 is 0x80, then 16, 24 and 32 as 10,
    // 18 and 20.
    comp.background = QColor(16, 24, 32, 128);
    // The first expected marker shows that an empty comment, a zero duration and a zero label are
    // each dropped.
    comp.markers = {{1.25, QString(), 0, 0}, {2, QStringLiteral("cut"), 0.5, 3}};
    // Clearing the layers checks that an empty list is still written, as [].
    comp.layers.clear();
    detailed = describeOnly(builder, 4, true);
    EXPECT_EQ(
        detailed.value(QLatin1String("motionBlur")),
        jsonValue(R"({"shutterAngle": 180, "shutterPhase": -90, "samplesPerFrame": 16, "adaptiveSampleLimit": 64})"));
    EXPECT_EQ(detailed.value(QLatin1String("draft")), QJsonValue(true));
    EXPECT_EQ(detailed.value(QLatin1String("startTimecode")), QJsonValue(3600));
    EXPECT_EQ(detailed.value(QLatin1String("background")), QJsonValue("#80101820"));
    EXPECT_EQ(detailed.value(QLatin1String("markers")),
              jsonValue(R"([{"t": 1.25}, {"t": 2, "comment": "cut", "duration": 0.5, "label": 3}])"));
    EXPECT_EQ(detailed.value(QLatin1String("layers")), QJsonValue(QJsonArray()));
}

TEST(Describe, LayersShowOnlyWhatDiffersFromTheDefaults)
{
    qv::test::ProjectBuilder builder;
    builder.addSolid(1, QStringLiteral("Grey"), QSize(8, 8));
    builder.addComposition(2, QStringLiteral("Main"));
    builder.addLayer(2, makeTestLayer(qv::model::LayerTypeSolid, 3, 1));
    // A solid built with the test defaults shows only index, id, name, type, source and in/out.
    EXPECT_EQ(layerDescription(builder, 2, 0), jsonObject(R"({"index": 0, "id": 3, "name": "Grey", "type": "solid",
        "source": {"id": 1, "name": "Grey"}, "in": 0, "out": 10})"));

    // Each non-default field set below must appear, with enum values in lower camel case and out
    // 2.0000004 written as 2.
    qv::model::Layer layer = makeTestLayer(qv::model::LayerTypeNull, 4, 0, QStringLiteral("Busy"));
    layer.in = 1;
    layer.startTime = 0.5;
    layer.out = 2.0000004;
    layer.stretch = -50;
    layer.parent = 3;
    layer.label = 2;
    layer.comment = QStringLiteral("note");
    layer.switches.video = false;
    layer.switches.quality = qv::model::QualityDraft;
    layer.switches.threeD = true; // not one of the described switches
    layer.blendMode = qv::model::BlendModeColorBurn;
    layer.matte = 3;
    layer.matteType = qv::model::TrackMatteTypeLumaInverted;
    layer.preserveTransparency = true;
    layer.autoOrient = qv::model::AutoOrientAlongPath;
    layer.markers = {{1.5, QString(), 0, 0}};
    // Source 99 names no project item, so the description keeps the id and gives an empty name.
    layer.source = 99;
    builder.addLayer(2, layer);
    EXPECT_EQ(layerDescription(builder, 2, 1), jsonObject(R"({"index": 1, "id": 4, "name": "Busy", "type": "null",
        "source": {"id": 99, "name": ""}, "in": 1, "out": 2, "startTime": 0.5, "stretch": -50, "parent": 3,
        "label": 2, "comment": "note", "switches": {"video": false, "quality": "draft"}, "blendMode": "colorBurn",
        "matte": 3, "matteType": "lumaInverted", "preserveTransparency": true, "autoOrient": "alongPath",
        "markers": [{"t": 1.5}]})"));

    // A matte layer without a matte type, and a start time within a nanosecond of the in point, are not shown.
    qv::model::Layer quiet = makeTestLayer(qv::model::LayerTypeNull, 5, 0, QStringLiteral("Quiet"));
    quiet.matte = 3;
    quiet.in = 1;
    quiet.startTime = 1 + 1e-10;
    builder.addLayer(2, quiet);
    const QJsonObject described = layerDescription(builder, 2, 2);
    // None of the five keys may appear for this layer, since it sets no switch and no source.
    for (const char* key : {"matte", "matteType", "startTime", "switches", "source"})
        EXPECT_FALSE(described.contains(QLatin1String(key))) << key;
}

TEST(Describe, TextEffectsMasksContentsAndAnimation)
{
    // Registering the built-in effects lets an effect without its own name show the registry's
    // display name, such as "Gaussian Blur".
    qv::effects::registerBuiltInEffects();
    qv::test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Main"));

    qv::model::Layer text = makeTestLayer(qv::model::LayerTypeText, 2, 0, QStringLiteral("Title"));
    qv::model::TextDocument document;
    // 100 characters is over the limit, so the description keeps 77 characters plus "...", 80 in
    // all.
    document.text = QString(100, QLatin1Char('x'));
    qv::model::setPropertyValue(text.text.properties, u"sourceText", QVariant::fromValue(document));
    qv::model::Effect blur;
    blur.id = 10;
    blur.matchName = QStringLiteral("fy.gaussianBlur");
    qv::model::Effect renamed;
    renamed.id = 11;
    renamed.matchName = QStringLiteral("fy.fastBoxBlur");
    renamed.name = QStringLiteral("Soft");
    renamed.enabled = false;
    qv::model::Effect missing;
    missing.id = 12;
    missing.matchName = QStringLiteral("vendor.gone");
    // A missing effect takes its match name as its name and is flagged "missing".
    missing.missing = true;
    text.effects = {blur, renamed, missing};
    qv::model::Mask mask;
    mask.id = 20;
    mask.name = QStringLiteral("Mask 1");
    mask.mode = qv::model::MaskModeSubtract;
    mask.inverted = true;
    text.masks = {mask};
    qv::model::Property* opacity = text.property(QStringLiteral("transform.opacity"));
    ASSERT_NE(opacity, nullptr);
    qv::model::Keyframe first;
    first.t = 0;
    first.v = 0.0;
    qv::model::Keyframe second;
    second.t = 1;
    second.v = 100.0;
    // Two keyframes put opacity under "animated", written as its dotted path.
    opacity->setKeyframes({first, second});
    qv::model::Property* rotation = text.property(QStringLiteral("transform.rotation"));
    ASSERT_NE(rotation, nullptr);
    // The expression is still listed under "expressions" although it is disabled.
    rotation->expression = QStringLiteral("time * 10");
    rotation->expressionEnabled = false;
    builder.addLayer(1, text);

    qv::model::Layer shape = makeTestLayer(qv::model::LayerTypeShape, 3, 0, QStringLiteral("Shape"));
    qv::model::ShapeNode rectangle = qv::model::schema::makeShapeNode(qv::model::ShapeTypeRectangle, "Box");
    rectangle.id = 31;
    qv::model::ShapeNode fill = qv::model::schema::makeShapeNode(qv::model::ShapeTypeFill, "Paint");
    fill.id = 32;
    qv::model::ShapeNode group = qv::model::schema::makeShapeGroup(QStringLiteral("Group"), {rectangle, fill});
    group.id = 30;
    // Shape contents are described nested, each node with its id, type and name.
    shape.contents = {group};
    builder.addLayer(1, shape);

    const QJsonObject described = layerDescription(builder, 1, 0);
    EXPECT_EQ(described.value(QLatin1String("text")), QJsonValue(QString(77, QLatin1Char('x')) + "..."));
    EXPECT_EQ(described.value(QLatin1String("animated")), jsonValue(R"(["transform.opacity"])"));
    EXPECT_EQ(described.value(QLatin1String("expressions")), jsonValue(R"(["transform.rotation"])"));
    EXPECT_EQ(described.value(QLatin1String("effects")),
              jsonValue(R"([{"id": 10, "name": "Gaussian Blur", "matchName": "fy.gaussianBlur"},
                            {"id": 11, "name": "Soft", "matchName": "fy.fastBoxBlur", "enabled": false},
                            {"id": 12, "name": "vendor.gone", "matchName": "vendor.gone", "missing": true}])"));
    EXPECT_EQ(described.value(QLatin1String("masks")),
              jsonValue(R"([{"id": 20, "name": "Mask 1", "mode": "subtract", "inverted": true}])"));

    EXPECT_EQ(layerDescription(builder, 1, 1).value(QLatin1String("contents")),
              jsonValue(R"([{"id": 30, "type": "group", "name": "Group", "contents": [
                  {"id": 31, "type": "rectangle", "name": "Box"}, {"id": 32, "type": "fill", "name": "Paint"}]}])"));

    // A text of exactly 80 characters stays whole.
    document.text = QString(80, QLatin1Char('y'));
    qv::model::setPropertyValue(text.text.properties, u"sourceText", QVariant::fromValue(document));
    // The second text layer needs its own id; it is the third layer in the composition, so it is
    // read at position 2.
    text.id = 4;
    builder.addLayer(1, text);
    EXPECT_EQ(layerDescription(builder, 1, 2).value(QLatin1String("text")), QJsonValue(document.text));
}
