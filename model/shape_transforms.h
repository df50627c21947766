// Transforms and opacities of shape groups and repeater copies, from property values already
// evaluated into hashes keyed by schema id ("transform.position", …). Missing keys read as invalid.
#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

class QTransform;

namespace qv::model {

// Copy `copyIndex` of `copyCount`, from the start to the end opacity; in [0, 1].
double repeaterOpacity(const QHash<QString, QVariant>& values, double copyIndex, double copyCount);
// Copy n (0 for the first): offset, rotation and scale applied n times.
QTransform repeaterTransform(const QHash<QString, QVariant>& values, double copyIndex);
QTransform shapeTransform(const QHash<QString, QVariant>& values);

} // namespace qv::model
