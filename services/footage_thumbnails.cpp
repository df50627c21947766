#include "services/footage_thumbnails.h"

#include "model/document/change_set.h"
#include "services/footage_manager.h"
#include "services/footage_manager_p.h"

#include <QMutexLocker>

namespace qv::services {

void FootageManager::requestThumbnail(model::Id, const QSize&) {}

QImage FootageManager::cachedThumbnail(model::Id itemId, const QSize& size) const
{
    return d->thumbnails.value(ThumbKey{itemId, size.width(), size.height()});
}

void FootageManager::requestWaveform(model::Id, int) {}

void FootageManager::setCompositionRenderer(CompositionRenderer renderer)
{
    QMutexLocker lock(&d->rendererMutex);
    d->compositionRenderer = std::move(renderer);
}

void FootageManager::onProjectChanged(const model::ChangeSet&) {}

} // namespace qv::services
