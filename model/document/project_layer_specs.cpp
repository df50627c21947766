#include "model/document/project.h"

#include "model/document/project_p.h"

#include <QJsonValue>

namespace qv::model {

QList<Id> Project::addLayersFromSpec(Id, const QJsonValue&, QList<QString>*)
{
    return {};
}

} // namespace qv::model
