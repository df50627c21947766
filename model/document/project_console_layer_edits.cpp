#include "model/document/project.h"

#include "model/document/project_p.h"
#include "model/layer.h"

namespace qv::model {

// The editor commits nothing when the value is already there, so repeating a setting leaves the history alone.

bool Project::setLayerComment(Id comp, Id layer, const QString& comment)
{
    return d->withLayer(comp, layer, QStringLiteral("Change Comment"), [&](Layer& target, Composition&, Draft&) {
        target.comment = comment;
        return true;
    });
}

bool Project::setLayerPreserveTransparency(Id comp, Id layer, bool on)
{
    return d->withLayer(comp, layer, QStringLiteral("Preserve Transparency"), [&](Layer& target, Composition&, Draft&) {
        target.preserveTransparency = on;
        return true;
    });
}

bool Project::setLayerSwitches(Id comp, Id layer, const LayerSwitches& switches)
{
    return d->withLayer(comp, layer, QStringLiteral("Change Layer Switches"), [&](Layer& target, Composition&, Draft&) {
        target.switches = switches;
        return true;
    });
}

} // namespace qv::model
