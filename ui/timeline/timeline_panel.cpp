#include "ui/timeline/timeline_panel.h"

#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_widget.h"

namespace qv::ui {

TimelinePanel::TimelinePanel(QObject* parent) : QObject(parent)
{
    m_controller = new TimelineController(this);
    createActions();
}

TimelinePanel::~TimelinePanel() = default;

QString TimelinePanel::id() const { return QStringLiteral("timeline"); }
QString TimelinePanel::title() const { return tr("Timeline"); }
QWidget* TimelinePanel::widget() const { return const_cast<TimelinePanel*>(this)->timelineWidget(); }
int TimelinePanel::defaultArea() const { return Qt::BottomDockWidgetArea; }
void TimelinePanel::setContext(const PanelContext& context) { m_controller->setContext(context); }
QList<PanelMenuItem> TimelinePanel::menuItems() const { return m_menuItems; }
QObject* TimelinePanel::object() { return this; }

TimelineWidget* TimelinePanel::timelineWidget()
{
    if (!m_widget)
        m_widget = new TimelineWidget(m_controller);
    return m_widget;
}

QAction* TimelinePanel::action(const QString&) const { return nullptr; }
QAction* TimelinePanel::createAction(const QString&, const QString&, const QString&, const QString&,
                                     const QList<QKeySequence>&, std::function<void()>, Predicate)
{
    return nullptr;
}
void TimelinePanel::addMenuSeparator(const QString&, const QString&) {}
void TimelinePanel::updateActions() {}
void TimelinePanel::revealKey(const QString&, int, int) {}
void TimelinePanel::populateContextMenu(QMenu*, const QString&) {}
void TimelinePanel::addMenuItems(QMenu*, const QString&, const QString&, bool) {}
void TimelinePanel::setRevealClock(Clock clock) { m_clock = std::move(clock); }
void TimelinePanel::addActionsById(QMenu*, const QStringList&) {}

QList<IPanel*> createTimelinePanels(QWidget* mainWindow)
{
    return {new TimelinePanel(mainWindow)};
}

} // namespace qv::ui
