// PanelBase: the common base of the dockable panels, which keeps its session connections in step with the project.
#pragma once

#include "ui/kit/panel_interface.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace qv::model {
class ProjectSnapshot;
}

namespace qv::ui {

class PanelBase : public QObject, public IPanel
{
    Q_OBJECT
    Q_INTERFACES(qv::ui::IPanel)

public:
    PanelBase(const QString& id, const QString& title, int defaultArea, QObject* parent = nullptr);
    // Deletes the widget only when no dock took it.
    ~PanelBase() override;

    QString id() const override { return m_id; }
    QString title() const override { return m_title; }
    QWidget* widget() const override { return m_widget.data(); }
    int defaultArea() const override { return m_defaultArea; }
    // Reconnects now and after every project the session opens.
    void setContext(const PanelContext& context) override;
    QList<PanelMenuItem> menuItems() const override { return {}; }
    QObject* object() override { return this; }

    // Drops the connections connectSession made and, with a session, makes them anew.
    void reconnectSession();
    // Puts the widget into a frameless, resizable scroll area that becomes the panel's widget; once only.
    void wrapInScrollArea();

    // The session project's current snapshot; an empty one without session or project.
    model::ProjectSnapshot projectSnapshot() const;
    // The host when set, else the panel's widget.
    QWidget* dialogParent() const;
    // Dropped when the context has no such callback.
    void showStatus(const QString& message);
    void showPanel(const QString& panelId);

protected:
    // Connects to the session's project, selection and services; every connection goes into connections().
    virtual void connectSession() {}

    void setWidget(QWidget* widget);
    // A dimmed caption, child of the panel's content widget.
    QLabel* makeCaptionLabel(const QString& text);

    const PanelContext& context() const { return m_context; }
    services::Session* session() const { return m_context.session; }
    QList<QMetaObject::Connection>& connections() { return m_connections; }

private:
    void dropConnections();

    QString m_id;
    QString m_title;
    int m_defaultArea = 0;
    PanelContext m_context;
    QPointer<QWidget> m_widget;
    QList<QMetaObject::Connection> m_connections;
    QMetaObject::Connection m_projectOpened;
};

} // namespace qv::ui
