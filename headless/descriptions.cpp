/*
 * Builds the JSON that tool answers use to describe compositions, layers, shape trees, effects,
 * masks and markers, along with small helpers for times, frame rates, ids and property values.
 * describeComposition always writes a fixed brief set of fields. In detailed mode it adds only the
 * settings that differ from their defaults, then a detailed describeLayer for each layer in stack
 * order. describeLayer works the same way, so a layer left at its defaults stays short. All times
 * pass through secondsValue, so every time in an answer is rounded the same way.
 */
#include "headless/descriptions.h"

#include "core/effect_registry.h"
#include "headless/lookups.h"
#include "model/color.h"
#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/marker.h"
#include "model/project_data.h"
#include "model/property_meta.h"
#include "model/text_document.h"
#include "model/vocabulary.h"

#include <QJsonArray>
#include <QPointF>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv::headless {

namespace {

// Text up to 80 characters is shown whole. Longer text is cut to 77 characters and given "...", so
// a shown text never exceeds 80 characters.
constexpr qsizetype kLongestText = 80;
constexpr qsizetype kShortenedText = 77;

// Every id in these descriptions goes out through this helper as a qint64 JSON number.
QJsonValue idValue(model::Id id)
{
    return QJsonValue(qint64(id));
}

QJsonArray markersToJson(const QList<model::Marker>& markers)
{
    QJsonArray array;
    for (const model::Marker& marker : markers)
        array.append(markerToJson(marker));
    return array;
}

// Counts frames from rate and duration, rounding up. The small subtraction keeps float noise from
// adding a frame. At 30/1 fps, 2 s gives ceil(60 - 0.000001) = 60, while 2.01 s gives ceil(60.3 -
// 0.000001) = 61. A zero duration gives ceil(-0.000001), which is -0, and the clamp raises it to
// 1. NaN or an infinite result also becomes 1.
qint64 frameCount(const model::Composition& composition)
{
    const double frames = std::ceil(double(composition.frameRate.numerator) * composition.duration /
                                        double(composition.frameRate.denominator) -
                                    0.000001);
    // Clamped before converting, so a broken duration cannot overflow the count.
    return qint64(std::clamp(std::isfinite(frames) ? frames : 1.0, 1.0, 9.0e15));
}

// Writes only the switches that differ from their defaults, and quality only when it is not best.
// An all-default layer gives an empty object, and describeLayer then leaves "switches" out
// entirely.
QJsonObject switchesToJson(const model::LayerSwitches& s)
{
    QJsonObject json;
    const auto differs = [&json](const char* key, bool value, bool fallback) {
        if (value != fallback)
            json.insert(QLatin1String(key), value);
    };
    differs("video", s.video, true);
    differs("audio", s.audio, true);
    differs("solo", s.solo, false);
    differs("locked", s.locked, false);
    differs("shy", s.shy, false);
    differs("effects", s.effects, true);
    differs("motionBlur", s.motionBlur, false);
    differs("adjustment", s.adjustment, false);
    differs("guide", s.guide, false);
    if (s.quality != model::QualityBest)
        json.insert(QStringLiteral("quality"), model::nameOf(model::qualityNames(), s.quality));
    return json;
}

// The keyframed source text at the layer's in point; no expression runs for a description.
std::optional<QString> layerText(const model::Layer& layer)
{
    // A missing sourceText property, or a value that is not a TextDocument, gives nullopt, and
    // describeLayer then writes no "text" key.
    const model::Property* sourceText = model::findProperty(layer.text.properties, u"sourceText");
    if (!sourceText)
        return std::nullopt;
    const QVariant value = sourceText->valueAtTime(layer.in);
    if (value.metaType() != QMetaType::fromType<model::TextDocument>())
        return std::nullopt;
    QString text = value.value<model::TextDocument>().text;
    if (text.size() <= kLongestText)
        return text;
    // With 100 characters of text, the first 77 are kept plus "...", giving 80. If the 77th is a
    // high surrogate, only 76 are kept, giving 79.
    qsizetype length = kShortenedText;
    // Never keep half of a surrogate pair.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    text.truncate(length);
    return text + QStringLiteral("...");
}

// The shown name falls back from the effect's own name to the registered display name, then to the
// match name. An empty display name counts as missing here. "enabled" is written only when false
// and "missing" only when true.
QJsonArray effectsToJson(const model::Layer& layer)
{
    const effects::EffectRegistry& registry = effects::EffectRegistry::instance();
    QJsonArray array;
    for (const model::Effect& effect : layer.effects) {
        QString name = effect.name;
        if (name.isEmpty()) {
            const core::EffectDescriptor* descriptor = registry.descriptor(effect.matchName);
            name = descriptor && !descriptor->displayName.isEmpty() ? descriptor->displayName : effect.matchName;
        }
        QJsonObject json{{QStringLiteral("id"), idValue(effect.id)},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("matchName"), effect.matchName}};
        if (!effect.enabled)
            json.insert(QStringLiteral("enabled"), false);
        if (effect.missing)
            json.insert(QStringLiteral("missing"), true);
        array.append(json);
    }
    return array;
}

