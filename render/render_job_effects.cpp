// Effects and adjustment layers in the render job.

#include "core/effect_context.h"
#include "core/effect_registry.h"
#include "core/parallel_rows.h"
#include "model/composition.h"
#include "model/effect_schema.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "render/blend.h"
#include "render/render_job_p.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace qv::render::detail {

namespace {

// What the effect receives for one parameter: the evaluated value when there is one, else the declared default,
// pixel distances scaled to the effect resolution.
QVariant effectParamValue(const core::ParamDescriptor& param, const QVariant& evaluated, double resolution)
{
    // A valid evaluated value is converted to the parameter's kind; otherwise the descriptor's
    // default is used as stored.
    QVariant value =
        evaluated.isValid() ? model::schema::toEffectParamValue(evaluated, param.kind) : param.defaultValue;
    if (!param.scalesWithResolution)
        return value;
    // With the flag set, integers are scaled as doubles and converted back through
    // toEffectParamValue, while float, angle and percent values are multiplied directly.
    switch (param.kind) {
    case core::ParamKindInteger:
        return model::schema::toEffectParamValue(value.toDouble() * resolution, core::ParamKindInteger);
    case core::ParamKindFloat:
    case core::ParamKindAngle:
    case core::ParamKindPercent:
        return value.toDouble() * resolution;
    default:
        return value;
    }
}

// A rectangle as half-open 64-bit edges: an effect's reach may lie far beyond int.
struct Edges
{
    qint64 left = 0;
    qint64 top = 0;
    qint64 right = 0;
    qint64 bottom = 0;

    // right and bottom lie one past the last pixel and are computed in 64 bits, so left + width
    // cannot overflow.
    explicit Edges(const QRect& rect)
        : left(rect.left()), top(rect.top()), right(qint64(rect.left()) + rect.width()),
          bottom(qint64(rect.top()) + rect.height())
    {
    }
    Edges(qint64 l, qint64 t, qint64 r, qint64 b) : left(l), top(t), right(r), bottom(b) {}

