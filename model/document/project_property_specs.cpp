#include "model/document/project.h"

#include "model/document/project_p.h"
#include "model/keyframe.h"

#include <QJsonObject>
#include <QVariant>

namespace qv::model {

bool Project::setPropertiesFromSpec(Id, Id, const QJsonObject&, QList<QString>*)
{
    d->lastError = QStringLiteral("Not available yet.");
    return false;
}

bool Project::setKeyframes(const PropertyRef&, const QList<Keyframe>&)
{
    d->lastError = QStringLiteral("Not available yet.");
    return false;
}

bool Project::setValue(const PropertyRef&, const QVariant&)
{
    d->lastError = QStringLiteral("Not available yet.");
    return false;
}

} // namespace qv::model
