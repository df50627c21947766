// Layer sources: footage frames, solids, nested compositions and vector content.

#include "core/parallel_rows.h"
#include "model/composition.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "render/compositing.h"
#include "render/footage_provider.h"
#include "render/render_job_p.h"
#include "render/shape_items.h"
#include "render/vector_items.h"

#include <QCoreApplication>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace qv::render::detail {

namespace {

// Reinterprets the provider's straight-alpha premultiplication per the item's alpha mode. An ignored alpha usually
// arrives opaque already, its colour kept where alpha was 0; the division leaves such pixels as they are.
void interpretAlpha(core::FrameBuffer& image, model::AlphaMode mode, const QColor& matte)
{
    // Straight alpha needs no change; a null image, or one with no pixel data, is left as it is.
    if (mode == model::AlphaModeStraight || image.isNull())
        return;
    const int width = image.width();
    float* pixels = image.data();
    if (!pixels)
        return;
    const float mr = float(matte.redF());
    const float mg = float(matte.greenF());
    const float mb = float(matte.blueF());
    core::parallelRows(image.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // Each thread rewrites only the pixels of its own rows.
            float* p = pixels + qint64(y) * width * 4;
            for (int x = 0; x < width; ++x, p += 4) {
                const float a = p[3];
                // Ignore mode undoes the premultiplication and forces alpha to 1. Pixels whose
                // alpha is 0 become opaque black.
                if (mode == model::AlphaModeIgnore) {
                    if (a <= 0.0f) {
                        p[0] = p[1] = p[2] = 0.0f;
                    } else {
                        p[0] /= a;
                        p[1] /= a;
                        p[2] /= a;
                    }
                    p[3] = 1.0f;
                } else if (a <= 0.0f) {
                    p[0] = p[1] = p[2] = p[3] = 0.0f;
                } else {
                    // Divides by alpha, then removes the matte's share (1 − a) × matte, floored at
                    // 0. With a = 0.5, stored red 0.6 and matte red 1, red becomes 0.6 / 0.5 − 0.5
                    // × 1 = 0.7.
                    const float rest = 1.0f - a;
                    p[0] = std::max(0.0f, p[0] / a - rest * mr);
                    p[1] = std::max(0.0f, p[1] / a - rest * mg);
                    p[2] = std::max(0.0f, p[2] / a - rest * mb);
                }
            }
        }
    });
}

// The time asked of the provider for a source time: frame-accurate, held before the start and at the end,
// looped loopCount times, and re-timed by an interpreted frame rate. A variable-rate file played at its own rate
// gets the time itself: its frames stand at their timestamps, not on frames of its average rate.
double footageRequestTime(const model::ItemFootage& footage, double sourceTime, bool variableRate)
{
    // A still image is always asked for at time 0.
    if (footage.kind == model::FootageKindStill)
        return 0.0;
    // speed is the played rate over the native rate. Playing 24 fps footage at 30 gives 1.25, so a
    // 10 s clip lasts 8 s.
    const model::FrameRate played = footage.frameRateOverridden ? footage.frameRateOverride : footage.frameRate;
    const model::FrameRate native = footage.frameRate;
    const double num = played.numerator, den = played.denominator;
    const double nn = native.numerator, nd = native.denominator;
    double speed = 1.0;
    if (num >= 1 && den >= 1 && nn >= 1 && nd >= 1)
        speed = (num / den) / (nn / nd);
    const double duration = speed > 0.0 ? footage.duration / speed : 0.0;
    double at = 0.0;
    if (duration > 0.0) {
        // The playable range is loops × duration minus half a played frame, so the last time asked
        // for lies inside the last frame; fmod folds the time back into one pass. For 2 loops of
        // an 8 s clip at 30 fps, end is 16 − 1/60 s, and a source time of 9 s asks for 1 s.
        const double loops = std::max(1, footage.loopCount);
        const double frame = num >= 1 && den >= 1 ? 0.5 * den / num : 0.0;
        const double end = std::max(0.0, loops * duration - frame);
        at = std::fmod(std::clamp(sourceTime, 0.0, end), duration);
    } else {
        // With no known duration, only negative times are held at 0.
        at = std::max(sourceTime, 0.0);
    }
    // A non-finite result falls back to time 0.
    if (!std::isfinite(at))
        at = 0.0;
    if (variableRate && !footage.frameRateOverridden)
        return at;
    // Picks the played frame index, with a small epsilon for times a rounding error short of a
    // boundary, then gives that frame's native time. Played at 30 with a native 24 and at = 1.0 s,
    // the index is 30 and the time is 30 / 24 = 1.25 s.
    const double index = num >= 1 && den >= 1 ? std::floor(num * at / den + 1e-6) : 0.0;
    return nn >= 1 && nd >= 1 ? nd * index / nn : at;
}

} // namespace

