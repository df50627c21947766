/*
 * Reads a frame of four-float pixels at fractional coordinates with bilinear filtering, and
 * handles coordinates off the image by clamping, by tiling within a region, or by reading
 * transparent. The constructor records the source as level 0 and counts up to eight half-size
 * levels. Those levels are built only once, on the first mipLevel call, and sample scales its
 * coordinates to the chosen level before fetching.
 */
#include "effects/fx/sampler.h"

#include "core/parallel_rows.h"
#include "effects/detail/scratch.h"

#include <algorithm>
#include <cmath>

namespace qv::effects::fx {

// An empty overlap of region and source falls back to the whole source. Halving goes on while the
// shorter side exceeds 1, at most 8 times: 1000 by 3 becomes 500 by 2, then 250 by 1, giving 2
// levels. Tiling counts none.
Sampler::Sampler(const core::FrameBuffer& source, Edge edge, const QRect& region) : m_source(source), m_edge(edge)
{
    m_region = region.intersected(source.rect());
    if (m_region.isEmpty())
        m_region = source.rect();
    int w = source.width();
    int h = source.height();
    if (edge != tile) {
        while (std::min(w, h) > 1 && m_levelCount < 8) {
            w = (w + 1) / 2;
            h = (h + 1) / 2;
            ++m_levelCount;
        }
    }
    m_levels.resize(size_t(m_levelCount) + 1);
    m_levels[0].width = source.width();
    m_levels[0].height = source.height();
    m_levels[0].data = source.isNull() ? nullptr : m_source.constData();
}

// Each level averages 2 by 2 blocks of the level above it; at an odd edge the last row or column
// is paired with itself, so width 5 gives 3. m_builtLevels advances only once a level is complete,
// and a failed allocation stops the chain there.
void Sampler::buildMips() const
{
    for (int i = 1; i <= m_levelCount; ++i) {
        const Level& from = m_levels[size_t(i) - 1];
        Level& to = m_levels[size_t(i)];
        to.width = (from.width + 1) / 2;
        to.height = (from.height + 1) / 2;
        // A level that cannot be allocated is not built: sampling then stays at the finer levels.
        // Every pixel is written below, so the level is taken without clearing, from the frame pool.
        to.storage = core::FrameBuffer::uninitialized(to.width, to.height);
        float* out = to.storage.data();
        if (!out)
            return;
        const int w = to.width;
        core::parallelRows(to.height, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const float* r0 = from.data + 4 * qint64(2 * y) * from.width;
                const float* r1 = from.data + 4 * qint64(std::min(2 * y + 1, from.height - 1)) * from.width;
                float* o = out + 4 * qint64(y) * w;
                for (int x = 0; x < w; ++x, o += 4) {
                    const qint64 c0 = 4 * qint64(2 * x);
                    const qint64 c1 = 4 * qint64(std::min(2 * x + 1, from.width - 1));
                    for (int c = 0; c < 4; ++c)
                        o[c] = 0.25f * (r0[c0 + c] + r0[c1 + c] + r1[c0 + c] + r1[c1 + c]);
                }
            }
        });
        to.data = to.storage.constData();
        m_builtLevels = i;
    }
}

const Sampler::Level& Sampler::mipLevel(int level, double& scale) const
{
    if (m_levelCount > 0)
        std::call_once(m_built, [this] { buildMips(); });
    const int d = std::clamp(level, 0, m_builtLevels);
    scale = 1.0 / double(1 << d);
    return m_levels[size_t(d)];
}

void Sampler::sample(int level, double x, double y, Rgba& out) const
{
    double f;
    const Level& l = mipLevel(level, f);
    fetch(l, x * f, y * f, out);
}

void Sampler::fetchGeneral(const Level& level, double x, double y, Rgba& out) const
{
    out = {};
    // A null level, a NaN, or a coordinate of 1e9 or more leaves the transparent zero.
    if (!level.data || !(std::abs(x) < 1e9) || !(std::abs(y) < 1e9))
        return;
    // Pixel centers sit at half-integers, so after subtracting 0.5 an integer value lands exactly
    // on one pixel.
    double t = x - 0.5;
    double u = y - 0.5;
    const int l = m_region.left(), o = m_region.top(), rw = m_region.width(), rh = m_region.height();
    if (m_edge == clamp) {
        t = std::clamp(t, 0.0, double(level.width - 1));
        u = std::clamp(u, 0.0, double(level.height - 1));
    } else if (m_edge == tile) {
        t -= std::floor((t - l) / rw) * rw;
        u -= std::floor((u - o) / rh) * rh;
    }
    const auto split = [](double v, int& i0, float& f) {
        i0 = int(std::floor(v));
        f = float(v - i0);
        // Fractions within 0.0001 of a whole pixel snap to it, so 3.99995 reads pixel 4 alone.
        if (f < 0.0001f) {
            f = 0.0f;
        } else if (f > 0.9999f) {
            ++i0;
            f = 0.0f;
        }
    };
    int x0, y0;
    float fx, fy;
    split(t, x0, fx);
    split(u, y0, fy);
    int x1 = x0 + 1, y1 = y0 + 1;
    if (m_edge == tile) {
        // The double modulo keeps negatives in range: -1 in a region of width 10 starting at 0
        // wraps to 9.
        const auto wrap = [](int v, int start, int size) { return ((v - start) % size + size) % size + start; };
        x0 = wrap(x0, l, rw);
        x1 = wrap(x1, l, rw);
        y0 = wrap(y0, o, rh);
        y1 = wrap(y1, o, rh);
    } else if (m_edge == clamp) {
        x1 = std::min(x1, level.width - 1);
        y1 = std::min(y1, level.height - 1);
    }
    const int xs[2] = {x0, x1};
    const int ys[2] = {y0, y1};
    const float wx[2] = {1 - fx, fx};
    const float wy[2] = {1 - fy, fy};
    for (int j = 0; j < 2; ++j) {
        // Taps of zero weight add nothing, and taps off the level add nothing either; only an edge
        // mode other than clamp or tile can produce those. A single tap of full weight is copied
        // exactly.
        if (wy[j] == 0.0f || ys[j] < 0 || ys[j] >= level.height)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (wx[i] == 0.0f || xs[i] < 0 || xs[i] >= level.width)
                continue;
            const float w = wx[i] * wy[j];
            const float* p = level.data + 4 * (qint64(ys[j]) * level.width + xs[i]);
            if (w == 1.0f) {
                out = {p[0], p[1], p[2], p[3]};
                return;
            }
            out.r += w * p[0];
            out.g += w * p[1];
            out.b += w * p[2];
            out.a += w * p[3];
        }
    }
}

} // namespace qv::effects::fx
