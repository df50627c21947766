#include "headless/session.h"

#include "headless/unavailable_tool_p.h"

namespace qv::headless {

Session::Result Session::createComposition(const QJsonObject&)
{
    return unavailableTool("create_composition");
}

Session::Result Session::modifyComposition(const QJsonObject&)
{
    return unavailableTool("modify_composition");
}

} // namespace qv::headless