Raster Job::layerSource(const model::Composition& composition, const model::Layer& layer, double time, double frameTime,
                        const GridSpec& grid, bool silhouette, int depth)
{
    // Text and shape layers are drawn on the grid; other sources come at the job scale and ignore
    // it.
    if (layer.type == model::LayerTypeText || layer.type == model::LayerTypeShape)
        return vectorSource(composition, layer, time, grid);

    const model::Item* item = request.snapshot.itemById(layer.source);
    if (!item)
        return {};
    QSizeF size;
    core::FrameBuffer image;
    // Source time is read at frameTime, so every motion-blur sample gets the same source frame. It
    // is lazy, so silhouettes never evaluate it.
    const auto sourceTime = [&] { return evalContext(composition, frameTime).sourceTime(layer); };
    switch (item->type) {
    case model::ItemTypeFootage:
        size = QSizeF(item->footage.width, item->footage.height);
        // A silhouette is plain white at the source size and shows only where the layer covers.
        image = silhouette ? solidImage(Qt::white, scaledSize(size, scale)) : footageFrame(*item, sourceTime());
        break;
    case model::ItemTypeSolid:
        size = QSizeF(item->solidSize);
        image = solidImage(silhouette ? QColor(Qt::white) : item->solidColor, scaledSize(size, scale));
        break;
    case model::ItemTypeComposition:
        if (!item->composition)
            return {};
        size = QSizeF(item->composition->size);
        image = silhouette ? solidImage(Qt::white, scaledSize(size, scale))
                           : precomp(*item->composition, sourceTime(), depth);
        break;
    default:
        return {};
    }
    // A null image, or a size that is zero, negative or NaN, gives no raster.
    if (image.isNull() || !(size.width() > 0) || !(size.height() > 0))
        return {};
    Raster raster;
    raster.image = image;
    // Scale comes from the actual image size, which rounding may set apart from the job scale. 101
    // units at 0.5 give 51 pixels, so scaleX is 51 / 101.
    raster.scaleX = image.width() / size.width();
    raster.scaleY = image.height() / size.height();
    return raster;
}

Raster Job::vectorSource(const model::Composition& composition, const model::Layer& layer, double time,
                         const GridSpec& grid)
{
    bool truncated = false;
    const VectorItems items = layerVectorItems(evalContext(composition, time), layer, &truncated);
    if (truncated) {
        // One pass for both arguments, so a "%1" inside a layer name stays text.
        addMessage(
            QCoreApplication::translate("qv::render", "Layer \"%1\" draws more than %2 shapes: the rest is left out.")
                .arg(request.snapshot.layerDisplayName(layer), QString::number(kMaxLayerVectorItems)));
    }
    QRectF bounds = vectorItemsBounds(items);
    // Generators fill the composition frame, so the frame joins the bounds even when there are no
    // items.
    if (grid.generator) {
        const QRectF whole(QPointF(0, 0), QSizeF(composition.size));
        bounds = bounds.isEmpty() ? whole : bounds.united(whole);
    }
    // A null region means no limit; otherwise the content is clipped to it.
    if (!grid.region.isNull())
        bounds = bounds.intersected(grid.region);
    if (bounds.isEmpty())
        return {};
    // The bounds go to grid pixels with the phase, are rounded outward to whole pixels, and then
    // grow by one pixel on each side.
    const QRect rect = QRectF(bounds.left() * grid.scaleX + grid.phaseX, bounds.top() * grid.scaleY + grid.phaseY,
                              bounds.width() * grid.scaleX, bounds.height() * grid.scaleY)
                           .toAlignedRect()
                           .adjusted(-1, -1, 1, 1);
    // With no items and no generator there is nothing to draw.
    if (items.empty() && !grid.generator)
        return {};

    KeyBuilder key;
    key.tag("vector");
    // The key holds the evaluated items, the grid and the rectangle, so a change to any of them
    // rasterizes anew.
    hashVectorItems(items, key.hash());
    key.addDouble(grid.scaleX).addDouble(grid.scaleY).addDouble(grid.phaseX).addDouble(grid.phaseY);
    key.add32(rect.left()).add32(rect.top()).add32(rect.width()).add32(rect.height());
    const QByteArray digest = key.result();

    CacheEntry entry;
    // On a miss, the items are rasterized with the grid's scale and phase, and the counters record
    // one rasterization and its pixel area.
    if (!recall(digest, &entry)) {
        if (!mayAllocate(rect.size()))
            return {};
        renderer.vectorRasterizations.fetch_add(1, std::memory_order_relaxed);
        renderer.vectorPixels.fetch_add(qint64(rect.width()) * rect.height(), std::memory_order_relaxed);
        entry.image =
            rasterizeVectorItems(items, QTransform(grid.scaleX, 0, 0, grid.scaleY, grid.phaseX, grid.phaseY), rect);
        if (entry.image.isNull())
            return {};
        remember(digest, entry);
    }
    Raster raster;
    raster.image = entry.image;
    raster.origin = rect.topLeft();
    raster.scaleX = grid.scaleX;
    raster.scaleY = grid.scaleY;
    raster.phaseX = grid.phaseX;
    raster.phaseY = grid.phaseY;
    return raster;
}

