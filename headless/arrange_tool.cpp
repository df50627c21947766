#include "headless/session.h"

#include "headless/unavailable_tool_p.h"

namespace qv::headless {

Session::Result Session::arrangeLayers(const QJsonObject&)
{
    return unavailableTool("arrange_layers");
}

} // namespace qv::headless

namespace qv::headless {

QRectF Session::layerBounds(model::Id, model::Id, double, QString* error)
{
    if (error)
        *error = headlessText("The layer could not be rendered.");
    return {};
}

bool Session::moveLayerBy(model::Id, model::Id, QPointF, double)
{
    return false;
}

} // namespace qv::headless
