/*
 * Tests the project file reader and writer. fromJsonBytes parses bytes into a ProjectSnapshot,
 * collects messages and reports the next free id; toJson and projectToJsonObject write a snapshot
 * back, optionally relative to a project folder. The read helper bundles those outputs, and
 * withItems wraps an items array in a minimal header. The tests cover byte-exact round trips, the
 * header checks that run before anything else, item id rules, clamping of sizes and rates, repair
 * passes for broken layer and folder references, and footage paths that follow a moved folder.
 * Under Lenient a repairable problem is a "warning: " message and the read succeeds; under Strict
 * the same text without the prefix fails it.
 */
#include "model/file/project_json.h"

#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"

#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv::model {
namespace {

struct ProjectRead
{
    bool ok = false;
    ProjectSnapshot snapshot;
    QStringList messages;
    // Starts at -1 so a read that stops before producing an id leaves it visibly untouched; the
    // header tests expect -1 after every refused file.
    qint64 nextId = -1;
};

// Defaults to Lenient and to an empty base folder. Without a base folder no relative footage path
// is resolved, so a footage item marked missing stays missing.
ProjectRead read(const QByteArray& text, Strictness strictness = Strictness::Lenient,
                 const QString& baseFolder = QString())
{
    ProjectRead result;
    result.ok = fromJsonBytes(text, &result.snapshot, &result.messages, strictness, baseFolder, &result.nextId);
    return result;
}

// A project file around the given items, for fixtures that only care about them.
QByteArray withItems(const char* items)
{
    // Format marker and version 1 are the minimum a file needs to pass the header checks, leaving
    // only the items text to vary between fixtures.
    return QByteArray(R"({"format": "qvfray", "version": 1, "items": )") + items + "}";
}

QList<Id> layerIds(const ProjectSnapshot& snapshot, Id compId)
{
    QList<Id> ids;
    // An id that names no composition gives an empty list rather than a failure, which the nesting
    // repair checks rely on when a composition lost all its layers.
    if (const Composition* composition = snapshot.compositionById(compId)) {
        for (const auto& layer : composition->layers)
            ids.append(layer->id);
    }
    return ids;
}

// Sorted keys, four spaces a level, every writer rule visible: defaults left out, extras kept, "nextId" present.
const char* const kCanonical = R"({
    "custom": {
        "kept": true
    },
    "format": "qvfray",
    "items": [
        {
            "id": 1,
            "name": "Media",
            "type": "folder"
        },
        {
            "footage": {
                "alphaMode": "premultiplied",
                "audioChannels": 2,
                "audioSampleRate": 48000,
                "duration": 12.5,
                "frameRate": [
                    30000,
                    1001
                ],
                "hasAlpha": false,
                "hasAudio": true,
                "hasVideo": true,
                "height": 720,
                "kind": "video",
                "loopCount": 2,
                "path": "/footage/clip.mov",
                "relativePath": "clip.mov",
                "width": 1280
            },
            "id": 2,
            "label": 3,
            "name": "clip.mov",
            "parent": 1,
            "type": "footage"
        },
        {
            "comment": "background",
            "id": 3,
            "name": "Red Solid",
            "solid": {
                "color": "#ff0000",
                "height": 200,
                "width": 100
            },
            "type": "solid"
        },
        {
            "composition": {
                "background": "#202020",
                "draft": true,
                "duration": 5,
                "frameRate": [
                    25,
                    1
                ],
                "guides": [
                    {
                        "orientation": "vertical",
                        "position": 64
                    }
                ],
                "height": 360,
                "layers": [
                ],
                "markers": [
                    {
                        "comment": "cue",
                        "t": 1.5
                    }
                ],
                "motionBlur": {
                    "adaptiveSampleLimit": 128,
                    "samplesPerFrame": 8,
                    "shutterAngle": 180,
                    "shutterPhase": -90
                },
                "width": 640,
                "workArea": [
                    0.5,
                    4
                ]
            },
            "id": 4,
            "name": "Main",
            "type": "composition",
            "x-note": "kept"
        }
    ],
    "nextId": 20,
    "settings": {
        "labels": [
            {
                "color": "#666666",
                "name": "None"
            },
            {
                "color": "#b53838",
                "name": "Red"
            }
        ],
        "sampleRate": 44100,
        "sequenceFrameRate": [
            24,
            1
        ],
        "stillDuration": 5
    },
    "version": 1
}
)";

