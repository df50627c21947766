// Placing a layer in the composition: resolution grid, masks, effects, transform and motion blur.

#include "core/effect_registry.h"
#include "core/parallel_rows.h"
#include "model/composition.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "render/compositing.h"
#include "render/image_transform.h"
#include "render/masks.h"
#include "render/render_job_p.h"
#include "render/vector_items.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace qv::render::detail {

namespace {

// A property counts as animated with any keyframe, or with an expression that is both enabled and
// non-empty.
bool isAnimated(const model::Property& property)
{
    return !property.keyframes.isEmpty() || (property.expressionEnabled && !property.expression.isEmpty());
}

bool anyAnimated(const QList<model::Property>& properties)
{
    return std::any_of(properties.cbegin(), properties.cend(), isAnimated);
}

// Recurses into each node's contents, so a keyframe at any depth of a shape group marks the whole
// tree as animated.
bool anyNodeAnimated(const QList<model::ShapeNode>& nodes)
{
    return std::any_of(nodes.cbegin(), nodes.cend(), [](const model::ShapeNode& node) {
        return anyAnimated(node.properties) || anyNodeAnimated(node.contents);
    });
}

// frac rounds toward negative infinity, so the result is always in [0, 1): frac(2.5) is 0.5 and
// frac(−0.25) is 0.75.
double frac(double v)
{
    return v - std::floor(v);
}

} // namespace

// Needs the layer's effects switch and at least one enabled effect; an empty effect list gives
// false.
bool Job::hasActiveEffects(const model::Layer& layer)
{
    return layer.switches.effects && std::any_of(layer.effects.cbegin(), layer.effects.cend(),
                                                 [](const model::Effect& effect) { return effect.enabled; });
}

QTransform Job::layerTransform(const model::Composition& composition, const model::Layer& layer, double time)
{
    // Maps layer units to the job's scaled composition pixels: the layer-to-composition transform,
    // then a uniform scale by the job scale. At scale 0.5, a layer point that lands at composition
    // (100, 40) ends at pixel (50, 20).
    return evalContext(composition, time).layerToCompTransform(layer) * QTransform::fromScale(scale, scale);
}

GridSpec Job::gridSpec(const model::Composition& composition, const model::Layer& layer, double time, bool boundsOnly)
{
    GridSpec grid;
    // Non-vector layers get the job scale with zero phase and a null region; their sources set
    // their own pixel density.
    grid.scaleX = grid.scaleY = scale;
    if (!isVectorLayer(layer))
        return grid;

    const QTransform t = evalContext(composition, time).layerToCompTransform(layer);
    // f and g are the lengths of the transform's first and second rows, the layer's scale along
    // its own x and y axes. A 200% layer, rotated or not, gives f = g = 2.
    const double f = std::hypot(t.m11(), t.m12());
    const double g = std::hypot(t.m21(), t.m22());
    const double width = composition.size.width();
    const double height = composition.size.height();

    if (hasActiveEffects(layer)) {
        const auto& registry = effects::EffectRegistry::instance();
        // A generator makes content beyond its vector items; vectorSource then widens the bounds
        // to the whole composition frame.
        grid.generator = std::any_of(layer.effects.cbegin(), layer.effects.cend(), [&](const model::Effect& effect) {
            const core::EffectDescriptor* descriptor = effect.enabled ? registry.descriptor(effect.matchName) : nullptr;
            return descriptor && descriptor->category == QLatin1String("Generate");
        });
        // Effects see the content at up to 16 times its size when the layer is scaled up uniformly.
        if (!grid.generator && f > 1.0 && std::abs(f - g) <= f * 1e-6)
            grid.scaleX = grid.scaleY = std::min(f, 16.0) * scale;
        // A transform that cannot be inverted, such as a zero scale, leaves the region null, which
        // means no limit.
        if (!t.isInvertible())
            return grid;
        // Effects may pull in content from well outside the frame, so the margin is twice the
        // larger composition side on every side. For 1920×1080, l = 3840, so the composition
        // rectangle runs from −3840 to 5760 in x.
        const double l = 2.0 * std::max(width, height);
        grid.region = t.inverted().mapRect(QRectF(-l, -l, width + 2 * l, height + 2 * l));
        return grid;
    }

    // Without active effects the density follows the layer's own scale, clamped so that a
    // near-zero or huge scale cannot ask for an empty or giant raster. A 300% layer at job scale
    // 0.5 is drawn at 1.5 pixels per layer unit.
    grid.scaleX = std::clamp(f, 0.001, 1000.0) * scale;
    grid.scaleY = std::clamp(g, 0.001, 1000.0) * scale;
    // Callers that want only the density stop here; region and phase depend on one instant's
    // transform.
    if (boundsOnly)
        return grid;
    // A two-pixel margin around the composition keeps the edge pixels whose resampling reaches
    // just outside it.
    if (t.isInvertible())
        grid.region = t.inverted().mapRect(QRectF(-2, -2, width + 4, height + 4));
    // A layer that is only moved and scaled then lands on whole composition pixels.
    if (std::abs(t.m12()) < 1e-12 && std::abs(t.m21()) < 1e-12 && t.m11() > 0 && t.m22() > 0 && f >= 0.001 &&
        f <= 1000.0 && g >= 0.001 && g <= 1000.0) {
        // The phase is the fractional part of the scaled translation, so raster pixel edges fall
        // on composition pixel edges. At scale 1 with dx = 10.3, phaseX is 0.3.
        grid.phaseX = frac(scale * t.dx());
        grid.phaseY = frac(scale * t.dy());
    }
    return grid;
}

