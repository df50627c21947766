#include "ui/kit/pointer_loss.h"

#include <QEvent>
#include <QWidget>

namespace qv::ui {

bool losesPointer(const QEvent* event, const QWidget* widget)
{
    switch (event->type()) {
    case QEvent::UngrabMouse:
    case QEvent::WindowBlocked:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
    // Whatever took the focus (a popup, another window, a field the drag made) is where the user now works.
    case QEvent::FocusOut:
        return true;
    case QEvent::EnabledChange:
        return !widget->isEnabled();
    default:
        return false;
    }
}

} // namespace qv::ui
