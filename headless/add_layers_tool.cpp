#include "headless/session.h"

#include "headless/unavailable_tool_p.h"

namespace qv::headless {

Session::Result Session::addLayers(const QJsonObject&)
{
    return unavailableTool("add_layers");
}

} // namespace qv::headless
