/*
 * Turns QImages and fixed patterns into float RGBA buffers, and scales layer pixels by a track
 * matte or by per-pixel coverage weights. Each buffer holds four floats per pixel (R, G, B, A) in
 * rows of width * 4. Every function splits its row loop with core::parallelRows, and each worker
 * writes only the rows it was given. A null or unallocated buffer makes a function return early,
 * or return an empty FrameBuffer.
 */
#include "render/compositing.h"

#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "render/comp_image.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cstddef>

namespace qv::render::detail {

namespace {

using namespace qv::model;

inline float luma(const float* p)
{
    // Rec. 709 luma weights on the first three channels; they sum to 1, so white gives 1 and black
    // gives 0.
    return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
}

inline void scalePixel(float* p, float k)
{
    // Alpha is scaled with the colour, so the pixel's colour-to-alpha ratio stays the same.
    p[0] *= k;
    p[1] *= k;
    p[2] *= k;
    p[3] *= k;
}

// Multiplies the layer by the matte at the same composition position; outside the matte m is 0.
template <bool Luma, bool Inverted>
void matteRows(float* pixels, const QRect& layerRect, const core::FrameBuffer& matte, const QRect& matteRect)
{
    const int width = layerRect.width();
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 4;
    // The overlap is in composition coordinates; first and last turn it into layer columns, with
    // last exclusive.
    const QRect overlap = layerRect.intersected(matteRect);
    // Layer columns that lie under the matte, the same on every row.
    const int first = overlap.isEmpty() ? 0 : overlap.left() - layerRect.left();
    // Example: layer columns 10..29 under matte columns 15..40 give an overlap of 15..29, so first
    // = 5 and last = 20.
    const int last = overlap.isEmpty() ? 0 : overlap.right() + 1 - layerRect.left();
    core::parallelRows(layerRect.height(), [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            float* p = pixels + row * stride;
            const int y = layerRect.top() + row;
            const bool covered = !overlap.isEmpty() && y >= overlap.top() && y <= overlap.bottom();
            if (!covered) {
                // m = 0 here: the inverted types keep the row as it is.
                if constexpr (!Inverted)
                    std::fill(p, p + stride, 0.0f);
                continue;
            }
            if constexpr (!Inverted) {
                // Outside the matte m is 0, so the non-inverted types clear the columns left and
                // right of the overlap, while the inverted types keep them (1 - 0 = 1).
                std::fill(p, p + std::ptrdiff_t(first) * 4, 0.0f);
                std::fill(p + std::ptrdiff_t(last) * 4, p + stride, 0.0f);
            }
            // Points at the matte pixel under layer column first, at the same composition row and
            // column.
            const float* m =
                matte.constScanLine(y - matteRect.top()) + std::ptrdiff_t(overlap.left() - matteRect.left()) * 4;
            for (int x = first; x < last; ++x, m += 4) {
                // A luma matte weighs the matte's colour; an alpha matte uses its fourth channel.
                float k = Luma ? luma(m) : m[3];
                if constexpr (Inverted)
                    k = 1.0f - k;
                // The clamp stops a luma above 1, or an inverted value below 0, from brightening
                // or flipping the layer.
                scalePixel(p + std::ptrdiff_t(x) * 4, std::clamp(k, 0.0f, 1.0f));
            }
        }
    });
}

// One RGB colour per bar, from left to right, each at a 0.75 level.
constexpr float kBars[7][3] = {{0.75f, 0.75f, 0.75f}, {0.75f, 0.75f, 0.0f}, {0.0f, 0.75f, 0.75f}, {0.0f, 0.75f, 0.0f},
                               {0.75f, 0.0f, 0.75f},  {0.75f, 0.0f, 0.0f},  {0.0f, 0.0f, 0.75f}};

} // namespace

void applyMatte(CompImage& layer, const CompImage& matte, model::TrackMatteType type)
{
    if (layer.image.isNull())
        return;
    const bool luma = type == TrackMatteTypeLuma || type == TrackMatteTypeLumaInverted;
    const bool inverted = type == TrackMatteTypeAlphaInverted || type == TrackMatteTypeLumaInverted;
    if (!luma && !inverted && type != TrackMatteTypeAlpha)
        return; // none, or a value outside the vocabulary
    // A null matte gives an empty rect: a non-inverted type then empties the layer, and an
    // inverted one leaves it unchanged.
    const QRect matteRect = matte.image.isNull() ? QRect() : QRect(matte.origin, matte.image.size());
    QRect layerRect(layer.origin, layer.image.size());

    if (!inverted) {
        // Nothing outside the matte survives, so the layer shrinks to it.
        const QRect kept = layerRect.intersected(matteRect);
        if (kept.isEmpty()) {
            layer.image = core::FrameBuffer();
            layer.origin = QPoint(0, 0);
            return;
        }
        if (kept != layerRect) {
            // The copy rect is in layer-local coordinates. Example: origin (10,10), size 20x20,
            // kept (15,10,15x20) copies (5,0,15x20) and the new origin is (15,10).
            layer.image = layer.image.copy(kept.translated(-layer.origin));
            layer.origin = kept.topLeft();
            layerRect = kept;
            // A failed copy leaves a null image, which is reset the same way as an empty result.
            if (layer.image.isNull()) {
                layer.origin = QPoint(0, 0);
                return;
            }
        }
    } else if (matteRect.isEmpty()) {
        return; // 1 - 0 everywhere
    }

    float* pixels = layer.image.data();
    if (!pixels)
        return;
    // The template arguments fix luma and inversion at compile time, so the per-pixel loop has no
    // runtime branch on them.
    if (luma) {
        if (inverted)
            matteRows<true, true>(pixels, layerRect, matte.image, matteRect);
        else
            matteRows<true, false>(pixels, layerRect, matte.image, matteRect);
    } else {
        if (inverted)
            matteRows<false, true>(pixels, layerRect, matte.image, matteRect);
        else
            matteRows<false, false>(pixels, layerRect, matte.image, matteRect);
    }
}

