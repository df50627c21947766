// IPanel: the interface of every dockable panel of the windowed application.
#pragma once

#include "ui/kit/panel_context.h"

#include <QList>
#include <QObject>
#include <QString>

class QWidget;

namespace qv::ui {

// Found on a panel's QObject with qobject_cast<IPanel*>.
class IPanel
{
public:
    virtual ~IPanel() = default;

    // Stable; names the panel's objects ("panel.<id>") and is what showPanel takes.
    virtual QString id() const = 0;
    // Translated, shown on the dock.
    virtual QString title() const = 0;
    // Null once the widget was destroyed.
    virtual QWidget* widget() const = 0;
    // A Qt::DockWidgetArea value; 0 for no preference.
    virtual int defaultArea() const = 0;
    // Called once, after construction.
    virtual void setContext(const PanelContext& context) = 0;
    virtual QList<PanelMenuItem> menuItems() const = 0;
    virtual QObject* object() = 0;
};

} // namespace qv::ui

Q_DECLARE_INTERFACE(qv::ui::IPanel, "IPanel")
