// Renders, caches and delivers composition frames for the views.
#pragma once

#include "model/id.h"
#include "model/project_data.h"
#include "render/render_request.h"
#include "services/resolution.h"

#include <QList>
#include <QObject>
#include <QPair>

#include <atomic>
#include <memory>

namespace qv::model {
class ChangeSet;
class Project;
} // namespace qv::model

namespace qv::render {
class Renderer;
}

namespace qv::services {

class FootageManager;

struct PreviewCacheStats
{
    qint64 bytesUsed = 0;
    qint64 budgetBytes = 0;
    qint64 frameCount = 0;
    qint64 hits = 0;
    qint64 rendered = 0;
    qint64 discarded = 0;
    qint64 evicted = 0;
    qint64 invalidated = 0;
    double lastRenderMs = 0.0;
};

// Lives on one thread; only renderFrame may be called from others.
class PreviewEngine : public QObject
{
    Q_OBJECT

public:
    // footage may be null: footage then renders as missing.
    PreviewEngine(model::Project* project, FootageManager* footage, QObject* parent = nullptr);
    ~PreviewEngine() override;

    // Valid until the engine is deleted.
    render::Renderer* renderer() const;
    void reloadSettings();
    int previewThreads() const;
    void purgeCache();
    void purgeComposition(model::Id comp);
    // Runs of consecutive cached frames (draft off) as [first, last], ascending.
    QList<QPair<qint64, qint64>> cachedRanges(model::Id comp, Resolution resolution) const;
    PreviewCacheStats cacheStats() const;
    // Synchronous, outside the cache; any thread.
    render::RenderResult renderFrame(const model::ProjectSnapshot& snapshot, qint64 compId, double time,
                                     Resolution resolution, bool draft, const std::atomic<bool>* cancel,
                                     bool guides) const;
    // Only the first call acts.
    void shutdown();

signals:
    void cacheChanged(qv::model::Id compId);
    void busyChanged(bool busy);

private:
    class Private;
    friend class Private;
    std::unique_ptr<Private> d;
};

} // namespace qv::services