// The mode is written by name from maskModeNames. "inverted" appears only when true.
QJsonArray masksToJson(const model::Layer& layer)
{
    QJsonArray array;
    for (const model::Mask& mask : layer.masks) {
        QJsonObject json{{QStringLiteral("id"), idValue(mask.id)},
                         {QStringLiteral("name"), mask.name},
                         {QStringLiteral("mode"), model::nameOf(model::maskModeNames(), mask.mode)}};
        if (mask.inverted)
            json.insert(QStringLiteral("inverted"), true);
        array.append(json);
    }
    return array;
}

} // namespace

// Rounds to the nearest microsecond, so 1.23456789 becomes 1.234568 and float noise such as
// 0.30000000000000004 becomes 0.3.
double secondsValue(double seconds)
{
    return std::round(seconds * 1000000.0) / 1000000.0;
}

// A whole rate skips fps() and the rounding, and its numerator goes out unchanged.
QJsonValue frameRateToJson(const model::FrameRate& rate)
{
    if (rate.denominator == 1)
        return rate.numerator;
    return std::round(rate.fps() * 1000.0) / 1000.0;
}

// Only "t" is always written. Comment, a positive duration and a nonzero label are added when
// present.
QJsonObject markerToJson(const model::Marker& marker)
{
    QJsonObject json{{QStringLiteral("t"), secondsValue(marker.time)}};
    if (!marker.comment.isEmpty())
        json.insert(QStringLiteral("comment"), marker.comment);
    if (marker.duration > 0)
        json.insert(QStringLiteral("duration"), secondsValue(marker.duration));
    if (marker.label != 0)
        json.insert(QStringLiteral("label"), marker.label);
    return json;
}

// Recurses into contents, so the JSON nests as deep as the shape tree. A node without children has
// no "contents" key.
QJsonObject describeShapeNode(const model::ShapeNode& node)
{
    QJsonObject json{{QStringLiteral("id"), idValue(node.id)},
                     {QStringLiteral("type"), model::nameOf(model::shapeTypeNames(), node.type)},
                     {QStringLiteral("name"), node.name}};
    if (!node.contents.isEmpty()) {
        QJsonArray contents;
        for (const model::ShapeNode& child : node.contents)
            contents.append(describeShapeNode(child));
        json.insert(QStringLiteral("contents"), contents);
    }
    return json;
}

