/*
 * Reads a composition from its JSON object and writes it back. compositionFromJson pulls each key
 * through an ObjectReader, which reports problems at a location string, and the keys no reader
 * consumed end up in the composition's extra object. compositionToJson starts from that extra
 * object, so unknown keys are written back, and then sets the known keys, leaving out several that
 * equal their defaults. The work area, motion blur, guides and layers each have their own reader,
 * and the work area needs the duration to be read first.
 */
#include "model/file/composition_json.h"

#include "model/composition.h"
#include "model/file/json_reading.h"
#include "model/file/json_reading_p.h"
#include "model/file/layer_json.h"
#include "model/file/value_json.h"
#include "model/layer.h"

#include <QJsonArray>

namespace qv::model {

namespace {

// Stored orientation values, written to JSON as the words below.
constexpr int kHorizontal = 1; // Qt::Horizontal
constexpr int kVertical = 2;   // Qt::Vertical

const QString kHorizontalWord = QStringLiteral("horizontal");
const QString kVerticalWord = QStringLiteral("vertical");

// The default work area spans the whole duration, which compositionFromJson reads before calling
// this.
void readWorkArea(ObjectReader& reader, Composition* composition)
{
    const QString key = QStringLiteral("workArea");
    composition->workArea = {0.0, composition->duration};
    // Accepted explicitly, present or not, because the key is then looked up directly in the JSON
    // rather than through one of the reader's typed calls.
    reader.accept(key);
    const auto it = reader.json->constFind(key);
    if (it == reader.json->constEnd())
        return;
    QPointF range;
    // Needs a strictly increasing pair. [2, 5] is kept, while [5, 2], [3, 3] or anything that is
    // not a pair warns and leaves the full duration.
    if (pointFromJson(it.value(), &range) && range.y() > range.x())
        composition->workArea = {range.x(), range.y()};
    else
        reader.reporter->warning(reader.location(key), QStringLiteral("expected [begin, end]"));
}

void readMotionBlur(ObjectReader& reader, Composition* composition)
{
    QJsonObject json;
    // When there is no motionBlur object, all four settings stay as they were.
    if (!reader.object(QStringLiteral("motionBlur"), &json))
        return;
    ObjectReader blur(&json, reader.location(QStringLiteral("motionBlur")), reader.reporter);
    // Each setting defaults to the composition's current value and is bounded; for example, the
    // shutter angle is bounded to 0 through 720.
    composition->shutterAngle = blur.number(QStringLiteral("shutterAngle"), composition->shutterAngle, 0.0, 720.0);
    composition->shutterPhase = blur.number(QStringLiteral("shutterPhase"), composition->shutterPhase, -360.0, 360.0);
    // Sample counts are read as numbers and then rounded to ints.
    composition->samplesPerFrame =
        roundedInt(blur.number(QStringLiteral("samplesPerFrame"), composition->samplesPerFrame, 2.0, 64.0));
    composition->adaptiveSampleLimit =
        roundedInt(blur.number(QStringLiteral("adaptiveSampleLimit"), composition->adaptiveSampleLimit, 2.0, 256.0));
    // No store is passed, unlike the composition-level check, so unknown keys inside motionBlur
    // are not kept in extra.
    blur.checkUnknownKeys(nullptr);
}

void readGuides(ObjectReader& reader, Composition* composition)
{
    QJsonArray elements;
    if (!reader.array(QStringLiteral("guides"), &elements))
        return;
    const QString listLocation = reader.location(QStringLiteral("guides"));
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // Anything but an object reads as an empty one: a horizontal guide at 0.
        const QJsonObject json = elements.at(i).toObject();
        ObjectReader guideReader(&json, indexLocation(listLocation, i), reader.reporter);
        Guide guide;
        // Any word but "vertical" leaves the guide's default orientation; a word other than
        // "horizontal" also warns.
        const QString orientation = guideReader.string(QStringLiteral("orientation"), kHorizontalWord);
        if (orientation == kVerticalWord) {
            guide.orientation = kVertical;
        } else if (orientation != kHorizontalWord) {
            // Reported through the parent reader's reporter, but at the guide's own orientation
            // location.
            reader.reporter->warning(guideReader.location(QStringLiteral("orientation")),
                                     QStringLiteral("expected one of: horizontal, vertical"));
        }
        guide.position = guideReader.number(QStringLiteral("position"), 0.0);
        guideReader.checkUnknownKeys(nullptr);
        composition->guides.append(guide);
    }
}

void readLayers(ObjectReader& reader, Composition* composition)
{
    QJsonArray elements;
    if (!reader.array(QStringLiteral("layers"), &elements))
        return;
    Reporter* reporter = reader.reporter;
    const QString listLocation = reader.location(QStringLiteral("layers"));
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QString location = indexLocation(listLocation, i);
        // A non-object is skipped with a warning, whatever the strictness.
        if (!elements.at(i).isObject()) {
            reporter->warning(location, QStringLiteral("expected a layer object"));
            continue;
        }
        Layer layer;
        const bool ok = layerFromJson(elements.at(i).toObject(), &layer, reporter, location, nullptr);
        // A lenient read keeps what it could make of a broken layer; the repair passes judge it later.
        if (ok || reporter->strictness == Strictness::Lenient)
            composition->layers.append(std::make_shared<const Layer>(std::move(layer)));
    }
}

} // namespace

