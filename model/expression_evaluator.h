// Where layer evaluation hands a property's value to the expression engine.
#pragma once

#include <QString>
#include <QVariant>

#include <memory>

namespace qv::model {

class ExpressionEvaluator;
class Property;
struct Composition;
struct Layer;
struct ProjectData;

// What one expression evaluation receives; built on the stack for one call.
struct ExpressionContext
{
    std::shared_ptr<const ProjectData> snapshot;
    const Composition* composition = nullptr;
    // The layer that owns the property.
    const Layer* layer = nullptr;
    // The property whose expression runs.
    const Property* property = nullptr;
    // The property's path in the layer, as the caller gave it.
    QString path;
    // Composition time in seconds.
    double time = 0.0;
    // The evaluator itself, for nested evaluations.
    ExpressionEvaluator* evaluator = nullptr;
};

// Implemented by the expression engine; called from every thread that evaluates layers.
class ExpressionEvaluator
{
public:
    virtual ~ExpressionEvaluator() = default;
    // `value` is the keyframed or static value at the time; the result replaces it as it comes.
    virtual QVariant evaluate(const ExpressionContext& context, const QVariant& value) = 0;
};

} // namespace qv::model
