/*
 * Implements the panel base's lifetime and session wiring. setContext stores the context,
 * subscribes to the session's projectOpened and runs reconnectSession. reconnectSession drops
 * every connection in m_connections and lets the subclass's connectSession make new ones, so each
 * opened project gets fresh connections. The widget is held by a QPointer. wrapInScrollArea may
 * replace it with a scroll area that holds the original, and the destructor deletes whichever one
 * is current only if nothing parented it. The status, panel and dialog-parent helpers forward to
 * the context's callbacks and host.
 */
#include "ui/kit/panel_base.h"

#include "model/document/project.h"
#include "model/project_data.h"
#include "services/session.h"
#include "ui/kit/panel_helpers.h"

#include <QLabel>
#include <QScrollArea>

namespace qv::ui {

PanelBase::PanelBase(const QString& id, const QString& title, int defaultArea, QObject* parent)
    : QObject(parent), m_id(id), m_title(title), m_defaultArea(defaultArea)
{
    setObjectName(QStringLiteral("panel.") + id);
}

PanelBase::~PanelBase()
{
    disconnect(m_projectOpened);
    dropConnections();
    // A parented widget belongs to its dock or layout. A widget already deleted reads as null
    // through the QPointer.
    if (m_widget && !m_widget->parent())
        delete m_widget.data();
}

void PanelBase::setContext(const PanelContext& context)
{
    // A second context must not leave the first session's signal behind.
    disconnect(m_projectOpened);
    // The handle is reset so a context without a session leaves no stale connection.
    m_projectOpened = {};
    m_context = context;
    if (m_context.session) {
        m_projectOpened =
            connect(m_context.session, &services::Session::projectOpened, this, &PanelBase::reconnectSession);
    }
    // This runs even without a session, so connections made for the previous context are dropped.
    reconnectSession();
}

void PanelBase::reconnectSession()
{
    dropConnections();
    if (m_context.session)
        connectSession();
}

void PanelBase::dropConnections()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    // Qt 6 keeps the capacity of an unshared list on clear().
    m_connections.clear();
}

model::ProjectSnapshot PanelBase::projectSnapshot() const
{
    // A missing session and a session without a project both yield a default snapshot.
    if (m_context.session && m_context.session->project())
        return m_context.session->project()->snapshot();
    return {};
}

QWidget* PanelBase::dialogParent() const
{
    if (m_context.host)
        return m_context.host;
    // This is null when there is neither a host nor a widget.
    return m_widget.data();
}

void PanelBase::showStatus(const QString& message)
{
    if (m_context.showStatus)
        m_context.showStatus(message);
}

void PanelBase::showPanel(const QString& panelId)
{
    if (m_context.showPanel)
        m_context.showPanel(panelId);
}

void PanelBase::setWidget(QWidget* widget)
{
    m_widget = widget;
    if (widget)
        widget->setObjectName(QStringLiteral("panelWidget.") + m_id);
}

void PanelBase::wrapInScrollArea()
{
    // With no widget, or a widget that is already a scroll area, nothing happens, so repeated
    // calls are harmless.
    if (!m_widget || qobject_cast<QScrollArea*>(m_widget.data()))
        return;
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFocusPolicy(Qt::NoFocus);
    QWidget* content = m_widget.data();
    // The content is renamed so that the outer scroll area alone carries the "panelWidget." name.
    content->setObjectName(QStringLiteral("panelContent.") + m_id);
    // The scroll area takes ownership of content, so deleting the scroll area deletes both.
    scroll->setWidget(content);
    scroll->setObjectName(QStringLiteral("panelWidget.") + m_id);
    scroll->setMinimumSize(120, 48);
    // The scroll area has no parent, so the destructor deletes it if no dock takes it.
    m_widget = scroll;
}

QLabel* PanelBase::makeCaptionLabel(const QString& text)
{
    QWidget* content = m_widget.data();
    // Captions are parented to the inner content, not to the scroll area around it.
    if (auto* scroll = qobject_cast<QScrollArea*>(content))
        content = scroll->widget();
    // Panel captions sit beside their controls on one line.
    QLabel* label = dimmedCaption(text, content);
    label->setWordWrap(false);
    return label;
}

} // namespace qv::ui
