// TimelineRowRepaints: what a timeline view repaints after its controller rebuilt the rows or reported a project
// change, shared by the outline and the time graph.
#pragma once

class QWidget;

namespace qv::ui {

class TimelineController;

class TimelineRowRepaints
{
public:
    // The controller rebuilds its rows, and says so, inside every project change just before reporting the change:
    // a rebuild repaints the whole view only when no project change claims it before the next event.
    void rowsRebuilt(QWidget* view);
    // Claims one rebuild, then repaints nothing (scope 0), the visible rows of the changed layers (scope 1), or
    // everything. Rows start at rowsTop in the view, at the controller's scroll offset.
    void projectChanged(QWidget* view, const TimelineController& controller, int rowsTop);

private:
    int m_unclaimed = 0;
};

} // namespace qv::ui
