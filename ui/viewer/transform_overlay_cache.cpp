/*
 * Equality tests that decide when the transform overlay may reuse its built motion paths, their
 * painted image and the boxes image, plus growRim, which widens a 1 px line mask into a rim.
 * Inputs match only while the same live project state and layer objects are involved and the view,
 * colours and layer windows are equal; looks match on device size, pixel ratio, theme colours and
 * what is drawn. growRim rewrites whole rows, so every row it is given loses its old content.
 */
#include "ui/viewer/transform_overlay_cache_p.h"

#include "core/parallel_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv::ui {

namespace {

bool sameKey(const model::KeyRef& a, const model::KeyRef& b)
{
    // Time is compared exactly, with no tolerance.
    return a.compId == b.compId && a.layerId == b.layerId && a.time == b.time && a.path == b.path;
}

// An expired object may have left its address to a new one: only a live one is known to be the same.
template <typename T>
bool sameObject(const std::weak_ptr<const T>& a, const T* aAddress, const std::weak_ptr<const T>& b, const T* bAddress)
{
    // Empty weak pointers count as expired, so two missing objects with null addresses never
    // compare as the same.
    return aAddress == bAddress && !a.expired() && !b.expired();
}

bool sameBox(const TransformOverlay::LayerBox& a, const TransformOverlay::LayerBox& b)
{
    // Of the bounds only their emptiness is compared: what is drawn comes from the corners,
    // handles and anchor, which are compared in full.
    return a.layerId == b.layerId && a.locked == b.locked && a.bounds.isEmpty() == b.bounds.isEmpty() &&
           a.corners == b.corners && a.handles == b.handles && a.anchor == b.anchor && a.color == b.color;
}

} // namespace

bool BoxLook::sameAs(const BoxLook& other) const
{
    // The two-range std::equal returns false when the lists differ in length.
    return active == other.active && size == other.size && dpr == other.dpr && colors == other.colors &&
           std::equal(boxes.begin(), boxes.end(), other.boxes.begin(), other.boxes.end(), sameBox);
}

bool MotionPathInputs::Layer::sameAs(const Layer& other) const
{
    // The first..last window is part of the input, so moving the current time onto another key
    // rebuilds that layer's path.
    return layerId == other.layerId && sameObject(source, sourceAddress, other.source, other.sourceAddress) &&
           parentToComp == other.parentToComp && color == other.color && first == other.first && last == other.last;
}

bool MotionPathInputs::sameView(const MotionPathInputs& other) const
{
    // These apply to every path at once: when one differs, no layer's path can be kept.
    return compToWidget == other.compToWidget && viewerKind == other.viewerKind && frameRate == other.frameRate;
}

bool MotionPathInputs::sameAs(const MotionPathInputs& other) const
{
    // Layers are compared position by position, so the same selection in another order counts as
    // changed.
    if (!sameObject(snapshot, snapshotAddress, other.snapshot, other.snapshotAddress) ||
        composition != other.composition || !sameView(other) || layers.size() != other.layers.size())
        return false;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (!layers.at(i).sameAs(other.layers.at(i)))
            return false;
    }
    return true;
}

bool MotionPathLook::sameAs(const MotionPathLook& other) const
{
    // currentKeys are indices counted over all paths, so one key becoming current changes the look
    // even if the key count stays.
    return size == other.size && dpr == other.dpr && comp == other.comp && colors == other.colors &&
           currentKeys == other.currentKeys &&
           std::equal(selectedKeys.begin(), selectedKeys.end(), other.selectedKeys.begin(), other.selectedKeys.end(),
                      sameKey);
}

void growRim(const QImage& mask, int radius, QRgb premultipliedRim, int top, int bottom, QImage* image)
{
    const int width = image->width();
    const int height = image->height();
    // Rows outside the image are dropped, and bottom never falls below top, so an empty range does
    // nothing.
    top = std::clamp(top, 0, height);
    bottom = std::clamp(bottom, top, height);
    const uchar* maskBits = mask.constBits();
    const qsizetype maskStride = mask.bytesPerLine();
    uchar* imageBits = image->bits();
    const qsizetype imageStride = image->bytesPerLine();
    // Each chunk receives [begin, end) relative to top.
    core::parallelRows(bottom - top, [&](int begin, int end) {
        // Per chunk, not per pixel: the rows' union, then the run of set columns around each pixel.
        std::vector<uchar> column(size_t(width), 0);
        for (int y = top + begin; y < top + end; ++y) {
            std::fill(column.begin(), column.end(), uchar(0));
            // The vertical window of the square, cut at the image edges.
            const int from = std::max(0, y - radius);
            const int to = std::min(height - 1, y + radius);
            for (int r = from; r <= to; ++r) {
                const auto* row = reinterpret_cast<const QRgb*>(maskBits + r * maskStride);
                for (int x = 0; x < width; ++x)
                    column[size_t(x)] |= uchar(row[x] != 0);
            }
            auto* out = reinterpret_cast<QRgb*>(imageBits + y * imageStride);
            // The last set column at or before x + radius: x is on the rim when that lies within radius.
            int lastSet = -2 * radius - 1;
            // Primes columns 0..radius - 1, so that together with the x + radius step below, each
            // x has looked at every column up to x + radius.
            for (int x = 0; x < std::min(radius, width); ++x) {
                if (column[size_t(x)])
                    lastSet = x;
            }
            for (int x = 0; x < width; ++x) {
                const int ahead = x + radius;
                if (ahead < width && column[size_t(ahead)])
                    lastSet = ahead;
                // With radius 1 and only column 5 set, x = 4 finds it ahead, x = 5 and 6 still
                // have it within reach, and x = 7 needs 6 or more: columns 4..6 become rim.
                out[x] = lastSet >= x - radius ? premultipliedRim : 0;
            }
        }
    });
}

} // namespace qv::ui
