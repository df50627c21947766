/*
 * Tests the add_masks tool on a composition at 30 fps holding two solid layers and an audio layer.
 * A call resolves the target layers, reads each mask spec (a rectangle, an ellipse, a path, a
 * feather, possibly keyframed), and appends the masks. Its answer lists each layer with its new
 * masks, their names, modes and property path prefixes. Refused calls must leave both the project
 * snapshot and the undo history exactly as they were.
 */
#include "model/composition.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/layer_parts.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"
#include "support/headless_session.h"
#include "support/qt_printers.h"

#include <QJsonArray>

namespace qv::headless::mask_tools_test {
namespace {

using model::Id;
using test::jsonObject;
using test::jsonValue;

// Item and layer ids shared by the fixture, the calls and the expected answers; layer 10 appears
// as "layer": 10 in the answers.
constexpr Id kComp = 1;
constexpr Id kSolidItem = 2;
constexpr Id kAudioItem = 4;
constexpr Id kSolid = 10;
constexpr Id kAudio = 11;
constexpr Id kMasked = 12;

// "Main" at 30 fps: "Solid 1" without masks, an audio layer, and "Solid 2" with one mask of id 7.
test::ProjectBuilder fixture()
{
    test::ProjectBuilder builder;
    // 30 fps makes frame and timecode times convert exactly: frame 45 is 1.5 s and 0:00:00:15 is
    // 0.5 s.
    builder.addComposition(kComp, QStringLiteral("Main")).frameRate = {30, 1};
    builder.addSolid(kSolidItem, QStringLiteral("Grey"), QSize(400, 300), Qt::gray);
    // An audio footage item with no picture size; the layer built on it is the one that masks are
    // refused for.
    builder.addFootage(kAudioItem, QStringLiteral("Song"), QSize(), 10.0, model::FootageKindAudio);
    builder.addLayer(kComp, test::makeTestLayer(model::LayerTypeSolid, kSolid, kSolidItem, QStringLiteral("Solid 1")));
    builder.addLayer(kComp, test::makeTestLayer(model::LayerTypeAudio, kAudio, kAudioItem, QStringLiteral("Song")));
    model::Layer masked = test::makeTestLayer(model::LayerTypeSolid, kMasked, kSolidItem, QStringLiteral("Solid 2"));
    // The existing mask is given id 7 so that a spec asking for id 7 on this layer cannot get it.
    model::Mask existing = model::schema::makeMask(model::PathShape(), QStringLiteral("Mask 1"));
    existing.id = 7;
    masked.masks.append(existing);
    builder.addLayer(kComp, masked);
    return builder;
}

class MaskToolsTest : public test::HeadlessSessionTest
{
protected:
    // Each test starts from a freshly loaded fixture, so masks added by one test do not reach
    // another.
    void SetUp() override { load(fixture()); }

    const model::Layer& layer(Id id) { return *project().snapshot().layerById(kComp, id); }
};

// The rectangle [x, y, w, h] = [100, 50, 200, 80] becomes four corners clockwise from the top
// left, reaching x + w = 300 and y + h = 130. On a layer with no masks, the unnamed mask is called
// "Mask 1" and its mode defaults to "add".
TEST_F(MaskToolsTest, RectangleMaskIsAddedAndDescribed)
{
    const auto result = call("add_masks", R"({"layers": "Solid 1", "masks": {"rect": [100, 50, 200, 80]}})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(layer(kSolid).masks.size(), 1);
    const model::Mask& mask = layer(kSolid).masks.at(0);
    EXPECT_EQ(
        result.value,
        QJsonObject(
            {{"comp", 1},
             {"layers",
              QJsonArray{QJsonObject{
                  {"layer", 10},
                  {"name", "Solid 1"},
                  {"masks", QJsonArray{QJsonObject{{"id", mask.id},
                                                   {"name", "Mask 1"},
                                                   {"mode", "add"},
                                                   {"pathPrefix", QStringLiteral("masks/%1/").arg(mask.id)}}}}}}}}));
    const model::PathShape path = model::propertyOrEmpty(mask.properties, u"path").value.value<model::PathShape>();
    QList<QPointF> corners;
    for (const model::PathVertex& vertex : path.vertices)
        corners.append(vertex.point);
    EXPECT_EQ(corners, QList<QPointF>({{100, 50}, {300, 50}, {300, 130}, {100, 130}}));
    // The whole call makes one history entry.
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Add Masks"));
}

// Both specs go onto layers 12 and 10, in that order. Unnamed masks are numbered after the masks a
// layer already holds: layer 12 has one, so it gets "Mask 2" and "Mask 3", while layer 10 gets
// "Mask 1" and "Mask 2".
TEST_F(MaskToolsTest, UnnamedMasksCountTheLayersMasksAndTimesBecomeSeconds)
{
    const auto result = call("add_masks", R"({"layers": [12, 10], "masks": [
        {"ellipse": [0, 0, 40, 40], "mode": "subtract", "id": 7},
        {"feather": {"keyframes": [{"t": "0:00:01:00", "v": 0}, {"t": {"frame": 45}, "v": 20}]}}]})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QJsonArray layers = result.value.value("layers").toArray();
    ASSERT_EQ(layers.size(), 2);
    QStringList names;
    for (const QJsonValue& described : layers)
        for (const QJsonValue& mask : described.toObject().value("masks").toArray())
            names.append(mask.toObject().value("name").toString());
    EXPECT_EQ(names, QStringList({"Mask 2", "Mask 3", "Mask 1", "Mask 2"}));
    EXPECT_EQ(layers.at(0).toObject().value("masks").toArray().at(0).toObject().value("mode"),
              jsonValue(R"("subtract")"));
    // The spec asked for id 7, which mask 1 of this layer already holds, and the new mask got
    // another id.
    EXPECT_NE(layer(kMasked).masks.at(1).id, 7);

