#pragma once

// The one entry into the composition renderer: pictures of compositions and layers at a time.

#include "render/render_request.h"

#include <QByteArray>
#include <QPointF>
#include <QtGlobal>

#include <memory>

namespace qv::model {
class ExpressionEvaluator;
}

namespace qv::render {

class ExpressionEngine;
class FootageProvider;

// Every operation but construction and destruction may be called from any number of threads at once.
class Renderer
{
public:
    struct Options
    {
        qint64 cacheBytes = 0x30000000;
        int expressionTimeLimit = 1000;
        int maxNestingDepth = 32;
        // The most one picture buffer of a render may take, in bytes; 0 leaves only FrameBuffer's own bounds. A
        // render that would need a larger buffer fails with RenderResult::error instead of asking for it.
        qint64 memoryLimit = 0;
    };

    struct CacheStats
    {
        qint64 bytesUsed = 0;
        qint64 byteBudget = 0;
        qint64 entryCount = 0;
        qint64 hits = 0;
        qint64 misses = 0;
        qint64 evictions = 0;
        qint64 vectorRasterizations = 0;
        qint64 vectorPixels = 0;
        qint64 maskRasterizations = 0;
        qint64 footageRequests = 0;
        qint64 precompRenders = 0;
    };

    // The provider is not owned and may be null (footage then renders as missing); it must outlive the renderer.
    Renderer(FootageProvider* footage, Options options);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    RenderResult render(const RenderRequest& request);
    // A digest of everything the composition picture the request asks for depends on, found without rendering it:
    // two requests of one snapshot with the same non-empty signature render the same picture. Empty when that
    // cannot be told so cheaply: footage that plays, nested compositions, expressions, time remapping, animated or
    // time-reading effects, motion blur over movement, a single layer's picture.
    QByteArray frameSignature(const RenderRequest& request);
    // For values outside a render; callers may change its time limit.
    ExpressionEngine* expressionEngine();
    CacheStats cacheStats() const;
    void clearCache();
    // The topmost layer whose rendered picture covers the point (composition units at full size); 0 when none.
    model::Id layerAt(const model::ProjectSnapshot& snapshot, model::Id compId, double time, const QPointF& point);
    // The composition's sound; see the free function mixAudio.
    static void mixAudio(model::ExpressionEvaluator* evaluator, const model::ProjectSnapshot& snapshot,
                         model::Id compId, double time, int frameCount, int sampleRate, float* out,
                         FootageProvider* provider);

    class Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace qv::render
