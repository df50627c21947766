/*
 * Builds deterministic noise from integer hashes. Each lattice corner hashes to a value in -1..1
 * and a two-part gradient, and each cell blends its four corners with a fade curve chosen by noise
 * type. noise3 then blends two z slices of that with a quintic curve, wrapping z when a cycle is
 * set. fractalOctaves fixes each octave's seed, offset, frequency and amplitude once, and
 * fractalSum averages octaves of noise3 with them. LatticeCache and FractalRow are faster routes
 * to the same numbers: the cache keeps recently hashed cells, and a row keeps each octave's y and
 * z terms and its last cell while x steps along. valueNoise1 is a separate one-dimensional
 * smoothstep value noise.
 */
#include "effects/fx/noise.h"

#include <algorithm>
#include <cmath>

namespace qv::effects::fx {

namespace {

// mix32 without its last shift.
quint32 mixPartial(quint32 h)
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    return h;
}

// std::floor for |x| below 1e9 without a library call; -0 and whole numbers come back as they are.
inline double floorSmall(double x)
{
    // int() truncates toward zero, so only negative non-whole values need the step down: -2.5
    // truncates to -2, which is above x, giving -3, while 2.5 gives 2 directly. Callers reject |x|
    // of 1e9 and more first, which keeps the cast within int.
    const double t = double(int(x));
    return t == x ? x : t > x ? t - 1 : t;
}

double quintic(double t)
{
    // 6t^5 - 15t^4 + 10t^3 is 0 at t = 0 and 1 at t = 1, with flat first and second derivatives at
    // both ends, so blends through it have no creases at cell borders; t = 0.5 gives 0.5.
    return t * t * t * (t * (t * 6 - 15) + 10);
}

// Lattice coordinates are multiplied as unsigned values: wrap-around is defined and the same everywhere.
quint32 latticeHash(int x, int y, int z, quint32 seed)
{
    // x and z enter before the first partial mix, y is folded in after it, and mix32 finishes; the
    // hash depends only on the corner and the seed, with no state between calls.
    quint32 h = seed - quint32(x) * 1918454973u - quint32(z) * 887442657u;
    h = mixPartial(h);
    h = h ^ (h >> 16) ^ (quint32(y) * 0xd8163841u);
    return mix32(h);
}

// The corner's value and its gradient.
LatticeCache::Corner latticeCorner(int x, int y, int z, quint32 seed)
{
    // v comes from the lattice hash itself, so it matches latticeValue's non-gradient value bit
    // for bit. The gradient comes from a second mix of that hash: the low 16 bits of t ^ (t >> 16)
    // give gx and the top 16 bits of t give gy, each mapped from 0..65535 onto -1..1.
    const quint32 h = latticeHash(x, y, z, seed);
    const quint32 t = mixPartial(h ^ 0x68bc21ebu);
    return {2 * unit(h) - 1, float((t ^ (t >> 16)) & 0xffffu) * (2.0f / 65535.0f) - 1,
            float(t >> 16) * (2.0f / 65535.0f) - 1};
}

inline float cornerValue(const LatticeCache::Corner& c, float dx, float dy, bool gradient)
{
    // dx, dy is the point's offset from this corner. Gradient types add the corner's slope along
    // that offset, times 1.1, to 0.55 of its value; the plain types use the value alone. Example:
    // v = 0.2, gradient (1, 0) and offset (0.5, 0) give 0.5 * 1.1 + 0.11 = 0.66.
    return gradient ? (c.gx * dx + c.gy * dy) * 1.1f + c.v * 0.55f : c.v;
}

} // namespace

float latticeValue(int x, int y, int z, quint32 seed, float dx, float dy, bool gradient)
{
    // Skips the gradient work of latticeCorner; the value is the same 2 * unit(hash) - 1.
    if (!gradient)
        return 2 * unit(latticeHash(x, y, z, seed)) - 1;
    return cornerValue(latticeCorner(x, y, z, seed), dx, dy, true);
}

