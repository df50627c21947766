/*
 * Tests reading and writing one composition object as JSON. readComposition parses the text, gives
 * the target composition id 4, and runs compositionFromJson with a Reporter that collects messages
 * under the location "items[0].composition" at the chosen strictness. Lenient reads turn bad
 * values into "warning:" messages and keep a default or bounded value, while Strict reads set
 * failed. compositionToJson is checked for the keys it writes and for keeping unknown top-level
 * keys, and a fully set composition must read back unchanged under Strict.
 */
#include "model/file/composition_json.h"

#include "model/composition.h"
#include "model/file/json_reading.h"
#include "model/layer.h"

#include "support/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace qv::model {
namespace {

// Everything one read leaves behind: the composition, the collected messages and the reporter's
// failed flag.
struct CompRead
{
    Composition composition;
    QStringList messages;
    bool failed = false;
};

// A parse error only fails the EXPECT_EQ; QJsonDocument::object() on a failed parse is an empty
// object, so the read still runs as if on "{}".
CompRead readComposition(const char* text, Strictness strictness = Strictness::Lenient)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(QByteArray(text), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    CompRead result;
    // The id is set before the read, and the empty-object test expects 4 afterwards, so the reader
    // does not take an id from the JSON ("id" is not among the accepted keys).
    result.composition.id = 4;
    Reporter reporter;
    reporter.messages = &result.messages;
    reporter.strictness = strictness;
    // This location prefixes every message path, giving for example
    // "items[0].composition.workArea".
    compositionFromJson(object, &result.composition, &reporter, QStringLiteral("items[0].composition"));
    result.failed = reporter.failed;
    return result;
}

TEST(CompositionJson, EmptyObjectReadsDefaultsAndWritesOnlyTheRequiredKeys)
{
    const CompRead result = readComposition("{}");
    EXPECT_TRUE(result.messages.isEmpty());
    const Composition& c = result.composition;
    EXPECT_EQ(c.id, 4);
    EXPECT_EQ(c.size, QSize(1920, 1080));
    EXPECT_EQ(c.frameRate, (FrameRate{30, 1}));
    EXPECT_EQ(c.duration, 10.0);
    EXPECT_EQ(c.background, QColor(Qt::black));
    EXPECT_EQ(c.workArea, (std::pair<double, double>{0.0, 10.0}));
    EXPECT_EQ(c.shutterAngle, 180.0);
    EXPECT_EQ(c.shutterPhase, -90.0);
    EXPECT_EQ(c.samplesPerFrame, 16);
    EXPECT_EQ(c.adaptiveSampleLimit, 128);
    EXPECT_TRUE(c.markers.isEmpty() && c.guides.isEmpty() && c.layers.isEmpty());

    // Motion-blur settings at their defaults, empty markers and guides, and the flags are not
    // written, but "layers" is written even when empty.
    const QJsonObject written = compositionToJson(c);
    // QJsonObject::keys() returns keys in sorted order, so the expected list is alphabetical.
    EXPECT_EQ(written.keys(),
              (QStringList{"background", "duration", "frameRate", "height", "layers", "width", "workArea"}));
    EXPECT_EQ(written.value(QStringLiteral("frameRate")), QJsonValue(QJsonArray{30, 1}));
    EXPECT_EQ(written.value(QStringLiteral("layers")), QJsonValue(QJsonArray()));
}

TEST(CompositionJson, WorkAreaAndRanges)
{
    struct Case
    {
        const char* text;
        std::pair<double, double> workArea;
        QStringList messages;
    };
    // Every malformed workArea gives this one warning and leaves the default span, which runs from
    // 0 to the duration.
    const QString bad = QStringLiteral("warning: items[0].composition.workArea: expected [begin, end]");
    // [3, 3] and [5, 2] show that begin must be strictly below end. The string case falls back to
    // {0, 4}, using the duration of 4 read from the same object. A zero duration is reported
    // against its minimum 1e-06, and the default work area ending at 0.000001 shows the duration
    // was raised to that bound.
    const Case cases[] = {
        {R"({"workArea": [3, 3]})", {0.0, 10.0}, {bad}},
        {R"({"workArea": [5, 2]})", {0.0, 10.0}, {bad}},
        {R"({"workArea": "all", "duration": 4})", {0.0, 4.0}, {bad}},
        {R"({"workArea": [1, 2, 3]})", {0.0, 10.0}, {bad}},
        // Not checked against the duration.
        {R"({"workArea": [-1, 50]})", {-1.0, 50.0}, {}},
        {R"({"duration": 0})",
         {0.0, 0.000001},
         {QStringLiteral("warning: items[0].composition.duration: 0 is out of range (1e-06 to inf)")}},
    };
    for (const Case& c : cases) {
        const CompRead result = readComposition(c.text);
        EXPECT_EQ(result.composition.workArea, c.workArea) << c.text;
        EXPECT_EQ(result.messages, c.messages) << c.text;
    }
}

TEST(CompositionJson, MotionBlurGuidesAndUnknownKeys)
{
    // The input holds samplesPerFrame 1 below its range, an unknown "blades", a mis-cased
    // orientation, a guide that is the bare number 5, an unknown "colour" in a guide, and an
    // unknown top-level "future".
    const CompRead result = readComposition(R"({"motionBlur": {"samplesPerFrame": 1, "blades": 6},
        "guides": [{"orientation": "Vertical", "position": 3}, 5, {"orientation": "vertical", "position": -2.5,
        "colour": "red"}], "future": {"a": 1}})");
    // The messages follow the order in which the reader meets the keys; the bare number 5 in
    // guides produces no message at all.
    EXPECT_EQ(result.messages,
              (QStringList{
                  QStringLiteral("warning: items[0].composition.motionBlur.samplesPerFrame: 1 is out of range (2 to "
                                 "64)"),
                  QStringLiteral("warning: items[0].composition.motionBlur.blades: unknown key; accepted keys: "
                                 "adaptiveSampleLimit, samplesPerFrame, shutterAngle, shutterPhase"),
                  QStringLiteral("warning: items[0].composition.guides[0].orientation: expected one of: horizontal, "
                                 "vertical"),
                  QStringLiteral("warning: items[0].composition.guides[2].colour: unknown key; accepted keys: "
                                 "orientation, position"),
                  QStringLiteral("warning: items[0].composition.future: unknown key; accepted keys: background, "
                                 "draft, duration, enableMotionBlur, frameRate, guides, height, hideShy, layers, "
                                 "markers, motionBlur, startTimecode, width, workArea"),
              }));
    const Composition& c = result.composition;
    // The out-of-range 1 is raised to the lower bound 2 rather than replaced by the default 16.
    EXPECT_EQ(c.samplesPerFrame, 2);
    EXPECT_EQ(c.shutterAngle, 180.0);
    EXPECT_EQ(c.adaptiveSampleLimit, 128);
    // The mis-cased "Vertical" falls back to orientation 1 but keeps position 3, the bare 5
    // becomes {1, 0.0}, and "vertical" reads as 2.
    EXPECT_EQ(c.guides, (QList<Guide>{{1, 3.0}, {1, 0.0}, {2, -2.5}}));