QJsonObject describeComposition(const model::ProjectSnapshot& snapshot, const model::Item& item, bool detailed)
{
    // An item without a composition is described with a default-constructed Composition. Its brief
    // fields are then still all present, taking their default values.
    static const model::Composition empty;
    const model::Composition& c = item.composition ? *item.composition : empty;
    QJsonObject json{{QStringLiteral("id"), idValue(item.id)},
                     {QStringLiteral("name"), item.name},
                     {QStringLiteral("width"), c.size.width()},
                     {QStringLiteral("height"), c.size.height()},
                     {QStringLiteral("frameRate"), frameRateToJson(c.frameRate)},
                     {QStringLiteral("duration"), secondsValue(c.duration)},
                     {QStringLiteral("frames"), frameCount(c)},
                     {QStringLiteral("layerCount"), c.layers.size()}};
    if (!detailed)
        return json;

    json.insert(QStringLiteral("background"), model::formatColor(c.background));
    json.insert(QStringLiteral("workArea"),
                QJsonArray{secondsValue(c.workArea.first), secondsValue(c.workArea.second)});
    if (c.startTimecode != 0)
        json.insert(QStringLiteral("startTimecode"), secondsValue(c.startTimecode));
    if (c.enableMotionBlur)
        json.insert(QStringLiteral("enableMotionBlur"), true);
    if (c.hideShy)
        json.insert(QStringLiteral("hideShy"), true);
    if (c.draft)
        json.insert(QStringLiteral("draft"), true);
    // If any one of the four motion-blur settings differs from 180, -90, 16 or 128, all four are
    // written together, so the caller sees the complete setting.
    if (c.shutterAngle != 180 || c.shutterPhase != -90 || c.samplesPerFrame != 16 || c.adaptiveSampleLimit != 128)
        json.insert(QStringLiteral("motionBlur"),
                    QJsonObject{{QStringLiteral("shutterAngle"), c.shutterAngle},
                                {QStringLiteral("shutterPhase"), c.shutterPhase},
                                {QStringLiteral("samplesPerFrame"), c.samplesPerFrame},
                                {QStringLiteral("adaptiveSampleLimit"), c.adaptiveSampleLimit}});
    if (!c.markers.isEmpty())
        json.insert(QStringLiteral("markers"), markersToJson(c.markers));
    // The layers are described in the order of c.layers, each in detailed form. The composition is
    // passed so describeLayer can look up each layer's index.
    QJsonArray layers;
    for (const auto& layer : c.layers)
        layers.append(describeLayer(snapshot, c, *layer, true));
    json.insert(QStringLiteral("layers"), layers);
    return json;
}

