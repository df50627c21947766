/*
 * Builds new layers, masks and their property lists from fixed schemas. Each schema is a
 * function-local static list of property metas, created once on first use and shared by every
 * property made from it. makeProperties turns a schema into one Property per entry in schema
 * order, and the make* helpers then overwrite chosen defaults with setPropertyValue. makeLayer
 * gives every layer type the transform, time-remap and audio properties, and text properties only
 * to text layers.
 */
#include "model/layer_schema.h"

#include "model/layer.h"
#include "model/path_shape.h"
#include "model/schema_entry_p.h"
#include "model/text_document.h"
#include "model/text_schema.h"

#include <QColor>
#include <QPointF>

namespace qv::model::schema {

namespace {

const QList<PropertyMetaPtr>& audioSchema()
{
    static const QList<PropertyMetaPtr> entries = {
        rangedMeta("levels", "Audio Levels", ValueTypeVec2, QPointF(0, 0), -192, 24, -48, 12, "dB"),
    };
    return entries;
}

const PropertyMetaPtr& timeRemapMeta()
{
    // Built by an immediately invoked lambda so that decimals can be set on the meta before it is
    // stored; every time-remap property then shares this one meta.
    static const PropertyMetaPtr entry = [] {
        auto meta = rangedMeta("timeRemap", "Time Remap", ValueTypeScalar, 0.0, -kNoBound, kNoBound, 0, 60, "s");
        meta->decimals = 3;
        return PropertyMetaPtr(std::move(meta));
    }();
    return entry;
}

} // namespace

// The combined position and the separate xPosition and yPosition are all in the list;
// makeTransformProperties sets them from one point so they start out equal.
const QList<PropertyMetaPtr>& transformSchema()
{
    static const QList<PropertyMetaPtr> entries = {
        rangedMeta("anchorPoint", "Anchor Point", ValueTypeVec2, QPointF(0, 0), -kNoBound, kNoBound, 0, 1920, "px",
                   EntrySpatial),
        rangedMeta("position", "Position", ValueTypeVec2, QPointF(0, 0), -kNoBound, kNoBound, 0, 1920, "px",
                   EntrySpatial),
        rangedMeta("xPosition", "X Position", ValueTypeScalar, 0.0, -kNoBound, kNoBound, 0, 1920, "px"),
        rangedMeta("yPosition", "Y Position", ValueTypeScalar, 0.0, -kNoBound, kNoBound, 0, 1080, "px"),
        rangedMeta("scale", "Scale", ValueTypeVec2, QPointF(100, 100), -kNoBound, kNoBound, 0, 200, "%"),
        rangedMeta("rotation", "Rotation", ValueTypeAngle, 0.0, -kNoBound, kNoBound, -360, 360, "\u00B0"),
        rangedMeta("opacity", "Opacity", ValueTypePercent, 100.0, 0, 100, 0, 100, "%"),
    };
    return entries;
}

const QList<PropertyMetaPtr>& maskSchema()
{
    static const QList<PropertyMetaPtr> entries = {
        plainMeta("path", "Mask Path", ValueTypePath, QVariant::fromValue(PathShape())),
        rangedMeta("feather", "Mask Feather", ValueTypeVec2, QPointF(0, 0), 0, 32000, 0, 250, "px"),
        rangedMeta("opacity", "Mask Opacity", ValueTypePercent, 100.0, 0, 100, 0, 100, "%"),
        rangedMeta("expansion", "Mask Expansion", ValueTypeScalar, 0.0, -32000, 32000, -100, 100, "px"),
    };
    return entries;
}

// One Property per entry, in the order of the schema, each pointing at the shared meta.
QList<Property> makeProperties(const QList<PropertyMetaPtr>& entries)
{
    QList<Property> properties;
    properties.reserve(entries.size());
    for (const PropertyMetaPtr& entry : entries)
        properties.append(Property(entry));
    return properties;
}

QList<Property> makeAudioProperties()
{
    return makeProperties(audioSchema());
}

Property makeTimeRemapProperty()
{
    return Property(timeRemapMeta());
}

// A number that names none of these types gives an empty string.
QString layerTypeDisplayName(int type)
{
    switch (type) {
    case LayerTypeFootage:
        return QStringLiteral("Footage");
    case LayerTypeSolid:
        return QStringLiteral("Solid");
    case LayerTypeText:
        return QStringLiteral("Text");
    case LayerTypeShape:
        return QStringLiteral("Shape Layer");
    case LayerTypeNull:
        return QStringLiteral("Null");
    case LayerTypeAudio:
        return QStringLiteral("Audio");
    default:
        return QString();
    }
}

Layer makeLayer(int layerType)
{
    Layer layer;
    // The number is cast without a range check; only Text and Audio change what is built below.
    layer.type = LayerType(layerType);
    // No source size is known here; callers that know it place the layer with makeTransformProperties.
    layer.transform = makeTransformProperties(QPointF(0, 0), QPointF(0, 0));
    layer.timeRemap = makeTimeRemapProperty();
    layer.audio = makeAudioProperties();
    if (layerType == LayerTypeText)
        layer.text.properties = makeTextProperties(makeTextDocument(QString(), CharacterStyle()));
    // Audio layers start with the video switch off; every other type keeps the default of on.
    if (layerType == LayerTypeAudio)
        layer.switches.video = false;
    return layer;
}

QList<Property> makeTransformProperties(const QPointF& anchorPoint, const QPointF& position)
{
    QList<Property> properties = makeProperties(transformSchema());
    setPropertyValue(properties, u"anchorPoint", anchorPoint);
    setPropertyValue(properties, u"position", position);
    // The separate components are written too, so switching the layer between combined and
    // separate position starts from the same place.
    setPropertyValue(properties, u"xPosition", position.x());
    setPropertyValue(properties, u"yPosition", position.y());
    return properties;
}

Mask makeMask(const PathShape& path, const QString& name)
{
    Mask mask;
    mask.name = name;
    // Every new mask gets this fixed color; mode, inverted and locked restate the defaults of
    // Mask.
    mask.color = QColor(255, 204, 0);
    mask.mode = MaskModeAdd;
    mask.inverted = false;
    mask.locked = false;
    mask.properties = makeProperties(maskSchema());
    setPropertyValue(mask.properties, u"path", QVariant::fromValue(path));
    return mask;
}

TextDocument makeTextDocument(const QString& text, const CharacterStyle& style)
{
    TextDocument document;
    document.text = text;
    document.style = style;
    return document;
}

QList<Property> makeTextProperties(const TextDocument& document)
{
    QList<Property> properties = makeProperties(textSchema());
    // The whole document is stored as the value of sourceText; the other text properties keep
    // their schema defaults.
    setPropertyValue(properties, u"sourceText", QVariant::fromValue(document));
    return properties;
}

} // namespace qv::model::schema
