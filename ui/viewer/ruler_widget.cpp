#include "ui/viewer/ruler_widget.h"

namespace qv::ui {

RulerWidget::RulerWidget(int orientation, ViewerScene* scene, GuidesOverlay* guides, QWidget* parent)
    : QWidget(parent), m_orientation(orientation), m_scene(scene), m_guides(guides)
{
    if (orientation == 1)
        setFixedHeight(18);
    else
        setFixedWidth(18);
}

RulerWidget::~RulerWidget() = default;

} // namespace qv::ui
