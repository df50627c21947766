// A layer's properties as values at one moment of one composition: expressions applied,
// transforms composed through the parent chain.
#pragma once

#include "model/id.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <memory>

class QTransform;

namespace qv::model {

class ExpressionEvaluator;
class ProjectSnapshot;
class Property;
struct Composition;
struct Layer;
struct ProjectData;

// A cheap value; copies share the snapshot. Usable on any thread, each on its own snapshot.
struct EvalContext
{
    EvalContext(const ProjectSnapshot& snapshot, Id compositionId, double time,
                ExpressionEvaluator* evaluator = nullptr);

    // Keeps the evaluated project state alive.
    std::shared_ptr<const ProjectData> snapshot;
    // Null when the id named no composition.
    const Composition* composition = nullptr;
    // Composition time in seconds.
    double time = 0.0;
    // Not owned; null evaluates without expressions.
    ExpressionEvaluator* evaluator = nullptr;

    // The value at the context time; the expression replaces it when there is an evaluator and the
    // property's expression is enabled and not empty.
    QVariant evaluate(const Layer* layer, const QString& path, const Property& property) const;
    // Invalid when the path names no property of the layer.
    QVariant value(const Layer& layer, const QString& path) const;
    QPointF pointValue(const Layer& layer, const QString& path) const;
    // Keyed by property id; each evaluated with the path prefix + id.
    QHash<QString, QVariant> evaluateProperties(const Layer* layer, const QString& prefix,
                                                const QList<Property>& properties) const;
    // The transform property with that id; invalid when the layer has none.
    QVariant transformValue(const Layer& layer, const QString& name) const;

    // The layer alone, without its parents.
    QTransform layerTransform(const Layer& layer) const;
    // Degrees added to the layer's rotation when it orients along its motion.
    double autoOrientAngle(const Layer& layer) const;
    // In [0, 1].
    double layerOpacity(const Layer& layer) const;
    QPointF layerPosition(const Layer& layer) const;
    // The time inside the layer's source.
    double sourceTime(const Layer& layer) const;
    // The parents' transforms, nearest first; a cycle or a missing parent ends the chain.
    QTransform parentTransform(const Layer& layer) const;
    // Layer space to composition space: the layer's own transform, then its parents'.
    QTransform layerToCompTransform(const Layer& layer) const;

private:
    bool expressionRuns(const Property& property) const;
};

} // namespace qv::model
