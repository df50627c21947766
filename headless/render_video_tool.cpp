#include "headless/session.h"

#include "headless/unavailable_tool_p.h"

namespace qv::headless {

Session::Result Session::renderVideo(const QJsonObject&)
{
    return unavailableTool("render_video");
}

} // namespace qv::headless
