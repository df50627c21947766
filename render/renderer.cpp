/*
 * Turns a render request into a picture. Each call builds a Job over the shared Private state
 * (layer cache, expression engine, counters, options). The job either renders one layer's picture
 * in its own coordinates or composes the composition over the scaled region of interest. compose
 * walks the layers from last to first, skipping those that fail visibility. It applies adjustment
 * layers to the canvas built so far, resolves track mattes and blends each layer in. The first
 * allocation failure is stored once and from then on reads as cancellation, so every loop stops
 * early; run turns it into RenderResult::error and drops the image.
 */
#include "render/renderer.h"

#include "core/frame_buffer_limits.h"
#include "model/composition.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "render/blend.h"
#include "render/compositing.h"
#include "render/render_job_p.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTransform>

#include <cmath>

namespace qv::render {

using detail::Job;

// The cache takes its byte budget and the engine its expression time limit from the options once,
// here; later changes to Options do not reach them.
Renderer::Private::Private(FootageProvider* footage, const Options& options)
    : footage(footage), options(options), cache(options.cacheBytes), engine(options.expressionTimeLimit)
{
}

Renderer::Renderer(FootageProvider* footage, Options options) : d(std::make_unique<Private>(footage, options)) {}

Renderer::~Renderer() = default;

namespace {

// 0.001 rises to 1/64 (0.015625) and 2 falls to 1; a NaN scale fails the > 0 test and so also
// renders at 1.
double jobScale(const RenderRequest& request)
{
    const double scale = request.scale > 0.0 ? request.scale : 1.0;
    return std::clamp(scale, 1.0 / 64.0, 1.0);
}

} // namespace

// render and frameSignature use the same scale rule, so a signature describes the same pixel grid
// the render would use.
RenderResult Renderer::render(const RenderRequest& request)
{
    Job job(*d, request, jobScale(request));
    return job.run();
}

QByteArray Renderer::frameSignature(const RenderRequest& request)
{
    Job job(*d, request, jobScale(request));
    return job.frameSignature();
}

ExpressionEngine* Renderer::expressionEngine()
{
    return &d->engine;
}

// Cache figures come from one stats() call, but each counter is a separate relaxed load, so during
// concurrent renders the figures need not all belong to one instant.
Renderer::CacheStats Renderer::cacheStats() const
{
    const detail::LayerImageCache::Stats cache = d->cache.stats();
    CacheStats stats;
    stats.bytesUsed = cache.bytesUsed;
    stats.byteBudget = cache.byteBudget;
    stats.entryCount = cache.entryCount;
    stats.hits = cache.hits;
    stats.misses = cache.misses;
    stats.evictions = cache.evictions;
    stats.vectorRasterizations = d->vectorRasterizations.load(std::memory_order_relaxed);
    stats.vectorPixels = d->vectorPixels.load(std::memory_order_relaxed);
    stats.maskRasterizations = d->maskRasterizations.load(std::memory_order_relaxed);
    stats.footageRequests = d->footageRequests.load(std::memory_order_relaxed);
    stats.precompRenders = d->precompRenders.load(std::memory_order_relaxed);
    return stats;
}

// Only the layer image cache is emptied; the rasterization and request counters keep counting.
void Renderer::clearCache()
{
    d->cache.clear();
}

namespace detail {

// Each side is rounded up after a 1e-6 slack, so float noise just above a whole number does not
// add a pixel. At 0.5, 1920 gives 960 and 101 gives 51 (50.5 rounded up). Zero, negative and
// sub-pixel sides give 1.
QSize scaledSize(const QSizeF& size, double scale)
{
    const auto side = [scale](double v) {
        const double scaled = std::ceil(v * scale - 1e-6);
        // Also keeps NaN and absurd sizes out of the int conversion.
        return scaled >= 1.0 && scaled < double(INT_MAX) ? int(scaled) : 1;
    };
    return QSize(side(size.width()), side(size.height()));
}

bool isVectorLayer(const model::Layer& layer)
{
    return layer.type == model::LayerTypeText || layer.type == model::LayerTypeShape;
}

// Maps raster pixels back to layer units: the origin and phase shift are added back, then
// everything is divided by the scale. At scale 0.5 with origin (10, 0) and no phase, pixel (0, 0)
// lands on layer point (20, 0).
QTransform Raster::toLayer() const
{
    return QTransform(1.0 / scaleX, 0, 0, 1.0 / scaleY, (origin.x() - phaseX) / scaleX, (origin.y() - phaseY) / scaleY);
}

Job::Job(Renderer::Private& renderer, const RenderRequest& request, double scale)
    : renderer(renderer), request(request), scale(scale)
{
}

// Duplicates are dropped, so a message raised by many layers appears once, in first-raised order.
void Job::addMessage(const QString& text)
{
    if (!messages.contains(text))
        messages.append(text);
}

// A stored failure counts as cancellation, so every loop that polls this stops after the first
// allocation failure just as it would on the caller's flag.
bool Job::cancelled() const
{
    return !failure.isEmpty() || (request.cancel && request.cancel->load(std::memory_order_relaxed));
}

// A negative byte count fails even when no limit is set. Any refusal stores the failure message
// through allocationFailed.
bool Job::mayAllocate(const QSize& size)
{
    const qint64 bytes = core::frameBufferBytes(size.width(), size.height());
    const qint64 limit = renderer.options.memoryLimit;
    if (bytes >= 0 && (limit <= 0 || bytes <= limit))
        return true;
    allocationFailed(size);
    return false;
}

void Job::allocationFailed(const QSize& size)
{
    if (!failure.isEmpty())
        return;
    const qint64 bytes = core::frameBufferBytes(size.width(), size.height());
    // Sizes beyond FrameBuffer's bounds still get a figure, counted the same way.
    const double gigabytes = bytes >= 0 ? double(bytes) / 1e9 : double(size.width()) * size.height() * 16.0 / 1e9;
    failure =
        QCoreApplication::translate("qv::render", "The frame is too large to render: %1 x %2 needs %3 GB of memory.")
            .arg(QString::number(size.width()), QString::number(size.height()),
                 QString::number(std::max(gigabytes, 0.1), 'f', 1));
}

// Text and shape layers are measured by the composition's frame; every other layer by the
// snapshot's size for that layer.
QSizeF Job::layerFrameSize(const model::Composition& composition, const model::Layer& layer) const
{
    return isVectorLayer(layer) ? QSizeF(composition.size) : request.snapshot.layerSize(layer);
}

model::EvalContext Job::evalContext(const model::Composition& composition, double time)
{
    return model::EvalContext(request.snapshot, composition.id, time, &renderer.engine);
}

// Null and audio layers never pass, and the video switch must be on. The time must lie in [in,
// out), so a layer whose out is 5 s is gone at exactly 5 s. Guides pass only with renderGuides,
// and once any layer is soloed only soloed layers pass.
bool passesVisibility(const model::Layer& layer, double time, bool renderGuides, bool anySolo)
{
    if (layer.type == model::LayerTypeNull || layer.type == model::LayerTypeAudio)
        return false;
    if (!layer.switches.video)
        return false;
    if (!(layer.in <= time && time < layer.out))
        return false;
    if (layer.switches.guide && !renderGuides)
        return false;
    return !anySolo || layer.switches.solo;
}

namespace {

// The matte must be another layer with a picture, not an adjustment layer, and live at the time.
// Its video and solo switches are not checked, so a hidden layer can still serve as a matte.
bool isUsableMatte(const model::Layer& matte, const model::Layer& layer, double time)
{
    return matte.id != layer.id && matte.type != model::LayerTypeNull && matte.type != model::LayerTypeAudio &&
           !matte.switches.adjustment && matte.in <= time && time < matte.out;
}

} // namespace

RenderResult Job::run()
{
    RenderResult result;
    QElapsedTimer timer;
    timer.start();
    // Cleared first so that takeErrors at the end collects only the errors raised from here on.
    renderer.engine.clearErrors();

    const model::Composition* composition = request.snapshot.compositionById(request.compId);
    if (!composition) {
        result.messages.append(QStringLiteral("The composition does not exist."));
        return result;
    }
    compositionStack.append(composition->id);

    if (request.layerId != 0) {
        const model::Layer* layer = composition->layerById(request.layerId);
        if (!layer || layer->type == model::LayerTypeNull || layer->type == model::LayerTypeAudio) {
            result.messages.append(QStringLiteral("The layer does not exist or has no picture."));
        } else {
            // The layer is rasterized at the plain job scale, with no phase offset and no region
            // limit, so the raster holds all of the layer it produces.
            GridSpec grid = gridSpec(*composition, *layer, request.time, true);
            grid.scaleX = grid.scaleY = scale;
            grid.phaseX = grid.phaseY = 0.0;
            grid.region = QRectF();
            const Raster raster =
                layerRaster(*composition, *layer, request.time, request.time, grid, kAllEffects, false, 0);
            // The result covers at least the layer's own frame from (0, 0), grown to include any
            // raster pixels beyond it. Spill past the edges is kept, and origin, which can be
            // negative, reports where the union starts.
            QRect frame(QPoint(0, 0), scaledSize(layerFrameSize(*composition, *layer), scale));
            if (!raster.isNull())
                frame = frame.united(QRect(raster.origin, raster.image.size()));
            if (!cancelled() && mayAllocate(frame.size())) {
                // With no raster a new buffer of the frame size is returned; otherwise the raster
                // is copied over the frame rect, shifted into the raster's own coordinates.
                result.image = raster.isNull() ? core::FrameBuffer(frame.size())
                                               : raster.image.copy(frame.translated(-raster.origin));
                if (result.image.isNull())
                    allocationFailed(frame.size());
            }
            result.origin = frame.topLeft();
        }
    } else {
        const QRect full(QPoint(0, 0), scaledSize(QSizeF(composition->size), scale));
        QRect roi = full;
        const QRect asked = request.regionOfInterest;
        if (!asked.isNull()) {
            // The asked rect is widened to whole scaled pixels; QRect's right and bottom are
            // inclusive, hence the + 1. At 0.5, left 1 and right 4 give x0 0 and x1 ceil(2.5) = 3,
            // a width of 3.
            const int x0 = int(std::floor(asked.left() * scale));
            const int y0 = int(std::floor(asked.top() * scale));
            const int x1 = int(std::ceil((asked.right() + 1) * scale));
            const int y1 = int(std::ceil((asked.bottom() + 1) * scale));
            roi = QRect(x0, y0, x1 - x0, y1 - y0).intersected(full);
        }
        // Empty when the asked rect lies wholly outside the scaled composition; the message is
        // then the only output.
        if (roi.isEmpty()) {
            addMessage(QStringLiteral("The region of interest is outside the composition."));
        } else {
            // An adjustment layer with effects reads the whole composition below it.
            bool needsFull = false;
            // The scan uses the same visibility rules as compose, so the full frame is composed
            // only when such an adjustment layer would actually draw.
            const bool anySolo = composition->hasSoloLayer();
            for (const auto& layer : composition->layers) {
                if (layer->switches.adjustment && hasActiveEffects(*layer) &&
                    passesVisibility(*layer, request.time, request.renderGuides, anySolo)) {
                    needsFull = true;
                    break;
                }
            }
            // Composing the whole frame and cutting the region out afterwards lets the adjustment
            // see pixels outside the region.
            core::FrameBuffer image =
                compose(*composition, request.time, needsFull ? full : roi, request.renderGuides, 0);
            if (!image.isNull() && needsFull && full != roi) {
                image = image.copy(roi);
                if (image.isNull())
                    allocationFailed(roi.size());
            }
            result.image = image;
        }
    }

    // Failure is checked before cancellation, and either one drops whatever image was made, so a
    // partly made picture is never returned.
    if (!failure.isEmpty()) {
        result.image = core::FrameBuffer();
        result.error = failure;
    } else if (cancelled()) {
        result.image = core::FrameBuffer();
        result.cancelled = true;
    }
    // Job messages follow those run added directly, without repeating any.
    for (const QString& message : std::as_const(messages)) {
        if (!result.messages.contains(message))
            result.messages.append(message);
    }
    result.expressionErrors = renderer.engine.takeErrors();
    result.renderTime = double(timer.nsecsElapsed()) / 1e6;
    return result;
}

core::FrameBuffer Job::compose(const model::Composition& composition, double time, const QRect& region,
                               bool renderGuides, int depth)
{
    // Checked before allocating, so an oversized region fails with a message instead of asking for
    // the memory.
    if (!mayAllocate(region.size()))
        return {};
    // Cleared only once something other than an opaque-covering normal blend comes first: a full-frame backdrop
    // then writes every pixel itself.
    core::FrameBuffer canvas = core::FrameBuffer::uninitialized(region.width(), region.height());
    if (canvas.isNull()) {
        allocationFailed(region.size());
        return {};
    }
    // written tracks whether the canvas holds defined pixels; clearOnce zero-fills it the first
    // time anything writes other than a successful blendOntoUncleared.
    bool written = false;
    const auto clearOnce = [&canvas, &written] {
        if (!written)
            canvas.fill(0.0f, 0.0f, 0.0f, 0.0f);
        written = true;
    };
    const bool anySolo = composition.hasSoloLayer();
    // Layers go from the last in the list to the first, so the first layer is blended last.
    for (qsizetype i = composition.layers.size() - 1; i >= 0; --i) {
        // Polled before and after each layer render; cancellation or a failure returns a null
        // buffer, not a partly composed canvas.
        if (cancelled())
            return {};
        const model::Layer& layer = *composition.layers.at(i);
        if (!passesVisibility(layer, time, renderGuides, anySolo))
            continue;
        if (layer.switches.adjustment) {
            // An adjustment works on the pixels below it, so the canvas must be defined before it
            // runs.
            clearOnce();
            applyAdjustment(canvas, region, composition, layer, time, depth);
            continue;
        }
        LayerImage image = layerInComp(composition, layer, time, region, true, false, depth);
        if (cancelled())
            return {};
        // A matte is looked for only when the layer produced pixels and both its matte type and
        // matte id are set.
        if (!image.isEmpty() && layer.matteType != model::TrackMatteTypeNone && layer.matte != 0) {
            LayerImage matte;
            const model::Layer* matteLayer = composition.layerById(layer.matte);
            if (matteLayer && isUsableMatte(*matteLayer, layer, time)) {
                // The matte is rendered over exactly the layer image's rect, so the two share size
                // and origin.
                matte = layerInComp(composition, *matteLayer, time, QRect(image.origin, image.image.size()), true,
                                    false, depth);
                // A matte below full opacity is blended once onto a fresh buffer, putting its
                // opacity into the pixels; it is then marked fully opaque.
                if (!matte.isEmpty() && matte.opacity < 1.0f) {
                    core::FrameBuffer baked(matte.image.size());
                    LayerImage source = matte;
                    source.origin = QPoint(0, 0);
                    blendInto(baked, QPoint(0, 0), source, matte.opacity, model::BlendModeNormal, false, 0);
                    matte.image = baked;
                    matte.opacity = 1.0f;
                }
            }
            // A missing or unusable matte still reaches applyMatte, as an empty LayerImage.
            applyMatte(image, matte, layer.matteType);
        }
        // Only while nothing has been written yet may a layer go straight onto the uninitialized
        // canvas. Once blendOntoUncleared declines, the canvas is cleared and the ordinary blend
        // follows.
        if (!written && blendOntoUncleared(canvas, region.topLeft(), image, image.opacity, layer.blendMode,
                                           layer.preserveTransparency)) {
            written = true;
            continue;
        }
        clearOnce();
        blendInto(canvas, region.topLeft(), image, image.opacity, layer.blendMode, layer.preserveTransparency,
                  idHash(layer.id));
    }
    // A canvas no layer touched is cleared here, so an empty composition yields transparent
    // pixels, not uninitialized memory.
    clearOnce();
    return canvas;
}

} // namespace detail
} // namespace qv::render
