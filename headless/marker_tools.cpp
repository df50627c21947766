#include "headless/session.h"

#include "headless/unavailable_tool_p.h"

namespace qv::headless {

Session::Result Session::addMarkers(const QJsonObject&)
{
    return unavailableTool("add_markers");
}

Session::Result Session::setWorkArea(const QJsonObject&)
{
    return unavailableTool("set_work_area");
}

} // namespace qv::headless
