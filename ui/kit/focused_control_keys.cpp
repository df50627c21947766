#include "ui/kit/focused_control_keys.h"

#include "ui/kit/angle_dial.h"
#include "ui/kit/color_wheel_widget.h"
#include "ui/kit/hot_text.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/slider_row.h"
#include "ui/kit/tone_curve_widget.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace qv::ui {

namespace {

enum NavigationKey : unsigned {
    leftKey = 1u << 0,
    rightKey = 1u << 1,
    upKey = 1u << 2,
    downKey = 1u << 3,
    homeKey = 1u << 4,
    endKey = 1u << 5,
    pageUpKey = 1u << 6,
    pageDownKey = 1u << 7,
};
constexpr unsigned arrowKeys = leftKey | rightKey | upKey | downKey;
constexpr unsigned allNavigationKeys = arrowKeys | homeKey | endKey | pageUpKey | pageDownKey;

unsigned navigationKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return leftKey;
    case Qt::Key_Right:
        return rightKey;
    case Qt::Key_Up:
        return upKey;
    case Qt::Key_Down:
        return downKey;
    case Qt::Key_Home:
        return homeKey;
    case Qt::Key_End:
        return endKey;
    case Qt::Key_PageUp:
        return pageUpKey;
    case Qt::Key_PageDown:
        return pageDownKey;
    default:
        return 0;
    }
}

// The bare navigation keys the widget acts on itself; spin boxes and editable combo boxes add their line edit's
// caret keys. The kit's controls are listed with the keys their keyPressEvent handles.
unsigned navigationKeysUsedBy(const QObject* widget)
{
    if (qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
        qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
        qobject_cast<const SliderRow*>(widget))
        return allNavigationKeys;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable() ? allNavigationKeys : allNavigationKeys & ~(leftKey | rightKey);
    if (qobject_cast<const SegmentedControl*>(widget))
        return leftKey | rightKey | homeKey | endKey;
    if (qobject_cast<const HotText*>(widget) || qobject_cast<const AngleDial*>(widget) ||
        qobject_cast<const ColorWheelWidget*>(widget) || qobject_cast<const ToneCurveWidget*>(widget))
        return arrowKeys;
    return 0;
}

// Spin boxes and editable combo boxes hand key events straight to their inner line edit, past any filter on it.
bool isTextField(const QObject* widget)
{
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

bool isDuplicateKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_D && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

} // namespace

FocusedControlKeys::FocusedControlKeys(QWidget* window) : QObject(window), m_window(window) {}

bool FocusedControlKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);

    // Qt's X11 bindings make Ctrl+D delete forward, so a field with its text selected would empty at the press of
    // Duplicate. The field neither claims nor handles it; the key goes on to its parents as on other platforms.
    if (isDuplicateKey(key)) {
        if (!isTextField(watched) || !belongsToWindow(static_cast<QWidget*>(watched)))
            return false;
        key->ignore();
        return true;
    }

    // With Ctrl, Alt or Meta the window's shortcuts still win.
    if (type != QEvent::ShortcutOverride ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const unsigned navigation = navigationKey(key->key());
    if (!navigation || !(navigationKeysUsedBy(watched) & navigation) ||
        !belongsToWindow(static_cast<QWidget*>(watched)))
        return false;
    key->accept();
    return true;
}

// Floating docks are windows of their own but still the main window's children.
bool FocusedControlKeys::belongsToWindow(const QWidget* widget) const
{
    for (; widget; widget = widget->parentWidget()) {
        if (widget == m_window)
            return true;
    }
    return false;
}

} // namespace qv::ui
