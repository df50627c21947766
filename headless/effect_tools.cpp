#include "headless/session.h"

#include "headless/unavailable_tool_p.h"

namespace qv::headless {

Session::Result Session::addEffects(const QJsonObject&)
{
    return unavailableTool("add_effects");
}

Session::Result Session::modifyEffects(const QJsonObject&)
{
    return unavailableTool("modify_effects");
}

Session::Result Session::listEffects(const QJsonObject&)
{
    return unavailableTool("list_effects");
}

} // namespace qv::headless
