// RulerWidget: a ruler along the top or the left of the viewer's canvas, in content pixels; guides are dragged out
// of it.
#pragma once

#include <QWidget>

namespace qv::ui {

class GuidesOverlay;
class ViewerScene;

class RulerWidget : public QWidget
{
    Q_OBJECT

public:
    // orientation 1 horizontal (top), 2 vertical (left).
    RulerWidget(int orientation, ViewerScene* scene, GuidesOverlay* guides, QWidget* parent = nullptr);
    ~RulerWidget() override;

    int orientation() const { return m_orientation; }

private:
    int m_orientation = 1;
    ViewerScene* m_scene = nullptr;
    GuidesOverlay* m_guides = nullptr;
};

} // namespace qv::ui