float cellNoise(int ix, int iy, int iz, float wx, float wy, float fx, float fy, quint32 seed, int noiseType)
{
    // Block: the lower corner's value fills the whole cell, with no blending.
    if (noiseType == 0)
        return latticeValue(ix, iy, iz, seed, 0, 0, false);
    // Type 1 blends the plain corner values; every type other than 0 and 1 blends gradient terms.
    const bool gradient = noiseType != 1;
    const float c00 = latticeValue(ix, iy, iz, seed, fx, fy, gradient);
    // Each corner gets the point's offset from itself: being one cell further in x or y subtracts
    // 1 from fx or fy.
    const float c01 = latticeValue(ix, iy + 1, iz, seed, fx, fy - 1, gradient);
    const float c10 = latticeValue(ix + 1, iy, iz, seed, fx - 1, fy, gradient);
    const float c11 = latticeValue(ix + 1, iy + 1, iz, seed, fx - 1, fy - 1, gradient);
    // Bilinear blend with the faded weights: along x on the lower and upper rows, then along y
    // between them.
    const float p = c00 + (c10 - c00) * wx;
    const float q = c01 + (c11 - c01) * wx;
    return p + (q - p) * wy;
}

const LatticeCache::Corner* LatticeCache::cell(int x, int y, int z, quint32 seed)
{
    // The slot comes from a hash of all four key fields; the full comparison below means a
    // colliding cell only costs a refill, never a wrong value.
    const quint32 key = quint32(x) * 0x9e3779b1u ^ quint32(y) * 0x85ebca6bu ^ quint32(z) * 0xc2b2ae35u ^ seed;
    Entry& e = m_entries[(key ^ (key >> 16)) % kSlots];
    // Direct-mapped: a miss overwrites the slot, so the corners returned by an earlier call stay
    // as they were only until a later call maps to the same slot and refills it.
    if (!e.filled || e.x != x || e.y != y || e.z != z || e.seed != seed) {
        e.x = x;
        e.y = y;
        e.z = z;
        e.seed = seed;
        e.filled = true;
        e.corners[0] = latticeCorner(x, y, z, seed);
        e.corners[1] = latticeCorner(x, y + 1, z, seed);
        e.corners[2] = latticeCorner(x + 1, y, z, seed);
        e.corners[3] = latticeCorner(x + 1, y + 1, z, seed);
    }
    return e.corners;
}

namespace {

// cellNoise from a cache's corners.
float cachedCellNoise(LatticeCache& cache, int ix, int iy, int iz, float wx, float wy, float fx, float fy, quint32 seed,
                      int noiseType)
{
    const LatticeCache::Corner* c = cache.cell(ix, iy, iz, seed);
    // Block reads corner 0's v, which equals latticeValue's non-gradient value, so the cached and
    // uncached paths give the same bits.
    if (noiseType == 0)
        return c[0].v;
    const bool gradient = noiseType != 1;
    const float c00 = cornerValue(c[0], fx, fy, gradient);
    const float c01 = cornerValue(c[1], fx, fy - 1, gradient);
    const float c10 = cornerValue(c[2], fx - 1, fy, gradient);
    const float c11 = cornerValue(c[3], fx - 1, fy - 1, gradient);
    const float p = c00 + (c10 - c00) * wx;
    const float q = c01 + (c11 - c01) * wx;
    return p + (q - p) * wy;
}

} // namespace

double fadeCurve(double t, int noiseType)
{
    // Maps the fraction t in 0..1 to the blend weight. Block gives 0, so the lower corner wins;
    // Linear is t; Soft Linear is smoothstep; Spline and any other type use the quintic. At t =
    // 0.25 these give 0, 0.25, 0.15625 and about 0.1035.
    switch (noiseType) {
    case 0:
        return 0;
    case 1:
        return t;
    case 2:
        return t * t * (3 - 2 * t);
    default:
        return quintic(t);
    }
}

