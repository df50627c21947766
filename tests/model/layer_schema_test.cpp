/*
 * Tests the schema tables and the record factories built on them. transformSchema is checked entry
 * by entry, and makeLayer across every layer type and an unknown one. The text layer's default
 * document is covered, along with the PropertyMeta objects that records share with the tables.
 * makeProperties, makeTransformProperties, layerTypeDisplayName, makeMask, makeTextDocument and
 * makeTextProperties each get a test. The last test builds all the tables from several threads at
 * once in a fresh process and checks that every thread sees the same entry objects.
 */
#include "model/layer_schema.h"

#include "model/layer.h"
#include "model/path_shape.h"
#include "model/shape_schema.h"
#include "model/text_document.h"
#include "model/text_schema.h"

#include "support/property_ids.h"
#include "support/qt_printers.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

namespace qv::model::schema {
namespace {

TEST(LayerSchemaTest, TransformEntriesInOrderWithTheirRanges)
{
    // One row per transform entry, compared by index, so the entry order is tested along with the
    // values.
    struct Case
    {
        const char* id;
        const char* displayName;
        ValueType type;
        QVariant defaultValue;
        bool spatial;
        double sliderMin;
        double sliderMax;
        const char* unit;
    };
    const Case cases[] = {
        {"anchorPoint", "Anchor Point", ValueTypeVec2, QPointF(0, 0), true, 0, 1920, "px"},
        {"position", "Position", ValueTypeVec2, QPointF(0, 0), true, 0, 1920, "px"},
        {"xPosition", "X Position", ValueTypeScalar, 0.0, false, 0, 1920, "px"},
        {"yPosition", "Y Position", ValueTypeScalar, 0.0, false, 0, 1080, "px"},
        {"scale", "Scale", ValueTypeVec2, QPointF(100, 100), false, 0, 200, "%"},
        {"rotation", "Rotation", ValueTypeAngle, 0.0, false, -360, 360, "\u00B0"},
        {"opacity", "Opacity", ValueTypePercent, 100.0, false, 0, 100, "%"},
    };
    const QList<PropertyMetaPtr>& entries = transformSchema();
    // The table must hold exactly these seven entries.
    ASSERT_EQ(entries.size(), std::size(cases));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const PropertyMeta& meta = *entries.at(i);
        const Case& c = cases[i];
        SCOPED_TRACE(c.id);
        EXPECT_EQ(meta.id, QString::fromLatin1(c.id));
        EXPECT_EQ(meta.displayName, QString::fromLatin1(c.displayName));
        EXPECT_EQ(meta.valueType, c.type);
        EXPECT_EQ(meta.defaultValue, c.defaultValue);
        EXPECT_EQ(meta.spatial, c.spatial);
        // Every transform entry is animatable and shows one decimal place.
        EXPECT_TRUE(meta.animatable);
        EXPECT_EQ(meta.decimals, 1);
        EXPECT_EQ(meta.sliderMin, c.sliderMin);
        EXPECT_EQ(meta.sliderMax, c.sliderMax);
        EXPECT_EQ(meta.unit, QString::fromUtf8(c.unit));
    }
    // Only opacity is bounded.
    EXPECT_TRUE(std::isinf(entries.at(0)->min) && std::isinf(entries.at(0)->max));
    EXPECT_EQ(entries.at(6)->min, 0.0);
    EXPECT_EQ(entries.at(6)->max, 100.0);
}

TEST(LayerSchemaTest, EveryLayerTypeGetsTransformTimeRemapAndAudio)
{
    // The loop relies on the layer type values from Footage to Audio being contiguous.
    for (int type = LayerTypeFootage; type <= LayerTypeAudio; ++type) {
        SCOPED_TRACE(type);
        // A new layer has id 0, an empty name and a stretch of 100.
        const Layer layer = makeLayer(type);
        EXPECT_EQ(layer.type, type);
        EXPECT_EQ(layer.id, 0);
        EXPECT_TRUE(layer.name.isEmpty());
        EXPECT_EQ(layer.stretch, 100.0);
        EXPECT_EQ(propertyIds(layer.transform),
                  QStringList({"anchorPoint", "position", "xPosition", "yPosition", "scale", "rotation", "opacity"}));

        // Every layer carries a time remap property, but it starts disabled, at 0 s with three
        // decimals.
        EXPECT_EQ(layer.timeRemap.id(), QStringLiteral("timeRemap"));
        EXPECT_EQ(layer.timeRemap.value, QVariant(0.0));
        EXPECT_EQ(layer.timeRemap.meta().decimals, 3);
        EXPECT_EQ(layer.timeRemap.meta().sliderMax, 60.0);
        EXPECT_EQ(layer.timeRemap.meta().unit, QStringLiteral("s"));
        EXPECT_FALSE(layer.timeRemapEnabled);

        // Audio holds only levels: a vec2 at 0 dB, bounded to -192..24 with a narrower -48..12
        // slider.
        ASSERT_EQ(propertyIds(layer.audio), QStringList({"levels"}));
        const PropertyMeta& levels = layer.audio.at(0).meta();
        EXPECT_EQ(levels.displayName, QStringLiteral("Audio Levels"));
        EXPECT_EQ(layer.audio.at(0).value, QVariant(QPointF(0, 0)));
        EXPECT_EQ(levels.min, -192.0);
        EXPECT_EQ(levels.max, 24.0);
        EXPECT_EQ(levels.sliderMin, -48.0);
        EXPECT_EQ(levels.sliderMax, 12.0);
        EXPECT_EQ(levels.unit, QStringLiteral("dB"));

        // The video switch is off only on audio layers, and text properties exist only on text
        // layers.
        EXPECT_EQ(layer.switches.video, type != LayerTypeAudio);
        EXPECT_TRUE(layer.switches.audio);
        EXPECT_EQ(layer.text.properties.isEmpty(), type != LayerTypeText);
        EXPECT_TRUE(layer.masks.isEmpty() && layer.effects.isEmpty() && layer.contents.isEmpty());
    }
}

TEST(LayerSchemaTest, UnknownLayerTypeIsStoredWithoutExtras)
{
    // A type value outside the known set is kept as given. Such a layer gets the default extras:
    // video on, no text properties, the seven transform properties.
    const Layer layer = makeLayer(42);
    EXPECT_EQ(int(layer.type), 42);
    EXPECT_TRUE(layer.switches.video);
    EXPECT_TRUE(layer.text.properties.isEmpty());
    EXPECT_EQ(layer.transform.size(), 7);
}

TEST(LayerSchemaTest, TextLayerStartsWithAnEmptyDefaultDocument)
{
    const Layer layer = makeLayer(LayerTypeText);
    // The text layer's properties match a fresh build from textSchema, in the same order.
    EXPECT_EQ(propertyIds(layer.text.properties), propertyIds(makeProperties(textSchema())));
    const Property* source = findProperty(layer.text.properties, u"sourceText");
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->value.canConvert<TextDocument>());
    const TextDocument document = source->value.value<TextDocument>();
    EXPECT_TRUE(document.text.isEmpty());
    EXPECT_TRUE(document.runs.isEmpty());
    EXPECT_FALSE(document.isBoxText());
    const CharacterStyle& style = document.style;
    // The default style: 72-point white Arial Regular, fill on, black stroke of width 1 turned
    // off, metric kerning, and both scales at 100 percent.
    EXPECT_EQ(style.font, QStringLiteral("Arial"));
    EXPECT_EQ(style.fontStyle, QStringLiteral("Regular"));
    EXPECT_EQ(style.fontSize, 72.0);
    EXPECT_EQ(style.fill, QColor(Qt::white));
    EXPECT_TRUE(style.fillEnabled);
    EXPECT_EQ(style.stroke, QColor(Qt::black));
    EXPECT_FALSE(style.strokeEnabled);
    EXPECT_EQ(style.strokeWidth, 1.0);
    EXPECT_FALSE(style.strokeOverFill);
    EXPECT_EQ(style.kerning, KerningMetrics);
    EXPECT_EQ(style.verticalScale, 100.0);
    EXPECT_EQ(style.horizontalScale, 100.0);
    EXPECT_FALSE(style.fauxBold || style.fauxItalic || style.allCaps || style.smallCaps || style.superscript ||
                 style.subscript);
}

