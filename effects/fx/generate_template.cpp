#include "effects/fx/generate_template.h"

#include "core/effect_context.h"
#include "core/parallel_rows.h"
#include "effects/fx/generate_p.h"

#include <atomic>
#include <cstring>

namespace qv::effects::fx {

core::FrameBuffer generateRows(const core::FrameBuffer& input, const core::EffectContext& context, const Geom& geom,
                               const GenerateRow& row)
{
    core::FrameBuffer output(input.width(), input.height());
    float* out = output.data();
    if (!out)
        return core::FrameBuffer();
    const float* in = input.constData();
    const qint64 rowFloats = 4 * qint64(input.width());
    const double top = geom.offsetY, bottom = geom.offsetY + geom.frameHeight;
    std::atomic<bool> cancelled = false;
    core::parallelRows(input.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (context.cancel && context.cancel->load(std::memory_order_relaxed)) {
                cancelled.store(true, std::memory_order_relaxed);
                return;
            }
            const float* source = in + y * rowFloats;
            float* target = out + y * rowFloats;
            const double ry = std::min(bottom, double(y) + 1) - std::max(top, double(y));
            // Also false for NaN, which then leaves the row as it was.
            if (!(ry > 0)) {
                std::memcpy(target, source, sizeof(float) * size_t(rowFloats));
                continue;
            }
            row(y, float(std::min(ry, 1.0)), source, target);
        }
    });
    if (cancelled.load())
        return core::FrameBuffer();
    return output;
}

Blend blendParam(const core::EffectContext& context, int fallback)
{
    return Blend(std::clamp(generate_detail::whole(context, "blendingMode", fallback), 0, int(Blend::luminosity)));
}

void cellSize(const core::EffectContext& context, QPointF anchor, const CellDefaults& defaults, double& cellWidth,
              double& cellHeight)
{
    const int mode = generate_detail::whole(context, "sizeFrom", defaults.sizeFrom);
    const double w = generate_detail::number(context, "width", defaults.width);
    const double h = generate_detail::number(context, "height", defaults.height);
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
    cellWidth = std::clamp(cellWidth, 0.001, 1e7);
    cellHeight = std::clamp(cellHeight, 0.001, 1e7);
}

} // namespace qv::effects::fx