namespace {

// Cell(ix, iy, iz) gives the noise of one slice of the cell.
template <typename Cell> float noise3With(double x, double y, double z, int noiseType, int cycle, Cell cellAt)
{
    // One lattice slice per loop would give both ends of every step the same slice and freeze the evolution;
    // two slices per revolution keep it moving and still loop after one.
    if (cycle == 1) {
        z *= 2;
        cycle = 2;
    }
    // Also catches NaN, since any comparison with NaN is false. Every out-of-range point gives 0,
    // and the range check keeps the int casts below valid.
    if (!(std::abs(x) < 1e9) || !(std::abs(y) < 1e9) || !(std::abs(z) < 1e9))
        return 0;
    const double gx = floorSmall(x), gy = floorSmall(y), gz = floorSmall(z);
    const float wx = float(fadeCurve(x - gx, noiseType));
    const float wy = float(fadeCurve(y - gy, noiseType));
    int z0 = int(gz);
    int z1 = z0 + 1;
    if (cycle >= 1) {
        // With a cycle, slices wrap into 0..cycle-1 and the last slice blends into slice 0. The
        // extra + cycle lifts negative remainders: z0 = -1 with a cycle of 4 gives 3, and z1 = 0.
        z0 = (z0 % cycle + cycle) % cycle;
        z1 = (z0 + 1) % cycle;
    }
    const int ix = int(gx), iy = int(gy);
    const float fx = float(x - gx), fy = float(y - gy);
    const float v0 = cellAt(ix, iy, z0, wx, wy, fx, fy);
    // Slices always blend with the quintic, whatever the noise type, so even Block changes
    // smoothly along z. A whole z (fz = 0) reads one slice only.
    const double fz = z - gz;
    if (fz <= 0)
        return v0;
    const float v1 = cellAt(ix, iy, z1, wx, wy, fx, fy);
    return float(v0 + (v1 - v0) * quintic(fz));
}

} // namespace

float noise3(double x, double y, double z, quint32 seed, int noiseType, int cycle)
{
    // Gives the same result as the cached overload below, but hashes every corner on every call.
    const auto cellAt = [&](int ix, int iy, int iz, float wx, float wy, float fx, float fy) {
        return cellNoise(ix, iy, iz, wx, wy, fx, fy, seed, noiseType);
    };
    return noise3With(x, y, z, noiseType, cycle, cellAt);
}

float noise3(double x, double y, double z, quint32 seed, int noiseType, int cycle, LatticeCache& cache)
{
    const auto cellAt = [&](int ix, int iy, int iz, float wx, float wy, float fx, float fy) {
        return cachedCellNoise(cache, ix, iy, iz, wx, wy, fx, fy, seed, noiseType);
    };
    return noise3With(x, y, z, noiseType, cycle, cellAt);
}

float valueNoise1(double x, quint32 seed)
{
    // NaN and |x| of 1e9 or more give 0.
    if (!(std::abs(x) < 1e9))
        return 0;
    const double fl = floorSmall(x);
    const int i = int(fl);
    const double t = x - fl;
    // A longer mix than mixPartial, with its own middle multiply and a final shift, mapped onto
    // -1..1.
    const auto value = [](quint32 h) {
        h ^= h >> 16;
        h *= 0x7feb352du;
        h ^= h >> 15;
        h *= 0x9c2d0d6fu;
        h ^= h >> 15;
        h *= 0x846ca68bu;
        h ^= h >> 16;
        return 2 * unit(h) - 1;
    };
    // a0 is the hash input of lattice point i. Subtracting the step once more gives the input for
    // i + 1, because wrapping unsigned arithmetic makes seed - (i + 1) * k equal a0 - k.
    const quint32 a0 = seed - quint32(i) * 1918454973u;
    const quint32 a1 = a0 - 1918454973u;
    const float v0 = value(a0), v1 = value(a1);
    // Smoothstep blend between the two neighbouring values: t = 0.5 lands on their mean.
    return float(v0 + (v1 - v0) * (3 - 2 * t) * t * t);
}

namespace {

template <typename Noise> float fractalSumWith(const FractalOctaves& o, double x, double y, Noise noise)
{
    double sum = 0;
    // Each octave samples at its own frequency, offset and seed. Dividing the weighted sum by the
    // total weight keeps the octaves' own range, and a total weight of 0 or less gives 0.
    for (int j = 0; j < o.count; ++j) {
        const float v = noise(o.frequency[j] * x + o.offsetX[j], o.frequency[j] * y + o.offsetY[j], o.seed[j]);
        sum += v * o.amplitude[j] * o.weight[j];
    }
    return o.weights > 0 ? float(sum / o.weights) : 0.0f;
}

} // namespace

