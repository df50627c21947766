/*
 * Checks the JSON reading helpers: a Reporter that turns errors and warnings into message lines
 * and a failed flag, an ObjectReader that reads typed keys of one object under a dotted location
 * with fallbacks, and the free helpers for colours, points, frame rates, lists of objects,
 * property numbers and type names. ReadLog pairs a Reporter with the message list the tests
 * compare. Every ObjectReader read records its key as accepted, whether present or not, and
 * checkUnknownKeys must come after the reads, since it reports each key of the object that no read
 * asked for. Under Strict every warning becomes an error and fails the reporter.
 */
#include "model/file/json_reading.h"

#include "model/property_meta.h"
#include "model/vocabulary.h"

#include "support/model_json_fixtures.h"
#include "support/qt_printers.h"

#include <QJsonDocument>
#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::model {
namespace {

using test::ReadLog;

// Parses the text as a JSON document and takes its top-level object; text that fails to parse or
// holds no object gives an empty object.
QJsonObject parseObject(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Errors are written as "location: message" and warnings get a "warning: " prefix in front of
// that; an empty location leaves the bare message.
TEST(JsonReadingTest, ReporterLinesCarryLocationAndWarningPrefix)
{
    ReadLog lenient;
    lenient.reporter.error(QStringLiteral("items[2].composition.width"),
                           QStringLiteral("expected a number, got a string"));
    lenient.reporter.warning(QStringLiteral("items[0].foo"), QStringLiteral("unknown key"));
    lenient.reporter.error(QString(), QStringLiteral("bare"));
    EXPECT_EQ(lenient.messages,
              (QList<QString>{QStringLiteral("items[2].composition.width: expected a number, got a string"),
                              QStringLiteral("warning: items[0].foo: unknown key"), QStringLiteral("bare")}));
    EXPECT_TRUE(lenient.reporter.failed);

    ReadLog lenientWarningOnly;
    lenientWarningOnly.reporter.warning(QStringLiteral("a"), QStringLiteral("w"));
    // A warning alone leaves failed unset while Lenient, whereas under Strict a warning is written
    // like an error, without the prefix, and fails.
    EXPECT_FALSE(lenientWarningOnly.reporter.failed);

    ReadLog strict(Strictness::Strict);
    strict.reporter.warning(QStringLiteral("a"), QStringLiteral("w"));
    EXPECT_EQ(strict.messages, QList<QString>{QStringLiteral("a: w")});
    EXPECT_TRUE(strict.reporter.failed);
}

TEST(JsonReadingTest, WithoutMessageListErrorsStillFailAndWarningsLeaveNoTrace)
{
    // With no message list set, a Reporter still tracks failure; its default strictness acts as
    // Lenient, so the warning does not fail it.
    Reporter lenient;
    lenient.warning(QStringLiteral("a"), QStringLiteral("w"));
    EXPECT_FALSE(lenient.failed);
    lenient.error(QStringLiteral("a"), QStringLiteral("e"));
    EXPECT_TRUE(lenient.failed);

    Reporter strict;
    strict.strictness = Strictness::Strict;
    const QJsonObject json = parseObject(R"({"n": "x"})");
    ObjectReader reader(&json, QString(), &strict);
    // A string where a number is wanted gives the fallback 7; under Strict that type warning
    // counts as an error and sets failed.
    EXPECT_EQ(reader.number(QStringLiteral("n"), 7), 7);
    EXPECT_TRUE(strict.failed);
}

TEST(JsonReadingTest, LocationsJoinKeysWithDots)
{
    Reporter reporter;
    const QJsonObject json;
    // An empty location yields the key alone; otherwise location and key are joined with a dot, so
    // a nested reader can pass its full path down.
    EXPECT_EQ(ObjectReader(&json, QString(), &reporter).location(QStringLiteral("settings")),
              QStringLiteral("settings"));
    EXPECT_EQ(ObjectReader(&json, QStringLiteral("settings.labels[1]"), &reporter).location(QStringLiteral("color")),
              QStringLiteral("settings.labels[1].color"));
}

TEST(JsonReadingTest, KeyReadersGiveValuesFallbacksAndWarnings)
{
    const QJsonObject json = parseObject(R"({
        "num": 2.5, "nul": null, "flag": true, "flagNum": 1, "text": "hi", "textNum": 3,
        "col": "#ff0000", "colBad": "nonsense", "arr": [1], "arrObj": {}, "obj": {"a": 1}, "objArr": [],
        "mode": "multiply", "modeNum": 3, "modeCase": "Normal"
    })");
    ReadLog read;
    ObjectReader reader(&json, QStringLiteral("layer"), &read.reporter);

    EXPECT_EQ(reader.number(QStringLiteral("num"), 0), 2.5);
    // An absent key gives the fallback without any message, unlike the wrong-form keys below.
    EXPECT_EQ(reader.number(QStringLiteral("absent"), 4), 4);
    // null is present, and a wrong form.
    EXPECT_EQ(reader.number(QStringLiteral("nul"), 9), 9);
    EXPECT_TRUE(reader.boolean(QStringLiteral("flag"), false));
    // A number is not taken as a boolean: 1 gives the fallback false and a warning.
    EXPECT_FALSE(reader.boolean(QStringLiteral("flagNum"), false));
    EXPECT_EQ(reader.string(QStringLiteral("text"), QString()), QStringLiteral("hi"));
    // Nor is a number turned into text; the fallback "fb" is returned.
    EXPECT_EQ(reader.string(QStringLiteral("textNum"), QStringLiteral("fb")), QStringLiteral("fb"));
    EXPECT_EQ(reader.color(QStringLiteral("col"), QColor(Qt::blue)), QColor(255, 0, 0));
    // Text that does not parse as a colour keeps the fallback blue.
    EXPECT_EQ(reader.color(QStringLiteral("colBad"), QColor(Qt::blue)), QColor(Qt::blue));

    // The array starts with a value of its own, so a successful read, which replaces it with [1],
    // can be told from a failed one, which leaves it as it was.
    QJsonArray array{QStringLiteral("untouched")};
    EXPECT_TRUE(reader.array(QStringLiteral("arr"), &array));
    EXPECT_EQ(array, QJsonArray{1});
    EXPECT_FALSE(reader.array(QStringLiteral("arrObj"), &array));
    // An absent array returns false yet writes no message; the list below has no entry for it.
    EXPECT_FALSE(reader.array(QStringLiteral("absentArray"), &array));
    // After the two failed reads the array still holds the [1] from the first read.
    EXPECT_EQ(array, QJsonArray{1});

    QJsonObject object;
    EXPECT_TRUE(reader.object(QStringLiteral("obj"), &object));
    EXPECT_EQ(object.value(QStringLiteral("a")).toInt(), 1);
    EXPECT_FALSE(reader.object(QStringLiteral("objArr"), &object));

    // choice returns the index of the matching name, here the multiply blend mode.
    EXPECT_EQ(reader.choice(QStringLiteral("mode"), 0, blendModeNames()), int(BlendModeMultiply));
    // Only the name text is taken: the number 3 and the differently cased "Normal" both give the
    // fallback 1.
    EXPECT_EQ(reader.choice(QStringLiteral("modeNum"), 1, blendModeNames()), 1);
    EXPECT_EQ(reader.choice(QStringLiteral("modeCase"), 1, blendModeNames()), 1);

    // The choice warning lists every name of the table, joined by commas.
    const QString blendList = QStringLiteral("expected one of: ") + blendModeNames().join(QStringLiteral(", "));
    // Messages come in the order of the reads, each under "layer." plus its key, and absent keys
    // add none.
    EXPECT_EQ(
        read.messages,
        (QList<QString>{
            QStringLiteral("warning: layer.nul: expected a number, got null"),
            QStringLiteral("warning: layer.flagNum: expected true or false, got a number"),
            QStringLiteral("warning: layer.textNum: expected a string, got a number"),
            QStringLiteral(R"(warning: layer.colBad: expected a colour ("#rrggbb", "#aarrggbb" or [r,g,b,a] in 0..1))"),
            QStringLiteral("warning: layer.arrObj: expected an array, got an object"),
            QStringLiteral("warning: layer.objArr: expected an object, got an array"),
            QStringLiteral("warning: layer.modeNum: ") + blendList,
            QStringLiteral("warning: layer.modeCase: ") + blendList,
        }));
    // Every problem above was a warning, so the lenient reporter has not failed.
    EXPECT_FALSE(read.reporter.failed);
}

TEST(JsonReadingTest, NumbersOutOfRangeAreClampedWithAWarning)
{
    // Each value lies outside the range passed as the last two arguments of number().
    const QJsonObject json = parseObject(R"({"opacity": 150, "low": -3, "half": 0.5, "big": 1e16})");
    ReadLog lenient;
    ObjectReader reader(&json, QString(), &lenient.reporter);
    // Out-of-range values are clamped to the nearest bound: 150 to 100, and -3 to 0 on the next
    // line.
    EXPECT_EQ(reader.number(QStringLiteral("opacity"), 0, 0, 100), 100);
    EXPECT_EQ(reader.number(QStringLiteral("low"), 0, 0, 100), 0);
    // The lower bound need not be 0: 0.5 under a range of 0.75 to 1 becomes 0.75.
    EXPECT_EQ(reader.number(QStringLiteral("half"), 0, 0.75, 1), 0.75);
    EXPECT_EQ(reader.number(QStringLiteral("big"), 0, 0, 1e15), 1e15);
    // The value and bounds are printed as numbers in the message; 1e16 and 1e15 appear as "1e+16"
    // and "1e+15".
    EXPECT_EQ(lenient.messages, (QList<QString>{
                                    QStringLiteral("warning: opacity: 150 is out of range (0 to 100)"),
                                    QStringLiteral("warning: low: -3 is out of range (0 to 100)"),
                                    QStringLiteral("warning: half: 0.5 is out of range (0.75 to 1)"),
                                    QStringLiteral("warning: big: 1e+16 is out of range (0 to 1e+15)"),
                                }));
    EXPECT_FALSE(lenient.reporter.failed);

    ReadLog strict(Strictness::Strict);
    ObjectReader strictReader(&json, QString(), &strict.reporter);
    // Under Strict the clamped value is still returned, but the message loses the warning prefix
    // and the reporter fails.
    EXPECT_EQ(strictReader.number(QStringLiteral("opacity"), 0, 0, 100), 100);
    EXPECT_EQ(strict.messages, QList<QString>{QStringLiteral("opacity: 150 is out of range (0 to 100)")});
    EXPECT_TRUE(strict.reporter.failed);
}

TEST(JsonReadingTest, UnknownKeysAreKeptUnderLenientAndFailUnderStrict)
{
    const QJsonObject json = parseObject(R"({"name": "a", "foo": 1, "Bar": [2], "zeta": 0})");
    // Reads three absent-or-present keys and asks for "name" twice.
    const auto readKeys = [&json](ObjectReader& reader) {
        reader.string(QStringLiteral("name"), QString());
        reader.number(QStringLiteral("zeta"), 0);
        reader.number(QStringLiteral("alpha"), 0); // asked for but absent: still listed
        reader.string(QStringLiteral("name"), QString());
    };
    // The accepted keys in the message are sorted, unlike the accepted list itself.
    const QString accepted = QStringLiteral("unknown key; accepted keys: alpha, name, zeta");

    ReadLog lenient;
    ObjectReader lenientReader(&json, QStringLiteral("items[0]"), &lenient.reporter);
    readKeys(lenientReader);
    // accepted keeps the keys in the order first asked for, each once, though "name" was read
    // twice.
    EXPECT_EQ(lenientReader.accepted,
              (QStringList{QStringLiteral("name"), QStringLiteral("zeta"), QStringLiteral("alpha")}));
    // extra already holds "foo" and another key: an unknown key overwrites a same-named entry and
    // leaves the others in place.
    QJsonObject extra{{QStringLiteral("foo"), QStringLiteral("old")}, {QStringLiteral("kept"), true}};
    lenientReader.checkUnknownKeys(&extra);
    // Keys come in the object's order, which sorts upper case first.
    EXPECT_EQ(lenient.messages, (QList<QString>{QStringLiteral("warning: items[0].Bar: ") + accepted,
                                                QStringLiteral("warning: items[0].foo: ") + accepted}));
    EXPECT_FALSE(lenient.reporter.failed);
    // After the check "foo" carries the object's 1 rather than "old", "Bar" is added and "kept"
    // stays.
    EXPECT_EQ(extra, parseObject(R"({"foo": 1, "Bar": [2], "kept": true})"));

    ReadLog strict(Strictness::Strict);
    ObjectReader strictReader(&json, QStringLiteral("items[0]"), &strict.reporter);
    readKeys(strictReader);
    QJsonObject strictExtra;
    // Under Strict the unknown keys are errors and are not copied into the extra object, which
    // stays empty.
    strictReader.checkUnknownKeys(&strictExtra);
    EXPECT_EQ(strict.messages, (QList<QString>{QStringLiteral("items[0].Bar: ") + accepted,
                                               QStringLiteral("items[0].foo: ") + accepted}));
    EXPECT_TRUE(strict.reporter.failed);
    EXPECT_TRUE(strictExtra.isEmpty());

    // Accepting is case-sensitive.
    ReadLog cased;
    ObjectReader casedReader(&json, QString(), &cased.reporter);
    casedReader.number(QStringLiteral("bar"), 0);
    // A null extra pointer is allowed; the unknown keys are then only reported.
    casedReader.checkUnknownKeys(nullptr);
    // Only "bar" was accepted, so all four keys of the object are unknown, "Bar" included.
    EXPECT_EQ(cased.messages.size(), 4);
    EXPECT_EQ(cased.messages.first(), QStringLiteral("warning: Bar: unknown key; accepted keys: bar"));
}

// Readers reuse the key lists of finished ones; a reader inside another, or after one, starts with no keys of theirs,
// and keys whose first and last letters and length agree are still told apart.
TEST(JsonReadingTest, ReadersInsideAndAfterOthersKnowOnlyTheirOwnKeys)
{
    // "acb" is never read, so it must be reported even though it resembles the two keys that were.
    const QJsonObject json = parseObject(R"({"ab": 1, "aab": 2, "acb": 3, "inner": {"x": 1, "odd": 2}})");
    ReadLog read;
    ObjectReader outer(&json, QString(), &read.reporter);
    outer.number(QStringLiteral("ab"), 0);
    outer.number(QStringLiteral("aab"), 0);
    {
        QJsonObject object;
        outer.object(QStringLiteral("inner"), &object);
        // The inner reader is placed under the outer one's location, so its messages start with
        // "inner.".
        ObjectReader inner(&object, outer.location(QStringLiteral("inner")), &read.reporter);
        EXPECT_TRUE(inner.accepted.isEmpty());
        inner.number(QStringLiteral("x"), 0);
        // The inner reader checks its keys before the outer one does, so its message comes first
        // in the list below.
        inner.checkUnknownKeys(nullptr);
    }
    {
        ObjectReader after(&json, QString(), &read.reporter);
        EXPECT_TRUE(after.accepted.isEmpty());
    }
    // The outer check runs after both other readers are gone and still knows only its own three
    // keys.
    outer.checkUnknownKeys(nullptr);
    // Calling object() for "inner" accepted that key too, so only "acb" is left unknown.
    EXPECT_EQ(outer.accepted, (QStringList{QStringLiteral("ab"), QStringLiteral("aab"), QStringLiteral("inner")}));
    EXPECT_EQ(read.messages, (QList<QString>{
                                 QStringLiteral("warning: inner.odd: unknown key; accepted keys: x"),
                                 QStringLiteral("warning: acb: unknown key; accepted keys: aab, ab, inner"),
                             }));
}

TEST(JsonReadingTest, ColorFromJsonAcceptsTextAndUnitChannelArrays)
{
    struct Case
    {
        const char* json;
        bool accepted;
        QColor expected;
    };
    // Text is "#rrggbb" or "#aarrggbb" with alpha first, so "#80ff0000" is red at alpha 128;
    // arrays take three or four channels in 0..1, with alpha 1 when only three are given. Wrong
    // lengths, channels outside 0..1, a string channel, a bare number, null and an object are all
    // refused.
    const Case cases[] = {
        {R"(["#ff0000"])", true, QColor(255, 0, 0)},
        {R"(["#80ff0000"])", true, QColor(255, 0, 0, 128)},
        {R"([[1, 0, 0]])", true, QColor::fromRgbF(1, 0, 0, 1)},
        {R"([[1, 0, 0, 0.5]])", true, QColor::fromRgbF(1, 0, 0, 0.5f)},
        {R"([[0, 0, 0, 0]])", true, QColor::fromRgbF(0, 0, 0, 0)},
        {R"([[1, 0]])", false, {}},
        {R"([[1, 0, 0, 1, 1]])", false, {}},
        {R"([[1.5, 0, 0]])", false, {}},
        {R"([[-0.1, 0, 0]])", false, {}},
        {R"([[1, 0, "0"]])", false, {}},
        {R"(["not a colour"])", false, {}},
        {R"([16711680])", false, {}},
        {R"([null])", false, {}},
        {R"([{"r": 1}])", false, {}},
    };
    for (const Case& c : cases) {
        // Each case wraps its value in an array, so bare strings, numbers and null can be parsed
        // as a JSON document.
        const QJsonValue value = QJsonDocument::fromJson(c.json).array().at(0);
        // The colour starts green so a refused value can be seen to leave it untouched.
        QColor color(Qt::green);
        EXPECT_EQ(colorFromJson(value, &color), c.accepted) << c.json;
        EXPECT_EQ(color, c.accepted ? c.expected : QColor(Qt::green)) << c.json;
    }
}

TEST(JsonReadingTest, ColorToJsonWritesTextForEightBitColoursAndFloatsOtherwise)
{
    // Colours whose channels fit 8 bits are written as text, "#rrggbb" when opaque and "#aarrggbb"
    // otherwise.
    EXPECT_EQ(colorToJson(QColor(255, 0, 0)), QJsonValue(QStringLiteral("#ff0000")));
    EXPECT_EQ(colorToJson(QColor(255, 0, 0, 128)), QJsonValue(QStringLiteral("#80ff0000")));
    // A colour made from floats or from HSV is still written as text when its channels land
    // exactly on 8-bit values, as pure red does.
    EXPECT_EQ(colorToJson(QColor::fromRgbF(1, 0, 0, 1)), QJsonValue(QStringLiteral("#ff0000")));
    EXPECT_EQ(colorToJson(QColor::fromHsv(0, 255, 255)), QJsonValue(QStringLiteral("#ff0000")));

    // 0.3 and 0.001 fall between 8-bit steps, so the colour is written as an array of four floats.
    const QColor fine = QColor::fromRgbF(0.3f, 0.001f, 1.0f, 0.5f);
    const QJsonValue written = colorToJson(fine);
    ASSERT_TRUE(written.isArray());
    ASSERT_EQ(written.toArray().size(), 4);
    EXPECT_EQ(written.toArray().at(0).toDouble(), double(fine.redF()));
    QColor back;
    ASSERT_TRUE(colorFromJson(written, &back));
    // Reading the array back gives the same colour, so the floats survive the round trip.
    EXPECT_EQ(back, fine);
}

TEST(JsonReadingTest, PointsAreExactlyTwoNumbers)
{
    // The point starts at (9, 9) so that the failed reads below can be seen to leave the last good
    // value.
    QPointF point(9, 9);
    EXPECT_TRUE(pointFromJson(QJsonArray{1.5, -2}, &point));
    EXPECT_EQ(point, QPointF(1.5, -2));
    // One element, three elements, a string element, a bare number and an undefined value are all
    // refused.
    for (const QJsonValue& bad : {QJsonValue(QJsonArray{1}), QJsonValue(QJsonArray{1, 2, 3}),
                                  QJsonValue(QJsonArray{1, QStringLiteral("2")}), QJsonValue(3.0), QJsonValue()}) {
        EXPECT_FALSE(pointFromJson(bad, &point));
    }
    EXPECT_EQ(point, QPointF(1.5, -2));
    EXPECT_EQ(pointToJson(QPointF(3, 0.25)), (QJsonArray{3, 0.25}));
    // intPairToJson writes two integers as a two-element array.
    EXPECT_EQ(intPairToJson(30000, 1001), QJsonValue(QJsonArray{30000, 1001}));
}

TEST(JsonReadingTest, FrameRatesReadFromNumbersAndPairs)
{
    // The first three keys are accepted forms; the rest each break one rule of a frame rate.
    const QJsonObject json = parseObject(R"({
        "ntsc": 29.97, "pair": [24000, 1001], "whole": 25,
        "text": "24", "short": [24], "fraction": [24.5, 1], "zero": [0, 1], "zeroDen": [24, 0],
        "huge": [3000000000, 1], "negative": -5, "tiny": 0.0001, "strings": ["24", "1"],
        "hugeNumber": 1e12
    })");
    ReadLog read;
    ObjectReader reader(&json, QStringLiteral("settings"), &read.reporter);
    const FrameRate fallback{12, 1};
    // The decimal 29.97 is read as the pair 30000/1001, a whole number n as n/1, and a pair as
    // given.
    EXPECT_EQ(readFrameRate(reader, QStringLiteral("ntsc"), fallback), (FrameRate{30000, 1001}));
    EXPECT_EQ(readFrameRate(reader, QStringLiteral("pair"), fallback), (FrameRate{24000, 1001}));
    EXPECT_EQ(readFrameRate(reader, QStringLiteral("whole"), fallback), (FrameRate{25, 1}));
    // An absent key gives the fallback without a message but is still listed as accepted, so it
    // will not be reported as unknown.
    EXPECT_EQ(readFrameRate(reader, QStringLiteral("absent"), fallback), fallback);
    EXPECT_TRUE(read.messages.isEmpty());
    EXPECT_TRUE(reader.accepted.contains(QStringLiteral("absent")));

    // Refused forms: a string, a one-element pair, a fractional numerator, a zero numerator or
    // denominator, a numerator of 3000000000, a negative or very small number, a pair of strings
    // and 1e12.
    const QStringList bad = {QStringLiteral("text"),      QStringLiteral("short"),   QStringLiteral("fraction"),
                             QStringLiteral("zero"),      QStringLiteral("zeroDen"), QStringLiteral("huge"),
                             QStringLiteral("negative"),  QStringLiteral("tiny"),    QStringLiteral("strings"),
                             QStringLiteral("hugeNumber")};
    for (const QString& key : bad) {
        // Clearing before each read lets every refusal be matched as a single message.
        read.messages.clear();
        EXPECT_EQ(readFrameRate(reader, key, fallback), fallback) << key.toStdString();
        // All refusals share one warning text, placed under the key's location.
        EXPECT_EQ(read.messages,
                  QList<QString>{QStringLiteral("warning: settings.%1: expected a frame rate: a number or "
                                                "[numerator, denominator]")
                                     .arg(key)});
    }
    EXPECT_FALSE(read.reporter.failed);
}

TEST(JsonReadingTest, ReadObjectsTakesOneObjectOrAnArray)
{
    using Reader = std::function<bool(const QJsonObject&, int*, Reporter*, const QString&)>;
    QList<QString> seen;
    // The element reader logs each location it is called with and reads "v" into the record.
    const Reader readElement = [&seen](const QJsonObject& object, int* record, Reporter* reporter,
                                       const QString& location) {
        seen.append(location);
        *record = object.value(QStringLiteral("v")).toInt();
        if (*record < 0)
            return false; // left out, reading goes on
        // Otherwise the record is kept only while the reporter has not failed, so after any error
        // later elements are dropped too.
        return !reporter->failed;
    };

    ReadLog single;
    QList<int> one;
    // A lone object is read as one element, with the location left without an index.
    EXPECT_TRUE(readObjects<int>(parseObject(R"({"v": 4})"), &one, &single.reporter, QStringLiteral("effects"),
                                 QStringLiteral("an effect"), readElement));
    EXPECT_EQ(one, QList<int>{4});
    EXPECT_EQ(seen, QList<QString>{QStringLiteral("effects")});

    ReadLog text;
    QList<int> none;
    // A value that is neither an object nor an array is an error and adds nothing.
    EXPECT_FALSE(readObjects<int>(QJsonValue(QStringLiteral("x")), &none, &text.reporter, QStringLiteral("effects"),
                                  QStringLiteral("an effect"), readElement));
    EXPECT_EQ(text.messages, QList<QString>{QStringLiteral("effects: expected an effect object or an array of them")});
    EXPECT_TRUE(none.isEmpty());

    seen.clear();
    ReadLog mixed;
    QList<int> some;
    // Element 1 is a number, element 2 is refused by the reader, and element 3 comes after an
    // error.
    const QJsonArray elements = QJsonDocument::fromJson(R"([{"v": 1}, 3, {"v": -1}, {"v": 2}])").array();
    EXPECT_FALSE(readObjects<int>(elements, &some, &mixed.reporter, QStringLiteral("layers"), QStringLiteral("a layer"),
                                  readElement));
    // The non-object element is an error, not a warning, and the reader is not called for it.
    EXPECT_EQ(mixed.messages, QList<QString>{QStringLiteral("layers[1]: expected a layer object")});
    EXPECT_EQ(seen,
              (QList<QString>{QStringLiteral("layers[0]"), QStringLiteral("layers[2]"), QStringLiteral("layers[3]")}));
    // Only 1 is kept: -1 is refused by the reader, and 2 is refused because the layers[1] error
    // already failed the reporter.
    EXPECT_EQ(some, QList<int>{1});
}

TEST(JsonReadingTest, ReadObjectsReportsFailureFromEarlierErrors)
{
    ReadLog read;
    // An error before readObjects is called already fails the reporter.
    read.reporter.error(QString(), QStringLiteral("earlier"));
    QList<int> out;
    const std::function<bool(const QJsonObject&, int*, Reporter*, const QString&)> readElement =
        [](const QJsonObject&, int*, Reporter*, const QString&) { return true; };
    // readObjects returns false from that earlier failure although its one element was read and
    // kept.
    EXPECT_FALSE(readObjects<int>(QJsonArray{QJsonObject{}}, &out, &read.reporter, QStringLiteral("layers"),
                                  QStringLiteral("a layer"), readElement));
    EXPECT_EQ(out.size(), 1);
}

TEST(JsonReadingTest, TypeMismatchAndPropertyNumber)
{
    ReadLog read;
    // An absent key yields an undefined value, named "nothing"; typeMismatch writes an error and
    // returns false.
    EXPECT_FALSE(typeMismatch(&read.reporter, QStringLiteral("v"), QJsonObject().value(QStringLiteral("absent")),
                              QStringLiteral("a number")));
    EXPECT_EQ(read.messages, QList<QString>{QStringLiteral("v: expected a number, got nothing")});
    EXPECT_TRUE(read.reporter.failed);

    PropertyMeta entry;
    entry.min = 0;
    entry.max = 100;
    entry.integer = true;
    ReadLog numbers;
    // With integer set, 2.5 is rounded to 3.
    EXPECT_EQ(propertyNumber(&numbers.reporter, QStringLiteral("p"), entry, 2.5), 3);
    // 150.4 is clamped to the maximum 100 with a warning, so failed is still unset.
    EXPECT_EQ(propertyNumber(&numbers.reporter, QStringLiteral("p"), entry, 150.4), 100);
    EXPECT_FALSE(numbers.reporter.failed);
    // NaN is neither clamped nor rounded; it comes back as NaN and is reported as an error, which
    // fails the reporter.
    EXPECT_TRUE(std::isnan(
        propertyNumber(&numbers.reporter, QStringLiteral("p"), entry, std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(numbers.messages, (QList<QString>{QStringLiteral("warning: p: 150.4 is out of range (0 to 100)"),
                                                QStringLiteral("p: not a number")}));
    EXPECT_TRUE(numbers.reporter.failed);

    PropertyMeta signedEntry;
    signedEntry.integer = true;
    ReadLog halves;
    // With min and max left as PropertyMeta sets them, -2.5 rounds away from zero to -3 and
    // nothing is reported.
    EXPECT_EQ(propertyNumber(&halves.reporter, QString(), signedEntry, -2.5), -3);
    EXPECT_TRUE(halves.messages.isEmpty());
}

TEST(JsonReadingTest, JsonTypeNames)
{
    // These phrases fill the "got ..." part of the type warnings; the undefined value of an absent
    // key is "nothing".
    EXPECT_EQ(jsonTypeName(QJsonValue(QJsonValue::Null)), QStringLiteral("null"));
    EXPECT_EQ(jsonTypeName(QJsonValue(false)), QStringLiteral("a boolean"));
    EXPECT_EQ(jsonTypeName(QJsonValue(1)), QStringLiteral("a number"));
    EXPECT_EQ(jsonTypeName(QJsonValue(QStringLiteral("s"))), QStringLiteral("a string"));
    EXPECT_EQ(jsonTypeName(QJsonArray()), QStringLiteral("an array"));
    EXPECT_EQ(jsonTypeName(QJsonObject()), QStringLiteral("an object"));
    EXPECT_EQ(jsonTypeName(QJsonValue(QJsonValue::Undefined)), QStringLiteral("nothing"));
}

TEST(JsonReadingTest, NumbersIgnoreTheLocale)
{
    // The current default locale is kept so it can be restored once the checks are done.
    const QLocale saved;
    // German writes a comma for the decimal point, so locale-aware parsing or formatting would
    // change the results below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QJsonObject json = parseObject(R"({"rate": 29.97, "v": 1234.5})");
    ReadLog read;
    ObjectReader reader(&json, QString(), &read.reporter);
    EXPECT_EQ(readFrameRate(reader, QStringLiteral("rate"), FrameRate{}), (FrameRate{30000, 1001}));
    // 1234.5 is clamped to 0.5, and the message prints both numbers with a point and no grouping.
    EXPECT_EQ(reader.number(QStringLiteral("v"), 0, 0, 0.5), 0.5);
    EXPECT_EQ(read.messages, QList<QString>{QStringLiteral("warning: v: 1234.5 is out of range (0 to 0.5)")});
    // formatNumber gives "-0.125" with a point even under the German default.
    EXPECT_EQ(formatNumber(-0.125), QStringLiteral("-0.125"));
    QLocale::setDefault(saved);
}

} // namespace
} // namespace qv::model
