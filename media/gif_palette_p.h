// The GIF writer's colour work: the segment histogram, scene signatures, palettes and the mapping of frames
// onto them with the three dither modes.
#pragma once

#include <QList>
#include <QtGlobal>

#include <atomic>
#include <memory>

class QImage;

namespace qv::media {

// 32768 bins of 5 bits per channel, each with a pixel count and the channel sums of its pixels.
class GifHistogram
{
public:
    struct Bin
    {
        quint64 count;
        quint64 red;
        quint64 green;
        quint64 blue;
    };
    static constexpr int kBins = 32768;

    GifHistogram();

    // Counts every pixel of an RGBA8888 frame whose alpha is not 0.
    void add(const QImage& frame);
    void clear();
    const Bin* bins() const { return m_bins.get(); }

private:
    std::unique_ptr<Bin[]> m_bins;
};

// Palette indices by 6-bit colour bucket, shared by every frame of a segment; -1 is not searched yet. Atomic
// entries let rows be mapped in parallel: two threads searching one bucket store the same index.
class GifColorCache
{
public:
    static constexpr int kEntries = 262144;

    GifColorCache();
    void clear();
    std::atomic<qint16>* entries() { return m_entries.get(); }

private:
    std::unique_ptr<std::atomic<qint16>[]> m_entries;
};

// 4096 bins of 4 bits per channel over a grid of samples, normalised to sum to 1; transparent samples count in bin 0.
QList<float> sceneSignature(const QImage& frame);
// 0 for equal signatures, 1 for disjoint ones.
double signatureDistance(const QList<float>& a, const QList<float>& b);

// At most wantedColours (clamped to 1..256) opaque ARGB colours fitting the histogram; empty for an empty histogram.
QList<quint32> buildPalette(const GifHistogram& histogram, int wantedColours);

// The ordered dither's offset scale for n searched colours.
double orderedDitherAmplitude(int colours);

// Fills width x height indices (rows of width bytes) for an RGBA8888 frame: pixels of alpha 0 get transparentIndex,
// the others the nearest of the first colourCount palette entries, after dithering by ditherMode (0 none,
// 1 Floyd-Steinberg, 2 ordered; other values as 0).
void mapToPalette(const QImage& frame, const QList<quint32>& palette, int colourCount, int transparentIndex,
                  int ditherMode, GifColorCache& cache, uchar* indices);

} // namespace qv::media