void Job::applyMasks(Raster& raster, const model::Composition& composition, const model::Layer& layer, double time)
{
    // Masks are evaluated at this time; when there are none the raster is left as it is.
    const std::vector<PreparedMask> masks = evaluateMasks(evalContext(composition, time), layer);
    if (masks.empty())
        return;
    // Coverage is computed over exactly the raster's rectangle in grid pixels, so coverage and
    // image line up pixel for pixel.
    const QRect rect(raster.origin, raster.image.size());
    KeyBuilder key;
    key.tag("mask");
    hashMasks(masks, key.hash());
    // The key holds the evaluated masks plus the grid and the rectangle. The same masks at another
    // density, phase or extent are therefore rasterized again.
    key.addDouble(raster.scaleX).addDouble(raster.scaleY).addDouble(raster.phaseX).addDouble(raster.phaseY);
    key.add32(rect.left()).add32(rect.top()).add32(rect.width()).add32(rect.height());
    const QByteArray digest = key.result();
    CacheEntry entry;
    // On a cache miss, the coverage is rasterized with the same scale-and-phase mapping as the
    // content, then stored for later frames.
    if (!recall(digest, &entry)) {
        renderer.maskRasterizations.fetch_add(1, std::memory_order_relaxed);
        entry.coverage = std::make_shared<const std::vector<float>>(
            rasterizeMasks(masks, QTransform(raster.scaleX, 0, 0, raster.scaleY, raster.phaseX, raster.phaseY), rect));
        remember(digest, entry);
    }
    // A null coverage leaves the image unmasked.
    if (entry.coverage)
        multiplyByCoverage(raster.image, *entry.coverage);
}

Raster Job::layerRaster(const model::Composition& composition, const model::Layer& layer, double time, double frameTime,
                        const GridSpec& grid, int effectLimit, bool silhouette, int depth)
{
    // The order is source, then masks, then effects, so effects see the masked content.
    Raster raster = layerSource(composition, layer, time, frameTime, grid, silhouette, depth);
    if (raster.isNull() || cancelled())
        return {};
    if (!layer.masks.isEmpty())
        applyMasks(raster, composition, layer, time);
    // Silhouettes and an effectLimit of 0 skip effects. The effects' frame size is the layer frame
    // at the job scale, not at the grid's density.
    if (!silhouette && effectLimit > 0 && hasActiveEffects(layer)) {
        const QSizeF size = layerFrameSize(composition, layer);
        applyEffects(raster, composition, layer, time, grid, effectLimit, scaledSize(size, scale), depth);
    }
    return raster;
}

LayerImage Job::plainPlacement(const model::Composition& composition, const model::Layer& layer, double time,
                               const QRect& region, bool silhouette, int depth)
{
    // The full grid, with region and phase, fits a single instant.
    const GridSpec grid = gridSpec(composition, layer, time, false);
    const Raster raster = layerRaster(composition, layer, time, time, grid, kAllEffects, silhouette, depth);
    if (raster.isNull())
        return {};
    // toLayer takes raster pixels to layer units, and layerTransform takes those to scaled
    // composition pixels. transformImage resamples only inside region.
    const QTransform mapping = raster.toLayer() * layerTransform(composition, layer, time);
    LayerImage image = transformImage(raster.image, mapping, region, request.cancel);
    // Opacity, clamped to [0, 1], is kept beside the image rather than multiplied into its pixels.
    image.opacity = float(std::clamp(evalContext(composition, time).layerOpacity(layer), 0.0, 1.0));
    return image;
}

