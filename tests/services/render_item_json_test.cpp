/*
 * Tests reading and writing render-queue items as JSON. renderItemToJson and renderItemFromJson
 * must round-trip every field while leaving out keys that hold defaults. Unknown enum names
 * produce one message each, make the read return false and keep the default. Values of the wrong
 * type fall back silently. Output modules are normalised, frame rates are read from numbers or
 * from num and den objects, and renderQueueFromJson drops items with no composition and gives each
 * kept item a distinct id.
 */
#include "services/render_item_json.h"

#include "services/render_item.h"
#include "support/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace qv::services;

namespace {

QJsonObject parse(const char* json)
{
    // A string that fails to parse, or whose top level is not an object, gives an empty object.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(RenderItemJson, CompositionOnlyTakesEveryDefault)
{
    QStringList warnings;
    const QList<RenderItem> items = renderQueueFromJson(QJsonArray{parse(R"({"comp": 7})")}, &warnings);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(items.size(), 1);
    const RenderItem& item = items.first();
    EXPECT_EQ(item.comp, 7);
    // A queue read from nothing but a composition numbers its first item 1 and reports it as
    // needing output.
    EXPECT_EQ(item.id, 1);
    EXPECT_EQ(item.status, StatusNeedsOutput);
    EXPECT_EQ(item.conflict, ConflictIncrement);
    EXPECT_EQ(item.output, OutputModule());
    EXPECT_EQ(item.settings, RenderSettings());
    EXPECT_EQ(item.output.summary(), QStringLiteral("MP4, H.264, AAC"));
}

TEST(RenderItemJson, RoundTrip)
{
    RenderItem item;
    item.id = 3;
    item.comp = 12;
    item.compName = QStringLiteral("Main");
    item.settings.resolution = ResolutionThird;
    item.settings.range = RangeCustom;
    item.settings.customStart = 1.5;
    item.settings.customEnd = 4.25;
    item.settings.useCompFrameRate = false;
    item.settings.frameRate = {24000, 1001};
    item.settings.motionBlur = false;
    item.settings.guideLayers = true;
    item.settings.templateName = QStringLiteral("Draft");
    item.output.format = FormatGif;
    item.output.codec = qv::media::NoVideoCodec;
    item.output.audio = false;
    item.output.quality = QualityBest;
    // A bit rate above the 32-bit range checks that the rate survives as a 64-bit value.
    item.output.bitRate = 5000000000LL;
    item.output.gifPalette = GifPalettePerFrame;
    item.output.gifDither = GifDitherOrdered;
    item.output.gifColors = 64;
    item.output.gifLoopCount = 3;
    item.output.gifAlphaThreshold = 0.25f;
    item.output.resize = true;
    item.output.resizeSize = QSize(640, 360);
    item.output.templateName = QStringLiteral("GIF");
    item.path = QStringLiteral("out/{comp}");
    item.conflict = ConflictSkip;
    item.status = StatusFailed;
    item.resolvedPath = QStringLiteral("/r/out/Main.gif");
    item.log = QStringList{QStringLiteral("one"), QStringLiteral("two")};
    // Milliseconds are included so the round trip must keep them.
    item.started = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
    item.finished = item.started.addSecs(90);
    item.framesTotal = 300;
    item.framesDone = 120;
    item.elapsedSeconds = 12.5;

    const QJsonObject object = renderItemToJson(item);
    RenderItem read;
    QStringList errors;
    EXPECT_TRUE(renderItemFromJson(object, read, &errors));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(read, item);

    // Defaults leave optional keys out, and the note is never stored.
    RenderItem plain;
    plain.comp = 1;
    plain.note = QStringLiteral("passing remark");
    const QJsonObject written = renderItemToJson(plain);
    for (const char* key : {"resolvedPath", "log", "started", "finished", "note"})
        EXPECT_FALSE(written.contains(QLatin1String(key))) << key;
    EXPECT_FALSE(written.value(QLatin1String("output")).toObject().contains(QLatin1String("template")));
    // The width is written even in a plain item, as 0; the default of -1 tells a missing key apart
    // from 0.
    EXPECT_EQ(written.value(QLatin1String("output")).toObject().value(QLatin1String("resizeWidth")).toInt(-1), 0);
    EXPECT_TRUE(renderItemFromJson(written, read, nullptr));
    EXPECT_TRUE(read.note.isEmpty());
}

TEST(RenderItemJson, UnknownNamesAreReportedAndKeepTheDefault)
{
    const struct
    {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"comp": 1, "output": {"codec": "H264"}})", R"(codec: unknown value "H264")"},
        {R"({"comp": 1, "output": {"gif": {"palette": 2}}})", R"(palette: unknown value "")"},
        {R"({"comp": 1, "settings": {"resolution": "auto"}})", R"(resolution: unknown value "auto")"},
        {R"({"comp": 1, "settings": {"range": "all"}})", R"(range: unknown value "all")"},
        {R"({"comp": 1, "conflict": "Skip"})", R"(conflict: unknown value "Skip")"},
        {R"({"comp": 1, "status": null})", R"(status: unknown value "")"},
    };
    for (const auto& c : cases) {
        RenderItem item;
        QStringList errors;
        // Each case breaks exactly one name, so exactly one message is expected and every other
        // field must still hold its default.
        EXPECT_FALSE(renderItemFromJson(parse(c.json), item, &errors)) << c.json;
        EXPECT_EQ(errors, QStringList{QString::fromUtf8(c.message)}) << c.json;
        EXPECT_EQ(item.comp, 1) << "the item is kept";
        EXPECT_EQ(item.output.codec, qv::media::H264Codec);
        EXPECT_EQ(item.output.gifPalette, GifPalettePerScene);
        EXPECT_EQ(item.settings.resolution, ResolutionFull);
        EXPECT_EQ(item.settings.range, RangeWorkArea);
        EXPECT_EQ(item.conflict, ConflictIncrement);
        EXPECT_EQ(item.status, StatusQueued);
    }