// Reading the canonical text records exactly two messages, for the unknown keys "custom" and
// "x-note", which are kept rather than dropped. Writing the snapshot with the read next id must
// reproduce the text byte for byte, including key order, four-space indentation, the "layers": [ ]
// form of an empty array and the trailing newline.
TEST(ProjectJson, CanonicalFileRoundTripsByteForByte)
{
    const ProjectRead result = read(kCanonical);
    ASSERT_TRUE(result.ok) << result.messages.join('\n').toStdString();
    // Only the two kept unknown keys speak.
    EXPECT_EQ(result.messages.size(), 2) << result.messages.join('\n').toStdString();
    EXPECT_EQ(result.nextId, 20);
    // With no base folder, the stored "relativePath" is written back as read, which is why
    // "clip.mov" survives unchanged.
    EXPECT_EQ(toJson(result.snapshot, QString(), result.nextId).toStdString(), std::string(kCanonical));
}

// Layers with sources, a parent, a track matte and a start time must read without any message.
// Saving and reading them again must give identical bytes and equal layers. Layer 30's parent 31
// is listed after it, so a forward reference within a composition is accepted.
TEST(ProjectJson, LayersSurviveASaveAndALoad)
{
    const ProjectRead first = read(withItems(R"([
        {"id": 1, "type": "solid", "name": "Grey", "solid": {"width": 8, "height": 8, "color": "#808080"}},
        {"id": 2, "type": "composition", "name": "Inner", "composition": {"layers": [
            {"id": 20, "type": "solid", "source": 1, "in": 0, "out": 4, "label": 2}]}},
        {"id": 3, "type": "composition", "name": "Outer", "composition": {"layers": [
            {"id": 30, "type": "null", "in": 0, "out": 10, "parent": 31, "name": "Rig"},
            {"id": 31, "type": "precomp", "source": 2, "in": 1, "out": 5, "startTime": 1, "matte": 30,
             "matteType": "alpha"}]}}])"));
    ASSERT_TRUE(first.ok) << first.messages.join('\n').toStdString();
    ASSERT_TRUE(first.messages.isEmpty()) << first.messages.join('\n').toStdString();
    const QByteArray saved = toJson(first.snapshot, QString(), first.nextId);

    const ProjectRead second = read(saved);
    ASSERT_TRUE(second.ok) << second.messages.join('\n').toStdString();
    EXPECT_TRUE(second.messages.isEmpty()) << second.messages.join('\n').toStdString();
    EXPECT_EQ(toJson(second.snapshot, QString(), second.nextId).toStdString(), saved.toStdString());
    const Composition* outer = second.snapshot.compositionById(3);
    ASSERT_TRUE(outer);
    ASSERT_EQ(outer->layers.size(), 2);
    EXPECT_EQ(*outer->layers[0], *first.snapshot.compositionById(3)->layers[0]);
    EXPECT_EQ(*outer->layers[1], *first.snapshot.compositionById(3)->layers[1]);
    EXPECT_EQ(outer->layers[1]->matteType, TrackMatteTypeAlpha);
}

TEST(ProjectJson, NextIdIsWrittenOnlyAboveZeroAndReadBackAsLargestIdPlusOne)
{
    const ProjectRead minimal = read(R"({"format": "qvfray", "version": 1})");
    ASSERT_TRUE(minimal.ok);
    EXPECT_TRUE(minimal.messages.isEmpty());
    // A file with only the header gets next id 1, no items, the default label names and a sample
    // rate of 48000.
    EXPECT_EQ(minimal.nextId, 1);
    EXPECT_TRUE(minimal.snapshot->items.isEmpty());
    EXPECT_EQ(minimal.snapshot->settings.labelNames, defaultLabelNames());
    EXPECT_EQ(minimal.snapshot->settings.sampleRate, 48000);

    const ProjectRead canonical = read(kCanonical);
    ASSERT_TRUE(canonical.ok);
    // A next id of 0 leaves the key out. Reading that text back gives 5, the largest id in the
    // canonical file (item 4) plus one.
    const QByteArray withoutNextId = toJson(canonical.snapshot, QString(), 0);
    EXPECT_FALSE(withoutNextId.contains("nextId"));
    EXPECT_EQ(read(withoutNextId).nextId, 5);

    // The larger of the file's next id and the largest id found, layers and their parts included.
    struct Case
    {
        const char* text;
        qint64 nextId;
    };
    // Worked rows: file next id 5 with an item id 9 gives 10. File next id 50 with the same item
    // keeps 50. A layer id 30 inside composition 2 gives 31, so layer ids count as well as item
    // ids.
    const Case cases[] = {
        {R"({"format": "qvfray", "version": 1, "nextId": 5, "items": [{"id": 9, "type": "folder"}]})", 10},
        {R"({"format": "qvfray", "version": 1, "nextId": 50, "items": [{"id": 9, "type": "folder"}]})", 50},
        {R"({"format": "qvfray", "version": 1, "items": [{"id": 2, "type": "composition", "composition": {
            "layers": [{"id": 30, "type": "null", "in": 0, "out": 1}]}}]})",
         31},
    };
    for (const Case& c : cases) {
        const ProjectRead result = read(c.text);
        ASSERT_TRUE(result.ok) << c.text;
        EXPECT_EQ(result.nextId, c.nextId) << c.text;
    }
}