void multiplyByCoverage(core::FrameBuffer& buffer, const std::vector<float>& coverage)
{
    // A coverage vector longer than the pixel count is accepted and its extra entries are ignored.
    if (buffer.isNull() || qint64(coverage.size()) < buffer.pixelCount())
        return;
    float* pixels = buffer.data();
    if (!pixels)
        return;
    const int width = buffer.width();
    const float* weights = coverage.data();
    core::parallelRows(buffer.height(), [=](int begin, int end) {
        // The rows are contiguous, so one flat walk covers rows begin to end. Example: width 100
        // and rows 3..4 walk weights 300..499 and pixels from float 1200.
        float* p = pixels + std::ptrdiff_t(begin) * width * 4;
        const float* k = weights + std::ptrdiff_t(begin) * width;
        const float* const last = weights + std::ptrdiff_t(end) * width;
        for (; k != last; ++k, p += 4)
            scalePixel(p, *k);
    });
}

core::FrameBuffer fromArgb32Premultiplied(const QImage& image)
{
    if (image.isNull())
        return core::FrameBuffer();
    // The input is used directly when it is already in the target format, so only other formats
    // are converted.
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull())
        return core::FrameBuffer();
    // Every pixel is written below, the empty ones too: a cleared buffer from the pool would be zeroed in a pass of
    // its own first.
    core::FrameBuffer result = core::FrameBuffer::uninitialized(source.width(), source.height());
    float* pixels = result.data();
    if (!pixels)
        return core::FrameBuffer();
    // Row pointers come from one constBits call: QImage's scanLine is not for several threads.
    const uchar* bits = source.constBits();
    const qsizetype bytesPerLine = source.bytesPerLine();
    const int width = source.width();
    constexpr float scale = 1.0f / 255.0f;
    core::parallelRows(source.height(), [=](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // Rows are stepped by bytesPerLine rather than width * 4, because a QImage row can be
            // longer than its pixels.
            const auto* in = reinterpret_cast<const quint32*>(bits + y * bytesPerLine);
            float* out = pixels + std::ptrdiff_t(y) * width * 4;
            for (int x = 0; x < width; ++x, out += 4) {
                const quint32 p = in[x];
                // Painted pictures are mostly empty.
                if (p == 0) {
                    out[0] = out[1] = out[2] = out[3] = 0.0f;
                    continue;
                }
                // ARGB32 holds alpha in bits 24-31, red in 16-23, green in 8-15 and blue in 0-7.
                // Example: 0x80800000 gives R ≈ 0.502, G = B = 0, A ≈ 0.502. The premultiplied
                // values are kept as they are.
                out[0] = float((p >> 16) & 0xff) * scale;
                out[1] = float((p >> 8) & 0xff) * scale;
                out[2] = float(p & 0xff) * scale;
                out[3] = float(p >> 24) * scale;
            }
        }
    });
    return result;
}

core::FrameBuffer colorBars(const QSize& size)
{
    if (size.isEmpty())
        return core::FrameBuffer();
    core::FrameBuffer result(size);
    float* pixels = result.data();
    if (!pixels)
        return core::FrameBuffer();
    const int width = size.width();
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 4;
    float* first = pixels;
    // Only row 0 is built here; every later row is copied from it.
    for (int x = 0; x < width; ++x) {
        // The bar index is 7 * x / width, computed in 64 bits and clamped to the last bar.
        // Example: for width 100, x = 14 gives bar 0, x = 15 gives bar 1, and x = 99 gives bar 6.
        const float* bar = kBars[std::min<qint64>(6, qint64(7) * x / width)];
        float* p = first + std::ptrdiff_t(x) * 4;
        p[0] = bar[0];
        p[1] = bar[1];
        p[2] = bar[2];
        p[3] = 1.0f;
    }
    // The workers split height - 1 rows, and each range is shifted by one, so rows 1 to height - 1
    // are copied from row 0.
    core::parallelRows(size.height() - 1, [=](int begin, int end) {
        for (int y = begin + 1; y <= end; ++y)
            std::copy(first, first + stride, pixels + y * stride);
    });
    return result;
}

} // namespace qv::render::detail
