#pragma once

// Reading a node's evaluated values, keyed by property id, each with its own default.

#include <QHash>
#include <QPointF>
#include <QString>
#include <QVariant>

namespace qv::render::detail {

using EvaluatedValues = QHash<QString, QVariant>;

// A copy of the value, or an invalid QVariant when the key is missing.
inline QVariant valueOf(const EvaluatedValues& values, const QString& key)
{
    return values.value(key);
}

// The number, or the default when the key is missing or the value invalid (or not a finite number).
double numberValue(const EvaluatedValues& values, const QString& key, double defaultValue);
QPointF pointValue(const EvaluatedValues& values, const QString& key, const QPointF& defaultValue);

} // namespace qv::render::detail
