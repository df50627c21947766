#include "ui/viewer/viewer_info_hub.h"

namespace qv::ui {

ViewerInfoHub::ViewerInfoHub(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("viewerInfoHub"));
}

ViewerInfoHub* ViewerInfoHub::instance(QObject* host)
{
    if (!host)
        return new ViewerInfoHub;
    if (auto* hub = host->findChild<ViewerInfoHub*>(QStringLiteral("viewerInfoHub"), Qt::FindDirectChildrenOnly))
        return hub;
    return new ViewerInfoHub(host);
}

} // namespace qv::ui
