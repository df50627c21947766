/*
 * Tests addEffectsFromSpec and addMasksFromSpec, which read a JSON object or array and append
 * effects or masks to a layer. Two test effects are registered once per suite: a spot with a point
 * and a layer parameter, and a bounded blur. Each test then resets from fixture. An accepted spec
 * gets fresh consecutive ids, and an undo step labelled by its count. A refused spec returns an
 * empty list and sets a lastError starting with the JSON path at fault, while the snapshot stays
 * the same shared object.
 */
#include "model/document/project.h"

#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/composition.h"
#include "model/layer.h"
#include "model/layer_parts.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"

#include "support/document_fixtures.h"
#include "support/json_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/test_effects.h"

#include <gtest/gtest.h>

#include <QRectF>

namespace qv::model {
namespace project_effect_mask_specs_test {
namespace {

constexpr Id kComp = 1;
constexpr Id kSolidItem = 2;
constexpr Id kOtherComp = 3;
constexpr Id kAudioItem = 5;
constexpr Id kSolid = 10;
constexpr Id kAudio = 11;
// Lives in composition 3, so a layer parameter pointing at it must be refused for a layer in
// composition 1.
constexpr Id kElsewhere = 30;

const QString kSpot = QStringLiteral("test.specs.spot");
const QString kBlur = QStringLiteral("test.specs.blur");

// A spot with a "center" point declared for 1920 x 1080 and a "source" layer parameter.
void registerTestEffects()
{
    core::ParamDescriptor center;
    center.key = QStringLiteral("center");
    center.label = QStringLiteral("Center");
    center.kind = core::ParamKindPoint;
    // The centre of 1920 x 1080. An effect left at this default on a 1280 x 720 layer ends up at
    // (640, 360).
    center.defaultValue = QPointF(960, 540);
    core::ParamDescriptor source;
    source.key = QStringLiteral("source");
    source.label = QStringLiteral("Source");
    source.kind = core::ParamKindLayer;
    source.defaultValue = 0;
    core::EffectDescriptor spot;
    spot.id = kSpot;
    spot.displayName = QStringLiteral("Test Spot");
    spot.category = QStringLiteral("Test");
    spot.params = {center, source};
    effects::EffectRegistry::instance().add(spot, {}, {});
    test::registerBoundedBlur(kBlur, QStringLiteral("Test Spec Blur"));
}

// Composition 1 holds a 1280 x 720 solid (10) carrying one blur (id 50) and an audio layer (11); composition 3
// holds a layer 30 of its own.
ProjectSnapshot fixture()
{
    test::ProjectBuilder builder;
    builder.addComposition(kComp, QStringLiteral("Main"));
    builder.addSolid(kSolidItem, QStringLiteral("Grey"), QSize(1280, 720), Qt::gray);
    builder.addComposition(kOtherComp, QStringLiteral("Other"));
    builder.addFootage(kAudioItem, QStringLiteral("Song"), QSize(), 10.0, FootageKindAudio);
    Layer solid = test::makeTestLayer(LayerTypeSolid, kSolid, kSolidItem, QStringLiteral("Solid"));
    Effect existing;
    existing.id = 50;
    existing.matchName = kBlur;
    // Takes id 50, so a spec asking for 50 cannot keep it.
    solid.effects.append(existing);
    builder.addLayer(kComp, solid);
    builder.addLayer(kComp, test::makeTestLayer(LayerTypeAudio, kAudio, kAudioItem, QStringLiteral("Song")));
    builder.addLayer(kOtherComp, test::makeTestLayer(LayerTypeNull, kElsewhere, 0, QStringLiteral("Far")));
    return builder.snapshot();
}

class ProjectSpecTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite, before any SetUp, so every test sees both effects.
    static void SetUpTestSuite() { registerTestEffects(); }
    void SetUp() override { project.reset(fixture()); }

    const Layer& solid() { return *project.snapshot().layerById(kComp, kSolid); }