bool Job::motionBlurApplies(const model::Composition& composition, const model::Layer& layer) const
{
    // All five conditions must hold: the request wants blur, the request does not skip it, the
    // composition and the layer both enable it, and the shutter angle is positive.
    return request.motionBlur && !request.skipMotionBlur && composition.enableMotionBlur && layer.switches.motionBlur &&
           composition.shutterAngle > 0.0;
}

std::array<QTransform, 3> Job::shutterTransforms(const model::Composition& composition, const model::Layer& layer,
                                                 double time)
{
    const model::FrameRate rate = composition.frameRate;
    // A frame lasts denominator/numerator seconds, so 24/1 gives 1/24 s. A zero numerator gives 0,
    // which makes all three transforms those of the same instant.
    const double frame = rate.numerator > 0 ? double(rate.denominator) / rate.numerator : 0.0;
    // Phase and angle are degrees of one frame. At 24 fps, phase −90 and angle 180 open the
    // shutter 1/96 s before time and keep it open for 1/48 s.
    const double start = time + composition.shutterPhase / 360.0 * frame;
    const double span = composition.shutterAngle / 360.0 * frame;
    return {layerTransform(composition, layer, start), layerTransform(composition, layer, start + span / 2),
            layerTransform(composition, layer, start + span)};
}

LayerImage Job::layerInComp(const model::Composition& composition, const model::Layer& layer, double time,
                            const QRect& region, bool allowMotionBlur, bool silhouette, int depth)
{
    // A caller can forbid blur with allowMotionBlur even when the composition and the layer enable
    // it.
    const bool blur = allowMotionBlur && motionBlurApplies(composition, layer);
    if (!blur)
        return plainPlacement(composition, layer, time, region, silhouette, depth);
    return motionBlurPlacement(composition, layer, time, region, silhouette, depth);
}

