// Effects and masks from the console tools' JSON specifications, read strictly in the project file's forms.
#pragma once

#include <QList>
#include <QString>

class QJsonValue;

namespace qv::model {

struct Effect;
struct Mask;

// One effect object or a list of them; an unregistered match name is an error. The effects come back with id 0,
// for the caller to number. Messages are "context: text" lines; elements of a list add "[index]" to the context.
bool readEffectSpecs(const QJsonValue& value, QList<Effect>* effects, QList<QString>* messages, const QString& context);
// The same for masks.
bool readMaskSpecs(const QJsonValue& value, QList<Mask>* masks, QList<QString>* messages, const QString& context);

} // namespace qv::model