    // Wrong types read as the key's default without a message; a non-text resolution passes as full.
    RenderItem item;
    QStringList errors;
    EXPECT_TRUE(
        renderItemFromJson(parse(R"({"comp": 1, "framesTotal": "9", "settings": {"resolution": 2, "motionBlur": 0},
                   "output": {"jpegQuality": "80", "alpha": 1, "gif": [1]}})"),
                           item, &errors));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(item.framesTotal, 0);
    EXPECT_TRUE(item.settings.motionBlur);
    EXPECT_EQ(item.output.jpegQuality, 90);
    EXPECT_FALSE(item.output.alpha);
}

TEST(RenderItemJson, OutputObjectsAreNormalised)
{
    OutputModule module;
    EXPECT_TRUE(outputModuleFromJson(parse(R"({"format": "mov"})"), module, nullptr));
    EXPECT_EQ(module.format, FormatMov);
    // A format given with no codec gets H.264.
    EXPECT_EQ(module.codec, qv::media::H264Codec);

    QStringList errors;
    EXPECT_TRUE(outputModuleFromJson(parse(R"({"format": "gif", "codec": "prores4444"})"), module, &errors));
    // For GIF any codec given is replaced by no video codec, without a message.
    EXPECT_EQ(module.codec, qv::media::NoVideoCodec);
    EXPECT_TRUE(errors.isEmpty());

    EXPECT_TRUE(outputModuleFromJson(
        parse(R"({"resize": true, "resizeWidth": 1280, "resizeHeight": 0, "bitRate": 1e30, "jpegQuality": 7.9})"),
        module, nullptr));
    // A resize with a zero height turns resizing off and leaves the size invalid.
    EXPECT_FALSE(module.resize);
    EXPECT_FALSE(module.resizeSize.isValid());
    EXPECT_GT(module.bitRate, 0) << "a huge number is held inside 64 bits";
    // A fractional quality is cut off toward zero: 7.9 becomes 7.
    EXPECT_EQ(module.jpegQuality, 7);
}