    Project project;
};

using test::centerOf;

TEST_F(ProjectSpecTest, EffectsAppendWithNewIdsAndScaledDefaultPoints)
{
    const QJsonValue spec = test::jsonValue(R"([
        {"matchName": "test.specs.spot", "id": 50, "name": "Left", "params": {"center": [10, 20]}},
        {"matchName": "test.specs.spot", "enabled": false, "params": {"source": 10}}])");
    const QList<Id> ids = project.addEffectsFromSpec(kComp, kSolid, spec);
    ASSERT_EQ(ids.size(), 2) << project.lastError().toStdString();
    // New ids are consecutive, and the requested 50 is replaced because the existing blur holds
    // it.
    EXPECT_EQ(ids.at(1), ids.at(0) + 1);
    EXPECT_NE(ids.at(0), 50);
    EXPECT_EQ(project.undoText(), QStringLiteral("Add 2 Effects"));

    const QList<Effect>& effects = solid().effects;
    ASSERT_EQ(effects.size(), 3);
    EXPECT_EQ(effects.at(0).id, 50);
    EXPECT_EQ(effects.at(1).name, QStringLiteral("Left"));
    EXPECT_EQ(centerOf(effects.at(1)), QPointF(10, 20));   // set by the caller: kept
    // (960, 540) scaled by 1280/1920 and 720/1080 gives (640, 360).
    EXPECT_EQ(centerOf(effects.at(2)), QPointF(640, 360)); // left at its default: follows the 1280 x 720 layer
    EXPECT_FALSE(effects.at(2).enabled);

