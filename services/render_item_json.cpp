/*
 * Converts render-queue items, their render settings and their output modules to and from JSON
 * objects. Enumerations are stored by name through the tables below, written with enumJsonName and
 * read with readEnumValue. Numbers and flags are read leniently by small helpers that fall back to
 * defaults on wrong types. Each reader builds a fresh record from defaults, collects messages
 * instead of stopping, and assigns the result in one step at the end. renderQueueFromJson sits on
 * top and repairs each item's id and status as it loads the queue.
 */
#include "services/render_item_json.h"

#include "model/timecode.h"
#include "services/render_item.h"
#include "services/services_text_p.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::services {

namespace {

// These are the stored names of each enumeration. A value missing from a table is written as the
// table's first name, and renaming a row makes files that hold the old name fail to read that key.
constexpr EnumName kFormats[] = {
    {FormatMp4, "mp4"},
    {FormatMov, "mov"},
    {FormatPngSequence, "pngSequence"},
    {FormatJpegSequence, "jpegSequence"},
    {FormatTiffSequence, "tiffSequence"},
    {FormatGif, "gif"},
    {FormatWav, "wav"},
};
constexpr EnumName kCodecs[] = {
    {media::NoVideoCodec, "none"},
    {media::H264Codec, "h264"},
    {media::HevcCodec, "hevc"},
    {media::ProRes422LtCodec, "prores422lt"},
    {media::ProRes422Codec, "prores422"},
    {media::ProRes422HqCodec, "prores422hq"},
    {media::ProRes4444Codec, "prores4444"},
    {media::QuickTimeAnimationCodec, "animation"},
};
constexpr EnumName kQualities[] = {
    {QualityLow, "low"},
    {QualityMedium, "medium"},
    {QualityHigh, "high"},
    {QualityBest, "best"},
};
constexpr EnumName kAudioCodecs[] = {
    {OutputAudioAac, "aac"},
    {OutputAudioPcm, "pcm"},
};
constexpr EnumName kPalettes[] = {
    {GifPaletteGlobal, "global"},
    {GifPalettePerScene, "perScene"},
    {GifPalettePerFrame, "perFrame"},
};
constexpr EnumName kDithers[] = {
    {GifDitherNone, "none"},
    {GifDitherFloydSteinberg, "floydSteinberg"},
    {GifDitherOrdered, "ordered"},
};
constexpr EnumName kRanges[] = {
    {RangeWorkArea, "workArea"},
    {RangeEntire, "entire"},
    {RangeCustom, "custom"},
};
constexpr EnumName kConflicts[] = {
    {ConflictIncrement, "increment"},
    {ConflictOverwrite, "overwrite"},
    {ConflictSkip, "skip"},
};
constexpr EnumName kStatuses[] = {
    {StatusQueued, "queued"},   {StatusRendering, "rendering"}, {StatusDone, "done"},
    {StatusFailed, "failed"},   {StatusStopped, "stopped"},     {StatusNeedsOutput, "needsOutput"},
    {StatusSkipped, "skipped"},
};

// Numbers are truncated and held inside the target type; any other JSON type gives the default.
qint64 readInt64(const QJsonValue& value, qint64 fallback)
{
    // Any non-number, a numeric string included, yields the fallback.
    if (!value.isDouble())
        return fallback;
    // Truncation goes toward zero, so 2.9 reads as 2 and -2.9 as -2; clamping before the cast
    // keeps large numbers inside qint64.
    const double number = std::trunc(value.toDouble());
    constexpr double limit = 9.0e18;
    return qint64(std::clamp(number, -limit, limit));
}

int readInt(const QJsonValue& value, int fallback)
{
    // A number beyond int's range saturates, so 3e9 reads as the largest int.
    return int(std::clamp<qint64>(readInt64(value, fallback), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

double readDouble(const QJsonValue& value, double fallback)
{
    return value.isDouble() ? value.toDouble() : fallback;
}

bool readBool(const QJsonValue& value, bool fallback)
{
    return value.isBool() ? value.toBool() : fallback;
}

QDateTime readTime(const QJsonValue& value)
{
    // A missing or unparsable value gives an invalid QDateTime, which renderItemToJson then leaves
    // out.
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

template <typename Enum>
bool readEnum(const QJsonObject& object, const char* key, EnumNames names, Enum& field, QStringList* errors)
{
    // The field's current value is the starting point, so an absent or unknown key leaves the
    // default in place.
    int value = field;
    const bool ok = readEnumValue(object, QLatin1String(key), names, value, errors);
    field = Enum(value);
    return ok;
}

} // namespace

EnumNames outputFormatJsonNames()
{
    return kFormats;
}
EnumNames videoCodecJsonNames()
{
    return kCodecs;
}
EnumNames encodeQualityJsonNames()
{
    return kQualities;
}
EnumNames outputAudioCodecJsonNames()
{
    return kAudioCodecs;
}
EnumNames gifPaletteJsonNames()
{
    return kPalettes;
}
EnumNames gifDitherJsonNames()
{
    return kDithers;
}
EnumNames rangeModeJsonNames()
{
    return kRanges;
}
EnumNames conflictPolicyJsonNames()
{
    return kConflicts;
}
EnumNames renderStatusJsonNames()
{
    return kStatuses;
}

QString enumJsonName(EnumNames names, int value)
{
    // An empty table has no first row to fall back on.
    if (names.empty())
        return {};
    const auto row = std::find_if(names.begin(), names.end(), [value](const EnumName& n) { return n.value == value; });
    // With kConflicts, value 7 has no row and comes out as "increment".
    return QString::fromLatin1(row != names.end() ? row->name : names.front().name);
}

bool readEnumValue(const QJsonObject& object, QLatin1String key, EnumNames names, int& value, QStringList* errors)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return true;
    const QString text = it.value().toString();
    // This is a linear scan; the tables hold at most eight rows.
    for (const EnumName& row : names) {
        if (text == QLatin1String(row.name)) {
            value = row.value;
            return true;
        }
    }
    if (errors)
        errors->append(serviceText("%1: unknown value \"%2\"").arg(key, text));
    return false;
}

model::FrameRate frameRateFromJson(const QJsonValue& value, model::FrameRate defaultRate)
{
    if (value.isDouble())
        return model::frameRateFromNumber(value.toDouble());
    // Anything else is read as an object, and a missing key takes that part of defaultRate, so
    // {"den": 2} with a default of 30/1 gives 30/2.
    const QJsonObject object = value.toObject();
    const int num = readInt(object.value(QLatin1String("num")), defaultRate.numerator);
    const int den = readInt(object.value(QLatin1String("den")), defaultRate.denominator);
    // A non-positive part discards both, so {"num": 0, "den": 1} gives defaultRate whole.
    if (num > 0 && den > 0)
        return {num, den};
    return defaultRate;
}

QJsonObject renderSettingsToJson(const RenderSettings& settings)
{
    QJsonObject object;
    // Resolution uses resolutionName rather than a table, and resolutionFromName matches it on
    // reading.
    object.insert(QLatin1String("resolution"), resolutionName(settings.resolution));
    object.insert(QLatin1String("range"), enumJsonName(kRanges, settings.range));
    object.insert(QLatin1String("customStart"), settings.customStart);
    object.insert(QLatin1String("customEnd"), settings.customEnd);
    object.insert(QLatin1String("useCompFrameRate"), settings.useCompFrameRate);
    object.insert(QLatin1String("frameRate"), QJsonObject{{QLatin1String("num"), settings.frameRate.numerator},
                                                          {QLatin1String("den"), settings.frameRate.denominator}});
    object.insert(QLatin1String("motionBlur"), settings.motionBlur);
    object.insert(QLatin1String("guideLayers"), settings.guideLayers);
    // Omitted when empty; a missing template reads back as an empty name, so the round trip holds.
    if (!settings.templateName.isEmpty())
        object.insert(QLatin1String("template"), settings.templateName);
    return object;
}

bool renderSettingsFromJson(const QJsonObject& object, RenderSettings& settings, QStringList* errors)
{
    // Filled from defaults and assigned only at the end, so keys absent from object take
    // RenderSettings' defaults, not settings' old values.
    RenderSettings result;
    bool ok = true;

    const QJsonValue resolutionValue = object.value(QLatin1String("resolution"));
    // A missing or non-string resolution reads as full and gives no message.
    const QString resolutionText = resolutionValue.isString() ? resolutionValue.toString() : QStringLiteral("full");
    Resolution resolution = ResolutionFull;
    // Auto is refused like an unknown name: it is reported and replaced by full.
    if (!resolutionFromName(resolutionText, &resolution) || resolution == ResolutionAuto) {
        if (errors)
            errors->append(serviceText("resolution: unknown value \"%1\"").arg(resolutionText));
        resolution = ResolutionFull;
        ok = false;
    }
    result.resolution = resolution;
    // The read comes before && ok so that it still runs, and reports its error, after an earlier
    // failure; writing ok && readEnum would skip it.
    ok = readEnum(object, "range", kRanges, result.range, errors) && ok;

    result.customStart = readDouble(object.value(QLatin1String("customStart")), result.customStart);
    result.customEnd = readDouble(object.value(QLatin1String("customEnd")), result.customEnd);
    result.useCompFrameRate = readBool(object.value(QLatin1String("useCompFrameRate")), result.useCompFrameRate);
    result.frameRate = frameRateFromJson(object.value(QLatin1String("frameRate")), result.frameRate);
    result.motionBlur = readBool(object.value(QLatin1String("motionBlur")), result.motionBlur);
    result.guideLayers = readBool(object.value(QLatin1String("guideLayers")), result.guideLayers);
    result.templateName = object.value(QLatin1String("template")).toString();

    settings = result;
    return ok;
}

QJsonObject outputModuleToJson(const OutputModule& module)
{
    QJsonObject gif{
        {QLatin1String("palette"), enumJsonName(kPalettes, module.gifPalette)},
        {QLatin1String("dither"), enumJsonName(kDithers, module.gifDither)},
        {QLatin1String("colors"), module.gifColors},
        {QLatin1String("loopCount"), module.gifLoopCount},
        {QLatin1String("alphaThreshold"), double(module.gifAlphaThreshold)},
    };
    // An invalid size is written as 0 by 0, and the reader turns any non-positive dimension back
    // into an invalid QSize.
    const bool sized = module.resizeSize.isValid();
    // 64-bit bit rates go in as doubles and come back through readInt64's truncation.
    QJsonObject object{
        {QLatin1String("format"), enumJsonName(kFormats, module.format)},
        {QLatin1String("codec"), enumJsonName(kCodecs, module.codec)},
        {QLatin1String("quality"), enumJsonName(kQualities, module.quality)},
        {QLatin1String("bitRate"), double(module.bitRate)},
        {QLatin1String("alpha"), module.alpha},
        {QLatin1String("audio"), module.audio},
        {QLatin1String("audioCodec"), enumJsonName(kAudioCodecs, module.audioCodec)},
        {QLatin1String("audioBitRate"), double(module.audioBitRate)},
        {QLatin1String("jpegQuality"), module.jpegQuality},
        {QLatin1String("sixteenBit"), module.sixteenBit},
        {QLatin1String("gif"), gif},
        {QLatin1String("resize"), module.resize},
        {QLatin1String("resizeWidth"), sized ? module.resizeSize.width() : 0},
        {QLatin1String("resizeHeight"), sized ? module.resizeSize.height() : 0},
    };
    if (!module.templateName.isEmpty())
        object.insert(QLatin1String("template"), module.templateName);
    return object;
}

bool outputModuleFromJson(const QJsonObject& object, OutputModule& module, QStringList* errors)
{
    OutputModule result;
    // The first read seeds ok, and each later one is placed before && ok so that every bad key is
    // reported.
    bool ok = readEnum(object, "format", kFormats, result.format, errors);
    ok = readEnum(object, "codec", kCodecs, result.codec, errors) && ok;
    ok = readEnum(object, "quality", kQualities, result.quality, errors) && ok;
    ok = readEnum(object, "audioCodec", kAudioCodecs, result.audioCodec, errors) && ok;

    result.bitRate = readInt64(object.value(QLatin1String("bitRate")), result.bitRate);
    result.alpha = readBool(object.value(QLatin1String("alpha")), result.alpha);
    result.audio = readBool(object.value(QLatin1String("audio")), result.audio);
    result.audioBitRate = readInt64(object.value(QLatin1String("audioBitRate")), result.audioBitRate);
    result.jpegQuality = readInt(object.value(QLatin1String("jpegQuality")), result.jpegQuality);
    result.sixteenBit = readBool(object.value(QLatin1String("sixteenBit")), result.sixteenBit);

    // A missing or non-object gif value becomes an empty object, which leaves every gif field at
    // its default.
    const QJsonObject gif = object.value(QLatin1String("gif")).toObject();
    ok = readEnum(gif, "palette", kPalettes, result.gifPalette, errors) && ok;
    ok = readEnum(gif, "dither", kDithers, result.gifDither, errors) && ok;
    result.gifColors = readInt(gif.value(QLatin1String("colors")), result.gifColors);
    result.gifLoopCount = readInt(gif.value(QLatin1String("loopCount")), result.gifLoopCount);
    result.gifAlphaThreshold =
        float(readDouble(gif.value(QLatin1String("alphaThreshold")), double(result.gifAlphaThreshold)));

    result.resize = readBool(object.value(QLatin1String("resize")), result.resize);
    // Both dimensions must be positive, so {"resizeWidth": 640} alone leaves the size invalid.
    const int width = readInt(object.value(QLatin1String("resizeWidth")), 0);
    const int height = readInt(object.value(QLatin1String("resizeHeight")), 0);
    result.resizeSize = width > 0 && height > 0 ? QSize(width, height) : QSize();
    result.templateName = object.value(QLatin1String("template")).toString();
    // normalize() runs once every field is read, so it sees the values together rather than one at
    // a time.
    result.normalize();

    module = result;
    return ok;
}

QJsonObject renderItemToJson(const RenderItem& item)
{
    // Ids and frame counts are written as doubles, the type JSON numbers take in QJsonValue.
    QJsonObject object{
        {QLatin1String("id"), double(item.id)},
        {QLatin1String("comp"), double(item.comp)},
        {QLatin1String("compName"), item.compName},
        {QLatin1String("settings"), renderSettingsToJson(item.settings)},
        {QLatin1String("output"), outputModuleToJson(item.output)},
        {QLatin1String("path"), item.path},
        {QLatin1String("conflict"), enumJsonName(kConflicts, item.conflict)},
        {QLatin1String("status"), enumJsonName(kStatuses, item.status)},
        {QLatin1String("framesTotal"), double(item.framesTotal)},
        {QLatin1String("framesDone"), double(item.framesDone)},
        {QLatin1String("elapsedSeconds"), item.elapsedSeconds},
    };
    // Optional keys are left out when empty or invalid, and the reader gives empty or invalid
    // values for them in turn.
    if (!item.resolvedPath.isEmpty())
        object.insert(QLatin1String("resolvedPath"), item.resolvedPath);
    if (!item.log.isEmpty())
        object.insert(QLatin1String("log"), QJsonArray::fromStringList(item.log));
    if (item.started.isValid())
        object.insert(QLatin1String("started"), item.started.toString(Qt::ISODateWithMs));
    if (item.finished.isValid())
        object.insert(QLatin1String("finished"), item.finished.toString(Qt::ISODateWithMs));
    return object;
}

bool renderItemFromJson(const QJsonObject& object, RenderItem& item, QStringList* errors)
{
    RenderItem result;
    // A missing id reads as 0, and renderQueueFromJson replaces ids below 1.
    result.id = readInt64(object.value(QLatin1String("id")), 0);
    result.comp = readInt64(object.value(QLatin1String("comp")), 0);
    // Checked before anything else is read, so a refused item gives this one message and no
    // others.
    if (result.comp == 0) {
        if (errors)
            errors->append(serviceText("comp: a render-queue item needs a composition"));
        return false;
    }

    result.compName = object.value(QLatin1String("compName")).toString();
    // Nested readers add their messages to the same list, with no prefix naming the sub-object
    // they came from.
    bool ok = renderSettingsFromJson(object.value(QLatin1String("settings")).toObject(), result.settings, errors);
    ok = outputModuleFromJson(object.value(QLatin1String("output")).toObject(), result.output, errors) && ok;
    result.path = object.value(QLatin1String("path")).toString();
    ok = readEnum(object, "conflict", kConflicts, result.conflict, errors) && ok;
    ok = readEnum(object, "status", kStatuses, result.status, errors) && ok;
    result.resolvedPath = object.value(QLatin1String("resolvedPath")).toString();
    // A missing or non-array log gives no lines.
    for (const QJsonValue& line : object.value(QLatin1String("log")).toArray())
        result.log.append(line.toString());
    // Timestamps are read in the same ISO format, milliseconds included, that renderItemToJson
    // writes.
    result.started = readTime(object.value(QLatin1String("started")));
    result.finished = readTime(object.value(QLatin1String("finished")));
    result.framesTotal = readInt64(object.value(QLatin1String("framesTotal")), 0);
    result.framesDone = readInt64(object.value(QLatin1String("framesDone")), 0);
    result.elapsedSeconds = readDouble(object.value(QLatin1String("elapsedSeconds")), 0.0);

    item = result;
    return ok;
}

QJsonArray renderQueueToJson(const QList<RenderItem>& items)
{
    QJsonArray array;
    for (const RenderItem& item : items) {
        QJsonObject object = renderItemToJson(item);
        // A render cut short by closing the project must not look as if it were still under way.
        if (item.status == StatusRendering)
            object.insert(QLatin1String("status"), enumJsonName(kStatuses, StatusQueued));
        array.append(object);
    }
    return array;
}

QList<RenderItem> renderQueueFromJson(const QJsonArray& array, QStringList* warnings)
{
    QList<RenderItem> items;
    // used holds every id kept so far, and nextId is one past the largest of them.
    QSet<model::Id> used;
    model::Id nextId = 1;
    for (qsizetype i = 0; i < array.size(); ++i) {
        RenderItem item;
        QStringList messages;
        // A refused element leaves item as constructed, with comp 0, so the check below drops it;
        // a false result alone does not drop anything.
        renderItemFromJson(array.at(i).toObject(), item, &messages);
        if (warnings) {
            for (const QString& message : std::as_const(messages))
                warnings->append(QStringLiteral("renderQueue[%1].%2").arg(i).arg(message));
        }
        if (item.comp == 0)
            continue;
        // This repeats the writer's rule, so a file that still says rendering loads as queued.
        if (item.status == StatusRendering)
            item.status = StatusQueued;
        // Ids [5, 5, 0] become 5, 6 and 7: the first 5 is kept and sets nextId to 6, the repeat
        // takes 6, and 0 takes 7. nextId stays above every id used so far, so a fresh id never
        // collides.
        if (item.id < 1 || used.contains(item.id))
            item.id = nextId;
        used.insert(item.id);
        nextId = std::max(nextId, item.id + 1);
        // Whitespace-only paths count as blank. Only the queued and needsOutput statuses are
        // switched, so done, failed, stopped and skipped items keep theirs.
        const bool blank = item.path.trimmed().isEmpty();
        if (blank && item.status == StatusQueued)
            item.status = StatusNeedsOutput;
        else if (!blank && item.status == StatusNeedsOutput)
            item.status = StatusQueued;
        items.append(item);
    }
    return items;
}

} // namespace qv::services
