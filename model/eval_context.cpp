/*
 * Evaluates a layer's properties at one composition time, applying expressions when an evaluator
 * is present, and combines transform values into matrices. value and transformValue both end in
 * evaluate, which reads the keyframed value and hands it to the evaluator. layerTransform gathers
 * scale, rotation, position and anchor, and autoOrientAngle re-samples position at nearby times
 * through copies of the context. parentTransform walks the parent chain inside the composition,
 * and layerToCompTransform puts the layer's own transform before its parents'.
 */
#include "model/eval_context.h"

#include "model/angle_units_p.h"
#include "model/composition.h"
#include "model/expression_evaluator.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/transform_math.h"

#include <QTransform>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace qv::model {

namespace {

// Auto-orient's half step when no composition gives a frame rate.
constexpr double kDefaultOrientStep = 0.001;
// Movement shorter than this between the two samples counts as standing still, so auto-orient adds
// no rotation instead of taking atan2 of noise.
constexpr double kRestDistance = 1e-9;

// An invalid value, such as one from a missing property, takes the fallback instead of converting
// to (0, 0).
QPointF pointOr(const QVariant& value, const QPointF& fallback)
{
    return value.isValid() ? value.toPointF() : fallback;
}

} // namespace

// The composition is looked up once and may be null. The shared pointer keeps the snapshot's data,
// and so that composition, alive as long as any copy of the context.
EvalContext::EvalContext(const ProjectSnapshot& snapshot, Id compositionId, double time, ExpressionEvaluator* evaluator)
    : snapshot(snapshot.shared()), composition(snapshot.compositionById(compositionId)), time(time),
      evaluator(evaluator)
{
}

bool EvalContext::expressionRuns(const Property& property) const
{
    // Without an evaluator, or with a disabled or empty expression, the plain value stands.
    return evaluator && property.expressionEnabled && !property.expression.isEmpty();
}

QVariant EvalContext::evaluate(const Layer* layer, const QString& path, const Property& property) const
{
    // Key times are composition times: start time and stretch only enter the source time.
    const QVariant value = property.valueAtTime(time);
    if (!expressionRuns(property))
        return value;
    ExpressionContext context;
    context.snapshot = snapshot;
    context.composition = composition;
    context.layer = layer;
    context.property = &property;
    context.path = path;
    context.time = time;
    context.evaluator = evaluator;
    return evaluator->evaluate(context, value);
}

QVariant EvalContext::value(const Layer& layer, const QString& path) const
{
    const Property* property = layer.property(path);
    return property ? evaluate(&layer, path, *property) : QVariant();
}

QPointF EvalContext::pointValue(const Layer& layer, const QString& path) const
{
    // A missing property reads as the origin.
    return pointOr(value(layer, path), QPointF(0, 0));
}

QHash<QString, QVariant> EvalContext::evaluateProperties(const Layer* layer, const QString& prefix,
                                                         const QList<Property>& properties) const
{
    QHash<QString, QVariant> values;
    values.reserve(properties.size());
    for (const Property& property : properties) {
        const QString id = property.id();
        // The prefix goes only into the path the expression sees; the hash key stays the bare id.
        values.insert(id, evaluate(layer, prefix + id, property));
    }
    return values;
}

QVariant EvalContext::transformValue(const Layer& layer, const QString& name) const
{
    const Property* property = findProperty(layer.transform, name);
    if (!property)
        return QVariant();
    // Transforms are read for every layer of every frame: build the path only for an expression.
    if (!expressionRuns(*property))
        return property->valueAtTime(time);
    // "transform." + name is the path that only the expression sees.
    return evaluate(&layer, QStringLiteral("transform.") + name, *property);
}

QTransform EvalContext::layerTransform(const Layer& layer) const
{
    // A missing scale reads as (100, 100), so a layer without one is not collapsed.
    const QPointF scale = pointOr(transformValue(layer, QStringLiteral("scale")), QPointF(100, 100));
    const double rotation = transformValue(layer, QStringLiteral("rotation")).toDouble() + autoOrientAngle(layer);
    const QPointF position = layerPosition(layer);
    const QPointF anchor = pointOr(transformValue(layer, QStringLiteral("anchorPoint")), QPointF(0, 0));
    return composeTransform(anchor, position, scale, rotation, 0.0, 0.0);
}

