#include "headless/session.h"

#include "headless/unavailable_tool_p.h"

namespace qv::headless {

Session::Result Session::getProperties(const QJsonObject&)
{
    return unavailableTool("get_properties");
}

Session::Result Session::setProperties(const QJsonObject&)
{
    return unavailableTool("set_properties");
}

} // namespace qv::headless