// A file is refused by its header before anything else is read, and every refusal leaves next id
// at -1. The format must match exactly, so an upper-case marker fails just as a missing one does.
// A version of 1.5 is reported as 2 while 1.4 opens, so the version is rounded to the nearest
// whole number before the comparison. With version 7, the malformed "items" is never reached.
TEST(ProjectJson, FormatAndVersionAreCheckedFirst)
{
    struct Case
    {
        const char* text;
        QStringList messages;
    };
    const QString notOurs = QStringLiteral("This is not a Frayline project (\"format\" must be \"qvfray\").");
    const QString noVersion = QStringLiteral("The project has no valid \"version\".");
    const Case cases[] = {
        {R"({"format": "QVFRAY", "version": 1})", {notOurs}},
        {R"({"version": 1})", {notOurs}},
        {R"({"format": "qvfray"})", {noVersion}},
        {R"({"format": "qvfray", "version": 0})", {noVersion}},
        {R"({"format": "qvfray", "version": "1"})",
         {QStringLiteral("warning: version: expected a number, got a string"), noVersion}},
        {R"({"format": "qvfray", "version": 1.5})",
         {QStringLiteral("This project was saved by a newer version of Frayline (format version 2; this version "
                         "reads up to 1). Update Frayline to open it.")}},
        // Problems after the version are never reached.
        {R"({"format": "qvfray", "version": 7, "items": 3})",
         {QStringLiteral("This project was saved by a newer version of Frayline (format version 7; this version "
                         "reads up to 1). Update Frayline to open it.")}},
    };
    for (const Case& c : cases) {
        const ProjectRead result = read(c.text);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.messages, c.messages) << c.text;
        EXPECT_EQ(result.nextId, -1) << c.text;
    }
    EXPECT_TRUE(read(R"({"format": "qvfray", "version": 1.4})").ok);
}

TEST(ProjectJson, TextThatIsNoJsonObjectIsRefused)
{
    // The snapshot starts from a real project so it can be checked that a failed parse leaves it
    // as it was.
    ProjectSnapshot untouched = read(kCanonical).snapshot;
    const ProjectSnapshot before = untouched;
    QStringList messages;
    qint64 nextId = 77;
    // Truncated text fails with one message that ends with the parse position, "(at character
    // N).", taken from Qt's parse error.
    EXPECT_FALSE(fromJsonBytes("{\"format\": ", &untouched, &messages, Strictness::Lenient, QString(), &nextId));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The project is not valid JSON: "))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QRegularExpression(QStringLiteral(R"(\(at character \d+\)\.$)"))))
        << messages[0].toStdString();
    // The snapshot still shares the same data as before, so a failed parse does not even detach or
    // replace the caller's project; next id keeps the caller's 77 too.
    EXPECT_EQ(untouched.shared(), before.shared());
    EXPECT_EQ(nextId, 77);

    // Qt's parser refuses a lone number, string or null at the top level, yet such text is JSON all the same.
    for (const char* text : {"[1, 2]", "[]", "1", " \"x\" ", "null"}) {
        const ProjectRead result = read(text);
        EXPECT_FALSE(result.ok) << text;
        EXPECT_EQ(result.messages, QStringList{QStringLiteral("The project is not valid JSON: expected an object.")})
            << text;
    }
    // Text that is not JSON at all gets Qt's error with a character position, like the truncated
    // file above.
    for (const char* text : {"1, 2", "", "nul"}) {
        const ProjectRead result = read(text);
        EXPECT_FALSE(result.ok) << text;
        ASSERT_EQ(result.messages.size(), 1) << text;
        EXPECT_TRUE(result.messages[0].contains(QStringLiteral("(at character "))) << result.messages[0].toStdString();
    }
}