    qint64 width() const { return right - left; }
    qint64 height() const { return bottom - top; }
    // Both sides stay below 2^32 here, so the product fits.
    qint64 area() const { return width() * height(); }
    Edges grown(qint64 by) const { return {left - by, top - by, right + by, bottom + by}; }
    Edges united(const Edges& o) const
    {
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    Edges intersected(const Edges& o) const
    {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
    QRect toRect() const { return QRect(int(left), int(top), int(width()), int(height())); }
    // Compares all four edges; grownRect uses this to tell when no growth is left.
    friend bool operator==(const Edges&, const Edges&) = default;
};

// Where a raster at rect grows for an effect that reaches `reach` pixels beyond it: at most twice the composition's
// larger side around the layer frame, and within the pixel budget, margins halved until it fits. rect itself when
// nothing fits. `clipped` tells whether the full reach was cut.
QRect grownRect(const QRect& rect, const QSize& effectSize, const model::Composition& composition, double resolution,
                qint64 compositionPixels, int reach, bool* clipped)
{
    *clipped = false;
    const Edges from(rect);
    // The reach limit is twice the composition's larger side in effect pixels; for 1920 by 1080 at
    // resolution 0.5 that is 1920. The clamp keeps the margin within INT_MAX / 4.
    const double side = 2.0 * std::max(composition.size.width(), composition.size.height()) * resolution;
    const qint64 around = qint64(std::ceil(std::clamp(side, 0.0, double(INT_MAX / 4))));
    // The limit is the union of the effect frame and the raster, grown by that margin on every
    // side.
    const Edges limit = Edges(QRect(QPoint(0, 0), effectSize)).united(from).grown(around);
    Edges want = from.grown(reach).intersected(limit);

    // The budget is four frames, capped at 25165824 pixels, but never less than the raster's own
    // area; a 1920 by 1080 frame gives 8294400.
    const qint64 budget = std::max(std::min<qint64>(4 * compositionPixels, 25165824), from.area());
    // Each round halves every margin toward from, with integer division rounding toward from, so a
    // margin of 101 becomes 50, then 25. Margins are never negative here, because from lies inside
    // limit.
    while (want.area() > budget && want != from) {
        const Edges halved(from.left - (from.left - want.left) / 2, from.top - (from.top - want.top) / 2,
                           from.right + (want.right - from.right) / 2, from.bottom + (want.bottom - from.bottom) / 2);
        if (halved == want)
            break;
        want = halved;
    }
    // When no margin is left or the area is still over budget, the raster stays where it is.
    if (want == from || want.area() > budget)
        return rect;
    *clipped = want.width() < from.width() + 2 * qint64(reach) || want.height() < from.height() + 2 * qint64(reach);
    return want.toRect();
}

} // namespace

// Runs the layer's first effectLimit effects in order. Each effect reads raster.image and its
// output replaces it, so later effects see earlier results. Before an effect runs, the raster may
// be grown and moved.
void Job::applyEffects(Raster& raster, const model::Composition& composition, const model::Layer& layer, double time,
                       const GridSpec& grid, int effectLimit, const QSize& effectSize, int depth)
{
    // Vector layers run their effects at the density they were drawn at.
    const double resolution = isVectorLayer(layer) ? raster.scaleX : scale;
    const QSize size = resolution == scale ? effectSize : scaledSize(QSizeF(effectSize), resolution / scale);
    const auto& registry = effects::EffectRegistry::instance();
    const model::FrameRate rate = composition.frameRate;
    const QString layerName = request.snapshot.layerDisplayName(layer);
    const quint32 layerSeed = idHash(layer.id);
    const QSize frame = scaledSize(QSizeF(composition.size), scale);
    const qint64 compositionPixels = qint64(frame.width()) * frame.height();

    // A negative effectLimit runs no effects.
    const int count = int(std::min<qsizetype>(layer.effects.size(), std::max(effectLimit, 0)));
    for (int i = 0; i < count; ++i) {
        // On cancellation the raster keeps the effects applied so far.
        if (cancelled())
            return;
        const model::Effect& effect = layer.effects.at(i);
        if (!effect.enabled)
            continue;
        const core::EffectDescriptor* descriptor = registry.descriptor(effect.matchName);
        const effects::RenderFunction render =
            descriptor ? registry.renderFunction(effect.matchName) : effects::RenderFunction();
        // An unknown effect or one without a render function is reported and skipped; the effects
        // after it still run.
        if (!descriptor || !render) {
            addMessage(QCoreApplication::translate("qv::render", "Unknown effect \"%1\" on layer \"%2\": skipped.")
                           .arg(effect.name.isEmpty() ? effect.matchName : effect.name, layerName));
            continue;
        }

        // Properties are looked up under the prefix "effects/<id>/" at composition time.
        const QHash<QString, QVariant> evaluated =
            evalContext(composition, time)
                .evaluateProperties(&layer, QStringLiteral("effects/%1/").arg(effect.id), effect.params);
        core::EffectContext context;
        QList<QPair<QString, model::Id>> inputs;
        for (const core::ParamDescriptor& param : descriptor->params) {
            // Group brackets carry no value and never reach context.params.
            if (core::isGroupBracket(param.kind))
                continue;
            const QVariant value = effectParamValue(param, evaluated.value(param.key), resolution);
            // A layer parameter's integer value is the layer id; id 0 means no layer, which gives
            // a null picture below.
            if (param.kind == core::ParamKindLayer)
                inputs.append({param.key, model::Id(value.toLongLong())});
            context.params.insert(param.key, value);
        }
        context.time = layer.toLayerTime(time);
        // frameDuration is set only for a positive rate and otherwise keeps the context's own
        // value.
        if (rate.numerator > 0 && rate.denominator > 0)
            context.frameDuration = double(rate.denominator) / rate.numerator;
        context.scale = resolution;
        context.size = size;
        // The seed combines the hashes of the layer id and the effect id.
        context.seed = fmix32(hashCombine(layerSeed, idHash(effect.id)));
        context.cancel = request.cancel;
        context.origin = QPointF(raster.origin);

        // Layer pictures lie under the input pixel for pixel, also after growth; bounds functions see them too.
        QList<QPair<QString, core::FrameBuffer>> pictures;
        for (const auto& [key, id] : std::as_const(inputs)) {
            core::FrameBuffer picture;
            if (id != 0)
                picture = layerInputImage(composition, id, time, depth);
            // layerInputImage returns frame-sized pictures at the job scale; they are rescaled
            // when the effect resolution gives another size.
            if (!picture.isNull() && picture.size() != size)
                picture = picture.scaled(size.width(), size.height());
            pictures.append({key, picture});
        }
        // Pictures are cropped to the raster's current rectangle in frame coordinates, so this
        // must be rerun whenever the raster grows or moves.
        const auto placePictures = [&] {
            const QRect inputRect(raster.origin, raster.image.size());
            for (const auto& [key, picture] : std::as_const(pictures))
                context.layers.insert(key, picture.isNull() ? picture : picture.copy(inputRect));
        };
        placePictures();

        if (descriptor->growsBounds) {
            // The bounds function sees the full context, including the cropped pictures.
            const int reach = registry.boundsGrowth(effect.matchName, context);
            if (reach >= 1) {
                const QRect rect(raster.origin, raster.image.size());
                bool clipped = false;
                const QRect want = grownRect(rect, size, composition, resolution, compositionPixels, reach, &clipped);
                // A grown buffer that cannot be had leaves the raster as it is.
                const core::FrameBuffer grown =
                    want == rect ? core::FrameBuffer() : raster.image.copy(want.translated(-rect.topLeft()));
                if (!grown.isNull()) {
                    if (clipped) {
                        addMessage(QCoreApplication::translate("qv::render",
                                                               "Effect \"%1\" on layer \"%2\" reaches further than "
                                                               "the renderer grows a layer: its edges are clipped.")
                                       .arg(descriptor->displayName, layerName));
                    }
                    raster.image = grown;
                    raster.origin = want.topLeft();
                    // The origin and pictures are updated with the image, so the effect sees the
                    // grown geometry.
                    context.origin = QPointF(raster.origin);
                    placePictures();
                }
            }
        }

        const QRect inputRect(raster.origin, raster.image.size());

        if (descriptor->needsSourceAtTime) {
            // Renders the same layer at another time with i as the effect limit, so only the
            // effects before this one apply. The result is cropped to this effect's input
            // rectangle, and a null render gives a buffer of the input's size. The captured
            // references hold only during this call.
            context.sourceAtTime = [this, &composition, &layer, grid, i, depth, inputRect](double layerTime) {
                const double at = layer.toCompTime(layerTime);
                const Raster earlier = layerRaster(composition, layer, at, at, grid, i, false, depth);
                if (earlier.isNull())
                    return core::FrameBuffer(inputRect.size());
                return earlier.image.copy(inputRect.translated(-earlier.origin));
            };
        }

        core::FrameBuffer output;
        // The last net under an effect whose scratch could not be had outside its row loop: it returned nothing.
        try {
            output = render(raster.image, context);
        } catch (const std::bad_alloc&) {
            output = core::FrameBuffer();
        }
        // Output produced before a cancellation is discarded.
        if (cancelled())
            return;
        if (output.isNull()) {
            addMessage(QCoreApplication::translate("qv::render", "Effect \"%1\" returned nothing: skipped.")
                           .arg(descriptor->displayName));
            continue;
        }
        // The output replaces the image at the same origin; its size is whatever the effect
        // returned.
        raster.image = output;
    }
}

// Gives effects with a layer parameter another layer's picture at a time: rendered with all its
// effects, cropped to its frame at the job scale, and cached by id and time.
core::FrameBuffer Job::layerInputImage(const model::Composition& composition, model::Id layerId, double time, int depth)
{
    const model::Layer* layer = composition.layerById(layerId);
    // Missing, null and audio layers, and times outside [in, out), give a null picture.
    if (!layer || layer->type == model::LayerTypeNull || layer->type == model::LayerTypeAudio ||
        !(layer->in <= time && time < layer->out))
        return {};
    // A layer whose effects reach itself sees itself without effects: the recursion stops after one level.
    const bool recursive = inputStack.contains(layerId);
    const QPair<model::Id, double> key(layerId, time);
    if (!recursive) {
        const auto it = inputCache.constFind(key);
        if (it != inputCache.cend())
            return *it;
    }

    GridSpec grid;
    grid.scaleX = grid.scaleY = scale;
    // inputStack marks the layers being rendered as inputs, and it is popped right after the
    // render so later lookups see the right state.
    inputStack.append(layerId);
    const Raster raster = layerRaster(composition, *layer, time, time, grid, recursive ? 0 : kAllEffects, false, depth);
    inputStack.removeLast();

    core::FrameBuffer picture;
    if (!raster.isNull()) {
        const QSize size = scaledSize(layerFrameSize(composition, *layer), scale);
        if (mayAllocate(size)) {
            // The raster origin is in frame coordinates, so -origin puts frame point (0, 0) in
            // raster coordinates; an origin of (-10, -5) copies from (10, 5).
            picture = raster.image.copy(QRect(-raster.origin, size));
            if (picture.isNull())
                allocationFailed(size);
        }
    }
    // Recursive renders, which lack effects, and cancelled ones are not cached; null pictures
    // otherwise are.
    if (!recursive && !cancelled())
        inputCache.insert(key, picture);
    return picture;
}

// Applies an adjustment layer's effects to the composited region of the canvas. Each pixel is then
// blended back with weight opacity times the alpha of the layer's coverage.
void Job::applyAdjustment(core::FrameBuffer& canvas, const QRect& region, const model::Composition& composition,
                          const model::Layer& layer, double time, int depth)
{
    if (canvas.isNull() || !hasActiveEffects(layer))
        return;
    // Where the adjustment applies: the layer's footprint with masks, transform and motion blur.
    const LayerImage coverage = layerInComp(composition, layer, time, region, true, true, depth);
    if (coverage.isEmpty() || !(coverage.opacity > 0.0f))
        return;

    Raster raster;
    raster.image = canvas;
    raster.origin = region.topLeft();
    raster.scaleX = raster.scaleY = scale;
    GridSpec grid;
    grid.scaleX = grid.scaleY = scale;
    applyEffects(raster, composition, layer, time, grid, kAllEffects, scaledSize(QSizeF(composition.size), scale),
                 depth);
    if (cancelled())
        return;

    // Effects that grew or moved the raster are cropped back to the region.
    const core::FrameBuffer processed = raster.origin == region.topLeft() && raster.image.size() == region.size()
                                            ? raster.image
                                            : raster.image.copy(QRect(region.topLeft() - raster.origin, region.size()));
    // Blending happens only where the coverage overlaps the region.
    const QRect area = QRect(coverage.origin, coverage.image.size()).intersected(region);
    // Effects that handed the canvas back unchanged leave nothing to mix.
    if (processed.isNull() || area.isEmpty() || processed.sharesPixelsWith(canvas))
        return;
    float* target = canvas.data();
    if (!target)
        return;

    const int canvasWidth = canvas.width();
    // x0 and y0 index the canvas and processed buffers, and cx0 and cy0 index the coverage image.
    const int x0 = area.left() - region.left();
    const int y0 = area.top() - region.top();
    const int cx0 = area.left() - coverage.origin.x();
    const int cy0 = area.top() - coverage.origin.y();
    const int width = area.width();
    const float opacity = coverage.opacity;
    const core::FrameBuffer& mask = coverage.image;
    // Rows run in parallel; each row writes only its own canvas row.
    core::parallelRows(area.height(), [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            float* dst = target + (qint64(y0 + j) * canvasWidth + x0) * 4;
            const float* src = processed.constScanLine(y0 + j) + qint64(x0) * 4;
            const float* cov = mask.constScanLine(cy0 + j) + qint64(cx0) * 4;
            for (int x = 0; x < width; ++x, dst += 4, src += 4, cov += 4) {
                // All four channels move toward the processed value by w. With opacity 0.5,
                // coverage alpha 0.8, dst 0.2 and src 1.0, w is 0.4 and dst becomes 0.52.
                const float w = std::clamp(opacity * cov[3], 0.0f, 1.0f);
                // A zero weight, or a NaN from either factor, leaves the pixel as it is.
                if (!(w > 0.0f))
                    continue;
                for (int c = 0; c < 4; ++c)
                    dst[c] += (src[c] - dst[c]) * w;
            }
        }
    });
}

} // namespace qv::render::detail
