/*
 * Creates a single ToolSettings named viewerToolSettings and hands that same object to both the
 * ViewerPanel and the ToolsPanel.
 */
#include "ui/viewer/viewer_panel_factory.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/tools_panel.h"
#include "ui/viewer/viewer_panel.h"

namespace qv::ui {

QList<IPanel*> createViewerPanels(QObject* parent)
{
    auto* settings = new ToolSettings(parent);
    settings->setObjectName(QStringLiteral("viewerToolSettings"));
    return {new ViewerPanel(settings, parent), new ToolsPanel(settings, parent)};
}

} // namespace qv::ui