TEST(LayerSchemaTest, LayersShareTheirEntryObjects)
{
    const Layer first = makeLayer(LayerTypeSolid);
    const Layer second = makeLayer(LayerTypeText);
    ASSERT_EQ(first.transform.size(), second.transform.size());
    for (qsizetype i = 0; i < first.transform.size(); ++i) {
        // Records point at the schema's own PropertyMeta objects, so two layers share each entry,
        // and both share it with transformSchema.
        EXPECT_EQ(first.transform.at(i).metaPtr.get(), second.transform.at(i).metaPtr.get());
        EXPECT_EQ(first.transform.at(i).metaPtr.get(), transformSchema().at(i).get());
    }
    EXPECT_EQ(first.timeRemap.metaPtr.get(), second.timeRemap.metaPtr.get());
    EXPECT_EQ(first.audio.at(0).metaPtr.get(), second.audio.at(0).metaPtr.get());
    // The text schema's entries are shared in the same way between makeTextProperties and
    // makeLayer.
    EXPECT_EQ(makeTextProperties(TextDocument()).at(0).metaPtr.get(), second.text.properties.at(0).metaPtr.get());
}

TEST(LayerSchemaTest, MakePropertiesHoldsDefaultsAndNothingElse)
{
    const QList<Property> properties = makeProperties(transformSchema());
    ASSERT_EQ(properties.size(), transformSchema().size());
    for (const Property& property : properties) {
        SCOPED_TRACE(property.id().toStdString());
        // A fresh property holds the entry's default, has no keys and no expression text, keeps
        // expressions enabled and is not marked modified.
        EXPECT_EQ(property.value, property.meta().defaultValue);
        EXPECT_TRUE(property.keyframes.isEmpty());
        EXPECT_TRUE(property.expression.isEmpty());
        EXPECT_TRUE(property.expressionEnabled);
        EXPECT_FALSE(property.isModified());
    }
    // An empty schema gives an empty list.
    EXPECT_TRUE(makeProperties({}).isEmpty());
}