QJsonObject describeLayer(const model::ProjectSnapshot& snapshot, const model::Composition& composition,
                          const model::Layer& layer, bool detailed)
{
    // The index comes from the composition's layer order and the name from the snapshot's display
    // name. These four keys are all a brief layer description holds.
    QJsonObject json{{QStringLiteral("index"), composition.layerIndex(layer.id)},
                     {QStringLiteral("id"), idValue(layer.id)},
                     {QStringLiteral("name"), snapshot.layerDisplayName(layer)},
                     {QStringLiteral("type"), layerTypeWord(snapshot, layer)}};
    if (!detailed)
        return json;

    if (layer.source != 0) {
        // When the source item is not in the snapshot, the id is still given, with an empty name.
        const model::Item* source = snapshot.itemById(layer.source);
        json.insert(QStringLiteral("source"), QJsonObject{{QStringLiteral("id"), idValue(layer.source)},
                                                          {QStringLiteral("name"), source ? source->name : QString()}});
    }
    json.insert(QStringLiteral("in"), secondsValue(layer.in));
    json.insert(QStringLiteral("out"), secondsValue(layer.out));
    // startTime is written only when it differs from in by more than 1e-9 seconds, so float noise
    // alone does not add the key.
    if (std::abs(layer.startTime - layer.in) > 0.000000001)
        json.insert(QStringLiteral("startTime"), secondsValue(layer.startTime));
    if (layer.stretch != 100)
        json.insert(QStringLiteral("stretch"), layer.stretch);
    if (layer.parent != 0)
        json.insert(QStringLiteral("parent"), idValue(layer.parent));
    if (layer.label != 0)
        json.insert(QStringLiteral("label"), layer.label);
    if (!layer.comment.isEmpty())
        json.insert(QStringLiteral("comment"), layer.comment);
    const QJsonObject switches = switchesToJson(layer.switches);
    if (!switches.isEmpty())
        json.insert(QStringLiteral("switches"), switches);
    if (layer.blendMode != model::BlendModeNormal)
        json.insert(QStringLiteral("blendMode"), model::nameOf(model::blendModeNames(), layer.blendMode));
    // A matte is written only when both a matte layer id and a matte type are set. Either one
    // alone gives no matte keys.
    if (layer.matte != 0 && layer.matteType != model::TrackMatteTypeNone) {
        json.insert(QStringLiteral("matte"), idValue(layer.matte));
        json.insert(QStringLiteral("matteType"), model::nameOf(model::trackMatteTypeNames(), layer.matteType));
    }
    if (layer.preserveTransparency)
        json.insert(QStringLiteral("preserveTransparency"), true);
    if (layer.autoOrient != model::AutoOrientOff)
        json.insert(QStringLiteral("autoOrient"), model::nameOf(model::autoOrientNames(), layer.autoOrient));
    if (layer.timeRemapEnabled)
        json.insert(QStringLiteral("timeRemapEnabled"), true);
    // Text is read only for text layers. Other layer types never get a "text" key, even if they
    // have a sourceText property.
    if (layer.type == model::LayerTypeText) {
        if (const std::optional<QString> text = layerText(layer))
            json.insert(QStringLiteral("text"), *text);
    }
    QJsonArray animated;
    QJsonArray expressions;
    // Visits each property path of the layer once. A property that has both keyframes and an
    // expression appears in both lists.
    model::forEachProperty(layer, [&](const QString& path, const model::Property& property) {
        if (!property.keyframes.isEmpty())
            animated.append(path);
        if (!property.expression.isEmpty())
            expressions.append(path);
    });
    if (!animated.isEmpty())
        json.insert(QStringLiteral("animated"), animated);
    if (!expressions.isEmpty())
        json.insert(QStringLiteral("expressions"), expressions);
    if (!layer.effects.isEmpty())
        json.insert(QStringLiteral("effects"), effectsToJson(layer));
    if (!layer.masks.isEmpty())
        json.insert(QStringLiteral("masks"), masksToJson(layer));
    // Shape contents are written only for shape layers. Each top-level node recurses through
    // describeShapeNode.
    if (layer.type == model::LayerTypeShape && !layer.contents.isEmpty()) {
        QJsonArray contents;
        for (const model::ShapeNode& node : layer.contents)
            contents.append(describeShapeNode(node));
        json.insert(QStringLiteral("contents"), contents);
    }
    if (!layer.markers.isEmpty())
        json.insert(QStringLiteral("markers"), markersToJson(layer.markers));
    return json;
}

QVariant valueWithinRange(const QVariant& value, const model::PropertyMeta& meta)
{
    // NaN stays as it is; only a number past a bound moves.
    const auto bounded = [&meta](double x) { return x < meta.min ? meta.min : x > meta.max ? meta.max : x; };
    switch (meta.valueType) {
    case model::ValueTypeScalar:
    case model::ValueTypeAngle:
    case model::ValueTypePercent:
        if (value.typeId() == QMetaType::Double)
            return bounded(value.toDouble());
        break;
    case model::ValueTypeVec2:
        if (value.typeId() == QMetaType::QPointF) {
            const QPointF point = value.toPointF();
            return QPointF(bounded(point.x()), bounded(point.y()));
        }
        break;
    default:
        break;
    }
    return value;
}

QJsonArray idListToJson(const QList<model::Id>& ids)
{
    QJsonArray array;
    for (model::Id id : ids)
        array.append(idValue(id));
    return array;
}

} // namespace qv::headless