TEST(RenderItemJson, FrameRates)
{
    const qv::model::FrameRate fallback{30, 1};
    // The plain number 23.976 maps to the fraction 24000/1001, and a whole number gets a
    // denominator of 1.
    EXPECT_EQ(frameRateFromJson(QJsonValue(23.976), fallback), (qv::model::FrameRate{24000, 1001}));
    EXPECT_EQ(frameRateFromJson(QJsonValue(25), fallback), (qv::model::FrameRate{25, 1}));
    // A zero numerator gives the fallback, a missing den counts as 1, and a string gives the
    // fallback.
    EXPECT_EQ(frameRateFromJson(parse(R"({"num": 0, "den": 1})"), fallback), fallback);
    EXPECT_EQ(frameRateFromJson(parse(R"({"num": 50})"), fallback), (qv::model::FrameRate{50, 1}));
    EXPECT_EQ(frameRateFromJson(parse(R"({"num": 60000, "den": 1001})"), fallback),
              (qv::model::FrameRate{60000, 1001}));
    EXPECT_EQ(frameRateFromJson(QJsonValue(QStringLiteral("24")), fallback), fallback);
}

TEST(RenderItemJson, EnumValues)
{
    int value = 4;
    QStringList errors;
    // A missing key is no error and leaves the value untouched.
    EXPECT_TRUE(readEnumValue(QJsonObject{}, QLatin1String("status"), renderStatusJsonNames(), value, &errors));
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(readEnumValue(parse(R"({"status": "needsOutput"})"), QLatin1String("status"), renderStatusJsonNames(),
                              value, &errors));
    EXPECT_EQ(value, StatusNeedsOutput);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(enumJsonName(outputFormatJsonNames(), FormatTiffSequence), QStringLiteral("tiffSequence"));
    // The PNG codec's JSON name is none.
    EXPECT_EQ(enumJsonName(videoCodecJsonNames(), qv::media::PngCodec), QStringLiteral("none"));
    EXPECT_EQ(renderStatusName(StatusNeedsOutput), QStringLiteral("Needs Output"));
    // A status with no name gives an empty string.
    EXPECT_TRUE(renderStatusName(7).isEmpty());
}

TEST(RenderItemJson, QueueArray)
{
    const QJsonArray array{
        parse(R"({"comp": 0, "id": 9})"),
        parse(R"({"comp": 2, "id": 5, "path": "a", "status": "rendering"})"),
        parse(R"({"comp": 2, "id": 5, "path": "b", "status": "needsOutput"})"),
        parse(R"({"comp": 2, "id": -1, "path": " ", "status": "done"})"),
        QJsonValue(3),
        parse(R"({"comp": 3, "started": "2026-05-06T07:08:09.010Z", "finished": "yesterday"})"),
    };
    QStringList warnings;
    // Item 0 has composition 0 and item 4 is not an object, so both are dropped with a warning
    // naming their index.
    const QList<RenderItem> items = renderQueueFromJson(array, &warnings);
    EXPECT_EQ(warnings, QStringList({QStringLiteral("renderQueue[0].comp: a render-queue item needs a composition"),
                                     QStringLiteral("renderQueue[4].comp: a render-queue item needs a composition")}));
    ASSERT_EQ(items.size(), 4);
    // The first kept id, 5, stands; the duplicate 5 and the negative id become 6 and 7, and the
    // item with no id gets 8.
    EXPECT_EQ(items[0].id, 5);
    // An item that has a path but a stored status of rendering or needsOutput comes back queued,
    // while done is kept.
    EXPECT_EQ(items[0].status, StatusQueued);
    EXPECT_EQ(items[1].id, 6);
    EXPECT_EQ(items[1].status, StatusQueued);
    EXPECT_EQ(items[2].id, 7);
    EXPECT_EQ(items[2].status, StatusDone);
    EXPECT_EQ(items[3].id, 8);
    EXPECT_EQ(items[3].started, QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9, 10), Qt::UTC));
    // The unparsable finished time leaves the value invalid and adds no warning.
    EXPECT_FALSE(items[3].finished.isValid());

    RenderItem rendering = items[0];
    rendering.status = StatusRendering;
    const QJsonArray written = renderQueueToJson({rendering, items[3]});
    ASSERT_EQ(written.size(), 2);
    // A rendering item is written back as queued.
    EXPECT_EQ(written[0].toObject().value(QLatin1String("status")).toString(), QStringLiteral("queued"));
    EXPECT_EQ(written[1].toObject().value(QLatin1String("started")).toString(),
              QStringLiteral("2026-05-06T07:08:09.010Z"));
    // An invalid finished time is left out when the item is written.
    EXPECT_FALSE(written[1].toObject().contains(QLatin1String("finished")));
}
