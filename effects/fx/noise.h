// Deterministic noise of the fx family: the lowbias32 mix, lattice and fractal noise, one-dimensional value noise.
#pragma once

#include <QtGlobal>

namespace qv::effects::fx {

// The published lowbias32 integer hash.
inline quint32 mix32(quint32 h)
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// The top 24 bits as a value from 0 up to 1.
inline float unit(quint32 h)
{
    return float(h >> 8) * (1.0f / 16777216.0f);
}

// Noise types: 0 Block, 1 Linear, 2 Soft Linear, 3 Spline.
float latticeValue(int x, int y, int z, quint32 seed, float dx, float dy, bool gradient);
float cellNoise(int ix, int iy, int iz, float wx, float wy, float fx, float fy, quint32 seed, int noiseType);
double fadeCurve(double t, int noiseType);
// Repeats every cycle units of z when cycle >= 1; 0 for coordinates of 1e9 and beyond.
float noise3(double x, double y, double z, quint32 seed, int noiseType, int cycle);
float valueNoise1(double x, quint32 seed);

// The hashed corners of lattice cells read lately. Neighbouring points of a row mostly fall into the cells of the
// points before them, so noise3 and fractalSum given a cache hash each cell once instead of once per point; the
// values are the same bits. One per thread; it needs no clearing between rows.
class LatticeCache
{
public:
    struct Corner
    {
        float v, gx, gy;
    };
    // The corners (x, y), (x, y + 1), (x + 1, y), (x + 1, y + 1) of the cell at slice z.
    const Corner* cell(int x, int y, int z, quint32 seed);

private:
    static constexpr int kSlots = 32;
    struct Entry
    {
        int x = 0, y = 0, z = 0;
        quint32 seed = 0;
        bool filled = false;
        Corner corners[4];
    };
    Entry m_entries[kSlots];
};

float noise3(double x, double y, double z, quint32 seed, int noiseType, int cycle, LatticeCache& cache);

// The terms of fractalSum's octaves that depend on the seed and settings alone, taken once for many points.
struct FractalOctaves
{
    int count = 0;
    quint32 seed[12] = {};
    double offsetX[12] = {};
    double offsetY[12] = {};
    double frequency[12] = {};
    double amplitude[12] = {};
    double weight[12] = {};
    double weights = 0; // the sum of amplitude times weight
};
FractalOctaves fractalOctaves(quint32 seed, double octaves, double persistence);
float fractalSum(const FractalOctaves& octaves, double x, double y, double z, int noiseType, int cycle,
                 LatticeCache& cache);
float fractalSum(double x, double y, double z, quint32 seed, double octaves, double persistence, int noiseType,
                 int cycle, LatticeCache& cache);
// The weighted mean of up to 12 octaves.
float fractalSum(double x, double y, double z, quint32 seed, double octaves, double persistence, int noiseType,
                 int cycle);

// fractalSum along a line of constant y and z: the terms of y and z are taken once, and each octave keeps the cell
// its last point fell in, so only the terms of x are worked out per point. The values are fractalSum's bits.
class FractalRow
{
public:
    FractalRow(const FractalOctaves& octaves, double y, double z, int noiseType, int cycle);
    float at(double x);
    // at() of n points, in order; neighbouring points overlap their work.
    void run(const double* x, int n, float* out);

private:
    struct Octave
    {
        bool out = true; // y or z out of range: the octave gives 0 wherever x is
        bool twoSlices = false;
        bool filled = false;
        int ix = 0, iy = 0;
        int z[2] = {};
        float fy = 0, wy = 0;
        double zFade = 0;
        // Per slice and corner: the gradient's x part, and its y part and value term taken once for the row.
        float gx[2][4] = {}, gyTerm[2][4] = {}, vTerm[2][4] = {};
    };
    float point(double x);
    float slice(const Octave& o, int k, float fx, float wx) const;
    void enter(Octave& o, int ix, quint32 seed) const;

    const FractalOctaves& m_octaves;
    int m_noiseType;
    double m_reciprocal = 0; // of the weights when they are a power of two, else 0
    Octave m_octave[12];
};

} // namespace qv::effects::fx
