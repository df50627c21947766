/*
 * Wraps a ToolsBar as a panel with the id "tools" that asks for the top dock area and offers no
 * menu items. The bar is created without a parent and held through a QPointer, so once a dock
 * reparents it, that owner deletes it; context updates are forwarded to it together with the tool
 * settings received at construction.
 */
#include "ui/viewer/tools_panel.h"
#include "ui/kit/panel_context.h"
#include "ui/viewer/tools_bar.h"

namespace qv::ui {

ToolsPanel::ToolsPanel(ToolSettings* settings, QObject* parent) : QObject(parent), m_toolSettings(settings)
{
    setObjectName(QStringLiteral("toolsPanel"));
    // No parent here; if the panel is never docked, the destructor deletes it.
    m_bar = new ToolsBar();
    m_bar->setObjectName(QStringLiteral("tools"));
}

ToolsPanel::~ToolsPanel()
{
    // Never docked: nothing else owns it.
    if (m_bar && !m_bar->parent())
        delete m_bar.data();
}

QString ToolsPanel::id() const
{
    return QStringLiteral("tools");
}

QString ToolsPanel::title() const
{
    return tr("Tools");
}

QWidget* ToolsPanel::widget() const
{
    return m_bar;
}

int ToolsPanel::defaultArea() const
{
    return Qt::TopDockWidgetArea;
}

void ToolsPanel::setContext(const PanelContext& context)
{
    if (m_bar)
        m_bar->setContext(context, m_toolSettings);
}

QList<PanelMenuItem> ToolsPanel::menuItems() const
{
    return {};
}

QObject* ToolsPanel::object()
{
    return this;
}

ToolsBar* ToolsPanel::toolsBar() const
{
    return m_bar;
}

} // namespace qv::ui