FractalOctaves fractalOctaves(quint32 seed, double octaves, double persistence)
{
    FractalOctaves result;
    // NaN falls back to one octave, and the count is held to 1..12, the size of FractalOctaves'
    // arrays.
    const double o = std::clamp(std::isnan(octaves) ? 1.0 : octaves, 1.0, 12.0);
    result.count = int(std::ceil(o));
    double f = 1, a = 1;
    for (int j = 0; j < result.count; ++j) {
        // A fractional octave count weights its last octave by the fraction: 2.5 octaves give
        // three octaves weighted 1, 1 and 0.5. With persistence 0.5 the amplitudes are 1, 0.5 and
        // 0.25, so the weights total 1 + 0.5 + 0.125 = 1.625.
        const double w = o < j + 1 ? o - j : 1.0;
        // Each octave's seed and offsets depend only on the seed and the octave's index, so an
        // octave's pattern does not depend on how many octaves there are; the offsets lie in
        // 0..64.
        const quint32 s = mix32(seed ^ (0xf1cecd40u - quint32(j) * 0x61c8864fu));
        result.seed[j] = s;
        result.offsetX[j] = 64.0 * unit(mix32(s ^ 0x2423441cu));
        result.offsetY[j] = 64.0 * unit(mix32(s ^ 0xc25abdcdu));
        result.frequency[j] = f;
        result.amplitude[j] = a;
        result.weight[j] = w;
        result.weights += a * w;
        // Frequencies double and amplitudes multiply by persistence: 1, 2, 4 and 1, p, p squared.
        a *= persistence;
        f *= 2;
    }
    return result;
}

// Takes the octaves from the caller, so many points can share one FractalOctaves.
float fractalSum(const FractalOctaves& octaves, double x, double y, double z, int noiseType, int cycle,
                 LatticeCache& cache)
{
    return fractalSumWith(octaves, x, y,
                          [&](double u, double v, quint32 s) { return noise3(u, v, z, s, noiseType, cycle, cache); });
}

float fractalSum(double x, double y, double z, quint32 seed, double octaves, double persistence, int noiseType,
                 int cycle)
{
    // Rebuilds the octaves on every call; the FractalOctaves overload avoids that when there are
    // many points.
    return fractalSumWith(fractalOctaves(seed, octaves, persistence), x, y,
                          [&](double u, double v, quint32 s) { return noise3(u, v, z, s, noiseType, cycle); });
}

float fractalSum(double x, double y, double z, quint32 seed, double octaves, double persistence, int noiseType,
                 int cycle, LatticeCache& cache)
{
    return fractalSum(fractalOctaves(seed, octaves, persistence), x, y, z, noiseType, cycle, cache);
}

// Keeps a reference to octaves, which must outlive the row. y, z, the noise type and the cycle
// stay fixed for the row's whole life.
FractalRow::FractalRow(const FractalOctaves& octaves, double y, double z, int noiseType, int cycle)
    : m_octaves(octaves), m_noiseType(noiseType)
{
    // Dividing by a power of two rounds as multiplying by its reciprocal does (both round the same exact value).
    int exponent = 0;
    // frexp gives a mantissa of exactly 0.5 only for powers of two, and the exponent bounds keep
    // the reciprocal finite and normal. Weights of 2 give a reciprocal of 0.5; weights of 1.625
    // leave it 0, and point divides instead.
    if (octaves.weights > 0 && std::frexp(octaves.weights, &exponent) == 0.5 && exponent > -1000 && exponent < 1000)
        m_reciprocal = 1 / octaves.weights;
    // As noise3 does with a cycle of one revolution.
    if (cycle == 1) {
        z *= 2;
        cycle = 2;
    }
    for (int j = 0; j < octaves.count; ++j) {
        Octave& o = m_octave[j];
        const double v = octaves.frequency[j] * y + octaves.offsetY[j];
        // An octave whose y or z is out of range keeps out = true and gives 0 at every x, as
        // noise3 would.
        if (!(std::abs(v) < 1e9) || !(std::abs(z) < 1e9))
            continue;
        o.out = false;
        const double gy = floorSmall(v), gz = floorSmall(z);
        o.wy = float(fadeCurve(v - gy, noiseType));
        o.fy = float(v - gy);
        o.iy = int(gy);
        int z0 = int(gz);
        int z1 = z0 + 1;
        // The same slice wrap as noise3With, worked out once for the row.
        if (cycle >= 1) {
            z0 = (z0 % cycle + cycle) % cycle;
            z1 = (z0 + 1) % cycle;
        }
        o.z[0] = z0;
        o.z[1] = z1;
        const double fz = z - gz;
        // A whole z reads one slice, as in noise3With.
        o.twoSlices = !(fz <= 0);
        o.zFade = quintic(fz);
    }
}

