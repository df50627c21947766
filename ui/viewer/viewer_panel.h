// ViewerPanel: the dockable viewer. Owns the viewer widget and the table of viewer actions ("viewer." + id) that the
// main window merges into its View, Layer and Composition menus, and keeps their states in step with the viewer.
#pragma once

#include "ui/kit/panel_context.h"
#include "ui/kit/panel_interface.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QKeySequence;

namespace qv::ui {

class ToolSettings;
class ViewerWidget;

class ViewerPanel : public QObject, public IPanel
{
    Q_OBJECT
    Q_INTERFACES(qv::ui::IPanel)

public:
    ViewerPanel(ToolSettings* settings, QObject* parent = nullptr);
    ~ViewerPanel() override;

    // --- IPanel

    QString id() const override;
    QString title() const override;
    QWidget* widget() const override;
    int defaultArea() const override;
    // The first call builds the actions; later ones pass the new context on.
    void setContext(const PanelContext& context) override;
    QList<PanelMenuItem> menuItems() const override;
    QObject* object() override;

    // --- The panel's own

    ViewerWidget* viewerWidget() const;
    // Null for an id that names no action.
    QAction* action(const QString& id) const;

public slots:
    void updateActions();
    // Each raises the panel when the viewer took the request.
    void showCompositionViewer();
    bool openLayerViewer(qlonglong layerId);
    bool openFootageViewer(qlonglong itemId);

protected:
    // The release of a held show-snapshot key brings the live picture back.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildActions();
    QAction* addAction(const QString& menu, const QString& submenu, const QString& id, const QString& text,
                       const QKeySequence& shortcut, bool checkable);
    void addSeparator(const QString& menu, const QString& submenu);
    void selectTool(const QString& toolId);
    void raise();

    ToolSettings* m_toolSettings = nullptr;
    QPointer<ViewerWidget> m_viewer;
    PanelContext m_context;
    QList<PanelMenuItem> m_menuItems;
    QHash<QString, QAction*> m_actions;
};

} // namespace qv::ui
