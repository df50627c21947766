// Bilinear sampling of a frame buffer with an edge mode and lazily built mip levels.
#pragma once

#include "core/frame_buffer.h"
#include "effects/fx/rgba.h"

#include <QRect>

#include <mutex>
#include <vector>

namespace qv::effects::fx {

// One per render call; read from every row of the call at once.
class Sampler
{
public:
    enum Edge { transparent, clamp, tile };

    struct Level
    {
        int width = 0;
        int height = 0;
        const float* data = nullptr;
        core::FrameBuffer storage; // empty for level 0, which reads the source
    };

    // A tiling sampler wraps inside the region (the whole source when it is empty) and has no mip levels.
    Sampler(const core::FrameBuffer& source, Edge edge, const QRect& region = QRect());
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    int levelCount() const { return m_levelCount; }
    Edge edge() const { return m_edge; }
    const Level& level0() const { return m_levels[0]; }

    // (x, y) in level-0 pixels; builds the levels on the first call.
    void sample(int level, double x, double y, Rgba& out) const;
    // The level that sample(level, ...) reads, and the factor taking level-0 pixels to its own; builds the levels
    // on the first call. Lets a loop sample many points of one level without a call per point.
    const Level& mipLevel(int level, double& scale) const;
    // (x, y) in the level's own pixels; never builds levels. Inlined into the warp loop, which calls it for every
    // sample.
    [[gnu::always_inline]] void fetch(const Level& level, double x, double y, Rgba& out) const
    {
        if (m_edge == transparent) {
            const double c = x - 0.5;
            const double e = y - 0.5;
            if (!(c > -1.0 && e > -1.0 && c < level.width && e < level.height)) {
                out = {};
                return;
            }
            const int x0 = int(c + 1.0) - 1;
            const int y0 = int(e + 1.0) - 1;
            const float fx = float(c - x0);
            const float fy = float(e - y0);
            if (x0 >= 0 && y0 >= 0 && x0 + 1 < level.width && y0 + 1 < level.height && fx >= 0.0001f && fx <= 0.9999f &&
                fy >= 0.0001f && fy <= 0.9999f) {
                const float* p = level.data + 4 * (qint64(y0) * level.width + x0);
                const float* q = p + 4 * qint64(level.width);
                const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
                out.r = w00 * p[0] + w10 * p[4] + w01 * q[0] + w11 * q[4];
                out.g = w00 * p[1] + w10 * p[5] + w01 * q[1] + w11 * q[5];
                out.b = w00 * p[2] + w10 * p[6] + w01 * q[2] + w11 * q[6];
                out.a = w00 * p[3] + w10 * p[7] + w01 * q[3] + w11 * q[7];
                return;
            }
        }
        fetchGeneral(level, x, y, out);
    }

private:
    void buildMips() const;
    void fetchGeneral(const Level& level, double x, double y, Rgba& out) const;

    core::FrameBuffer m_source;
    Edge m_edge;
    QRect m_region;
    int m_levelCount = 0;
    mutable std::once_flag m_built;
    // The levels that could be allocated; written once, under m_built.
    mutable int m_builtLevels = 0;
    mutable std::vector<Level> m_levels;
};

} // namespace qv::effects::fx