void FractalRow::enter(Octave& o, int ix, quint32 seed) const
{
    // Corners are reused only on a step of exactly one cell to the right after the octave was
    // filled; any other jump, left or further right, hashes all four.
    const bool step = o.filled && ix == o.ix + 1;
    // Corners 1 and 3 sit one row down, so their y offset is fy - 1, as in cellNoise.
    const float dy[4] = {o.fy, o.fy - 1, o.fy, o.fy - 1};
    for (int k = 0; k < (o.twoSlices ? 2 : 1); ++k) {
        for (int c = 0; c < 4; ++c) {
            // Moving one cell on, the right corners become the left ones.
            if (step && c < 2) {
                o.gx[k][c] = o.gx[k][c + 2];
                o.gyTerm[k][c] = o.gyTerm[k][c + 2];
                o.vTerm[k][c] = o.vTerm[k][c + 2];
                continue;
            }
            // c >> 1 picks the x neighbour and c & 1 the y neighbour, the same order LatticeCache
            // uses. The y part of the gradient is multiplied out once here because fy is fixed for
            // the row.
            const LatticeCache::Corner corner = latticeCorner(ix + (c >> 1), o.iy + (c & 1), o.z[k], seed);
            o.gx[k][c] = corner.gx;
            o.gyTerm[k][c] = corner.gy * dy[c];
            o.vTerm[k][c] = corner.v * 0.55f;
            // The plain lattice types read the value itself.
            if (m_noiseType <= 1)
                o.vTerm[k][c] = corner.v;
        }
    }
    o.ix = ix;
    o.filled = true;
}

// cachedCellNoise with the y terms taken once.
inline float FractalRow::slice(const Octave& o, int k, float fx, float wx) const
{
    const float* vt = o.vTerm[k];
    // Block reads the lower corner's value, and Linear blends the plain values. The gradient types
    // rebuild cornerValue's (gx * dx + gy * dy) * 1.1 + 0.55 * v from the stored terms, with dx =
    // fx or fx - 1.
    if (m_noiseType == 0)
        return vt[0];
    float c00, c01, c10, c11;
    if (m_noiseType == 1) {
        c00 = vt[0];
        c01 = vt[1];
        c10 = vt[2];
        c11 = vt[3];
    } else {
        const float* g = o.gx[k];
        const float* gy = o.gyTerm[k];
        const float fx1 = fx - 1;
        c00 = (g[0] * fx + gy[0]) * 1.1f + vt[0];
        c01 = (g[1] * fx + gy[1]) * 1.1f + vt[1];
        c10 = (g[2] * fx1 + gy[2]) * 1.1f + vt[2];
        c11 = (g[3] * fx1 + gy[3]) * 1.1f + vt[3];
    }
    const float p = c00 + (c10 - c00) * wx;
    const float q = c01 + (c11 - c01) * wx;
    return p + (q - p) * o.wy;
}

[[gnu::always_inline]] inline float FractalRow::point(double x)
{
    // For each octave: find the x coordinate, re-enter when x leaves the stored cell, read one or
    // two slices blended by the row's zFade, then apply the same amplitude and weight as
    // fractalSumWith.
    const FractalOctaves& oc = m_octaves;
    double sum = 0;
    for (int j = 0; j < oc.count; ++j) {
        Octave& o = m_octave[j];
        const double u = oc.frequency[j] * x + oc.offsetX[j];
        float value = 0;
        // An out-of-range x, like an out-of-range y or z, contributes 0 but still counts in the
        // weights.
        if (!o.out && std::abs(u) < 1e9) {
            const double gx = floorSmall(u);
            const float wx = float(fadeCurve(u - gx, m_noiseType));
            const float fx = float(u - gx);
            const int ix = int(gx);
            if (!o.filled || ix != o.ix)
                enter(o, ix, oc.seed[j]);
            const float v0 = slice(o, 0, fx, wx);
            value = o.twoSlices ? float(v0 + (slice(o, 1, fx, wx) - v0) * o.zFade) : v0;
        }
        sum += value * oc.amplitude[j] * oc.weight[j];
    }
    // The reciprocal is set only when it gives the same bits as the division.
    if (m_reciprocal != 0)
        return float(sum * m_reciprocal);
    return oc.weights > 0 ? float(sum / oc.weights) : 0.0f;
}

float FractalRow::at(double x)
{
    return point(x);
}

void FractalRow::run(const double* x, int n, float* out)
{
    // Points go in order: when x increases and stays in its cell or moves one cell on, the most
    // work is reused.
    for (int i = 0; i < n; ++i)
        out[i] = point(x[i]);
}

} // namespace qv::effects::fx