    // The feather keys convert from the timecode 0:00:01:00 to 1 s and from frame 45 to 1.5 s.
    const model::Property& feather = model::propertyOrEmpty(layer(kSolid).masks.at(1).properties, u"feather");
    ASSERT_EQ(feather.keyframes.size(), 2);
    EXPECT_DOUBLE_EQ(feather.keyframes.at(0).t, 1.0);
    EXPECT_DOUBLE_EQ(feather.keyframes.at(1).t, 1.5);
}

// Each call must fail with a message that starts with the given text. The snapshot's shared()
// value must equal the one taken before, including for the "all" case, where an edit to the first
// solid is undone when the audio layer is reached. Duplicate key times are caught after
// conversion: 0:00:00:15 and 0.5 meet, as do 2 and frame 60.
TEST_F(MaskToolsTest, RefusalsChangeNothing)
{
    const QString specMessage =
        QStringLiteral("\"masks\" is a mask spec such as {\"rect\": [x, y, w, h], \"feather\": 20} or a list of them.");
    const struct
    {
        const char* arguments;
        QString message; // a prefix
    } cases[] = {
        {R"({"layers": 10, "masks": []})", specMessage},
        {R"({"layers": 10, "masks": "rect"})", specMessage},
        // The audio layer sits between the solids: the first one is rolled back.
        {R"({"layers": "all", "masks": {"rect": [0, 0, 10, 10]}})", "An audio layer cannot have masks."},
        {R"({"layers": 10, "masks": [{"rect": [0, 0, 10, 10]}, {"rect": [0, 0, 10]}]})",
         "masks[1].rect: expected [x, y, width, height]"},
        {R"({"layers": 10, "masks": {"rect": [0, 0, 10, 10], "shape": "star"}})", "masks.shape"},
        {R"({"layers": 10, "masks": {"feather": {"keyframes": [{"t": "1:zz", "v": 1}]}}})", "masks: "},
        {R"({"layers": 99, "masks": {"rect": [0, 0, 10, 10]}})", "There is no layer"},
        // Two keys at one time, as set_properties refuses them.
        {R"({"layers": 10, "masks": {"rect": [0, 0, 10, 10],
            "feather": {"keyframes": [{"t": "0:00:00:15", "v": 1}, {"t": 0.5, "v": 9}]}}})",
         "masks.feather.keyframes: keys 0 and 1 are both at 0.5 s; give one key per time."},
        {R"({"layers": [12, 10], "masks": [{"rect": [0, 0, 10, 10]}, {"path": {"keyframes": [
            {"t": 1, "v": "M0 0 L10 0 L10 10 Z"}, {"t": 2, "v": "M0 0 L20 0 L20 20 Z"},
            {"t": 1, "v": "M0 0 L30 0 L30 30 Z"}]}}]})",
         "masks[1].path.keyframes: keys 0 and 2 are both at 1 s; give one key per time."},
        {R"({"layers": 10, "masks": {"d": {"keyframes": [
            {"t": 2, "v": "M0 0 L10 0 L10 10 Z"}, {"t": {"frame": 60}, "v": "M0 0 L20 0 L20 20 Z"}]}}})",
         "masks.d.keyframes: keys 0 and 1 are both at 2 s; give one key per time."},
    };
    // Taken once before all the cases, so every case is compared against the untouched fixture.
    const auto before = project().snapshot().shared();
    const QStringList history = project().historyLabels();
    for (const auto& c : cases) {
        const auto result = call("add_masks", c.arguments);
        EXPECT_TRUE(result.error.startsWith(c.message)) << result.error.toStdString();
        EXPECT_EQ(project().snapshot().shared(), before) << c.arguments;
    }
    // Checked after the loop: no refused call added a history entry.
    EXPECT_EQ(project().historyLabels(), history);
}

} // namespace
} // namespace qv::headless::mask_tools_test
