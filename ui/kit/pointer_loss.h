// When a widget that saw a button go down will never see it come up.
#pragma once

class QEvent;
class QWidget;

namespace qv::ui {

// True for an event after which the widget may get no release for a press it is handling: a modal window blocked it,
// another window or a popup took the pointer or the focus, or it was hidden or disabled. A drag it runs must end
// there, or the edit the drag opened stays open.
bool losesPointer(const QEvent* event, const QWidget* widget);

} // namespace qv::ui
