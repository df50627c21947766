#include "ui/panels/project_panel.h"

namespace qv::ui {

void ProjectPanel::updatePreview() {}
void ProjectPanel::showThumbnail(const QImage& image)
{
    m_thumbnail = image;
}
void ProjectPanel::onThumbnailReady(model::Id, const QSize&, const QImage&) {}
void ProjectPanel::onThumbnailInvalidated(model::Id) {}

} // namespace qv::ui
