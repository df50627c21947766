#include "model/document/project.h"

#include "model/document/project_p.h"
#include "model/layer.h"

namespace qv::model {

bool Project::setLayerComment(Id, Id, const QString&)
{
    return false;
}

bool Project::setLayerPreserveTransparency(Id, Id, bool)
{
    return false;
}

bool Project::setLayerSwitches(Id, Id, const LayerSwitches&)
{
    return false;
}

} // namespace qv::model
