#include "model/document/project.h"

#include "model/document/project_p.h"

#include <QJsonValue>

namespace qv::model {

QList<Id> Project::addEffectsFromSpec(Id, Id, const QJsonValue&, QList<QString>*)
{
    d->lastError = QStringLiteral("Not available yet.");
    return {};
}

QList<Id> Project::addMasksFromSpec(Id, Id, const QJsonValue&, QList<QString>*)
{
    d->lastError = QStringLiteral("Not available yet.");
    return {};
}

} // namespace qv::model
