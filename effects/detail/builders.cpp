/*
 * Turns English literals into effect and parameter descriptors, and reads finite numbers back at
 * render time. Every typed parameter builder starts from floatParam, which fills in the key,
 * translated label, ranges, decimals and unit and marks the parameter animatable. retyped then
 * swaps only the kind and default, so an angle, choice, colour or layer parameter keeps the
 * numeric range floatParam gave it. makeDescriptor gathers the finished parameters, in the order
 * given, into one descriptor.
 */
#include "effects/detail/builders.h"

#include "core/effect_context.h"

#include <QCoreApplication>

#include <cmath>

namespace qv::effects::detail {

namespace {

QString tr(const char* text)
{
    // Callers mark their literals with QT_TRANSLATE_NOOP in this same context, so the text
    // extracted there is the text this lookup finds.
    return QCoreApplication::translate("qv::effects", text);
}

// The other builders start from a float parameter and change its kind and default.
core::ParamDescriptor retyped(core::ParamDescriptor param, core::ParamKind kind, const QVariant& defaultValue)
{
    param.kind = kind;
    param.defaultValue = defaultValue;
    return param;
}

} // namespace

core::EffectDescriptor makeDescriptor(const char* id, const char* displayName, const char* category,
                                      std::initializer_list<core::ParamDescriptor> params, bool growsBounds)
{
    core::EffectDescriptor descriptor;
    // Only the id stays untranslated, so it is the same under any interface language.
    descriptor.id = QString::fromLatin1(id);
    descriptor.displayName = tr(displayName);
    descriptor.category = tr(category);
    descriptor.params = QList<core::ParamDescriptor>(params);
    descriptor.growsBounds = growsBounds;
    return descriptor;
}

core::ParamDescriptor floatParam(const char* key, const char* label, double defaultValue, double min, double max,
                                 double sliderMin, double sliderMax, int decimals, const char* unit,
                                 bool scalesWithResolution)
{
    core::ParamDescriptor param;
    param.key = QString::fromLatin1(key);
    param.label = tr(label);
    param.kind = core::ParamKindFloat;
    param.defaultValue = QVariant(defaultValue);
    param.min = min;
    param.max = max;
    param.sliderMin = sliderMin;
    param.sliderMax = sliderMax;
    param.decimals = decimals;
    param.unit = QString::fromUtf8(unit);
    param.animatable = true;
    param.scalesWithResolution = scalesWithResolution;
    return param;
}

core::ParamDescriptor angleParam(const char* key, const char* label, double defaultValue)
{
    // The ±36000 degree range allows 100 whole turns either way, while the slider spans a single
    // turn, -180 to 180.
    return retyped(floatParam(key, label, defaultValue, -36000, 36000, -180, 180, 1, "°", false), core::ParamKindAngle,
                   QVariant(defaultValue));
}

core::ParamDescriptor percentParam(const char* key, const char* label, double defaultValue, double min, double max,
                                   double sliderMin, double sliderMax)
{
    return retyped(floatParam(key, label, defaultValue, min, max, sliderMin, sliderMax, 1, "%", false),
                   core::ParamKindPercent, QVariant(defaultValue));
}

core::ParamDescriptor pixelParam(const char* key, const char* label, double defaultValue, double min, double max,
                                 double sliderMin, double sliderMax, int decimals)
{
    return floatParam(key, label, defaultValue, min, max, sliderMin, sliderMax, decimals, " px", true);
}

core::ParamDescriptor intParam(const char* key, const char* label, int defaultValue, int min, int max, int sliderMin,
                               int sliderMax)
{
    // The int default passes through floatParam as a double and is then replaced by an int
    // QVariant, so the stored default keeps integer type.
    return retyped(floatParam(key, label, defaultValue, min, max, sliderMin, sliderMax, 0, "", false),
                   core::ParamKindInteger, QVariant(defaultValue));
}

core::ParamDescriptor boolParam(const char* key, const char* label, bool defaultValue)
{
    // The default becomes a bool QVariant, not the 1 or 0 that floatParam stored.
    return retyped(floatParam(key, label, defaultValue ? 1 : 0, 0, 1, 0, 1, 0, "", false), core::ParamKindBool,
                   QVariant(defaultValue));
}

core::ParamDescriptor choiceParam(const char* key, const char* label, std::initializer_list<const char*> options,
                                  int defaultIndex)
{
    // Four options give the range 0..3. defaultIndex is stored as given and is not checked against
    // this range.
    const double last = double(options.size()) - 1;
    core::ParamDescriptor param = retyped(floatParam(key, label, defaultIndex, 0, last, 0, last, 0, "", false),
                                          core::ParamKindChoice, QVariant(defaultIndex));
    // Options are appended in list order, so choice value i names option i.
    for (const char* option : options)
        param.options.append(tr(option));
    return param;
}

core::ParamDescriptor colorParam(const char* key, const char* label, const QColor& defaultValue)
{
    return retyped(floatParam(key, label, 0, 0, 1, 0, 1, 0, "", false), core::ParamKindColor,
                   QVariant::fromValue(defaultValue));
}

core::ParamDescriptor pointParam(const char* key, const char* label, const QPointF& defaultValue)
{
    return retyped(floatParam(key, label, 0, -1000000, 1000000, 0, 4096, 1, " px", false), core::ParamKindPoint,
                   QVariant(defaultValue));
}

core::ParamDescriptor layerParam(const char* key, const char* label)
{
    core::ParamDescriptor param =
        retyped(floatParam(key, label, 0, 0, 1, 0, 1, 0, "", false), core::ParamKindLayer, QVariant(qlonglong(0)));
    param.animatable = false;
    return param;
}

QList<core::ParamDescriptor> paramList(const core::ParamDescriptor* params, qsizetype count)
{
    QList<core::ParamDescriptor> list;
    // count is taken as the array length; a count of zero gives an empty list.
    list.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        list.append(params[i]);
    return list;
}

double paramDouble(const core::EffectContext& context, const char* key, double defaultValue)
{
    const double value = context.number(QString::fromLatin1(key), defaultValue);
    // The default comes back again when the value read is NaN or infinite, so callers can clamp
    // the result without a NaN passing through std::clamp.
    return std::isfinite(value) ? value : defaultValue;
}

} // namespace qv::effects::detail
