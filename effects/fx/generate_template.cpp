/*
 * Provides the row engine behind the generators: eachRow hands each row of a new buffer to a
 * callback across core::parallelRows workers, and generateRows builds on it so that rows outside
 * the frame rectangle are copied whole and only covered rows reach the generator. Every worker
 * writes only its own rows, and any cancellation discards the whole result. Two parameter readers
 * sit beside it: one holds the blend mode inside the enum, and one derives a cell from the
 * "sizeFrom" mode.
 */
#include "effects/fx/generate_template.h"

#include "core/effect_context.h"
#include "core/parallel_rows.h"
#include "effects/fx/generate_p.h"

#include <atomic>
#include <cstring>

namespace qv::effects::fx {

namespace generate_detail {

core::FrameBuffer eachRow(const core::FrameBuffer& input, const std::atomic<bool>* cancel, const RowFunction& row)
{
    // A render cancelled before it starts takes no frame of memory either.
    if (cancel && cancel->load(std::memory_order_relaxed))
        return core::FrameBuffer();
    core::FrameBuffer output(input.width(), input.height());
    float* out = output.data();
    // A buffer without storage yields an empty result, the same as a cancel.
    if (!out)
        return core::FrameBuffer();
    const float* in = input.constData();
    // Kept 64-bit so that y * rowFloats cannot overflow int on very large frames.
    const qint64 rowFloats = 4 * qint64(input.width());
    std::atomic<bool> cancelled = false;
    core::parallelRows(input.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // A worker that sees the flag stops its own rows, while others may still finish
            // theirs; the shared flag then discards the partly written buffer.
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                cancelled.store(true, std::memory_order_relaxed);
                return;
            }
            row(y, in + y * rowFloats, out + y * rowFloats);
        }
    });
    if (cancelled.load())
        return core::FrameBuffer();
    return output;
}

} // namespace generate_detail

core::FrameBuffer generateRows(const core::FrameBuffer& input, const core::EffectContext& context, const Geom& geom,
                               const GenerateRow& row)
{
    // Each pixel is four floats, e.g. a width of 1920 gives 30720 bytes.
    const size_t rowBytes = sizeof(float) * 4 * size_t(input.width());
    return generate_detail::eachRow(input, context.cancel, [&](int y, const float* source, float* target) {
        // For example, offsetY 10.25 and frameHeight 5 give rows 10 and 15 a coverage of 0.75 and
        // 0.25; row 16 gets 0 and is copied.
        const float ry = generate_detail::rowCoverage(geom.offsetY, geom.offsetY + geom.frameHeight, y);
        if (ry > 0)
            row(y, ry, source, target);
        else
            std::memcpy(target, source, rowBytes);
    });
}

Blend blendParam(const core::EffectContext& context, int fallback)
{
    // whole() rounds the value first, so 25 lands on luminosity and a negative number on mode 0.
    return Blend(std::clamp(generate_detail::whole(context, "blendingMode", fallback), 0, int(Blend::luminosity)));
}

void cellSize(const core::EffectContext& context, QPointF anchor, const CellDefaults& defaults, double& cellWidth,
              double& cellHeight)
{
    const int mode = generate_detail::whole(context, "sizeFrom", defaults.sizeFrom);
    const double w = generate_detail::number(context, "width", defaults.width);
    const double h = generate_detail::number(context, "height", defaults.height);
    // Mode 1 gives a square from "width", mode 2 uses "width" and "height", and any other value
    // measures from the anchor to the "corner" point.
    if (mode == 1) {
        cellWidth = w;
        cellHeight = w;
    } else if (mode == 2) {
        cellWidth = w;
        cellHeight = h;
    } else {
        const QPointF corner = bufferPoint(context, "corner");
        cellWidth = std::abs(corner.x() - anchor.x());
        cellHeight = std::abs(corner.y() - anchor.y());
    }
    // Keeps each side above zero, e.g. a corner placed on the anchor gives 0.001 rather than 0.
    cellWidth = std::clamp(cellWidth, 0.001, 1e7);
    cellHeight = std::clamp(cellHeight, 0.001, 1e7);
}

} // namespace qv::effects::fx
