// FocusedControlKeys: the application-wide filter that leaves a focused control the keys it uses itself, where the
// window's shortcuts (nudging a layer, stepping the time, Duplicate) would otherwise take them.
#pragma once

#include <QObject>

class QWidget;

namespace qv::ui {

class FocusedControlKeys : public QObject
{
public:
    // Install it on the application; it acts only on widgets of the window, its floating docks included.
    explicit FocusedControlKeys(QWidget* window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool belongsToWindow(const QWidget* widget) const;

    QWidget* m_window;
};

} // namespace qv::ui