LayerImage Job::motionBlurPlacement(const model::Composition& composition, const model::Layer& layer, double time,
                                    const QRect& region, bool silhouette, int depth)
{
    const model::FrameRate rate = composition.frameRate;
    const double frame = rate.numerator > 0 ? double(rate.denominator) / rate.numerator : 0.0;
    const double start = time + composition.shutterPhase / 360.0 * frame;
    const double span = composition.shutterAngle / 360.0 * frame;
    // A static layer is rasterized once and only moved for each sample; otherwise every sample
    // renders the layer anew.
    const bool still = isStatic(layer);

    QRectF bounds;
    if (isVectorLayer(layer))
        bounds = vectorItemsBounds(layerVectorItems(evalContext(composition, time), layer));
    else
        bounds = QRectF(QPointF(0, 0), request.snapshot.layerSize(layer));

    const auto [t0, t1, t2] = shutterTransforms(composition, layer, time);
    double path = 0.0;
    // Per corner, the path is the distance from opening to middle plus middle to close, in scaled
    // composition pixels. The largest corner path stands for how far the layer's content travels.
    for (const QPointF& corner : {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()}) {
        const QPointF a = t0.map(corner), b = t1.map(corner), c = t2.map(corner);
        path = std::max(path, std::hypot(a.x() - b.x(), a.y() - b.y()) + std::hypot(b.x() - c.x(), b.y() - c.y()));
    }
    // When all three transforms are equal and the content is static, blur would change nothing, so
    // plain placement is used.
    if (t0 == t1 && t1 == t2 && still)
        return plainPlacement(composition, layer, time, region, silhouette, depth);

    // One sample per pixel of path, at least 2, capped by adaptiveSampleLimit clamped to [2, 256].
    // A path of 37.2 px with a limit of 64 gives 38 samples; a path that is not finite uses the
    // limit.
    const int limit = std::clamp(composition.adaptiveSampleLimit, 2, 256);
    const double wanted = std::isfinite(path) ? std::max(2.0, std::ceil(path)) : double(limit);
    int samples = int(std::min(double(limit), wanted));
    // Animated content also gets at least samplesPerFrame samples, kept within [2, limit], since
    // the corner path does not capture changes in the content.
    if (!still)
        samples = std::max(samples, std::min(limit, std::max(2, composition.samplesPerFrame)));
    // Samples sit at the centres of equal slices of the open shutter. With 4 samples they fall at
    // start + span × 0.125, 0.375, 0.625 and 0.875.
    const auto sampleTime = [&](int j) { return start + (j + 0.5) / samples * span; };

    // The grid carries density only, with no region or phase, since one grid serves every sample
    // time.
    const GridSpec grid = gridSpec(composition, layer, time, true);
    Raster raster;
    QRect extent = region;
    // For static content, the accumulator covers just the union of the raster's placed bounds over
    // all samples, clipped to region. Animated content uses the whole region.
    if (still) {
        raster = layerRaster(composition, layer, time, time, grid, kAllEffects, silhouette, depth);
        if (raster.isNull())
            return {};
        QRect swept;
        for (int j = 0; j < samples; ++j)
            swept |= transformedBounds(raster.image.size(),
                                       raster.toLayer() * layerTransform(composition, layer, sampleTime(j)));
        extent = swept.intersected(region);
    }
    if (extent.isEmpty())
        return {};

    // A refused size ends the render here. A null data pointer from the constructed buffer is
    // reported as a failed allocation.
    if (!mayAllocate(extent.size()))
        return {};
    LayerImage result;
    result.image = core::FrameBuffer(extent.size());
    result.origin = extent.topLeft();
    float* acc = result.image.data();
    if (!acc) {
        allocationFailed(extent.size());
        return {};
    }
    const int accWidth = extent.width();
    for (int j = 0; j < samples; ++j) {
        if (cancelled())
            return {};
        const double at = sampleTime(j);
        if (!still)
            raster = layerRaster(composition, layer, at, time, grid, kAllEffects, silhouette, depth);
        // An empty sample adds nothing, but the weights still divide by the full sample count.
        if (raster.isNull())
            continue;
        const LayerImage sample = transformImage(
            raster.image, raster.toLayer() * layerTransform(composition, layer, at), extent, request.cancel);
        if (sample.isEmpty())
            continue;
        // Each sample is weighted by its own clamped opacity over the sample count. Opacity is
        // thus summed into the pixels rather than set on the result.
        const float weight = float(std::clamp(evalContext(composition, at).layerOpacity(layer), 0.0, 1.0) / samples);
        const int width = sample.image.width();
        // The sample was resampled within extent, so dx and dy are its offset inside the
        // accumulator.
        const int dx = sample.origin.x() - extent.left();
        const int dy = sample.origin.y() - extent.top();
        const core::FrameBuffer& pixels = sample.image;
        // Rows are split across threads; each thread writes only its own destination rows.
        core::parallelRows(pixels.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const float* src = pixels.constScanLine(y);
                // Four floats per pixel; the 64-bit index keeps large buffers from overflowing
                // int.
                float* dst = acc + (qint64(y + dy) * accWidth + dx) * 4;
                for (int i = 0; i < width * 4; ++i)
                    dst[i] += weight * src[i];
            }
        });
    }
    return result;
}

// Checks masks, effects, shape contents, and text properties, animators and selectors. Transform
// and opacity are not checked, since placement evaluates them per time.
bool Job::isStatic(const model::Layer& layer) const
{
    for (const model::Mask& mask : layer.masks) {
        if (anyAnimated(mask.properties))
            return false;
    }
    if (!effectsStill(layer))
        return false;
    if (layer.type == model::LayerTypeShape && anyNodeAnimated(layer.contents))
        return false;
    if (layer.type == model::LayerTypeText) {
        if (anyAnimated(layer.text.properties))
            return false;
        for (const model::TextAnimator& animator : layer.text.animators) {
            if (anyAnimated(animator.properties))
                return false;
            for (const model::RangeSelector& selector : animator.selectors) {
                if (anyAnimated(selector.properties))
                    return false;
            }
        }
    }
    return true;
}

// With the effects switch off, every effect counts as still. Disabled effects are skipped, and an
// effect with no descriptor is judged by its parameters alone.
bool Job::effectsStill(const model::Layer& layer)
{
    if (layer.switches.effects) {
        const auto& registry = effects::EffectRegistry::instance();
        for (const model::Effect& effect : layer.effects) {
            if (!effect.enabled)
                continue;
            if (anyAnimated(effect.params))
                return false;
            const core::EffectDescriptor* descriptor = registry.descriptor(effect.matchName);
            if (descriptor && (descriptor->timeDependent || descriptor->needsSourceAtTime))
                return false;
        }
    }
    return true;
}

} // namespace qv::render::detail
