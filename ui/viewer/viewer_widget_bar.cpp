#include "ui/viewer/viewer_widget.h"

#include "ui/viewer/viewer_strip.h"

#include <QToolButton>

namespace qv::ui {

void ViewerWidget::setResolution(int) {}
void ViewerWidget::setTransparencyGrid(bool) {}
void ViewerWidget::setRegionOfInterest(bool) {}
void ViewerWidget::setSafeAreasVisible(bool) {}
void ViewerWidget::setGridVisible(bool) {}
void ViewerWidget::setRulersVisible(bool) {}
void ViewerWidget::setGuidesVisible(bool) {}
void ViewerWidget::setGuidesLocked(bool) {}
void ViewerWidget::setSnapToGuides(bool) {}
void ViewerWidget::setSnapToGrid(bool) {}
void ViewerWidget::setLayerControlsVisible(bool) {}
void ViewerWidget::setChannel(int) {}
void ViewerWidget::setExposure(double) {}
void ViewerWidget::setFitMode(FitMode) {}
void ViewerWidget::setZoomPercent(double) {}
void ViewerWidget::zoomIn() {}
void ViewerWidget::zoomOut() {}
void ViewerWidget::updateBar() {}
Strip* ViewerWidget::buildBar()
{
    return nullptr;
}
QToolButton* ViewerWidget::makeBarButton(const QString&, const QString&, const QString&, bool)
{
    return nullptr;
}
void ViewerWidget::applyFitMode() {}
void ViewerWidget::onZoomModeChanged(int) {}
void ViewerWidget::chooseFit() {}
void ViewerWidget::setFastPreviews(bool) {}

} // namespace qv::ui
