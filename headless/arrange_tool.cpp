#include "headless/session.h"

#include "headless/unavailable_tool_p.h"

namespace qv::headless {

Session::Result Session::arrangeLayers(const QJsonObject&)
{
    return unavailableTool("arrange_layers");
}

} // namespace qv::headless