TEST(LayerSchemaTest, TransformPropertiesTakeAnchorAndPosition)
{
    // The anchor and position come from the arguments. The separate x and y positions copy the
    // position's components, and the remaining entries keep their defaults.
    const QList<Property> properties = makeTransformProperties(QPointF(10, 20), QPointF(960, 540));
    EXPECT_EQ(findProperty(properties, u"anchorPoint")->value, QVariant(QPointF(10, 20)));
    EXPECT_EQ(findProperty(properties, u"position")->value, QVariant(QPointF(960, 540)));
    EXPECT_EQ(findProperty(properties, u"xPosition")->value, QVariant(960.0));
    EXPECT_EQ(findProperty(properties, u"yPosition")->value, QVariant(540.0));
    EXPECT_EQ(findProperty(properties, u"scale")->value, QVariant(QPointF(100, 100)));
    EXPECT_EQ(findProperty(properties, u"opacity")->value, QVariant(100.0));
}

TEST(LayerSchemaTest, LayerTypeDisplayNames)
{
    const std::pair<int, const char*> cases[] = {
        {LayerTypeFootage, "Footage"},
        {LayerTypeSolid, "Solid"},
        {LayerTypeText, "Text"},
        {LayerTypeShape, "Shape Layer"},
        {LayerTypeNull, "Null"},
        {LayerTypeAudio, "Audio"},
        {-1, ""},
        {6, ""},
    };
    // The -1 and 6 rows show that a value outside the listed types gets an empty name.
    for (const auto& [type, name] : cases)
        EXPECT_EQ(layerTypeDisplayName(type), QString::fromLatin1(name)) << type;
}

TEST(LayerSchemaTest, MaskStartsYellowAddingWithTheGivenPath)
{
    const PathShape path = PathShape::fromRect(QRectF(0, 0, 100, 50));
    const Mask mask = makeMask(path, QStringLiteral("Mask 1"));
    // A new mask has id 0, an opaque (255, 204, 0) colour and Add mode, and is neither inverted
    // nor locked.
    EXPECT_EQ(mask.id, 0);
    EXPECT_EQ(mask.name, QStringLiteral("Mask 1"));
    EXPECT_EQ(mask.color, QColor(255, 204, 0));
    EXPECT_EQ(mask.color.alpha(), 255);
    EXPECT_EQ(mask.mode, MaskModeAdd);
    EXPECT_FALSE(mask.inverted);
    EXPECT_FALSE(mask.locked);
    // The four mask properties come in this order, and the given path goes into the first.
    ASSERT_EQ(propertyIds(mask.properties), QStringList({"path", "feather", "opacity", "expansion"}));
    EXPECT_EQ(mask.properties.at(0).value.value<PathShape>(), path);
    EXPECT_EQ(mask.properties.at(0).meta().displayName, QStringLiteral("Mask Path"));
    // The entry's default stays the empty closed path.
    const PathShape empty = mask.properties.at(0).meta().defaultValue.value<PathShape>();
    EXPECT_TRUE(empty.vertices.isEmpty());
    EXPECT_TRUE(empty.closed);

    // The entries' bounds hold when values are stored.
    QList<Property> properties = mask.properties;
    // feather's components are clamped separately, -5 to 0 and 40000 to 32000, and expansion is
    // clamped to -32000. The sliders cover a smaller range than these bounds.
    EXPECT_TRUE(setPropertyValue(properties, u"feather", QPointF(-5, 40000)));
    EXPECT_EQ(properties.at(1).value, QVariant(QPointF(0, 32000)));
    EXPECT_TRUE(setPropertyValue(properties, u"expansion", -50000.0));
    EXPECT_EQ(properties.at(3).value, QVariant(-32000.0));
    EXPECT_EQ(properties.at(3).meta().sliderMin, -100.0);
    EXPECT_EQ(properties.at(1).meta().sliderMax, 250.0);
}