// Items come out sorted by id whatever order the file lists them in: 7, 2 and 5 load as 2, 5, 7.
TEST(ProjectJson, ItemsComeOutSortedAndIdsMustBeUnique)
{
    const ProjectRead sorted = read(withItems(R"([{"id": 7, "type": "folder"}, {"id": 2, "type": "folder"},
                                                {"id": 5, "type": "folder"}])"));
    ASSERT_TRUE(sorted.ok);
    QList<Id> ids;
    for (const auto& item : sorted.snapshot->items)
        ids.append(item->id);
    EXPECT_EQ(ids, (QList<Id>{2, 5, 7}));

    // A repeated id is an error on the later item, items[1], which fails the read. A non-object
    // item only warns, and it is still reported after the duplicate.
    const ProjectRead repeated =
        read(withItems(R"([{"id": 4, "type": "folder"}, {"id": 4, "type": "solid"}, "loose"])"));
    EXPECT_FALSE(repeated.ok);
    EXPECT_EQ(repeated.messages, (QStringList{QStringLiteral("items[1].id: item ids must be unique and greater than 0"),
                                              QStringLiteral("warning: items[2]: expected an item object")}));

    // Under Lenient the item is still judged by the array; under Strict the failed item is left out at once.
    const QByteArray zero = withItems(R"([{"id": 0, "type": "folder"}])");
    // Under Lenient, an id of 0 draws two errors: the item's own check and the later uniqueness
    // check over the whole array. Under Strict the item is dropped at its own check, so only the
    // first message is recorded.
    EXPECT_EQ(read(zero).messages,
              (QStringList{QStringLiteral("items[0].id: an item needs an \"id\" greater than 0"),
                           QStringLiteral("items[0].id: item ids must be unique and greater than 0")}));
    const ProjectRead strict = read(zero, Strictness::Strict);
    EXPECT_FALSE(strict.ok);
    EXPECT_EQ(strict.messages, QStringList{QStringLiteral("items[0].id: an item needs an \"id\" greater than 0")});

    // An item without "type" is an error that names the four accepted types.
    const ProjectRead untyped = read(withItems(R"([{"id": 3}])"));
    EXPECT_FALSE(untyped.ok);
    EXPECT_EQ(untyped.messages, QStringList{QStringLiteral(
                                    "items[0].type: an item needs a \"type\": folder, footage, solid, composition")});
}

// Unknown keys at the top level and on items are kept and come back on save. An unknown key inside
// "settings" is warned about and dropped. The top-level "top" is reported last even though it is
// listed first, after the nested settings and item messages.
TEST(ProjectJson, ItemRecordsDefaultsAndUnknownKeys)
{
    const ProjectRead result = read(R"({"format": "qvfray", "version": 1, "top": 1,
        "settings": {"labels": [{"name": "A"}, 5], "shade": 2},
        "items": [{"id": 1, "type": "solid"}, {"id": 2, "type": "footage", "solid": {"width": 3}},
                  {"id": 3, "type": "composition", "extra": [1]}]})");
    ASSERT_TRUE(result.ok) << result.messages.join('\n').toStdString();
    EXPECT_EQ(result.messages,
              (QStringList{
                  QStringLiteral("warning: settings.shade: unknown key; accepted keys: labels, sampleRate, "
                                 "sequenceFrameRate, stillDuration"),
                  QStringLiteral("warning: items[2].composition: a composition item needs a \"composition\" object"),
                  QStringLiteral("warning: items[2].extra: unknown key; accepted keys: comment, composition, footage, "
                                 "id, label, name, parent, solid, type"),
                  QStringLiteral("warning: top: unknown key; accepted keys: format, items, nextId, settings, version"),
              }));
    const ProjectData& data = result.snapshot.data();
    // A label object without a colour gets a default colour. A non-object label such as 5 becomes
    // an unnamed label with that same colour, without any message.
    EXPECT_EQ(data.settings.labelNames, (QStringList{QStringLiteral("A"), QString()}));
    EXPECT_EQ(data.settings.labelColors, (QList<QColor>{QColor(0xa0, 0xa0, 0xa4), QColor(0xa0, 0xa0, 0xa4)}));
    // A solid with no "solid" object reads with an invalid size and no message. A footage item
    // carrying a "solid" object keeps default footage fields, and that key draws no message
    // either.
    EXPECT_FALSE(data.items[0]->solidSize.isValid());
    EXPECT_EQ(data.items[1]->footage, ItemFootage{});
    // A composition item without its "composition" object is warned about but still gets a
    // composition, with the item's id and the default 1920x1080 size.
    ASSERT_TRUE(data.items[2]->composition);
    EXPECT_EQ(data.items[2]->composition->id, 3);
    EXPECT_EQ(data.items[2]->composition->size, QSize(1920, 1080));

    // Kept keys come back on save; dropped ones do not.
    const QJsonObject saved = projectToJsonObject(result.snapshot, QString(), 0);
    EXPECT_EQ(saved.value(QStringLiteral("top")), QJsonValue(1));
    EXPECT_EQ(saved.value(QStringLiteral("items")).toArray().at(2).toObject().value(QStringLiteral("extra")),
              QJsonValue(QJsonArray{1}));
    EXPECT_FALSE(saved.value(QStringLiteral("settings")).toObject().contains(QStringLiteral("shade")));

    // An empty labels array falls back to the default label names rather than leaving the project
    // without labels.
    const ProjectRead emptyLabels = read(R"({"format": "qvfray", "version": 1, "settings": {"labels": []}})");
    EXPECT_EQ(emptyLabels.snapshot->settings.labelNames, defaultLabelNames());
}

