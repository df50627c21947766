// Compositions in the project file.
#pragma once

#include <QJsonObject>
#include <QString>

namespace qv::model {

struct Composition;
struct Reporter;

// Reads into a composition the caller made with its defaults and the item's id; errors go to the reporter.
void compositionFromJson(const QJsonObject& object, Composition* composition, Reporter* reporter,
                         const QString& location);
QJsonObject compositionToJson(const Composition& composition);

} // namespace qv::model
