/*
 * Turns registered effect descriptors into property schema entries and effects, and converts
 * parameter values between the descriptor form, stored properties and what an effect receives.
 * makeEffect looks up the descriptor and makeEffectProperties walks its parameters.
 * effectParamMeta builds each entry with makeParamMeta and interns it in a process-wide cache
 * guarded by a mutex, so effects made from an unchanged descriptor share one entry per parameter.
 * fromEffectParamValue shapes descriptor defaults into property values, and toEffectParamValue
 * reverses that for the effect.
 */
#include "model/effect_schema.h"

#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/color.h"
#include "model/gradient.h"
#include "model/layer_parts.h"
#include "model/property.h"
#include "model/property_meta.h"

#include <QColor>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointF>
#include <QSizeF>
#include <QVariantList>
#include <QVariantMap>

#include <climits>
#include <cmath>

namespace qv::model::schema {

namespace {

using core::ParamKind;

// Interned entries by effect id + "/" + parameter key.
struct ParamMetaCache
{
    // Guards entries, since effectParamMeta can be reached from more than one thread.
    QMutex mutex;
    QHash<QString, PropertyMetaPtr> entries;
};

// A function-local static is constructed once, on first use, and that construction is thread-safe
// in C++11 and later.
ParamMetaCache& paramMetaCache()
{
    static ParamMetaCache cache;
    return cache;
}

// The value's colour, a conversion to colour, or its text parsed; may be invalid.
QColor colorFromValue(const QVariant& value)
{
    // A QColor, or anything that converts to one, gives a valid colour here. Only a string that
    // did not convert is handed to parseColor, and a failed parse leaves color invalid.
    QColor color = value.value<QColor>();
    if (!color.isValid() && value.metaType() == QMetaType::fromType<QString>())
        parseColor(value.toString(), &color);
    return color;
}

// The labels of the groups open at the parameter, bottom first.
QString groupPath(const core::EffectDescriptor& descriptor, const core::ParamDescriptor& param)
{
    // Stack of the group labels currently open, with the outermost at the front.
    QStringList open;
    for (const core::ParamDescriptor& p : descriptor.params) {
        // The walk stops at the parameter itself. When no entry matches, the groups still open
        // after the last entry are returned.
        if (p.key == param.key && p.kind == param.kind)
            break;
        // A group end with nothing open is ignored, so an unbalanced list cannot pop an empty
        // stack.
        if (p.kind == core::ParamKindGroupStart)
            open.append(p.label);
        else if (p.kind == core::ParamKindGroupEnd && !open.isEmpty())
            open.removeLast();
    }
    // Outermost first: a parameter inside "Inner", which sits in "Outer", gets "Outer / Inner". A
    // parameter outside every group gets an empty path.
    return open.join(QStringLiteral(" / "));
}

// Half away from zero; out-of-range and non-finite values are pinned instead of overflowing.
int roundToInt(double value)
{
    // NaN compares false with everything, so it must be caught before the range checks below.
    if (std::isnan(value))
        return 0;
    // std::round rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    const double rounded = std::round(value);
    // Infinities land in these checks too: -inf returns INT_MIN and +inf returns INT_MAX. The int
    // conversion below therefore only sees values inside the int range.
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    return int(rounded);
}

} // namespace

PropertyMetaPtr makeParamMeta(const core::ParamDescriptor& param, const QString& group)
{
    // A new entry is made on every call; whether it gets shared is decided by effectParamMeta.
    auto meta = std::make_shared<PropertyMeta>();
    meta->id = param.key;
    meta->displayName = param.label;
    // The default goes through the same conversion as any descriptor value, so a colour default
    // that does not parse becomes white.
    meta->defaultValue = fromEffectParamValue(param.defaultValue, param.kind);
    meta->sliderMin = param.sliderMin;
    meta->sliderMax = param.sliderMax;
    meta->decimals = param.decimals;
    meta->unit = param.unit;
    meta->choiceLabels = param.options;
    meta->animatable = param.animatable;
    meta->scalesWithResolution = param.scalesWithResolution;
    meta->group = group;

    // Only numeric kinds take the descriptor's min and max. Every other kind keeps the
    // PropertyMeta defaults.
    bool bounded = false;
    switch (param.kind) {
    case core::ParamKindFloat:
        meta->valueType = ValueTypeScalar;
        bounded = true;
        break;
    case core::ParamKindAngle:
        meta->valueType = ValueTypeAngle;
        bounded = true;
        break;
    case core::ParamKindPercent:
        meta->valueType = ValueTypePercent;
        bounded = true;
        break;
    case core::ParamKindInteger:
        meta->valueType = ValueTypeScalar;
        // Integers show no decimals, whatever the descriptor declares, and are flagged integer.
        meta->decimals = 0;
        meta->integer = true;
        bounded = true;
        break;
    case core::ParamKindBool:
        meta->valueType = ValueTypeBool;
        break;
    case core::ParamKindChoice:
        meta->valueType = ValueTypeEnum;
        break;
    case core::ParamKindColor:
        meta->valueType = ValueTypeColor;
        break;
    case core::ParamKindPoint:
        meta->valueType = ValueTypeVec2;
        meta->spatial = true;
        break;
    case core::ParamKindLayer:
        meta->valueType = ValueTypeLayer;
        // A layer reference is never animatable; this overrides the descriptor's flag.
        meta->animatable = false;
        break;
    case core::ParamKindGradient:
        meta->valueType = ValueTypeGradient;
        break;
    default:
        // Unlisted kinds, group brackets included, get the custom type.
        meta->valueType = ValueTypeCustom;
        break;
    }
    if (bounded) {
        meta->min = param.min;
        meta->max = param.max;
    }
    return meta;
}

PropertyMetaPtr effectParamMeta(const core::EffectDescriptor& descriptor, const core::ParamDescriptor& param)
{
    // The entry is built before the lock is taken, so the mutex is held only for the lookup and
    // comparison.
    PropertyMetaPtr fresh = makeParamMeta(param, groupPath(descriptor, param));
    const QString key = descriptor.id + QLatin1Char('/') + param.key;

    ParamMetaCache& cache = paramMetaCache();
    const QMutexLocker locker(&cache.mutex);
    auto it = cache.entries.find(key);
    // An equal cached entry is returned, so every instance shares one pointer. A differing entry
    // (the descriptor changed) is replaced, and instances already holding the old entry keep it.
    if (it != cache.entries.end() && **it == *fresh)
        return *it;
    cache.entries.insert(key, fresh);
    return fresh;
}

QList<Property> makeEffectProperties(const core::EffectDescriptor& descriptor)
{
    QList<Property> properties;
    // The reservation counts group brackets too, so capacity can exceed the final count.
    properties.reserve(descriptor.params.size());
    for (const core::ParamDescriptor& param : descriptor.params) {
        if (!core::isGroupBracket(param.kind))
            properties.append(Property(effectParamMeta(descriptor, param)));
    }
    return properties;
}

Effect makeEffect(const QString& matchName)
{
    Effect effect;
    effect.matchName = matchName;
    // Without a registered descriptor the effect gets no parameters and only its missing flag set.
    if (const core::EffectDescriptor* descriptor = effects::EffectRegistry::instance().descriptor(matchName))
        effect.params = makeEffectProperties(*descriptor);
    else
        effect.missing = true;
    return effect;
}

void scaleEffectPointDefaults(Effect* effect, const QSizeF& compositionSize, bool skipModified)
{
    // Written as negated comparisons so that a NaN width or height is rejected, as well as zero or
    // negative ones.
    if (!effect || !(compositionSize.width() > 0) || !(compositionSize.height() > 0))
        return;
    // Read through the const list so that an effect without points stays shared.
    const QList<Property>& params = effect->params;
    for (qsizetype i = 0; i < params.size(); ++i) {
        const PropertyMeta& meta = params.at(i).meta();
        // Only spatial two-dimensional points are moved; other Vec2 parameters keep their values.
        if (meta.valueType != ValueTypeVec2 || !meta.spatial)
            continue;
        if (skipModified && params.at(i).isModified())
            continue;
        const QPointF point = meta.defaultValue.toPointF();
        // The non-const index detaches the list only here, once a point is actually rewritten.
        Property& property = effect->params[i];
        // Keys would hold positions for the old frame, so they are dropped and the static value
        // takes over.
        property.keyframes.clear();
        // Scales the default, not the current value: a default of (960, 540) in a 1280 x 720
        // composition becomes (640, 360).
        property.value =
            QPointF(compositionSize.width() * point.x() / 1920.0, compositionSize.height() * point.y() / 1080.0);
    }
}

QVariant fromEffectParamValue(const QVariant& value, int kind)
{
    switch (kind) {
    case core::ParamKindFloat:
    case core::ParamKindAngle:
    case core::ParamKindPercent:
    case core::ParamKindInteger:
        // Integer kinds are held as doubles too; toEffectParamValue rounds them back.
        return value.toDouble();
    case core::ParamKindBool:
        return value.toBool();
    case core::ParamKindChoice:
        return value.toInt();
    case core::ParamKindColor: {
        const QColor color = colorFromValue(value);
        // An unreadable colour becomes opaque white, and valid ones are normalised to an RGB spec.
        return color.isValid() ? color.toRgb() : QColor(Qt::white);
    }
    case core::ParamKindPoint:
        return value.toPointF();
    case core::ParamKindLayer:
        return QVariant(value.toLongLong());
    case core::ParamKindGradient: {
        // A default already given as a gradient needs no translation.
        if (value.metaType() == QMetaType::fromType<Gradient>())
            return value;
        // Otherwise the default is a list of maps with "pos" and "color". A missing "pos" reads as
        // 0, and a missing or unreadable colour as black.
        Gradient gradient;
        const QVariantList stops = value.toList();
        gradient.stops.reserve(stops.size());
        for (const QVariant& element : stops) {
            const QVariantMap stop = element.toMap();
            QColor color = colorFromValue(stop.value(QStringLiteral("color")));
            if (!color.isValid())
                color = QColor(Qt::black);
            // Stops keep the list's order; nothing sorts them here.
            gradient.stops.append({stop.value(QStringLiteral("pos")).toDouble(), color});
        }
        return QVariant::fromValue(gradient);
    }
    default:
        return value;
    }
}

QVariant toEffectParamValue(const QVariant& value, int kind)
{
    switch (kind) {
    case core::ParamKindInteger:
        // Stored integers are doubles: a value of 2.5 reaches the effect as 3, and one beyond the
        // int range as INT_MAX or INT_MIN.
        return roundToInt(value.toDouble());
    case core::ParamKindChoice:
        return value.toInt();
    case core::ParamKindLayer:
        return QVariant(value.toLongLong());
    case core::ParamKindGradient: {
        const Gradient gradient = value.value<Gradient>();
        QVariantList stops;
        stops.reserve(gradient.stops.size());
        for (const GradientStop& stop : gradient.stops) {
            const QColor& c = stop.color;
            // Colours go out as "#aarrggbb" text with alpha first, so opaque red is "#ffff0000".
            stops.append(QVariantMap{
                {QStringLiteral("pos"), stop.position},
                {QStringLiteral("color"),
                 QString::asprintf("#%02x%02x%02x%02x", c.alpha(), c.red(), c.green(), c.blue())},
            });
        }
        return stops;
    }
    default:
        // Floats, angles, percents, booleans, colours and points pass through unchanged.
        return value;
    }
}

} // namespace qv::model::schema