// Sizes, rates and durations as one line per item, so a table row shows what a load gave.
QString describeSizes(const Item& item)
{
    // Turns a loaded item into one comparable line. Compositions and footage give "WxH at num/den
    // for seconds"; solids give only "WxH". Durations use the shortest general form, so -2 clamped
    // to the minimum prints as "1e-06", matching the numbers in the warnings.
    const auto size = [](const QSize& s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); };
    const auto number = [](double x) { return QString::number(x, 'g', QLocale::FloatingPointShortest); };
    if (item.composition) {
        const Composition& c = *item.composition;
        return QStringLiteral("%1 at %2/%3 for %4 s")
            .arg(size(c.size))
            .arg(c.frameRate.numerator)
            .arg(c.frameRate.denominator)
            .arg(number(c.duration));
    }
    if (item.type == ItemTypeSolid)
        return size(item.solidSize);
    return QStringLiteral("%1x%2 at %3/%4 for %5 s")
        .arg(item.footage.width)
        .arg(item.footage.height)
        .arg(item.footage.frameRate.numerator)
        .arg(item.footage.frameRate.denominator)
        .arg(number(item.footage.duration));
}

// Each row is an item, the line describeSizes must give after loading, and the exact warnings.
// Composition and solid sizes are clamped to 1..30000, so 100000 becomes 30000 and 0 or -4 become
// 1. Composition durations have a minimum but no maximum. A frame rate that is too large,
// fractional and huge, has a numerator over the limit or a zero denominator is not clamped: it
// falls back to 30/1 with the shared bad-rate message. Footage sizes run 0..100000 and footage
// durations start at 0.
TEST(ProjectJson, SizesRatesAndDurationsOutsideTheirRangesAreClampedWithAWarning)
{
    // Numbers in messages are in their shortest general form: 100000 reads 1e+05.
    const QString badRate = QStringLiteral("expected a frame rate: a number or [numerator, denominator]");
    const struct
    {
        const char* item;
        const char* loaded;
        QStringList warnings;
    } cases[] = {
        // The largest sizes the format holds load as they are.
        {R"({"type": "composition", "composition": {"width": 30000, "height": 30000}})",
         "30000x30000 at 30/1 for 10 s",
         {}},
        {R"({"type": "composition", "composition": {"width": 100000, "height": 100000}})",
         "30000x30000 at 30/1 for 10 s",
         {"items[0].composition.height: 1e+05 is out of range (1 to 30000)",
          "items[0].composition.width: 1e+05 is out of range (1 to 30000)"}},
        {R"({"type": "composition", "composition": {"width": 0, "height": -4}})",
         "1x1 at 30/1 for 10 s",
         {"items[0].composition.height: -4 is out of range (1 to 30000)",
          "items[0].composition.width: 0 is out of range (1 to 30000)"}},
        {R"({"type": "composition", "composition": {"duration": -2}})",
         "1920x1080 at 30/1 for 1e-06 s",
         {"items[0].composition.duration: -2 is out of range (1e-06 to inf)"}},
        // Durations have no upper bound.
        {R"({"type": "composition", "composition": {"duration": 1e300}})", "1920x1080 at 30/1 for 1e+300 s", {}},
        {R"({"type": "composition", "composition": {"frameRate": [120000, 1001]}})",
         "1920x1080 at 120000/1001 for 10 s",
         {}},
        {R"({"type": "composition", "composition": {"frameRate": 1e12}})",
         "1920x1080 at 30/1 for 10 s",
         {"items[0].composition.frameRate: %1"}},
        {R"({"type": "composition", "composition": {"frameRate": 5000000.5}})",
         "1920x1080 at 30/1 for 10 s",
         {"items[0].composition.frameRate: %1"}},
        {R"({"type": "composition", "composition": {"frameRate": [3000000000, 1]}})",
         "1920x1080 at 30/1 for 10 s",
         {"items[0].composition.frameRate: %1"}},
        {R"({"type": "composition", "composition": {"frameRate": [30, 0]}})",
         "1920x1080 at 30/1 for 10 s",
         {"items[0].composition.frameRate: %1"}},
        {R"({"type": "solid", "solid": {"width": 30000, "height": 1}})", "30000x1", {}},
        {R"({"type": "solid", "solid": {"width": 100000, "height": 0}})",
         "30000x1",
         {"items[0].solid.height: 0 is out of range (1 to 30000)",
          "items[0].solid.width: 1e+05 is out of range (1 to 30000)"}},
        {R"({"type": "footage", "footage": {"path": "/a.mov", "width": 200000, "height": 100000, "duration": -1,
            "frameRate": -24}})",
         "100000x100000 at 30/1 for 0 s",
         {"items[0].footage.width: 2e+05 is out of range (0 to 1e+05)",
          "items[0].footage.duration: -1 is out of range (0 to inf)", "items[0].footage.frameRate: %1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Splices "id": 1 in right after each item's opening brace, so the table rows need not
        // repeat it.
        const QByteArray item = QByteArray(c.item).insert(1, R"("id": 1, )");
        const ProjectRead result = read(withItems(QByteArray("[" + item + "]").constData()));
        ASSERT_TRUE(result.ok) << result.messages.join('\n').toStdString();
        ASSERT_EQ(result.snapshot->items.size(), 1);
        EXPECT_EQ(describeSizes(*result.snapshot->items[0]), QString::fromLatin1(c.loaded));
        QStringList expected;
        for (const QString& warning : c.warnings)
            expected.append(QStringLiteral("warning: ") + QString(warning).replace(QStringLiteral("%1"), badRate));
        EXPECT_EQ(result.messages, expected);
    }
}

