#include "headless/session.h"

#include "headless/unavailable_tool_p.h"

namespace qv::headless {

Session::Result Session::projectInfo()
{
    return unavailableTool("project_info");
}

Session::Result Session::newProject()
{
    return unavailableTool("new_project");
}

Session::Result Session::openProject(const QJsonObject&)
{
    return unavailableTool("open_project");
}

Session::Result Session::saveProject(const QJsonObject&)
{
    return unavailableTool("save_project");
}

Session::Result Session::listItems(const QJsonObject&)
{
    return unavailableTool("list_items");
}

Session::Result Session::undoRedo(const QJsonObject&, UndoDirection direction)
{
    return unavailableTool(direction == UndoDirection::Back ? "undo" : "redo");
}

} // namespace qv::headless
