// ToolsPanel: the dockable panel that carries the tools bar; the main window gives its dock no title bar.
#pragma once

#include "ui/kit/panel_interface.h"

#include <QObject>
#include <QPointer>

namespace qv::ui {

class ToolSettings;
class ToolsBar;

class ToolsPanel : public QObject, public IPanel
{
    Q_OBJECT
    Q_INTERFACES(qv::ui::IPanel)

public:
    ToolsPanel(ToolSettings* settings, QObject* parent = nullptr);
    ~ToolsPanel() override;

    QString id() const override;
    QString title() const override;
    QWidget* widget() const override;
    int defaultArea() const override;
    void setContext(const PanelContext& context) override;
    QList<PanelMenuItem> menuItems() const override;
    QObject* object() override;

    ToolsBar* toolsBar() const;

private:
    ToolSettings* m_toolSettings = nullptr;
    QPointer<ToolsBar> m_bar;
};

} // namespace qv::ui
