#include "headless/session.h"

#include "headless/unavailable_tool_p.h"

namespace qv::headless {

Session::Result Session::modifyLayers(const QJsonObject&)
{
    return unavailableTool("modify_layers");
}

Session::Result Session::deleteLayers(const QJsonObject&)
{
    return unavailableTool("delete_layers");
}

Session::Result Session::duplicateLayers(const QJsonObject&)
{
    return unavailableTool("duplicate_layers");
}

Session::Result Session::precompose(const QJsonObject&)
{
    return unavailableTool("precompose");
}

} // namespace qv::headless
