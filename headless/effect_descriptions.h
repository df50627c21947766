// How the console program's answers describe effects, effect parameters and property metas.
#pragma once

#include <QJsonObject>
#include <QStringList>

namespace qv::model {
struct Effect;
struct PropertyMeta;
class Property;
} // namespace qv::model

namespace qv::headless {

QJsonObject describeEffect(const model::Effect& effect);
// Adds "type", and "spatial", "unit", "min", "max", "options", "animatable" where they say something.
void describePropertyMeta(const model::PropertyMeta& meta, QJsonObject* object);
QJsonObject describeParameter(const model::Property& parameter);
// "\"Display Name\" (match.name)" for every registered effect the text could have meant, in registry order.
QStringList effectSuggestions(const QString& text);

} // namespace qv::headless
