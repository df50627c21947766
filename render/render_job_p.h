#pragma once

// The render job: one picture of one composition or layer, confined to the thread that renders it.
// Private to the renderer.

#include "render/comp_image.h"
#include "render/expressions/expression_engine.h"
#include "render/layer_image_cache.h"
#include "render/renderer.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QTransform>

#include <array>
#include <atomic>
#include <climits>

namespace qv::model {
struct Composition;
struct Item;
struct Layer;
struct EvalContext;
} // namespace qv::model

namespace qv::render {

class FootageProvider;

class Renderer::Private
{
public:
    Private(FootageProvider* footage, const Options& options);

    FootageProvider* footage = nullptr;
    Options options;
    detail::LayerImageCache cache;
    ExpressionEngine engine;

    std::atomic<qint64> vectorRasterizations{0};
    std::atomic<qint64> vectorPixels{0};
    std::atomic<qint64> maskRasterizations{0};
    std::atomic<qint64> footageRequests{0};
    std::atomic<qint64> precompRenders{0};
};

namespace detail {

// At which pixel density and sub-pixel phase a layer's content is drawn.
struct GridSpec
{
    double scaleX = 1.0;
    double scaleY = 1.0;
    double phaseX = 0.0;
    double phaseY = 0.0;
    // Layer units; null means no limit.
    QRectF region;
    // An enabled effect of the layer generates content.
    bool generator = false;
};

// A layer's content in its grid.
struct Raster
{
    core::FrameBuffer image;
    // Grid pixel of the image's top-left pixel.
    QPoint origin;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double phaseX = 0.0;
    double phaseY = 0.0;

    bool isNull() const { return image.isNull(); }
    // Raster pixels to layer units.
    QTransform toLayer() const;
};

using LayerImage = CompImage;

constexpr int kAllEffects = INT_MAX;

// Text and shape layers draw in the composition's frame; the others in their source's.
bool isVectorLayer(const model::Layer& layer);

// Whether a layer takes part in a composition picture at the time.
bool passesVisibility(const model::Layer& layer, double time, bool renderGuides, bool anySolo);

// (max(1, ceil(w·s − 1e-6)), max(1, ceil(h·s − 1e-6))).
QSize scaledSize(const QSizeF& size, double scale);

class Job
{
public:
    Job(Renderer::Private& renderer, const RenderRequest& request, double scale);

    RenderResult run();

    // The composition loop over a region of the composition's scaled pixel frame.
    core::FrameBuffer compose(const model::Composition& composition, double time, const QRect& region,
                              bool renderGuides, int depth);

    // Placement.
    GridSpec gridSpec(const model::Composition& composition, const model::Layer& layer, double time, bool boundsOnly);
    Raster layerRaster(const model::Composition& composition, const model::Layer& layer, double time, double frameTime,
                       const GridSpec& grid, int effectLimit, bool silhouette, int depth);
    LayerImage layerInComp(const model::Composition& composition, const model::Layer& layer, double time,
                           const QRect& region, bool allowMotionBlur, bool silhouette, int depth);
    // Content that does not change with time (transform and opacity aside).
    bool isStatic(const model::Layer& layer) const;
    // The effects part of isStatic: none animated, none that reads time or other times.
    static bool effectsStill(const model::Layer& layer);
    bool motionBlurApplies(const model::Composition& composition, const model::Layer& layer) const;
    // Layer-to-composition transforms at the shutter's opening, middle and close around a frame.
    std::array<QTransform, 3> shutterTransforms(const model::Composition& composition, const model::Layer& layer,
                                                double time);
    QTransform layerTransform(const model::Composition& composition, const model::Layer& layer, double time);

    // Sources.
    Raster layerSource(const model::Composition& composition, const model::Layer& layer, double time, double frameTime,
                       const GridSpec& grid, bool silhouette, int depth);
    core::FrameBuffer footageFrame(const model::Item& item, double sourceTime);
    core::FrameBuffer solidImage(const QColor& color, const QSize& size);
    core::FrameBuffer precomp(const model::Composition& nested, double time, int depth);

    // Effects and adjustment layers.
    void applyEffects(Raster& raster, const model::Composition& composition, const model::Layer& layer, double time,
                      const GridSpec& grid, int effectLimit, const QSize& effectSize, int depth);
    void applyAdjustment(core::FrameBuffer& canvas, const QRect& region, const model::Composition& composition,
                         const model::Layer& layer, double time, int depth);
    // The layer's own picture with masks and effects at the job scale, for layer parameters; null when the layer
    // shows nothing at that time.
    core::FrameBuffer layerInputImage(const model::Composition& composition, model::Id layerId, double time, int depth);
    // Whether the layer's effects would run at all: switch on and one enabled effect.
    static bool hasActiveEffects(const model::Layer& layer);

    // Content signatures.
    // A digest of everything the composition picture of the request depends on; empty when that cannot be told
    // without rendering it.
    QByteArray frameSignature();
    QByteArray compositionSignature(const model::Composition& composition);
    void signatureInto(const model::Composition& composition, KeyBuilder& builder, QSet<qint64>& visited,
                       bool* usesComposition);

    void addMessage(const QString& text);
    // Also true once the render has failed, so every loop ends early either way.
    bool cancelled() const;
    // Whether a buffer of this size may be asked for: within FrameBuffer's bounds and the renderer's memory limit.
    // When not, the render fails with the size in its message.
    bool mayAllocate(const QSize& size);
    // A buffer of this size was asked for and not given: the render fails just as for a refused size.
    void allocationFailed(const QSize& size);
    model::EvalContext evalContext(const model::Composition& composition, double time);
    // The layer's own frame in layer units: the composition size for text and shape layers, else the source size.
    QSizeF layerFrameSize(const model::Composition& composition, const model::Layer& layer) const;

    Renderer::Private& renderer;
    const RenderRequest& request;
    double scale = 1.0;
    QStringList messages;
    // The first refused or failed allocation; the render gives no picture once it is set.
    QString failure;
    QList<model::Id> compositionStack;
    QList<model::Id> inputStack;
    QHash<QPair<model::Id, double>, core::FrameBuffer> inputCache;
    QHash<const model::Composition*, QByteArray> signatureCache;

private:
    LayerImage plainPlacement(const model::Composition& composition, const model::Layer& layer, double time,
                              const QRect& region, bool silhouette, int depth);
    LayerImage motionBlurPlacement(const model::Composition& composition, const model::Layer& layer, double time,
                                   const QRect& region, bool silhouette, int depth);
    Raster vectorSource(const model::Composition& composition, const model::Layer& layer, double time,
                        const GridSpec& grid);
    void applyMasks(Raster& raster, const model::Composition& composition, const model::Layer& layer, double time);
    // Puts a picture this render made into the renderer's cache, on probation when the frames are for output.
    void remember(const QByteArray& digest, const CacheEntry& entry);
    // Looks a picture up in the renderer's cache as this frame.
    bool recall(const QByteArray& digest, CacheEntry* entry);
};

} // namespace detail
} // namespace qv::render