    // The unknown top-level key is written back unchanged, while the unknown nested keys "blades"
    // and "colour" are dropped.
    const QJsonObject written = compositionToJson(c);
    EXPECT_EQ(written.value(QStringLiteral("future")), QJsonValue(QJsonObject{{QStringLiteral("a"), 1}}));
    // Once written, motionBlur carries all four settings, including those still at their defaults.
    EXPECT_EQ(written.value(QStringLiteral("motionBlur")).toObject().keys(),
              (QStringList{"adaptiveSampleLimit", "samplesPerFrame", "shutterAngle", "shutterPhase"}));
    EXPECT_EQ(
        written.value(QStringLiteral("guides")).toArray().at(2).toObject(),
        (QJsonObject{{QStringLiteral("orientation"), QStringLiteral("vertical")}, {QStringLiteral("position"), -2.5}}));

    // Under Strict every one of those is an error.
    EXPECT_TRUE(readComposition(R"({"future": 1})", Strictness::Strict).failed);
}

TEST(CompositionJson, LayerElementsThatAreNotObjects)
{
    // The middle element, 7, is not an object, while both elements around it are valid layers.
    const char* text = R"({"layers": [{"id": 1, "type": "null", "in": 0, "out": 1}, 7,
                                      {"id": 2, "type": "null", "in": 0, "out": 1}]})";
    // Lenient skips the bad element with a warning, so layers[1] holds the layer with id 2.
    const CompRead lenient = readComposition(text);
    EXPECT_FALSE(lenient.failed);
    EXPECT_EQ(lenient.messages,
              QStringList{QStringLiteral("warning: items[0].composition.layers[1]: expected a layer object")});
    ASSERT_EQ(lenient.composition.layers.size(), 2);
    EXPECT_EQ(lenient.composition.layers[0]->id, 1);
    EXPECT_EQ(lenient.composition.layers[1]->id, 2);

    const CompRead strict = readComposition(text, Strictness::Strict);
    EXPECT_TRUE(strict.failed);
    // Under Strict the same message has no "warning: " prefix.
    EXPECT_EQ(strict.messages, QStringList{QStringLiteral("items[0].composition.layers[1]: expected a layer object")});
    // Layers read while the read had failed are left out under Strict.
    ASSERT_EQ(strict.composition.layers.size(), 1);
    EXPECT_EQ(strict.composition.layers[0]->id, 1);
}

TEST(CompositionJson, WrittenCompositionReadsBackTheSame)
{
    // Each field is set to a value the defaults do not have (shutterPhase 0 against -90, a
    // 24000/1001 rate), so a field the writer dropped would show in the comparisons.
    Composition c;
    c.id = 4;
    c.size = QSize(640, 360);
    c.frameRate = {24000, 1001};
    c.duration = 7.5;
    c.startTimecode = 3600.0;
    c.background = QColor(10, 20, 30);
    c.workArea = {1.0, 2.0};
    c.shutterPhase = 0.0;
    c.hideShy = true;
    c.enableMotionBlur = true;
    c.draft = true;
    c.markers = {Marker{}};
    c.markers[0].time = 2.0;
    c.guides = {{2, 12.0}};

    Reporter reporter;
    QStringList messages;
    reporter.messages = &messages;
    reporter.strictness = Strictness::Strict;
    Composition back;
    back.id = 4;
    // The read is Strict, so any key the writer emits that the reader does not accept fails the
    // test through reporter.failed.
    compositionFromJson(compositionToJson(c), &back, &reporter, QStringLiteral("composition"));
    EXPECT_FALSE(reporter.failed) << messages.join('\n').toStdString();
    EXPECT_EQ(back.size, c.size);
    EXPECT_EQ(back.frameRate, c.frameRate);
    EXPECT_EQ(back.duration, c.duration);
    EXPECT_EQ(back.startTimecode, c.startTimecode);
    EXPECT_EQ(back.background, c.background);
    EXPECT_EQ(back.workArea, c.workArea);
    EXPECT_EQ(back.shutterPhase, 0.0);
    EXPECT_TRUE(back.hideShy && back.enableMotionBlur && back.draft);
    EXPECT_EQ(back.markers, c.markers);
    EXPECT_EQ(back.guides, c.guides);
}

} // namespace
} // namespace qv::model
