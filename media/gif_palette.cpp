/*
 * Does the colour work of GIF writing. GifHistogram counts a segment's visible pixels in 5-bit
 * bins, and buildPalette reduces those bins to at most 256 colours: weighted median cut first,
 * then three k-means passes. mapToPalette gives each pixel its nearest entry, with no dither,
 * error diffusion or an ordered offset, and looks colours up through GifColorCache, which has to
 * be cleared whenever the palette changes. sceneSignature and signatureDistance compare two
 * frames' coarse colour histograms on a 0..1 scale to find scene cuts.
 */
#include "media/gif_palette_p.h"

#include "core/parallel_rows.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qv::media {

namespace {

struct Rgb
{
    int r, g, b;
};

// Green weighs most and blue least, roughly as the eye does.
inline int weightedDistance(int dr, int dg, int db)
{
    // The largest value, 9 × 255², is about 585 000, far inside int.
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

inline double weightedDistance(double dr, double dg, double db)
{
    return 3.0 * dr * dr + 4.0 * dg * dg + 2.0 * db * db;
}

inline int clampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

inline quint32 argbOf(double r, double g, double b)
{
    // Each channel is rounded and clamped to 0..255, and alpha is set opaque.
    const auto channel = [](double v) { return quint32(std::clamp(std::round(v), 0.0, 255.0)); };
    return 0xff000000u | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

// Every colour of one 4 x 4 x 4 bucket maps to the entry nearest to the bucket's centre.
inline int nearestEntry(int r, int g, int b, const Rgb* palette, int count, std::atomic<qint16>* cache)
{
    // Six bits per channel give 64³ = 262144 buckets, the cache's size; r = 201 falls in bucket
    // 50.
    std::atomic<qint16>& slot = cache[((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2)];
    const int cached = slot.load(std::memory_order_relaxed);
    if (cached >= 0)
        return cached;
    // The bucket's centre: r = 201 becomes 200 + 2 = 202. Every colour of a bucket is searched at
    // the same point, so the cached answer holds for all of them.
    const int cr = (r & ~3) + 2, cg = (g & ~3) + 2, cb = (b & ~3) + 2;
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < count; ++i) {
        const int d = weightedDistance(cr - palette[i].r, cg - palette[i].g, cb - palette[i].b);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    // Relaxed is enough: a thread that misses this store only repeats the search and reaches the
    // same index.
    slot.store(qint16(best), std::memory_order_relaxed);
    return best;
}

// The ordered-dither thresholds, 0 to 63, indexed by row and column modulo 8.
constexpr int kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                              {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                              {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                              {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// The mean colour of one histogram bin, weighted by its pixel count.
struct Entry
{
    float colour[3];
    double weight;
};

// A run [begin, end) of entries, the channel it would split along, and its split priority; 0 means
// it is never split.
struct Box
{
    int begin = 0;
    int end = 0;
    int axis = 0;
    double priority = 0;
};

void measure(Box& box, const std::vector<Entry>& entries)
{
    float lo[3] = {255, 255, 255};
    float hi[3] = {0, 0, 0};
    double weight = 0;
    for (int i = box.begin; i < box.end; ++i) {
        const Entry& e = entries[size_t(i)];
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], e.colour[c]);
            hi[c] = std::max(hi[c], e.colour[c]);
        }
        weight += e.weight;
    }
    // Red spread counts 0.9 and blue 0.7 against green, so splits favour green.
    const double extent[3] = {0.9 * double(hi[0] - lo[0]), double(hi[1] - lo[1]), 0.7 * double(hi[2] - lo[2])};
    // Ties go to red, then green.
    box.axis = extent[0] >= extent[1] && extent[0] >= extent[2] ? 0 : (extent[1] >= extent[2] ? 1 : 2);
    // A box of one entry gets priority 0 and is never chosen; the square root of the weight
    // favours well-used boxes.
    box.priority = box.end - box.begin < 2 ? 0.0 : extent[box.axis] * std::sqrt(weight);
}

} // namespace

GifHistogram::GifHistogram() : m_bins(new Bin[kBins])
{
    clear();
}

void GifHistogram::add(const QImage& frame)
{
    Bin* bins = m_bins.get();
    for (int y = 0; y < frame.height(); ++y) {
        const uchar* p = frame.constScanLine(y);
        // Rows may be padded, so each row is walked from its own scan line, 4 bytes per pixel.
        for (const uchar* end = p + qint64(frame.width()) * 4; p != end; p += 4) {
            if (p[3] == 0)
                continue;
            // Red takes the top bits: (255, 0, 8) lands in bin 31 × 1024 + 1 = 31745.
            Bin& bin = bins[((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3)];
            ++bin.count;
            bin.red += p[0];
            bin.green += p[1];
            bin.blue += p[2];
        }
    }
}

void GifHistogram::clear()
{
    // Every field is an unsigned integer, so zero bytes give empty bins.
    std::memset(static_cast<void*>(m_bins.get()), 0, sizeof(Bin) * kBins);
}

GifColorCache::GifColorCache() : m_entries(new std::atomic<qint16>[kEntries])
{
    clear();
}

void GifColorCache::clear()
{
    // -1 marks every bucket as not yet searched.
    for (int i = 0; i < kEntries; ++i)
        m_entries[i].store(-1, std::memory_order_relaxed);
}

QList<float> sceneSignature(const QImage& frame)
{
    QList<float> signature(4096, 0.0f);
    // About 128 samples across the shorter side: a 1920 × 1080 frame gives step 8, and frames
    // under 128 pixels are read in full.
    const int step = std::max(1, std::min(frame.width(), frame.height()) / 128);
    qint64 samples = 0;
    for (int y = 0; y < frame.height(); y += step) {
        const uchar* row = frame.constScanLine(y);
        for (int x = 0; x < frame.width(); x += step) {
            const uchar* p = row + qint64(x) * 4;
            // Transparent samples share bin 0 with the darkest colours.
            const int bin = p[3] == 0 ? 0 : ((p[0] >> 4) << 8) | ((p[1] >> 4) << 4) | (p[2] >> 4);
            signature[bin] += 1.0f;
            ++samples;
        }
    }
    if (samples > 0) {
        // Each bin becomes a share of the samples, so frames of different sizes compare.
        for (float& v : signature)
            v = float(double(v) / double(samples));
    }
    return signature;
}

double signatureDistance(const QList<float>& a, const QList<float>& b)
{
    double sum = 0;
    for (qsizetype i = 0, n = std::min(a.size(), b.size()); i < n; ++i)
        sum += std::abs(double(a[i]) - double(b[i]));
    // Half the L1 distance of two lists that each sum to 1 lies in 0..1. Only the shorter list's
    // length is compared.
    return 0.5 * sum;
}

QList<quint32> buildPalette(const GifHistogram& histogram, int wantedColours)
{
    // wantedColours 0 or below still gives one colour; above 256 gives 256.
    const int k = std::clamp(wantedColours, 1, 256);
    std::vector<Entry> entries;
    entries.reserve(4096);
    const GifHistogram::Bin* bins = histogram.bins();
    for (int i = 0; i < GifHistogram::kBins; ++i) {
        const GifHistogram::Bin& bin = bins[i];
        if (bin.count == 0)
            continue;
        const double n = double(bin.count);
        entries.push_back({{float(double(bin.red) / n), float(double(bin.green) / n), float(double(bin.blue) / n)}, n});
    }
    QList<quint32> palette;
    // When there are no more occupied bins than wanted colours, each bin's mean becomes a colour
    // directly; an empty histogram gives an empty palette.
    if (int(entries.size()) <= k) {
        for (const Entry& e : entries)
            palette.append(argbOf(e.colour[0], e.colour[1], e.colour[2]));
        return palette;
    }

    // Weighted median cut: split the box that spans most (scaled by its weight) at its weighted median.
    std::vector<Box> boxes;
    boxes.reserve(size_t(k));
    boxes.push_back({0, int(entries.size())});
    measure(boxes.front(), entries);
    while (int(boxes.size()) < k) {
        int chosen = -1;
        for (int i = 0; i < int(boxes.size()); ++i) {
            if (boxes[size_t(i)].priority > 0 &&
                (chosen < 0 || boxes[size_t(i)].priority > boxes[size_t(chosen)].priority))
                chosen = i;
        }
        // No box can be split further, so the palette may end with fewer than k colours.
        if (chosen < 0)
            break;
        Box box = boxes[size_t(chosen)];
        const int axis = box.axis;
        // Only the chosen box's range is reordered, so every other box's begin and end stay valid.
        std::sort(entries.begin() + box.begin, entries.begin() + box.end,
                  [axis](const Entry& a, const Entry& b) { return a.colour[axis] < b.colour[axis]; });
        double total = 0;
        for (int i = box.begin; i < box.end; ++i)
            total += entries[size_t(i)].weight;
        double running = 0;
        int last = box.begin;
        // last stops at box.end - 2 at the latest, so the upper half keeps an entry. With weights
        // 1, 1, 1, 5 in [0, 4), the half of 8 is not reached before that limit, so last ends at 2
        // and the halves are [0, 3) and [3, 4).
        for (; last < box.end - 2; ++last) {
            running += entries[size_t(last)].weight;
            if (running >= total / 2)
                break;
        }
        // Both halves are non-empty, so each split adds one box and the loop ends.
        Box lower{box.begin, last + 1};
        Box upper{last + 1, box.end};
        measure(lower, entries);
        measure(upper, entries);
        boxes[size_t(chosen)] = lower;
        boxes.push_back(upper);
    }

    const int count = int(boxes.size());
    std::vector<double> centroids(size_t(count) * 3);
    // The weighted means of the boxes seed k-means; every weight is a pixel count of at least 1,
    // so the division is never by zero.
    for (int b = 0; b < count; ++b) {
        double sum[3] = {0, 0, 0};
        double weight = 0;
        for (int i = boxes[size_t(b)].begin; i < boxes[size_t(b)].end; ++i) {
            const Entry& e = entries[size_t(i)];
            for (int c = 0; c < 3; ++c)
                sum[c] += double(e.colour[c]) * e.weight;
            weight += e.weight;
        }
        for (int c = 0; c < 3; ++c)
            centroids[size_t(b) * 3 + size_t(c)] = sum[c] / weight;
    }

    // Three k-means passes; the assignment is the costly half and runs in parallel over the entries.
    std::vector<int> assignment(entries.size());
    std::vector<double> sums(size_t(count) * 4);
    for (int pass = 0; pass < 3; ++pass) {
        // Each chunk writes only its own assignment slots and reads shared data.
        core::parallelRows(int(entries.size()), [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                const Entry& e = entries[size_t(i)];
                int best = 0;
                double bestDistance = 1e30;
                for (int c = 0; c < count; ++c) {
                    const double* m = &centroids[size_t(c) * 3];
                    const double d = weightedDistance(double(e.colour[0]) - m[0], double(e.colour[1]) - m[1],
                                                      double(e.colour[2]) - m[2]);
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = c;
                    }
                }
                assignment[size_t(i)] = best;
            }
        });
        std::fill(sums.begin(), sums.end(), 0.0);
        // The sums are gathered on one thread, once every assignment is known.
        for (size_t i = 0; i < entries.size(); ++i) {
            double* s = &sums[size_t(assignment[i]) * 4];
            for (int c = 0; c < 3; ++c)
                s[c] += double(entries[i].colour[c]) * entries[i].weight;
            s[3] += entries[i].weight;
        }
        for (int c = 0; c < count; ++c) {
            const double* s = &sums[size_t(c) * 4];
            // A colour that won no entries keeps its previous value.
            if (s[3] > 0) {
                for (int ch = 0; ch < 3; ++ch)
                    centroids[size_t(c) * 3 + size_t(ch)] = s[ch] / s[3];
            }
        }
    }
    for (int c = 0; c < count; ++c)
        palette.append(argbOf(centroids[size_t(c) * 3], centroids[size_t(c) * 3 + 1], centroids[size_t(c) * 3 + 2]));
    return palette;
}

double orderedDitherAmplitude(int colours)
{
    // Fewer colours leave wider gaps and get larger offsets. 8 colours give 255 / 2 × 0.75 ≈ 95.6,
    // and 256 colours give 255 / 6.35 × 0.75 ≈ 30.1.
    return 255.0 / std::max(2.0, std::cbrt(double(colours))) * 0.75;
}

void mapToPalette(const QImage& frame, const QList<quint32>& palette, int colourCount, int transparentIndex,
                  int ditherMode, GifColorCache& cache, uchar* indices)
{
    const int width = frame.width();
    const int height = frame.height();
    const int count = std::clamp(colourCount, 1, int(std::min<qsizetype>(palette.size(), 256)));
    Rgb colours[256];
    for (int i = 0; i < count; ++i)
        colours[i] = {int(qRed(palette[i])), int(qGreen(palette[i])), int(qBlue(palette[i]))};
    std::atomic<qint16>* table = cache.entries();
    const uchar transparent = uchar(transparentIndex);

    // Runs on one thread, because each row needs the error the previous row spread into it.
    if (ditherMode == 1) {
        // Serpentine Floyd-Steinberg: one slot of margin on each side of both error rows.
        std::vector<float> errors(size_t(width + 2) * 6, 0.0f);
        float* current = errors.data();
        float* next = current + size_t(width + 2) * 3;
        for (int y = 0; y < height; ++y) {
            // After the swap below, next holds the finished row, so it is cleared before it
            // gathers this row's error.
            std::fill(next, next + size_t(width + 2) * 3, 0.0f);
            const uchar* row = frame.constScanLine(y);
            uchar* out = indices + qint64(y) * width;
            const bool forward = (y & 1) == 0;
            const int dir = forward ? 1 : -1;
            for (int i = 0; i < width; ++i) {
                const int x = forward ? i : width - 1 - i;
                const uchar* p = row + qint64(x) * 4;
                // Transparent pixels spread no error, and the error that reached them is dropped.
                if (p[3] == 0) {
                    out[x] = transparent;
                    continue;
                }
                float* here = current + size_t(x + 1) * 3;
                float value[3];
                int rounded[3];
                for (int c = 0; c < 3; ++c) {
                    value[c] = float(p[c]) + here[c];
                    // Pixel plus error may leave 0..255, so the search uses the clamped value; the
                    // error below is also measured from the clamped value.
                    rounded[c] = clampByte(int(value[c] + 0.5f));
                }
                const int index = nearestEntry(rounded[0], rounded[1], rounded[2], colours, count, table);
                out[x] = uchar(index);
                const int chosen[3] = {colours[index].r, colours[index].g, colours[index].b};
                // Slots are shifted by one for the margin. x = 0 running backward spreads into
                // slot 0, and x = width - 1 running forward spreads into slot width + 1; neither
                // slot belongs to a pixel.
                float* ahead = current + size_t(x + 1 + dir) * 3;
                float* behindBelow = next + size_t(x + 1 - dir) * 3;
                float* below = next + size_t(x + 1) * 3;
                float* aheadBelow = next + size_t(x + 1 + dir) * 3;
                // The weights 7, 3, 5 and 1 sixteenths sum to one, so all of the error is passed
                // on.
                for (int c = 0; c < 3; ++c) {
                    const float error = std::clamp(value[c], 0.0f, 255.0f) - float(chosen[c]);
                    ahead[c] += error * (7.0f / 16.0f);
                    behindBelow[c] += error * (3.0f / 16.0f);
                    below[c] += error * (5.0f / 16.0f);
                    aheadBelow[c] += error * (1.0f / 16.0f);
                }
            }
            std::swap(current, next);
        }
        return;
    }

    // Stays all zero for ditherMode 0 or any unknown mode, which gives plain nearest-colour
    // mapping.
    int offsets[8][8] = {};
    if (ditherMode == 2) {
        // The offset added to a whole byte rounds the same as the offset alone.
        const double amplitude = orderedDitherAmplitude(count);
        // The offsets are centred on zero. With 256 colours the amplitude is about 30.1, so
        // threshold 0 gives -15 and threshold 63 gives 15.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x)
                offsets[y][x] = int(std::floor(((kBayer[y][x] + 0.5) / 64.0 - 0.5) * amplitude + 0.5));
        }
    }
    // Rows are independent here, so they run in parallel and share only the atomic cache.
    core::parallelRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uchar* p = frame.constScanLine(y);
            uchar* out = indices + qint64(y) * width;
            const int* rowOffsets = offsets[y & 7];
            for (int x = 0; x < width; ++x, p += 4) {
                if (p[3] == 0) {
                    out[x] = transparent;
                    continue;
                }
                // One offset goes on all three channels, so it moves the pixel along the grey
                // axis.
                const int d = rowOffsets[x & 7];
                out[x] = uchar(
                    nearestEntry(clampByte(p[0] + d), clampByte(p[1] + d), clampByte(p[2] + d), colours, count, table));
            }
        }
    });
}

} // namespace qv::media
