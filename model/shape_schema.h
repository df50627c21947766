// The schema of shape layer contents: one entry list per shape kind, and the node builders.
#pragma once

#include "model/property_meta.h"

#include <QList>
#include <QString>

namespace qv::model {

struct ShapeNode;

namespace schema {

// The one blend mode entry of shape groups, fills and strokes, labelled with the blend modes' display names.
PropertyMetaPtr blendModeMeta();

// The 14 entry lists, index = shape kind. Only makeShapeNode's one-time table calls it.
QList<QList<PropertyMetaPtr>> buildShapeSchemas();
// Fresh lists on every call: each kind that holds them gets its own entries.
QList<PropertyMetaPtr> strokeSchema();
QList<PropertyMetaPtr> gradientSchema();

// "Gradient Fill" for a gradient fill; empty text outside the 14 kinds.
QString shapeTypeDisplayName(int type);

// An empty name becomes the kind's display name followed by " 1" (Rectangle 1).
ShapeNode makeShapeNode(int shapeType, const QString& name);
ShapeNode makeShapeGroup(const QString& name, const QList<ShapeNode>& contents);

} // namespace schema

} // namespace qv::model