// ---- Repair passes ----------------------------------------------------------------------------------------------

struct RepairCase
{
    // Both strictness values are run from the same row: the Strict messages are the Lenient ones
    // with the prefix removed.
    const char* name;
    const char* items;
    QStringList warnings; // as recorded under Lenient
};

// Every repairable case must load under Lenient with exactly the listed warnings, and fail under
// Strict with the same messages, prefix removed, in the same order. Layers without a name of their
// own are named by type ("Null") or by source. A "parent" naming a solid counts as a missing
// folder, and so does a folder naming itself. A folder cycle of 4, 5 and 6 draws one warning, for
// its lowest id. The last case shows the passes' order: missing sources first, then nesting, then
// parent and matte references, which by then point at dropped layers.
TEST(ProjectJson, RepairPassesUnderBothStrictnessValues)
{
    const RepairCase cases[] = {
        {"duplicate layer ids",
         R"([{"id": 1, "name": "Main", "type": "composition", "composition": {"layers": [
            {"id": 5, "type": "null", "in": 0, "out": 1},
            {"id": 5, "type": "null", "in": 0, "out": 1},
            {"id": 6, "type": "null", "in": 0, "out": 1, "parent": 5}]}}])",
         {QStringLiteral("warning: layer 'Null' of 'Main': layer ids must be unique and greater than 0; the layer "
                         "was dropped")}},
        {"missing source",
         R"([{"id": 1, "name": "Main", "type": "composition", "composition": {"layers": [
            {"id": 5, "type": "solid", "source": 9, "in": 0, "out": 1},
            {"id": 6, "name": "Clip", "type": "footage", "source": 2, "in": 0, "out": 1}]}},
            {"id": 2, "type": "folder"}])",
         {QStringLiteral("warning: layer 'Clip' of 'Main': its source item does not exist; the layer was dropped"),
          QStringLiteral("warning: layer 'Solid' of 'Main': its source item does not exist; the layer was dropped")}},
        {"missing parent and matte",
         R"([{"id": 1, "name": "Main", "type": "composition", "composition": {"layers": [
            {"id": 5, "name": "Title", "type": "null", "in": 0, "out": 1, "parent": 42, "matte": 5,
             "matteType": "luma"}]}}])",
         {QStringLiteral("warning: layer 'Title' of 'Main': its parent layer does not exist"),
          QStringLiteral("warning: layer 'Title' of 'Main': its track matte layer does not exist")}},
        {"mutual nesting",
         R"([
            {"id": 1, "name": "A", "type": "composition", "composition": {"layers": [
                {"id": 10, "type": "precomp", "source": 2, "in": 0, "out": 1}]}},
            {"id": 2, "name": "B", "type": "composition", "composition": {"layers": [
                {"id": 20, "type": "precomp", "source": 1, "in": 0, "out": 1}]}}])",
         // A layer without a name of its own goes by its source's.
         {QStringLiteral("warning: layer 'B' of 'A': it would nest the composition inside itself; the layer was "
                         "dropped")}},
        {"missing folder",
         R"([{"id": 7, "name": "Shots", "type": "folder", "parent": 3}, {"id": 3, "type": "solid",
            "solid": {}}, {"id": 8, "name": "Loop", "type": "folder", "parent": 8}])",
         {QStringLiteral("warning: item 'Shots': its folder does not exist"),
          QStringLiteral("warning: item 'Loop': its folder does not exist")}},
        {"folder cycle",
         R"([{"id": 6, "name": "Six", "type": "folder", "parent": 4}, {"id": 4, "name": "Four", "type": "folder",
            "parent": 5}, {"id": 5, "name": "Five", "type": "folder", "parent": 6}, {"id": 2, "name": "Two",
            "type": "folder", "parent": 5}])",
         {QStringLiteral("warning: item 'Four': its folder 'Five' is inside it; the folder was moved to the top "
                         "level")}},
        {"parent dropped by the nesting pass",
         R"([{"id": 1, "name": "Main", "type": "composition",
            "composition": {"layers": [
                {"id": 11, "name": "Child", "type": "null", "in": 0, "out": 1, "parent": 10, "matte": 12,
                 "matteType": "alpha"},
                {"id": 10, "name": "Self", "type": "precomp", "source": 1, "in": 0, "out": 1},
                {"id": 12, "name": "Matte", "type": "solid", "source": 99, "in": 0, "out": 1}]}}])",
         {QStringLiteral("warning: layer 'Matte' of 'Main': its source item does not exist; the layer was dropped"),
          QStringLiteral("warning: layer 'Self' of 'Main': it would nest the composition inside itself; the layer "
                         "was dropped"),
          QStringLiteral("warning: layer 'Child' of 'Main': its parent layer does not exist"),
          QStringLiteral("warning: layer 'Child' of 'Main': its track matte layer does not exist")}},
    };
    for (const RepairCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectRead lenient = read(withItems(c.items));
        EXPECT_TRUE(lenient.ok);
        EXPECT_EQ(lenient.messages, c.warnings);

        QStringList errors;
        for (const QString& warning : c.warnings)
            errors.append(warning.mid(QStringLiteral("warning: ").size()));
        const ProjectRead strict = read(withItems(c.items), Strictness::Strict);
        EXPECT_FALSE(strict.ok);
        EXPECT_EQ(strict.messages, errors);
    }
}