void compositionFromJson(const QJsonObject& object, Composition* composition, Reporter* reporter,
                         const QString& location)
{
    ObjectReader reader(&object, location, reporter);

    // Sizes are bounded to 1 through 30000 pixels, default to 1920 x 1080, and are rounded when
    // fractional.
    const int height = roundedInt(reader.number(QStringLiteral("height"), 1080.0, 1.0, 30000.0));
    const int width = roundedInt(reader.number(QStringLiteral("width"), 1920.0, 1.0, 30000.0));
    composition->size = QSize(width, height);
    composition->frameRate = readFrameRate(reader, QStringLiteral("frameRate"), FrameRate{});
    // The lower bound of 0.000001 keeps the duration positive, so the default work area has a
    // positive length.
    composition->duration = reader.number(QStringLiteral("duration"), 10.0, 0.000001);
    composition->startTimecode = reader.number(QStringLiteral("startTimecode"), 0.0);
    composition->background = reader.color(QStringLiteral("background"), QColor(Qt::black));

    // Must come after the duration read, which supplies the default end of the work area.
    readWorkArea(reader, composition);
    readMotionBlur(reader, composition);

    composition->hideShy = reader.boolean(QStringLiteral("hideShy"), false);
    composition->enableMotionBlur = reader.boolean(QStringLiteral("enableMotionBlur"), false);
    composition->draft = reader.boolean(QStringLiteral("draft"), false);

    composition->markers = markersFromJson(reader, QStringLiteral("markers"));
    readGuides(reader, composition);
    readLayers(reader, composition);

    // Must run after every read above, so that only the keys no reader touched are moved into
    // extra.
    reader.checkUnknownKeys(&composition->extra);
}

QJsonObject compositionToJson(const Composition& composition)
{
    // Starting from extra carries unknown keys through a save. Any known key inserted below
    // overwrites an extra key of the same name.
    QJsonObject json = composition.extra;
    json.insert(QStringLiteral("width"), composition.size.width());
    json.insert(QStringLiteral("height"), composition.size.height());
    json.insert(QStringLiteral("frameRate"),
                intPairToJson(composition.frameRate.numerator, composition.frameRate.denominator));
    json.insert(QStringLiteral("duration"), composition.duration);
    // A zero start timecode is omitted, and a missing key reads back as 0.
    if (composition.startTimecode != 0.0)
        json.insert(QStringLiteral("startTimecode"), composition.startTimecode);
    json.insert(QStringLiteral("background"), colorToJson(composition.background));
    json.insert(QStringLiteral("workArea"), QJsonArray{composition.workArea.first, composition.workArea.second});

    // A default-constructed composition gives the reference values. motionBlur is written with all
    // four settings as soon as any one of them differs.
    const Composition defaults;
    if (composition.shutterAngle != defaults.shutterAngle || composition.shutterPhase != defaults.shutterPhase ||
        composition.samplesPerFrame != defaults.samplesPerFrame ||
        composition.adaptiveSampleLimit != defaults.adaptiveSampleLimit) {
        json.insert(QStringLiteral("motionBlur"),
                    QJsonObject{
                        {QStringLiteral("shutterAngle"), composition.shutterAngle},
                        {QStringLiteral("shutterPhase"), composition.shutterPhase},
                        {QStringLiteral("samplesPerFrame"), composition.samplesPerFrame},
                        {QStringLiteral("adaptiveSampleLimit"), composition.adaptiveSampleLimit},
                    });
    }
    // Booleans are written only when true, and the reader defaults each missing one to false.
    if (composition.hideShy)
        json.insert(QStringLiteral("hideShy"), true);
    if (composition.enableMotionBlur)
        json.insert(QStringLiteral("enableMotionBlur"), true);
    if (composition.draft)
        json.insert(QStringLiteral("draft"), true);
    if (!composition.markers.isEmpty())
        json.insert(QStringLiteral("markers"), markersToJson(composition.markers));

    if (!composition.guides.isEmpty()) {
        QJsonArray guides;
        for (const Guide& guide : composition.guides) {
            // Any orientation other than kHorizontal is written as "vertical".
            guides.append(QJsonObject{
                {QStringLiteral("orientation"), guide.orientation == kHorizontal ? kHorizontalWord : kVerticalWord},
                {QStringLiteral("position"), guide.position},
            });
        }
        json.insert(QStringLiteral("guides"), guides);
    }

    // The layers array is always written, even when empty; null layer pointers are skipped.
    QJsonArray layers;
    for (const std::shared_ptr<const Layer>& layer : composition.layers) {
        if (layer)
            layers.append(layerToJson(*layer));
    }
    json.insert(QStringLiteral("layers"), layers);
    return json;
}

} // namespace qv::model