TEST(LayerSchemaTest, TextDocumentAndTextPropertiesCarryWhatTheyAreGiven)
{
    CharacterStyle style;
    style.font = QStringLiteral("DejaVu Sans");
    style.fontSize = 24;
    // makeTextDocument keeps the text and style it is given, and adds no runs, a default paragraph
    // style and no box.
    const TextDocument document = makeTextDocument(QStringLiteral("Hello"), style);
    EXPECT_EQ(document.text, QStringLiteral("Hello"));
    EXPECT_EQ(document.style, style);
    EXPECT_TRUE(document.runs.isEmpty());
    EXPECT_EQ(document.paragraph, ParagraphStyle());
    EXPECT_FALSE(document.isBoxText());

    const QList<Property> properties = makeTextProperties(document);
    // The document is stored as the sourceText value.
    EXPECT_EQ(findProperty(properties, u"sourceText")->value.value<TextDocument>(), document);
    // The entry default is untouched by the value stored.
    EXPECT_EQ(properties.at(0).meta().defaultValue.value<TextDocument>(), TextDocument());
}

// In a fresh process several threads make records at once, so the tables are first built under contention;
// every thread must see the same entry objects.
TEST(SchemaTablesTest, ThreadsBuildingAtOnceShareTheSameEntries)
{
    // Collects, in a fixed order, the entry pointers of every record kind: a text layer with its
    // transform, audio, text and time remap, a mask, one shape node per shape type name, and a
    // text animator with all its property ids plus its first selector. Two fingerprints are equal
    // only when every record uses the same entry objects.
    const auto fingerprint = [] {
        std::vector<const void*> pointers;
        const auto add = [&pointers](const QList<Property>& properties) {
            for (const Property& property : properties)
                pointers.push_back(property.metaPtr.get());
        };
        const Layer layer = makeLayer(LayerTypeText);
        add(layer.transform);
        add(layer.audio);
        add(layer.text.properties);
        pointers.push_back(layer.timeRemap.metaPtr.get());
        add(makeMask(PathShape(), QString()).properties);
        for (int kind = 0; kind < shapeTypeNames().size(); ++kind)
            add(makeShapeNode(kind, QString()).properties);
        const TextAnimator animator = makeTextAnimator(QString(), textAnimatorPropertyIds());
        add(animator.properties);
        add(animator.selectors.at(0).properties);
        pointers.push_back(blendModeMeta().get());
        return pointers;
    };

    // The current style is saved so it can be restored once the check is done.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style re-runs this test alone in a new process, where no table exists yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // EXPECT_EXIT runs the block in a child process. Exit code 0 means the eight thread
    // fingerprints are non-empty and identical, and also equal a fingerprint taken on the main
    // thread after all threads joined.
    EXPECT_EXIT(
        {
            constexpr int kThreads = 8;
            std::vector<std::vector<const void*>> results(kThreads);
            std::latch start(kThreads);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i) {
                // The latch holds each thread until all eight arrive, so the first builds of the
                // tables run at the same time. i is captured by value, so each thread writes only
                // its own slot in results.
                threads.emplace_back([&, i] {
                    start.arrive_and_wait();
                    results[i] = fingerprint();
                });
            }
            for (std::thread& thread : threads)
                thread.join();
            bool same = !results[0].empty();
            for (const auto& result : results)
                same = same && result == results[0];
            same = same && fingerprint() == results[0];
            std::exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Restoring the saved style keeps this test's choice from changing later death tests.
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
} // namespace qv::model::schema
