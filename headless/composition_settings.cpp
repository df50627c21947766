/*
 * Holds the fixed composition presets and reads composition settings out of a tool's JSON
 * arguments. readCompSettings lays each given key over the CompSettings the caller has already
 * filled. ArgReader remembers an ordinary read error until the end, while some checks return at
 * once. createComposition starts it from defaults, possibly with a preset's size and rate, and
 * modifyComposition starts it from the composition's current values.
 */
#include "headless/composition_settings.h"

#include "headless/arg_reader.h"
#include "headless/headless_text_p.h"
#include "headless/time_values.h"
#include "headless/tool_messages.h"
#include "model/composition.h"
#include "model/file/json_reading.h"

#include <QJsonObject>
#include <QJsonValue>

namespace qv::headless {

namespace {

// Three hours: longer compositions are refused before the project sees them.
constexpr double kLongestDuration = 10800.0;

} // namespace

const QList<CompositionPreset>& compositionPresets()
{
    // A function-local static is built once, on first call. The returned list, and the preset
    // pointers findCompositionPreset hands out, therefore stay valid for the whole run.
    static const QList<CompositionPreset> presets{
        {"hd1080p24", 1920, 1080, 24, 1},  {"hd1080p25", 1920, 1080, 25, 1},    {"hd1080p30", 1920, 1080, 30, 1},
        {"hd1080p60", 1920, 1080, 60, 1},  {"hd720p30", 1280, 720, 30, 1},      {"uhd4k30", 3840, 2160, 30, 1},
        {"square1080", 1080, 1080, 30, 1}, {"vertical1080", 1080, 1920, 30, 1},
    };
    return presets;
}

const CompositionPreset* findCompositionPreset(const QString& name)
{
    for (const CompositionPreset& preset : compositionPresets()) {
        // Ignoring case, "HD1080P24" finds hd1080p24. The names differ even ignoring case, so at
        // most one preset matches.
        if (name.compare(QLatin1String(preset.name), Qt::CaseInsensitive) == 0)
            return &preset;
    }
    return nullptr;
}

QString readCompSettings(const QJsonObject& arguments, model::CompSettings* settings)
{
    ArgReader reader(arguments);

    // The current name is the default, so an absent key keeps it. A given name that is only spaces
    // is refused, but a name with surrounding spaces is stored as written, untrimmed.
    const QString name = reader.readText("name", settings->name);
    if (reader.has("name") && name.trimmed().isEmpty())
        return headlessText("\"name\" cannot be empty.");
    settings->name = name;

    settings->size.setWidth(int(reader.readInt("width", settings->size.width(), 1, 16384)));
    settings->size.setHeight(int(reader.readInt("height", settings->size.height(), 1, 16384)));

    // The rate is read before duration and startTimecode, since both are read with it as their
    // frame rate. A bad rate returns at once, ahead of any earlier width or height error.
    if (reader.has("frameRate")) {
        QString message;
        if (!parseFrameRate(arguments.value(QLatin1String("frameRate")), &settings->frameRate, &message))
            return message;
    }

    const double duration = reader.readTime("duration", settings->frameRate, settings->duration);
    // The range check is made only while the reader is still ok, so an earlier ordinary error is
    // the one reported. !(duration > 0.0) also refuses NaN; 10800 passes, while 0 and 10800.5
    // fail.
    if (reader.ok() && (!(duration > 0.0) || duration > kLongestDuration))
        return headlessText("\"duration\" must be more than 0 and at most 3 hours.");
    settings->duration = duration;

    settings->startTimecode = reader.readTime("startTimecode", settings->frameRate, settings->startTimecode);

    // A bad colour returns at once and wins over any ordinary error read before it.
    if (reader.has("background")) {
        QColor background;
        if (!model::colorFromJson(arguments.value(QLatin1String("background")), &background))
            return headlessText("\"background\" is a colour such as \"#101820\".");
        settings->background = background;
    }

    if (reader.has("motionBlur")) {
        const QJsonValue value = arguments.value(QLatin1String("motionBlur"));
        if (!value.isObject())
            return headlessText(
                "\"motionBlur\" is an object: {shutterAngle, shutterPhase, samplesPerFrame, adaptiveSampleLimit}.");
        const QJsonObject blur = value.toObject();
        // Keys inside motionBlur are checked against the accepted list, so a misspelt key is an
        // error rather than being ignored.
        const QString unknown = unknownKeyError(blur, buildAcceptedKeys().value(QStringLiteral("motionBlur")),
                                                QStringLiteral("\"motionBlur\""));
        if (!unknown.isEmpty())
            return unknown;
        ArgReader blurReader(blur);
        settings->shutterAngle = blurReader.readNumber("shutterAngle", settings->shutterAngle, 0.0, 720.0);
        settings->shutterPhase = blurReader.readNumber("shutterPhase", settings->shutterPhase, -360.0, 360.0);
        settings->samplesPerFrame = int(blurReader.readInt("samplesPerFrame", settings->samplesPerFrame, 2, 64));
        settings->adaptiveSampleLimit =
            int(blurReader.readInt("adaptiveSampleLimit", settings->adaptiveSampleLimit, 2, 256));
        // The inner reader's error returns first, so it wins over an ordinary error already held
        // by the outer reader.
        if (!blurReader.ok())
            return blurReader.error();
    }

    // Empty when every read went through.
    return reader.error();
}

} // namespace qv::headless
