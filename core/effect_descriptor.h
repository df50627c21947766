#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qv::core {

// The kind of an effect parameter; the value is what files and the parameter schema store.
enum ParamKind : int {
    ParamKindFloat,      // double
    ParamKindAngle,      // double, degrees
    ParamKindPercent,    // double, percent
    ParamKindInteger,    // int
    ParamKindBool,       // bool
    ParamKindChoice,     // int index into options
    ParamKindColor,      // QColor
    ParamKindPoint,      // QPointF in layer pixels
    ParamKindLayer,      // id of a layer of the same composition, 0 for none
    ParamKindCurves,     // the curve value
    ParamKindGradient,   // the gradient's stops
    ParamKindGroupStart, // no value; opens a group titled by the label
    ParamKindGroupEnd,   // no value; closes the innermost open group
};

// One parameter of an effect.
// Group brackets carry no value and are not parameters of their own.
inline bool isGroupBracket(ParamKind kind)
{
    return kind == ParamKindGroupStart || kind == ParamKindGroupEnd;
}

struct ParamDescriptor
{
    QString key;
    QString label;
    ParamKind kind = ParamKindFloat;
    QVariant defaultValue;
    double min = -1e9;
    double max = 1e9;
    double sliderMin = 0.0;
    double sliderMax = 100.0;
    int decimals = 1;
    QString unit;
    QStringList options;
    // Layer parameters are never animatable, whatever this says.
    bool animatable = true;
    // The value is a distance in pixels: the renderer multiplies it by the resolution scale.
    bool scalesWithResolution = false;
};

// What an effect declares about itself; the id ("fy." and a lowerCamelCase name) keys the registry.
struct EffectDescriptor
{
    QString id;
    QString displayName;
    QString category;
    QList<ParamDescriptor> params;
    // Only then does the renderer ask the registry for the bounds growth.
    bool growsBounds = false;
    // The output changes with time even when the parameters do not.
    bool timeDependent = false;
    // The effect samples its input at other times through EffectContext::sourceAtTime.
    bool needsSourceAtTime = false;
};

} // namespace qv::core