TEST(ProjectJson, RepairedProjectsKeepWhatSurvived)
{
    // Two layers with id 5: the higher one goes, and the parent of layer 6 still finds the other.
    ProjectRead result = read(withItems(R"([{"id": 1, "name": "Main", "type": "composition", "composition": {"layers": [
        {"id": 5, "name": "upper", "type": "null", "in": 0, "out": 1},
        {"id": 5, "name": "lower", "type": "null", "in": 0, "out": 1},
        {"id": 6, "type": "null", "in": 0, "out": 1, "parent": 5}]}}])"));
    ASSERT_TRUE(result.ok);
    const Composition* main = result.snapshot.compositionById(1);
    ASSERT_TRUE(main);
    // Of the two layers with id 5, the one listed second ("lower") is the one kept.
    ASSERT_EQ(layerIds(result.snapshot, 1), (QList<Id>{5, 6}));
    EXPECT_EQ(main->layers[0]->name, QStringLiteral("lower"));
    EXPECT_EQ(main->layers[1]->parent, 5);

    // The composition with the lower id loses its layer; the other keeps the one that now nests nothing.
    result = read(withItems(R"([
        {"id": 1, "name": "A", "type": "composition", "composition": {"layers": [
            {"id": 10, "type": "precomp", "source": 2, "in": 0, "out": 1}]}},
        {"id": 2, "name": "B", "type": "composition", "composition": {"layers": [
            {"id": 20, "type": "precomp", "source": 1, "in": 0, "out": 1}]}}])"));
    ASSERT_TRUE(result.ok);
    // Of two compositions that nest each other, composition 1 loses its precomp layer. Composition
    // 2 keeps layer 20, whose source no longer contains it.
    EXPECT_TRUE(layerIds(result.snapshot, 1).isEmpty());
    EXPECT_EQ(layerIds(result.snapshot, 2), QList<Id>{20});

    // A dropped parent or matte is cleared, so the saved file names no layer that is gone.
    result = read(withItems(R"([{"id": 1, "name": "Main", "type": "composition", "composition": {"layers": [
        {"id": 11, "type": "null", "in": 0, "out": 1, "parent": 10, "matte": 12, "matteType": "alpha"},
        {"id": 10, "type": "precomp", "source": 1, "in": 0, "out": 1},
        {"id": 12, "type": "solid", "source": 99, "in": 0, "out": 1}]}}])"));
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(layerIds(result.snapshot, 1), QList<Id>{11});
    const Layer& kept = *result.snapshot.compositionById(1)->layers[0];
    EXPECT_EQ(kept.parent, 0);
    EXPECT_EQ(kept.matte, 0);
    EXPECT_EQ(kept.matteType, TrackMatteTypeNone);
    // Next id is 13, from layer 12, even though that layer was dropped by the source repair.
    EXPECT_EQ(result.nextId, 13);
    // Once repaired, the project saves to a file that reads back without any message.
    const ProjectRead again = read(toJson(result.snapshot, QString(), result.nextId));
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.messages.isEmpty()) << again.messages.join('\n').toStdString();

    // A folder cycle is broken once, at its lowest id; every folder walk then ends.
    result = read(withItems(R"([{"id": 6, "type": "folder", "parent": 4}, {"id": 4, "type": "folder", "parent": 5},
        {"id": 5, "type": "folder", "parent": 6}, {"id": 2, "type": "folder", "parent": 5}])"));
    ASSERT_TRUE(result.ok);
    // Only folder 4, the lowest id in the cycle, loses its parent; 5 and 6 keep theirs. Item 2 is
    // therefore inside 4 through 5 and 6, while 4 is no longer inside 5.
    EXPECT_EQ(result.snapshot.itemById(4)->parent, 0);
    EXPECT_EQ(result.snapshot.itemById(5)->parent, 6);
    EXPECT_EQ(result.snapshot.itemById(6)->parent, 4);
    EXPECT_EQ(result.snapshot.itemById(2)->parent, 5);
    EXPECT_TRUE(result.snapshot.isInsideFolder(2, 4));
    EXPECT_FALSE(result.snapshot.isInsideFolder(4, 5));
}