void Job::remember(const QByteArray& digest, const CacheEntry& entry)
{
    // Frames for output are stored on probation, with the request's time and probation window.
    renderer.cache.insert(digest, entry, request.framesForOutput, {request.time, request.probationWindow});
}

bool Job::recall(const QByteArray& digest, CacheEntry* entry)
{
    // Frames for output look up with the request's time; other renders look up with no time.
    return renderer.cache.find(digest, entry,
                               request.framesForOutput ? std::optional<double>(request.time) : std::nullopt);
}

core::FrameBuffer Job::footageFrame(const model::Item& item, double sourceTime)
{
    const model::ItemFootage& footage = item.footage;
    // The target is the footage size at the job scale, with zero or negative sides taken as 1.
    const QSize target = scaledSize(QSizeF(std::max(1, footage.width), std::max(1, footage.height)), scale);
    if (footage.kind == model::FootageKindAudio)
        return {};
    // Video with no video stream and no known width gives no picture.
    if (footage.kind == model::FootageKindVideo && !footage.hasVideo && footage.width <= 0)
        return {};
    // Only present video footage with a provider is asked whether its frame rate varies.
    const bool variableRate = footage.kind == model::FootageKindVideo && !footage.missing && renderer.footage &&
                              renderer.footage->variableFrameRate(item);
    const double askedTime = footageRequestTime(footage, sourceTime, variableRate);

    KeyBuilder key;
    // The key uses the asked time, already snapped to a frame, so source times within one frame
    // share a cache entry.
    key.tag("footage").add64(item.id).bytes(footage.path.toUtf8()).add32(footage.alphaMode);
    key.addU32(footage.matteColor.rgba()).addDouble(askedTime).add32(target.width()).add32(target.height());
    key.flag(footage.missing);
    // A file replaced under the same name and read again must not bring back pictures of the old one.
    key.add64(footage.fileSize).add64(footage.fileModified);
    const QByteArray digest = key.result();
    CacheEntry entry;
    if (recall(digest, &entry))
        return entry.image;
    if (!mayAllocate(target))
        return {};

    core::FrameBuffer image;
    FootageFault fault;
    // Missing footage, or no provider, leaves the image null and leads to the placeholder.
    if (!footage.missing && renderer.footage) {
        renderer.footageRequests.fetch_add(1, std::memory_order_relaxed);
        image = renderer.footage->frameWithFault(item, askedTime, target, request.cancel, &fault);
    }
    // A cancelled read returns nothing and stores nothing.
    if (cancelled())
        return {};
    if (image.isNull()) {
        // One text for every frame past the break, so a render reports it once.
        if (fault.undecodableFrom >= 0.0)
            addMessage(
                QCoreApplication::translate(
                    "qv::render", "Footage \"%1\" could not be decoded from %2 s; the placeholder is shown there.")
                    .arg(item.name, QString::number(fault.undecodableFrom, 'f', 2)));
        else if (!footage.missing && (!footage.unreadable.isEmpty() || !fault.error.isEmpty()))
            addMessage(QCoreApplication::translate("qv::render",
                                                   "Footage \"%1\" cannot be read (%2): showing the placeholder.")
                           .arg(item.name, footage.unreadable.isEmpty() ? fault.error : footage.unreadable));
        else
            addMessage(QCoreApplication::translate("qv::render", "Footage \"%1\" is missing: showing the placeholder.")
                           .arg(item.name));
        // Not cached, so the provider is asked again next time.
        return colorBars(target);
    }
    // The provider may return another size; the image is scaled to the target before alpha is
    // interpreted and the result cached.
    if (image.size() != target)
        image = image.scaled(target.width(), target.height());
    interpretAlpha(image, footage.alphaMode, footage.matteColor);
    entry.image = image;
    remember(digest, entry);
    return image;
}

