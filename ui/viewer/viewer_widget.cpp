#include "ui/viewer/viewer_widget.h"

#include "services/preview_engine.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/segmented_control.h"
#include "ui/viewer/effect_point_overlay.h"
#include "ui/viewer/footage_view.h"
#include "ui/viewer/guides_overlay.h"
#include "ui/viewer/path_overlay.h"
#include "ui/viewer/pen_overlay.h"
#include "ui/viewer/ruler_widget.h"
#include "ui/viewer/shape_overlay.h"
#include "ui/viewer/text_overlay.h"
#include "ui/viewer/transform_overlay.h"
#include "ui/viewer/view_tool_overlay.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_info_hub.h"
#include "ui/viewer/viewer_scene.h"
#include "ui/viewer/viewer_strip.h"

#include "model/eval_context.h"

namespace qv::ui {

ViewerWidget::ViewerWidget(QWidget* parent) : QWidget(parent)
{
    m_scene = new ViewerScene(this);
    m_canvas = new ViewerCanvas(this);
}

ViewerWidget::~ViewerWidget() = default;

void ViewerWidget::setContext(const PanelContext& context, ToolSettings*)
{
    m_context = context;
}
QList<ToolOverlay*> ViewerWidget::toolOverlays() const
{
    return {};
}
void ViewerWidget::showCompositionViewer() {}
bool ViewerWidget::openLayerViewer(qint64)
{
    return false;
}
bool ViewerWidget::openFootageViewer(qint64)
{
    return false;
}
QString ViewerWidget::statusText() const
{
    return {};
}
QString ViewerWidget::timeText() const
{
    return {};
}
QString ViewerWidget::nameText() const
{
    return {};
}
void ViewerWidget::scheduleFrame() {}
void ViewerWidget::requestFrame() {}
void ViewerWidget::updateDisplay() {}
void ViewerWidget::updateStatus() {}
void ViewerWidget::updateTimeLabel() {}
void ViewerWidget::stopTools(bool) {}
void ViewerWidget::buildUi() {}
void ViewerWidget::buildHeader(QWidget*) {}
void ViewerWidget::buildOverlays() {}
void ViewerWidget::connectCanvas() {}
void ViewerWidget::connectScene() {}
void ViewerWidget::onFrameReady(const services::ViewFrame&) {}
void ViewerWidget::onViewChanged() {}
void ViewerWidget::onProjectChanged(const model::ChangeSet&) {}
void ViewerWidget::onActiveCompChanged() {}
void ViewerWidget::resetForProject() {}
void ViewerWidget::onKindClicked(int) {}
void ViewerWidget::enterFootageKind(qint64) {}
QSize ViewerWidget::targetSize(const model::EvalContext&) const
{
    return {};
}
void ViewerWidget::updateCanvasGeometry(const model::EvalContext&) {}
QRect ViewerWidget::requestRegion() const
{
    return {};
}
bool ViewerWidget::canvasHasPicture() const
{
    return false;
}

} // namespace qv::ui
