#include "headless/session.h"

#include "headless/unavailable_tool_p.h"

namespace qv::headless {

Session::Result Session::importFootage(const QJsonObject&)
{
    return unavailableTool("import_footage");
}

} // namespace qv::headless