core::FrameBuffer Job::solidImage(const QColor& color, const QSize& size)
{
    KeyBuilder key;
    // The key uses the 64-bit colour, so colours that differ below 8 bits per channel get their
    // own images.
    key.tag("solid").add64(qint64(quint64(color.rgba64()))).add32(size.width()).add32(size.height());
    const QByteArray digest = key.result();
    CacheEntry entry;
    if (recall(digest, &entry))
        return entry.image;
    if (!mayAllocate(size))
        return {};
    // The fill sets every pixel.
    entry.image = core::FrameBuffer::uninitialized(size.width(), size.height());
    if (entry.image.isNull()) {
        allocationFailed(size);
        return {};
    }
    entry.image.fill(color);
    remember(digest, entry);
    return entry.image;
}

core::FrameBuffer Job::precomp(const model::Composition& nested, double time, int depth)
{
    // Times outside [0, duration) give no picture; the negated comparison also turns NaN away.
    if (!(time >= 0.0) || time >= nested.duration)
        return {};
    // Both the depth limit and a composition already on the stack refuse the render with one
    // message.
    if (depth >= renderer.options.maxNestingDepth || compositionStack.contains(nested.id)) {
        addMessage(QCoreApplication::translate(
            "qv::render",
            "Compositions are nested too deeply (or in a cycle): a nested composition was not rendered."));
        return {};
    }

    KeyBuilder key;
    // The key holds the composition signature, the time, the scale and the blur flags. Guides
    // never show in nested renders, so they are left out.
    key.tag("precomp").bytes(compositionSignature(nested)).addDouble(time).addDouble(scale);
    key.flag(request.motionBlur).flag(request.skipMotionBlur);
    const QByteArray digest = key.result();
    CacheEntry entry;
    // A cache hit replays the nested render's messages and expression errors as if it had been
    // rendered.
    if (recall(digest, &entry)) {
        for (const QString& message : std::as_const(entry.messages))
            addMessage(message);
        renderer.engine.addErrors(entry.expressionErrors);
        return entry.image;
    }

    // The outer messages are set aside so the nested render's messages are collected on their own,
    // then passed on through addMessage.
    QStringList outer;
    outer.swap(messages);
    // The stack holds the composition during compose, so a cycle back to it is caught.
    compositionStack.append(nested.id);
    renderer.precompRenders.fetch_add(1, std::memory_order_relaxed);
    // The nested composition renders whole at the job scale, without guides, one level deeper.
    const core::FrameBuffer image =
        compose(nested, time, QRect(QPoint(0, 0), scaledSize(QSizeF(nested.size), scale)), false, depth + 1);
    compositionStack.removeLast();
    const QStringList nestedMessages = messages;
    messages.swap(outer);
    for (const QString& message : nestedMessages)
        addMessage(message);
    // A cancelled nested render is not cached.
    if (cancelled())
        return {};

    entry.image = image;
    entry.messages = nestedMessages;
    // Only errors owned by the nested composition, or by compositions it contains, are kept with
    // the entry.
    const QHash<model::PropertyRef, QString> errors = renderer.engine.errors();
    for (auto it = errors.cbegin(); it != errors.cend(); ++it) {
        const model::Id owner = it.key().compId;
        if (owner == nested.id || request.snapshot.compositionContains(nested.id, owner))
            entry.expressionErrors.insert(it.key(), it.value());
    }
    // The entry holds the request's snapshot, whose object addresses make up the signature in its
    // key.
    entry.snapshot = request.snapshot;
    remember(digest, entry);
    return image;
}

} // namespace qv::render::detail
