/*
 * Holds the last pixel readout and rebroadcasts it: viewers call setPixel and clearPixel, while
 * listeners take the signals or read the stored values. instance finds a host's hub by its fixed
 * object name among the host's direct children, so the viewers sharing a host share one hub.
 */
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

namespace qv::ui {

void ViewerInfoHub::setPixel(QPointF position, const QColor& color, bool insidePicture)
{
    m_position = position;
    m_color = color;
    m_insidePicture = insidePicture;
    // Set on every call, so the next clearPixel emits.
    m_hasPixel = true;
    emit pixelChanged(position, color, insidePicture);
}

void ViewerInfoHub::clearPixel()
{
    if (!m_hasPixel)
        return;
    m_hasPixel = false;
    emit pixelCleared();
}

} // namespace qv::ui
