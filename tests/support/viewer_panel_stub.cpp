/*
 * Records each id a test asks it to open, in call order, and always returns true; callers find it
 * by object name.
 */
#include "viewer_panel_stub.h"

namespace qv::test {

ViewerPanelStub::ViewerPanelStub(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("viewerPanel"));
}

bool ViewerPanelStub::openLayerViewer(qlonglong layerId)
{
    openedLayers.append(layerId);
    return true;
}

bool ViewerPanelStub::openFootageViewer(qlonglong itemId)
{
    openedFootage.append(itemId);
    return true;
}

} // namespace qv::test
