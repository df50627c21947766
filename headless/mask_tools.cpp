#include "headless/session.h"

#include "headless/unavailable_tool_p.h"

namespace qv::headless {

Session::Result Session::addMasks(const QJsonObject&)
{
    return unavailableTool("add_masks");
}

} // namespace qv::headless
