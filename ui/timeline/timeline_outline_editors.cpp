// The outline's inline rename, its hosted value editor and its reactions to the controller.
#include "ui/timeline/timeline_outline.h"

#include "ui/kit/theme_notifier.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_painting.h"

#include <QLineEdit>
#include <QResizeEvent>

namespace qv::ui {

void TimelineOutline::startRename(model::Id, const QString&) {}

void TimelineOutline::commitRename() {}

bool TimelineOutline::eventFilter(QObject* watched, QEvent* event)
{
    return QWidget::eventFilter(watched, event);
}

void TimelineOutline::openValueEditor(int) {}

void TimelineOutline::closeValueEditor() {}

void TimelineOutline::placeValueEditor() {}

void TimelineOutline::refreshValueEditor() {}

void TimelineOutline::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

void TimelineOutline::connectReactions()
{
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        Timeline::clearPixmapCache();
        update();
    });
    for (auto signal : {&TimelineController::rowsChanged, &TimelineController::viewChanged,
                        &TimelineController::timeChanged, &TimelineController::selectionChanged,
                        &TimelineController::stateChanged, &TimelineController::expressionEditChanged})
        connect(m_controller, signal, this, qOverload<>(&QWidget::update));
    connect(m_controller, &TimelineController::projectChanged, this, qOverload<>(&QWidget::update));
}

void TimelineOutline::onProjectChanged() {}

void TimelineOutline::onCompChanged(bool) {}

} // namespace qv::ui
