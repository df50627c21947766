// DockTitleBar: the compact title bar of a panel's dock, with an accent strip while the dock holds the focus and
// no height while the dock shows as a tab.
#pragma once

#include <QWidget>

class QDockWidget;
class QToolButton;

namespace qv::ui {

class DockTitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit DockTitleBar(QDockWidget* dock);

    void setActive(bool active);
    void setTabbed(bool tabbed);
    bool isActive() const { return active; }
    bool isTabbed() const { return tabbed; }
    // The bar's own height: the dock sizes its title area by the hint and would otherwise lay the panel under it.
    QSize sizeHint() const override;

protected:
    // Ignored, so that the dock drags, floats and docks the panel by this bar as by a standard title.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QDockWidget* dock = nullptr;
    QToolButton* closeButton = nullptr;
    bool active = false;
    bool tabbed = false;
};

// The small auto-raised close button of a dock's title bar or tab.
QToolButton* makeDockCloseButton(QWidget* parent, const QString& name, const QString& toolTip);

// The height of the tools bar's dock: what its widget asks for, kept within 28 to 48 pixels; 32 without one.
int toolsDockHeight(const QWidget* content);

} // namespace qv::ui
