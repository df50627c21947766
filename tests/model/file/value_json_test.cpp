/*
 * Tests the conversion between model property values and JSON. valueToJson writes a QVariant
 * according to a PropertyMeta, readValue and valueFromJson read it back, and the gradient, path
 * and marker helpers handle those compound values directly. Each test builds a meta with metaOf or
 * gradientTypeMeta, converts, and checks the compact JSON text, the value read back and the exact
 * list of messages a ReadLog collected. Every message starts with the path given to the reader,
 * with "warning: " in front when the read still succeeds. Failed reads are also checked to leave
 * their output value or path as it was.
 */
#include "model/file/value_json.h"

#include "model/file/json_reading.h"
#include "model/gradient.h"
#include "model/marker.h"
#include "model/path_shape.h"
#include "model/property_meta.h"
#include "model/text_document.h"

#include "support/json_checks.h"
#include "support/model_json_fixtures.h"
#include "support/qt_printers.h"

#include <QJsonDocument>
#include <QVariant>
#include <QVector3D>

#include <gtest/gtest.h>

namespace qv::model {
namespace {

using test::jsonValue;
using test::ReadLog;

// The value as the one element of an array, so a bare number or string is written as well.
std::string jsonTextInArray(const QJsonValue& value)
{
    // Compact output has no spaces, so every expected text in the cases below has to be written
    // without whitespace, as in "[[10,-20.5]]".
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// A meta with only the value type set; range, integer flag and choice names keep their defaults
// unless a test sets them.
PropertyMeta metaOf(ValueType type)
{
    PropertyMeta meta;
    meta.valueType = type;
    return meta;
}

// Ids are the written names and labels are also accepted on read, so index 1 writes as "radial"
// and reads back from "radial" or "radial glow".
PropertyMeta gradientTypeMeta()
{
    PropertyMeta meta = metaOf(ValueTypeEnum);
    meta.choiceIds = {QStringLiteral("linear"), QStringLiteral("radial")};
    meta.choiceLabels = {QStringLiteral("Linear"), QStringLiteral("Radial Glow")};
    return meta;
}

// Each vertex lists point, in tangent and out tangent in that order: vertex 0 has out tangent (5,
// 2.5) and vertex 1 has in tangent (-5, 0). Tests also pre-fill targets with it to show that a
// failed read changed nothing.
PathShape curvedPath()
{
    PathShape path;
    path.closed = false;
    path.vertices = {{QPointF(0, 0), QPointF(0, 0), QPointF(5, 2.5)},
                     {QPointF(10, 0), QPointF(-5, 0), QPointF(0, 0)},
                     {QPointF(10, 10), QPointF(0, 0), QPointF(0, 0)}};
    return path;
}

// Each case is written, compared with its expected text when one is given, then read back under
// Strictness::Strict; the read must succeed without any message and give a value of the same meta
// type that compares equal.
TEST(ValueJsonTest, EveryValueTypeRoundTrips)
{
    TextDocument document;
    document.text = QStringLiteral("Hello");
    document.style.fontSize = 36;
    // 0.61 and, in the cases below, 0.001 are not whole multiples of 1/255, so these colours only
    // round-trip if the written form keeps more than eight bits per channel.
    document.style.fill = QColor::fromRgbF(0.2f, 0.4f, 0.61f);
    document.paragraph.align = ParagraphAlignCenter;

    Gradient gradient(QColor(255, 255, 255), QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.4f));
    // Inserting at index 1 puts the half-transparent red stop between the white stop at 0 and the
    // other stop at 1, giving three stops.
    gradient.stops.insert(1, GradientStop{0.25, QColor(255, 0, 0, 128)});

    struct Case
    {
        PropertyMeta meta;
        QVariant value;
        const char* expectedJson; // empty when the form is checked elsewhere
    };
    // The marker's fields are time, comment, duration and label, so Marker{1.5, "cue", 2, 3}
    // writes t 1.5, comment "cue", duration 2 and label 3; QJsonObject sorts keys, hence the
    // alphabetical text. The layer id is a qint64 so the meta-type check below catches a read that
    // returns a double.
    const Case cases[] = {
        {metaOf(ValueTypeScalar), 12.5, "[12.5]"},
        {metaOf(ValueTypeAngle), -45.0, "[-45]"},
        {metaOf(ValueTypePercent), 50.0, "[50]"},
        {metaOf(ValueTypeVec2), QPointF(10, -20.5), "[[10,-20.5]]"},
        {metaOf(ValueTypeVec3), QVector3D(1, 2.5f, -3), "[[1,2.5,-3]]"},
        {metaOf(ValueTypeColor), QColor(255, 0, 0, 128), R"(["#80ff0000"])"},
        {metaOf(ValueTypeColor), QColor::fromRgbF(0.3f, 0.001f, 1.0f), ""},
        {metaOf(ValueTypeBool), true, "[true]"},
        {gradientTypeMeta(), 1, R"(["radial"])"},
        {metaOf(ValueTypePath), QVariant::fromValue(curvedPath()), ""},
        {metaOf(ValueTypeText), QVariant::fromValue(document), ""},
        {metaOf(ValueTypeGradient), QVariant::fromValue(gradient), ""},
        {metaOf(ValueTypeMarker), QVariant::fromValue(Marker{1.5, QStringLiteral("cue"), 2, 3}),
         R"([{"comment":"cue","duration":2,"label":3,"t":1.5}])"},
        {metaOf(ValueTypeLayer), QVariant(qint64(42)), "[42]"},
        {metaOf(ValueTypeCustom), QVariantMap{{QStringLiteral("a"), 1.0}, {QStringLiteral("b"), QStringLiteral("x")}},
         R"([{"a":1,"b":"x"}])"},
    };
    for (const Case& c : cases) {
        const QJsonValue json = valueToJson(c.value, c.meta);
        const std::string text = jsonTextInArray(json);
        // Only the first character is tested, so an empty expectation skips the text comparison
        // and leaves just the round trip.
        if (*c.expectedJson) {
            EXPECT_EQ(text, c.expectedJson);
        }
        ReadLog read(Strictness::Strict);
        QVariant back;
        EXPECT_TRUE(readValue(json, c.meta, &back, &read.reporter, QStringLiteral("v"))) << text;
        EXPECT_TRUE(read.messages.isEmpty()) << text << ' ' << read.messages.join(QStringLiteral("; ")).toStdString();
        // Checked before equality because QVariant can compare numbers of different types as
        // equal, for example a double 42 against the qint64 layer id.
        EXPECT_EQ(back.metaType(), c.value.metaType()) << text;
        EXPECT_TRUE(back == c.value) << text;
    }
}

// A stored value of a neighbouring type is converted to the meta's type before writing: a QPoint
// becomes the [x, y] array, a hex colour string comes out unchanged and an int is written as a
// plain number.
TEST(ValueJsonTest, StoredValuesOfAnotherTypeAreConvertedBeforeWriting)
{
    EXPECT_EQ(valueToJson(QPoint(3, 4), metaOf(ValueTypeVec2)), QJsonValue(QJsonArray{3, 4}));
    EXPECT_EQ(valueToJson(QString::fromLatin1("#00ff00"), metaOf(ValueTypeColor)),
              QJsonValue(QStringLiteral("#00ff00")));
    EXPECT_EQ(valueToJson(7, metaOf(ValueTypeScalar)), QJsonValue(7));
}

// Every malformed form must fail even under the default, non-strict ReadLog, give exactly one
// message "<path>: <description>" without the "warning: " prefix, set reporter.failed and leave
// the output untouched. A Vec2 would take one number for both components, but a one-element array
// is refused; -1, a string and 1e300 are all refused as layer ids.
TEST(ValueJsonTest, WrongFormsAreErrorsWithTheValueDescription)
{
    struct Case
    {
        ValueType type;
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {ValueTypeScalar, R"("x")", "expected a number, got a string"},
        {ValueTypePercent, "null", "expected a number, got null"},
        {ValueTypeVec2, "[1]", "expected [x, y] (or one number for both), got an array"},
        {ValueTypeVec2, "true", "expected [x, y] (or one number for both), got a boolean"},
        {ValueTypeVec3, "[1, 2]", "expected [x, y, z], got an array"},
        {ValueTypeVec3, R"([1, 2, "3"])", "expected [x, y, z], got an array"},
        {ValueTypeColor, "5", R"(expected a colour ("#rrggbb", "#aarrggbb" or [r,g,b,a] in 0..1), got a number)"},
        {ValueTypeColor, "[2, 0, 0]",
         R"(expected a colour ("#rrggbb", "#aarrggbb" or [r,g,b,a] in 0..1), got an array)"},
        {ValueTypeBool, "1", "expected true or false, got a number"},
        {ValueTypeText, "5", "expected a text document object or a string, got a number"},
        {ValueTypeGradient, "{}", R"(expected an array of {"pos", "color"} stops, got an object)"},
        {ValueTypeMarker, "[]", "expected a marker object, got an array"},
        {ValueTypeLayer, "-1", "expected a layer id (0 = none), got a number"},
        {ValueTypeLayer, R"("3")", "expected a layer id (0 = none), got a string"},
        {ValueTypeLayer, "1e300", "expected a layer id (0 = none), got a number"},
        {ValueTypePath, "5",
         R"(expected a path object {"closed","vertices","inTangents","outTangents"} or an SVG path string)"},
    };
    for (const Case& c : cases) {
        ReadLog read; // errors even when reading leniently
        // Pre-filled with a string so that any write to the output on failure would show in the
        // last check.
        QVariant out(QStringLiteral("untouched"));
        EXPECT_FALSE(readValue(jsonValue(c.json), metaOf(c.type), &out, &read.reporter, QStringLiteral("fill.v")))
            << c.json;
        EXPECT_EQ(read.messages, QList<QString>{QStringLiteral("fill.v: ") + QString::fromUtf8(c.message)}) << c.json;
        EXPECT_TRUE(read.reporter.failed);
        EXPECT_EQ(out, QVariant(QStringLiteral("untouched"))) << c.json;
    }
}

TEST(ValueJsonTest, UnknownValueTypeFailsSilentlyAndWritesNull)
{
    // Reading fails with no message at all, so only the false return tells a caller; writing gives
    // JSON null.
    const PropertyMeta meta = metaOf(ValueType(14));
    ReadLog read;
    QVariant out;
    EXPECT_FALSE(readValue(QJsonValue(1), meta, &out, &read.reporter, QStringLiteral("v")));
    EXPECT_TRUE(read.messages.isEmpty());
    EXPECT_EQ(valueToJson(1, meta), QJsonValue(QJsonValue::Null));
}

// Range and integer rules of the meta are applied on read by adjusting the value and warning, not
// by failing. A single number for a Vec2 fills both components and each is checked on its own, so
// 150 gives two warnings and the point (100, 100).
TEST(ValueJsonTest, NumbersAreCheckedAgainstTheEntry)
{
    PropertyMeta vec2 = metaOf(ValueTypeVec2);
    vec2.min = 0;
    vec2.max = 100;
    ReadLog read;
    QVariant out;
    EXPECT_TRUE(readValue(QJsonValue(150), vec2, &out, &read.reporter, QStringLiteral("p")));
    EXPECT_EQ(out.toPointF(), QPointF(100, 100));
    EXPECT_EQ(read.messages, (QList<QString>{QStringLiteral("warning: p: 150 is out of range (0 to 100)"),
                                             QStringLiteral("warning: p: 150 is out of range (0 to 100)")}));

    // The second component is checked first.
    read.messages.clear();
    EXPECT_TRUE(readValue(jsonValue("[150, -5]"), vec2, &out, &read.reporter, QStringLiteral("p")));
    EXPECT_EQ(out.toPointF(), QPointF(100, 0));
    EXPECT_EQ(read.messages, (QList<QString>{QStringLiteral("warning: p: -5 is out of range (0 to 100)"),
                                             QStringLiteral("warning: p: 150 is out of range (0 to 100)")}));

    PropertyMeta count = metaOf(ValueTypeScalar);
    count.integer = true;
    // With integer set, halves round away from zero (2.5 to 3, -2.5 to -3) and the value stays a
    // double.
    EXPECT_TRUE(readValue(QJsonValue(2.5), count, &out, &read.reporter, QStringLiteral("n")));
    EXPECT_EQ(out, QVariant(3.0));
    EXPECT_TRUE(readValue(QJsonValue(-2.5), count, &out, &read.reporter, QStringLiteral("n")));
    EXPECT_EQ(out, QVariant(-3.0));

    // Layer ids round the same way but come out as qint64; none of these adjustments sets
    // reporter.failed.
    EXPECT_TRUE(readValue(QJsonValue(2.5), metaOf(ValueTypeLayer), &out, &read.reporter, QStringLiteral("l")));
    EXPECT_EQ(out, QVariant(qint64(3)));
    EXPECT_FALSE(read.reporter.failed);
}

// valueFromJson has no reporter: anything readValue would only warn about makes it fail, the text
// carries no path prefix, several messages are joined with "; ", and the output keeps its old
// value on failure. Null output and error pointers are accepted when only validity matters.
TEST(ValueJsonTest, ValueFromJsonIsStrictAndGivesBareMessages)
{
    PropertyMeta percent = metaOf(ValueTypePercent);
    percent.min = 0;
    percent.max = 100;
    QVariant out(-1.0);
    QString error;
    EXPECT_FALSE(valueFromJson(QJsonValue(150), percent, &out, &error));
    EXPECT_EQ(error, QStringLiteral("150 is out of range (0 to 100)"));
    EXPECT_EQ(out, QVariant(-1.0));

    PropertyMeta vec2 = percent;
    vec2.valueType = ValueTypeVec2;
    EXPECT_FALSE(valueFromJson(QJsonValue(150), vec2, &out, &error));
    EXPECT_EQ(error, QStringLiteral("150 is out of range (0 to 100); 150 is out of range (0 to 100)"));

    // On success the output is replaced; 40 from a JSON integer comes out as the double 40.0.
    EXPECT_TRUE(valueFromJson(QJsonValue(40), percent, &out, &error));
    EXPECT_EQ(out, QVariant(40.0));
    EXPECT_TRUE(valueFromJson(QJsonValue(40), percent, nullptr, nullptr));

    EXPECT_FALSE(valueFromJson(QJsonValue(QStringLiteral("x")), percent, &out, &error));
    EXPECT_EQ(error, QStringLiteral("expected a number, got a string"));

    // A string is a document with every other field at its default.
    EXPECT_TRUE(valueFromJson(QJsonValue(QStringLiteral("Title")), metaOf(ValueTypeText), &out, &error));
    TextDocument expected;
    expected.text = QStringLiteral("Title");
    EXPECT_TRUE(out.value<TextDocument>() == expected);
}

// Names are taken as ids exactly ("RADIAL" and "Radial" are refused) or as labels in any case
// ("RADIAL GLOW" is taken). Numbers are taken as indexes only when whole and inside the choice
// count, so 1.0 works while 1.5, -1, 2 and 5e9 fail, as do booleans and null.
TEST(ValueJsonTest, EnumerationsByNameLabelOrIndex)
{
    const PropertyMeta meta = gradientTypeMeta();
    struct Case
    {
        const char* json;
        int index; // -1: refused
    };
    const Case cases[] = {
        {R"("radial")", 1},
        {R"("linear")", 0},
        {R"("RADIAL GLOW")", 1},
        {R"("radial glow")", 1},
        {"1", 1},
        {"0", 0},
        {"1.0", 1},
        {R"("Radial")", -1},
        {R"("RADIAL")", -1},
        {"1.5", -1},
        {"-1", -1},
        {"2", -1},
        {"true", -1},
        {"null", -1},
        {"5e9", -1},
    };
    for (const Case& c : cases) {
        ReadLog read;
        QVariant out;
        const bool ok = readValue(jsonValue(c.json), meta, &out, &read.reporter, QStringLiteral("type"));
        EXPECT_EQ(ok, c.index >= 0) << c.json;
        if (c.index >= 0) {
            EXPECT_EQ(out, QVariant(c.index)) << c.json;
            EXPECT_TRUE(read.messages.isEmpty()) << c.json;
        } else {
            // The refusal lists the ids, not the labels, whatever form the input had.
            EXPECT_EQ(read.messages, QList<QString>{QStringLiteral("type: expected one of: linear, radial")}) << c.json;
        }
    }

    // Without ids the labels are the names; without any names any index of 0 or more is taken.
    PropertyMeta labelsOnly = metaOf(ValueTypeEnum);
    // With no ids, index 1 writes as its label "On", "on" reads back case-insensitively, and the
    // refusal lists the labels.
    labelsOnly.choiceLabels = {QStringLiteral("Off"), QStringLiteral("On")};
    EXPECT_EQ(valueToJson(1, labelsOnly), QJsonValue(QStringLiteral("On")));
    QVariant out;
    QString error;
    EXPECT_TRUE(valueFromJson(QJsonValue(QStringLiteral("on")), labelsOnly, &out, &error));
    EXPECT_EQ(out, QVariant(1));
    EXPECT_FALSE(valueFromJson(QJsonValue(QStringLiteral("maybe")), labelsOnly, &out, &error));
    EXPECT_EQ(error, QStringLiteral("expected one of: Off, On"));

    const PropertyMeta unnamed = metaOf(ValueTypeEnum);
    // With neither ids nor labels there is no upper bound to check, so 7 is taken as it stands.
    EXPECT_TRUE(valueFromJson(QJsonValue(7), unnamed, &out, &error));
    EXPECT_EQ(out, QVariant(7));

    // An index with no name, even -1, is written as the bare number, so writing an enum never
    // fails.
    EXPECT_EQ(valueToJson(5, meta), QJsonValue(5));
    EXPECT_EQ(valueToJson(-1, meta), QJsonValue(-1));
}

// Stop reading is lenient and still returns true. A position of 2 is clamped to 1 with a warning,
// the non-object "x" becomes a stop at 0 in black without any message, a missing pos defaults to
// 0, a colour may be [r, g, b] in 0..1, and an unknown key only warns. Writing gives hex strings,
// with alpha in front when the colour is not opaque, as "#00ff0000" for transparent red shows.
TEST(ValueJsonTest, GradientStopsAreReadWithDefaultsAndRanges)
{
    ReadLog read;
    Gradient gradient;
    EXPECT_TRUE(gradientFromJson(jsonValue(R"([{"pos": 2, "color": "#ff0000"}, "x", {"color": [0, 0, 1], "w": 1}])"),
                                 &gradient, &read.reporter, QStringLiteral("colors")));
    ASSERT_EQ(gradient.stops.size(), 3);
    EXPECT_EQ(gradient.stops.at(0), (GradientStop{1.0, QColor(255, 0, 0)}));
    EXPECT_EQ(gradient.stops.at(1), (GradientStop{0.0, QColor(Qt::black)}));
    EXPECT_EQ(gradient.stops.at(2), (GradientStop{0.0, QColor::fromRgbF(0, 0, 1)}));
    EXPECT_EQ(read.messages, (QList<QString>{QStringLiteral("warning: colors[0].pos: 2 is out of range (0 to 1)"),
                                             QStringLiteral("warning: colors[2].w: unknown key; accepted keys: "
                                                            "color, pos")}));
    EXPECT_EQ(gradientToJson(Gradient(QColor(Qt::white), QColor(255, 0, 0, 0))),
              jsonValue(R"([{"pos": 0, "color": "#ffffff"}, {"pos": 1, "color": "#00ff0000"}])").toArray());
}

TEST(ValueJsonTest, PathObjectsAreReadAndWritten)
{
    ReadLog read;
    PathShape path;
    EXPECT_TRUE(
        pathFromJson(jsonValue(R"({"vertices": [[0, 0], [10, 0]]})"), &path, &read.reporter, QStringLiteral("p")));
    EXPECT_TRUE(path.closed);
    EXPECT_EQ(path, PathShape::fromPoints({QPointF(0, 0), QPointF(10, 0)}, true));

    // Straight paths leave the tangents out.
    EXPECT_EQ(pathToJson(PathShape::fromPoints({QPointF(1, 2), QPointF(3, 4)}, false)),
              jsonValue(R"({"closed": false, "vertices": [[1, 2], [3, 4]]})"));
    // One non-zero tangent is enough for both tangent arrays to be written, each with one entry
    // per vertex.
    EXPECT_EQ(pathToJson(curvedPath()), jsonValue(R"({"closed": false, "vertices": [[0, 0], [10, 0], [10, 10]],
        "inTangents": [[0, 0], [-5, 0], [0, 0]], "outTangents": [[5, 2.5], [0, 0], [0, 0]]})"));
    EXPECT_TRUE(read.messages.isEmpty());
}

// Each bad object fails with a single error and the target still equals curvedPath() afterwards. A
// tangent array of the wrong length is reported at the path itself; a malformed point is reported
// as vertices[i] even when it sits in inTangents or outTangents.
TEST(ValueJsonTest, BadPathObjectsAreErrorsAndLeaveThePathAlone)
{
    struct Case
    {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"vertices": [[0, 0], [1, 0], [2, 0]], "inTangents": [[0, 0], [0, 0]]})",
         "mask.path: inTangents / outTangents must have one entry per vertex"},
        {R"({"vertices": [[0, 0]], "outTangents": []})",
         "mask.path: inTangents / outTangents must have one entry per vertex"},
        {R"({"vertices": [[0, 0], [1, 0], [2, 0]], "outTangents": [[0, 0], [0, 0], [1]]})",
         "mask.path.vertices[2]: expected [x, y]"},
        {R"({"vertices": [[0, 0], "a"]})", "mask.path.vertices[1]: expected [x, y]"},
        {R"({"vertices": [[0, 0]], "inTangents": [[0, "0"]]})", "mask.path.vertices[0]: expected [x, y]"},
    };
    for (const Case& c : cases) {
        ReadLog read;
        PathShape path = curvedPath();
        EXPECT_FALSE(pathFromJson(jsonValue(c.json), &path, &read.reporter, QStringLiteral("mask.path"))) << c.json;
        EXPECT_EQ(read.messages, QList<QString>{QString::fromUtf8(c.message)}) << c.json;
        EXPECT_EQ(path, curvedPath()) << c.json;
    }

    // An unknown key is reported, never kept; under Strict it fails the read.
    ReadLog strict(Strictness::Strict);
    PathShape path;
    EXPECT_FALSE(
        pathFromJson(jsonValue(R"({"vertices": [], "bogus": 1})"), &path, &strict.reporter, QStringLiteral("p")));
    EXPECT_EQ(strict.messages, QList<QString>{QStringLiteral(
                                   "p.bogus: unknown key; accepted keys: closed, inTangents, outTangents, vertices")});
}

// A string is read as SVG path data: "M0 0 L10 0 L10 10 Z" gives three vertices, closed by Z. The
// data must hold exactly one sub-path; an empty string and a lone move-to both count as zero, and
// data not starting with M reports the parser's own message with its character position.
TEST(ValueJsonTest, PathsFromSvgDataNeedExactlyOneSubPath)
{
    ReadLog read;
    PathShape path;
    EXPECT_TRUE(
        pathFromJson(QJsonValue(QStringLiteral("M0 0 L10 0 L10 10 Z")), &path, &read.reporter, QStringLiteral("p")));
    EXPECT_TRUE(path.closed);
    EXPECT_EQ(path.vertices.size(), 3);
    EXPECT_EQ(path.vertices.at(2).point, QPointF(10, 10));
    EXPECT_TRUE(read.messages.isEmpty());

    struct Case
    {
        const char* data;
        const char* message;
    };
    const Case cases[] = {
        {"M0 0 L10 0 M20 0 L30 0", "p: the path data must have exactly one sub-path (it has 2)"},
        {"", "p: the path data must have exactly one sub-path (it has 0)"},
        {"M 10 10", "p: the path data must have exactly one sub-path (it has 0)"},
        {"L 10 10", "p: invalid SVG path data: path data must start with M at character 1"},
    };
    for (const Case& c : cases) {
        ReadLog bad;
        PathShape kept = curvedPath();
        EXPECT_FALSE(pathFromJson(QJsonValue(QString::fromUtf8(c.data)), &kept, &bad.reporter, QStringLiteral("p")))
            << c.data;
        EXPECT_EQ(bad.messages, QList<QString>{QString::fromUtf8(c.message)}) << c.data;
        EXPECT_EQ(kept, curvedPath()) << c.data;
    }
}

// markersFromJson reads the array under one key of an ObjectReader. Results are sorted by time
// with equal times kept in file order ("a" before "c" at 5). Non-object elements are dropped with
// a warning, unknown keys warn, and out-of-range fields are clamped with a warning, so every
// problem here is a warning only.
TEST(ValueJsonTest, MarkerListsAreSortedStablyAndSkipBadElements)
{
    const QJsonObject json = jsonValue(R"({"markers": [
        {"t": 5, "comment": "a"}, {"t": 1, "comment": "b"}, "x", {"t": 5, "comment": "c", "color": 2},
        {"t": 3, "duration": -1, "label": 1000.4}
    ], "wrong": {}})")
                                 .toObject();
    ReadLog read;
    ObjectReader reader(&json, QStringLiteral("layers[0]"), &read.reporter);
    const QList<Marker> markers = markersFromJson(reader, QStringLiteral("markers"));
    QStringList comments;
    for (const Marker& marker : markers)
        comments.append(marker.comment);
    EXPECT_EQ(comments, (QStringList{QStringLiteral("b"), QString(), QStringLiteral("a"), QStringLiteral("c")}));
    // The element at t 3 ends up second: duration -1 is clamped to 0 and label 1000.4 to 1000.
    EXPECT_EQ(markers.at(1), (Marker{3, QString(), 0, 1000}));
    EXPECT_EQ(read.messages,
              (QList<QString>{
                  QStringLiteral("warning: layers[0].markers[2]: expected a marker object"),
                  QStringLiteral(
                      "warning: layers[0].markers[3].color: unknown key; accepted keys: comment, duration, label, t"),
                  QStringLiteral("warning: layers[0].markers[4].duration: -1 is out of range (0 to inf)"),
                  QStringLiteral("warning: layers[0].markers[4].label: 1000.4 is out of range (0 to 1000)"),
              }));

    read.messages.clear();
    // An absent key gives an empty list and no message; a key that holds a non-array gives an
    // empty list and a warning.
    EXPECT_TRUE(markersFromJson(reader, QStringLiteral("absent")).isEmpty());
    EXPECT_TRUE(read.messages.isEmpty());
    EXPECT_TRUE(markersFromJson(reader, QStringLiteral("wrong")).isEmpty());
    EXPECT_EQ(read.messages,
              QList<QString>{QStringLiteral("warning: layers[0].wrong: expected an array, got an object")});
    // Reading a key marks it accepted on the reader even when it is absent.
    EXPECT_TRUE(reader.accepted.contains(QStringLiteral("absent")));
}

TEST(ValueJsonTest, MarkersWriteOnlyWhatDiffersFromTheDefault)
{
    // Only t is always written; comment, duration and label appear only when they differ from the
    // default, and the list is written in input order, not sorted.
    EXPECT_EQ(markerToJson(Marker{}), jsonValue(R"({"t": 0})").toObject());
    EXPECT_EQ(markersToJson({Marker{2, QStringLiteral("x"), 0, 0}, Marker{1, QString(), 0.5, 2}}),
              jsonValue(R"([{"t": 2, "comment": "x"}, {"t": 1, "duration": 0.5, "label": 2}])").toArray());
}

} // namespace
} // namespace qv::model
