// TimelineWidget: the timeline panel's widget. Composition tabs, the tool bar (time field, search, switch
// buttons), the outline and the time graph side by side with a movable split, the scroll bars, the zoom control and
// the empty state, laid out by hand and kept in step with the controller.
#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

class QScrollBar;
class QSlider;
class QTabBar;
class QToolButton;

namespace qv::services {
class PreviewEngine;
}

namespace qv::ui {

class SearchField;
class TimecodeEdit;
class TimeGraph;
class TimelineController;
class TimelineOutline;

class TimelineWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int tabBarHeight = 26;
    static constexpr int toolBarHeight = 30;
    static constexpr int bottomBarHeight = 20;
    static constexpr int splitHandleWidth = 5;
    static constexpr int scrollBarWidth = 14;
    static constexpr int minimumOutlineWidth = 160;
    static constexpr int initialSplit = 706;

    TimelineWidget(TimelineController* controller, QWidget* parent = nullptr);
    ~TimelineWidget() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    TimelineController* controller() const { return m_controller; }
    QTabBar* tabBar() const { return m_tabs; }
    TimecodeEdit* timeField() const { return m_timeField; }
    SearchField* searchField() const { return m_search; }
    TimelineOutline* outline() const { return m_outline; }
    TimeGraph* timeGraph() const { return m_timeGraph; }
    QScrollBar* verticalScrollBar() const { return m_vScroll; }
    QScrollBar* horizontalScrollBar() const { return m_hScroll; }
    QSlider* zoomSlider() const { return m_zoomSlider; }
    QWidget* emptyState() const { return m_emptyState; }
    // "hideShy", "motionBlur", "draft", "graphEditor", "switchesModes"; null for any other id.
    QToolButton* button(const QString& id) const { return m_buttons.value(id); }
    // The outline width asked for; relayout clamps it, the stored value stays.
    int splitPosition() const { return m_split; }

    // The pick-whip probe handed to the time graph: the pointer rests on the outline's expression whip or language
    // zone. Falls back to the outline's last pointer position where the platform reports no global cursor.
    bool isPickTarget() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolBar();
    void buildBottomBars();
    void buildEmptyState();
    void connectControls();
    void connectController();

    void relayout();
    void rebuildTabs();
    void syncToComposition();
    void updateButtons();
    void updateScrollBars();
    void updateTimeField();
    void onZoomSliderMoved(int value);
    // The time field's editor opened or closed: raises or lowers the preview engine's interaction count once.
    void setFieldInteracting(bool on);

    int outlineWidth() const;
    QRect splitHandleZone() const;

    TimelineController* m_controller = nullptr;
    QTabBar* m_tabs = nullptr;
    QWidget* m_toolBar = nullptr;
    TimecodeEdit* m_timeField = nullptr;
    SearchField* m_search = nullptr;
    TimelineOutline* m_outline = nullptr;
    TimeGraph* m_timeGraph = nullptr;
    QScrollBar* m_vScroll = nullptr;
    QScrollBar* m_hScroll = nullptr;
    QSlider* m_zoomSlider = nullptr;
    QWidget* m_bottomLeftBar = nullptr;
    QWidget* m_zoomBar = nullptr;
    QWidget* m_emptyState = nullptr;
    QWidget* m_newCompButton = nullptr;
    QHash<QString, QToolButton*> m_buttons;
    int m_split = initialSplit;
    bool m_splitDrag = false;
    bool m_updating = false;
    // The engine whose interaction count this widget raised; lowered again at the end of the edit or on destruction.
    QPointer<services::PreviewEngine> m_interactingEngine;
};

} // namespace qv::ui