// ---- Footage paths ----------------------------------------------------------------------------------------------

TEST(ProjectJson, RelativeFootagePathFollowsAMovedProjectFolder)
{
    // Saves footage relative to a project folder, moves the whole folder, and checks that a read
    // given the new folder finds the file again through the stored relative path.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("old/media")));
    const QString oldFolder = dir.filePath(QStringLiteral("old"));
    {
        QFile file(dir.filePath(QStringLiteral("old/media/clip.png")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Gives the footage a real file at the path that is saved and later moved.
        file.write("png");
    }

    test::ProjectBuilder builder;
    Item& footage = builder.addFootage(2, QStringLiteral("clip.png"), QSize(4, 4), 0.0, FootageKindStill);
    footage.footage.path = dir.filePath(QStringLiteral("old/media/clip.png"));
    // With "old" as base folder, the writer derives "relativePath" from the absolute path:
    // media/clip.png.
    const QByteArray saved = toJson(builder.snapshot(), oldFolder, 0);
    const QJsonObject savedFootage = QJsonDocument::fromJson(saved)
                                         .object()
                                         .value(QStringLiteral("items"))
                                         .toArray()
                                         .at(0)
                                         .toObject()
                                         .value(QStringLiteral("footage"))
                                         .toObject();
    EXPECT_EQ(savedFootage.value(QStringLiteral("relativePath")).toString(), QStringLiteral("media/clip.png"));

    // The whole project folder moves; the stored absolute path is gone and marked missing.
    ASSERT_TRUE(dir.rename(QStringLiteral("old"), QStringLiteral("new")));
    const QString newFolder = dir.filePath(QStringLiteral("new"));
    QByteArray moved = saved;
    // The saved text has no "missing" key, so one is spliced in before "hasAlpha" to mark the
    // footage missing in the text that is read back.
    moved.replace("\"hasAlpha\"", "\"missing\": true, \"hasAlpha\"");

    const ProjectRead withoutBase = read(moved);
    ASSERT_TRUE(withoutBase.ok);
    EXPECT_TRUE(withoutBase.snapshot.itemById(2)->footage.missing);

    // Given the new folder, the read joins it with the relative path, replaces the stale absolute
    // path and clears the missing flag.
    const ProjectRead result = read(moved, Strictness::Lenient, newFolder);
    ASSERT_TRUE(result.ok) << result.messages.join('\n').toStdString();
    const ItemFootage& resolved = result.snapshot.itemById(2)->footage;
    EXPECT_EQ(resolved.path, dir.filePath(QStringLiteral("new/media/clip.png")));
    EXPECT_FALSE(resolved.missing);
    EXPECT_EQ(footageToJson(resolved, newFolder).value(QStringLiteral("relativePath")).toString(),
              QStringLiteral("media/clip.png"));

    // A file elsewhere gets ".." steps; without a base folder the stored text is written as it is.
    ItemFootage outside;
    outside.path = dir.filePath(QStringLiteral("shared/a.png"));
    outside.relativePath = QStringLiteral("stale.png");
    // With a base folder the relative path is recomputed from the absolute path, ignoring the
    // stored text, and a file outside the folder gets ".." steps. With no base folder the stored
    // "relativePath" is written unchanged.
    EXPECT_EQ(footageToJson(outside, newFolder).value(QStringLiteral("relativePath")).toString(),
              QStringLiteral("../shared/a.png"));
    EXPECT_EQ(footageToJson(outside, QString()).value(QStringLiteral("relativePath")).toString(),
              QStringLiteral("stale.png"));
}

// Footage with no "path" draws a warning but the item still loads, keeping the kind it was given.
TEST(ProjectJson, FootageWithoutAnyPathIsReported)
{
    const ProjectRead result = read(withItems(R"([{"id": 2, "type": "footage", "footage": {"kind": "audio"}}])"));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.messages, QStringList{QStringLiteral("warning: items[0].footage.path: footage needs a \"path\"")});
    EXPECT_EQ(result.snapshot.itemById(2)->footage.kind, FootageKindAudio);
}

} // namespace
} // namespace qv::model
