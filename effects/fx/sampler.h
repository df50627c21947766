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
        std::vector<float> storage; // empty for level 0, which reads the source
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
    // (x, y) in the level's own pixels; never builds levels.
    void fetch(const Level& level, double x, double y, Rgba& out) const;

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