double EvalContext::autoOrientAngle(const Layer& layer) const
{
    if (layer.autoOrient != AutoOrientAlongPath)
        return 0.0;
    double step = kDefaultOrientStep;
    // A damaged rate would make the step infinite or negative.
    if (composition && composition->frameRate.numerator > 0 && composition->frameRate.denominator > 0)
        step = double(composition->frameRate.denominator) / composition->frameRate.numerator / 10.0;
    // The copies share the snapshot and evaluator and differ only in time, so position is sampled
    // just before and just after, expressions included.
    EvalContext before = *this;
    before.time = time - step;
    EvalContext after = *this;
    after.time = time + step;
    const QPointF from = before.layerPosition(layer);
    const QPointF to = after.layerPosition(layer);
    const QPointF delta = to - from;
    if (std::hypot(delta.x(), delta.y()) < kRestDistance)
        return 0.0;
    // A central difference: a move of (0, 5) between the samples gives 90 degrees, and (-3, 0)
    // gives 180.
    return std::atan2(delta.y(), delta.x()) * kDegreesPerRadian;
}

double EvalContext::layerOpacity(const Layer& layer) const
{
    const QVariant value = transformValue(layer, QStringLiteral("opacity"));
    if (!value.isValid())
        return 1.0;
    // Opacity is held as a percent: 50 gives 0.5, while 150 and -20 are clamped to 1 and 0.
    const double opacity = value.toDouble() / 100.0;
    // A NaN from an expression reads like a missing value.
    if (std::isnan(opacity))
        return 1.0;
    return std::clamp(opacity, 0.0, 1.0);
}

QPointF EvalContext::layerPosition(const Layer& layer) const
{
    // Separated dimensions read the x and y properties, and a missing one reads as 0.
    if (layer.separated) {
        return QPointF(transformValue(layer, QStringLiteral("xPosition")).toDouble(),
                       transformValue(layer, QStringLiteral("yPosition")).toDouble());
    }
    return pointOr(transformValue(layer, QStringLiteral("position")), QPointF(0, 0));
}

double EvalContext::sourceTime(const Layer& layer) const
{
    // A layer whose time-remap property never came from the schema has nothing to remap with.
    if (!layer.timeRemapEnabled || !layer.timeRemap.metaPtr)
        return layer.toLayerTime(time);
    // The remap value itself is the source time; toLayerTime is not applied on top of it.
    return evaluate(&layer, QStringLiteral("timeRemap"), layer.timeRemap).toDouble();
}

QTransform EvalContext::parentTransform(const Layer& layer) const
{
    QTransform result;
    // Without a composition no parent can be found, so the identity is returned.
    if (!composition || layer.parent == 0)
        return result;
    // Ids seen so far. It starts with the layer itself, so a layer that is its own parent stops at
    // once. Up to 16 ids stay on the stack.
    QVarLengthArray<Id, 16> visited;
    visited.append(layer.id);
    Id parentId = layer.parent;
    while (parentId != 0) {
        // Stops before repeating a layer: if A's parent is B and B's parent is A, the walk from A
        // applies only B.
        if (std::find(visited.cbegin(), visited.cend(), parentId) != visited.cend())
            break;
        const Layer* parent = composition->layerById(parentId);
        if (!parent)
            break;
        visited.append(parentId);
        // QTransform maps row vectors, so result * parent applies the nearer parent first, then
        // the farther one.
        result = result * layerTransform(*parent);
        parentId = parent->parent;
    }
    return result;
}

QTransform EvalContext::layerToCompTransform(const Layer& layer) const
{
    // Same row-vector order: the layer's own transform maps first, then its parents'.
    return layerTransform(layer) * parentTransform(layer);
}

} // namespace qv::model