    // A single object is accepted as well as an array, and one effect gets the singular label.
    project.addEffectsFromSpec(kComp, kSolid, test::jsonValue(R"({"matchName": "test.specs.blur"})"));
    EXPECT_EQ(project.undoText(), QStringLiteral("Add Effect"));
}

TEST_F(ProjectSpecTest, EffectRefusalsChangeNothing)
{
    struct Case
    {
        Id layer;
        const char* spec;
        const char* message;
    };
    // Paths name where the fault is: effects[1] is the second array element, and
    // effects.params.size is an unknown parameter. Layer 30 exists, but only in composition 3.
    // Only a prefix of each message is compared.
    const Case cases[] = {
        {kAudio, R"({"matchName": "test.specs.blur"})", "An audio layer cannot have effects."},
        {kSolid, R"({"matchName": "test.specs.spot", "params": {"source": 30}})",
         "effects: 'source' refers to layer 30, which is not in this composition."},
        {kSolid, R"([{"matchName": "test.specs.blur"}, 7])", "effects[1]: expected an effect object"},
        {kSolid, R"("fy.none")", "effects: expected an effect object or an array of them"},
        {kSolid, R"({"matchName": "test.specs.blur", "params": {"radius": 5, "size": 2}})", "effects.params.size"},
        {kSolid, R"({"matchName": "test.specs.blur", "colour": 1})", "effects.colour"},
        {kSolid, R"([{"matchName": "test.specs.blur"}, {"matchName": "vendor.gone"}])",
         "effects[1].matchName: there is no effect 'vendor.gone'"},
        {kSolid, R"({"name": "Nameless"})", "effects.matchName"},
    };
    const ProjectSnapshot before = project.snapshot();
    const QStringList history = project.historyLabels();
    for (const Case& c : cases) {
        QList<QString> messages;
        // The optional message list collects reader problems alongside lastError.
        EXPECT_TRUE(project.addEffectsFromSpec(kComp, c.layer, test::jsonValue(c.spec), &messages).isEmpty()) << c.spec;
        EXPECT_TRUE(project.lastError().startsWith(QString::fromUtf8(c.message))) << project.lastError().toStdString();
        EXPECT_EQ(project.snapshot().shared(), before.shared()) << c.spec;
        // Reader problems reach the caller's list too.
        if (!messages.isEmpty()) {
            // With reader messages present, lastError is exactly those messages joined by
            // newlines.
            EXPECT_EQ(project.lastError(), QStringList(messages).join(u'\n')) << c.spec;
        }
    }
    EXPECT_EQ(project.historyLabels(), history);
}

TEST_F(ProjectSpecTest, MasksAreNamedByCountAndShapedFromRectOrEllipse)
{
    // This first mask keeps its own name.
    ASSERT_EQ(project.addMasksFromSpec(kComp, kSolid, test::jsonValue(R"({"name": "Own"})")).size(), 1);
    const QList<Id> ids = project.addMasksFromSpec(kComp, kSolid, test::jsonValue(R"([
        {"id": 99, "rect": [100, 50, 200, 80], "mode": "subtract"},
        {"rect": [0, 0, 10, 10], "ellipse": [0, 0, 0, 40]},
        {"name": "Kept", "d": "M 0 0 L 10 0 L 10 10 Z"}])"));
    ASSERT_EQ(ids.size(), 3) << project.lastError().toStdString();
    EXPECT_NE(ids.at(0), 99);
    EXPECT_EQ(project.undoText(), QStringLiteral("Add 3 Masks"));

    const QList<Mask>& masks = solid().masks;
    ASSERT_EQ(masks.size(), 4);
    QStringList names;
    for (const Mask& mask : masks)
        names.append(mask.name);
    // Unnamed masks are named by their position in the layer's list after adding, so they become
    // Mask 2 and Mask 3 behind "Own".
    EXPECT_EQ(names, QStringList({"Own", "Mask 2", "Mask 3", "Kept"}));
    EXPECT_EQ(masks.at(1).mode, MaskModeSubtract);

    const PathShape rect = propertyOrEmpty(masks.at(1).properties, u"path").value.value<PathShape>();
    QList<QPointF> corners;
    for (const PathVertex& vertex : rect.vertices)
        corners.append(vertex.point);
    // rect is [x, y, width, height]: [100, 50, 200, 80] gives corners from (100, 50) to (300,
    // 130), starting top-left and going clockwise.
    EXPECT_EQ(corners, QList<QPointF>({{100, 50}, {300, 50}, {300, 130}, {100, 130}}));
    EXPECT_TRUE(rect.closed);
    // The ellipse wins over the rectangle, and a zero width still gives four vertices.
    const PathShape ellipse = propertyOrEmpty(masks.at(2).properties, u"path").value.value<PathShape>();
    EXPECT_EQ(ellipse, PathShape::fromEllipse(QRectF(0, 0, 0, 40)));
    EXPECT_EQ(ellipse.vertices.size(), 4);
}

TEST_F(ProjectSpecTest, MaskRefusalsChangeNothing)
{
    struct Case
    {
        Id layer;
        const char* spec;
        const char* message;
    };
    const Case cases[] = {
        {kAudio, R"({"rect": [0, 0, 10, 10]})", "An audio layer cannot have masks."},
        {kSolid, R"({"rect": [0, 0, 10]})", "masks.rect: expected [x, y, width, height]"},
        {kSolid, R"([{"rect": [0, 0, 10, 10]}, "oval"])", "masks[1]: expected a mask object"},
        {kSolid, R"(3)", "masks: expected a mask object or an array of them"},
        {kSolid, R"({"mode": "multiply"})", "masks.mode"},
        {kSolid, R"({"feather": {"keyframes": [{"t": 0, "v": 1}], "value": "x"}})", "masks.feather"},
    };
    // No loop case may publish anything, so each is checked against this one snapshot.
    const ProjectSnapshot before = project.snapshot();
    for (const Case& c : cases) {
        EXPECT_TRUE(project.addMasksFromSpec(kComp, c.layer, test::jsonValue(c.spec)).isEmpty()) << c.spec;
        EXPECT_TRUE(project.lastError().startsWith(QString::fromUtf8(c.message))) << project.lastError().toStdString();
        EXPECT_EQ(project.snapshot().shared(), before.shared()) << c.spec;
    }
}

} // namespace
} // namespace project_effect_mask_specs_test
} // namespace qv::model
