#include "media/png_encoder.h"

#include "core/cpu_features.h"
#include "core/parallel_rows.h"
#include "media/deflate_encoder.h"

#include <QImage>
#include <QtEndian>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define QV_PNG_AVX2 1
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace qv::media {

namespace {

// Rows are compressed in stripes of about this many filtered bytes, each its own run of deflate blocks, so
// stripes compress at once; the loss of the matches across stripe edges costs well under a percent.
constexpr qsizetype kStripeBytes = 256 * 1024;
constexpr qsizetype kIdatBytes = 1 << 20;

enum class Layout { Rgba8, Rgb8, Argb32, Rgb32, Gray8, Rgba16, Rgbx16, Produced };

struct Source
{
    const QImage* image = nullptr;
    const PngRows* produce = nullptr;
    int width = 0;
    int height = 0;
    Layout layout = Layout::Rgba8;
    int channels = 4;
    int bytesPerSample = 1;
    qsizetype rowBytes = 0;

    // The row in PNG's byte order; scratch holds rowBytes when the image's own row cannot serve.
    const uchar* row(int y, uchar* scratch) const
    {
        if (layout == Layout::Produced) {
            (*produce)(y, scratch);
            return scratch;
        }
        const uchar* line = image->constScanLine(y);
        switch (layout) {
        case Layout::Produced:
        case Layout::Rgba8:
        case Layout::Rgb8:
        case Layout::Gray8:
            return line;
        case Layout::Argb32: {
            const auto* p = reinterpret_cast<const quint32*>(line);
            for (int x = 0; x < width; ++x) {
                const quint32 v = p[x];
                scratch[4 * x] = uchar(v >> 16);
                scratch[4 * x + 1] = uchar(v >> 8);
                scratch[4 * x + 2] = uchar(v);
                scratch[4 * x + 3] = uchar(v >> 24);
            }
            return scratch;
        }
        case Layout::Rgb32: {
            const auto* p = reinterpret_cast<const quint32*>(line);
            for (int x = 0; x < width; ++x) {
                const quint32 v = p[x];
                scratch[3 * x] = uchar(v >> 16);
                scratch[3 * x + 1] = uchar(v >> 8);
                scratch[3 * x + 2] = uchar(v);
            }
            return scratch;
        }
        case Layout::Rgba16:
        case Layout::Rgbx16: {
            const auto* p = reinterpret_cast<const quint16*>(line);
            const int kept = channels;
            uchar* out = scratch;
            for (int x = 0; x < width; ++x, p += 4) {
                for (int c = 0; c < kept; ++c, out += 2)
                    qToBigEndian(p[c], out);
            }
            return scratch;
        }
        }
        return line;
    }
};

// A filtered byte read as signed: how far from zero it is (the less of v and -v).
inline uchar magnitude(uchar v)
{
    return std::min(v, uchar(-v));
}

inline uchar paeth(uchar left, uchar up, uchar upLeft)
{
    const int a = left, b = up, c = upLeft;
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return uchar(pa <= pb && pa <= pc ? a : bc);
}

#if defined(__SSE2__)
inline __m128i absWords(__m128i v, __m128i zero)
{
    return _mm_max_epi16(v, _mm_sub_epi16(zero, v));
}

// paeth() on eight 16-bit lanes, its comparisons and ties kept.
inline __m128i paethWords(__m128i left, __m128i up, __m128i upLeft, __m128i zero)
{
    const __m128i upLess = _mm_sub_epi16(up, upLeft);
    const __m128i leftLess = _mm_sub_epi16(left, upLeft);
    const __m128i pa = absWords(upLess, zero);
    const __m128i pb = absWords(leftLess, zero);
    const __m128i pc = absWords(_mm_add_epi16(upLess, leftLess), zero);
    const __m128i notLeft = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i takeUpLeft = _mm_cmpgt_epi16(pb, pc);
    const __m128i upOrUpLeft = _mm_or_si128(_mm_andnot_si128(takeUpLeft, up), _mm_and_si128(takeUpLeft, upLeft));
    return _mm_or_si128(_mm_andnot_si128(notLeft, left), _mm_and_si128(notLeft, upOrUpLeft));
}

inline __m128i paethBytes(__m128i left, __m128i up, __m128i upLeft)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low =
        paethWords(_mm_unpacklo_epi8(left, zero), _mm_unpacklo_epi8(up, zero), _mm_unpacklo_epi8(upLeft, zero), zero);
    const __m128i high =
        paethWords(_mm_unpackhi_epi8(left, zero), _mm_unpackhi_epi8(up, zero), _mm_unpackhi_epi8(upLeft, zero), zero);
    return _mm_packus_epi16(low, high);
}

// The magnitudes of sixteen filtered bytes added into two 64-bit lanes.
inline __m128i addMagnitudes(__m128i sum, __m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_add_epi64(sum, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
}

inline __m128i load16(const uchar* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline unsigned long long lanesAdded(__m128i sum)
{
    return std::uint64_t(_mm_cvtsi128_si64(sum)) + std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
}
#endif

#if defined(QV_PNG_AVX2)
// The same filters and sums on 32 bytes a step, for processors that have AVX2; the bytes are the SSE2 path's.
__attribute__((target("avx2"), always_inline)) inline __m256i paethWords32(__m256i left, __m256i up, __m256i upLeft)
{
    const __m256i upLess = _mm256_sub_epi16(up, upLeft);
    const __m256i leftLess = _mm256_sub_epi16(left, upLeft);
    const __m256i pa = _mm256_abs_epi16(upLess);
    const __m256i pb = _mm256_abs_epi16(leftLess);
    const __m256i pc = _mm256_abs_epi16(_mm256_add_epi16(upLess, leftLess));
    const __m256i notLeft = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
    const __m256i upOrUpLeft = _mm256_blendv_epi8(up, upLeft, _mm256_cmpgt_epi16(pb, pc));
    return _mm256_blendv_epi8(left, upOrUpLeft, notLeft);
}

__attribute__((target("avx2"), always_inline)) inline __m256i paethBytes32(__m256i left, __m256i up, __m256i upLeft)
{
    const __m256i zero = _mm256_setzero_si256();
    // Unpacking and packing both stay within each 128-bit half, so the bytes come back in their places.
    const __m256i low = paethWords32(_mm256_unpacklo_epi8(left, zero), _mm256_unpacklo_epi8(up, zero),
                                     _mm256_unpacklo_epi8(upLeft, zero));
    const __m256i high = paethWords32(_mm256_unpackhi_epi8(left, zero), _mm256_unpackhi_epi8(up, zero),
                                      _mm256_unpackhi_epi8(upLeft, zero));
    return _mm256_packus_epi16(low, high);
}

__attribute__((target("avx2"), always_inline)) inline __m256i addMagnitudes32(__m256i sum, __m256i v)
{
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_add_epi64(sum, _mm256_sad_epu8(_mm256_min_epu8(v, _mm256_sub_epi8(zero, v)), zero));
}

__attribute__((target("avx2"), always_inline)) inline __m256i load32Bytes(const uchar* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Adds the four filters' magnitudes from i on, 32 bytes a step, and writes the Paeth bytes to paethOut; returns
// where it stopped.
__attribute__((target("avx2"))) qsizetype addSumsAvx2(const uchar* cur, const uchar* prev, qsizetype i, qsizetype n,
                                                      int bpp, unsigned long long sums[4], uchar* paethOut)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i v[4] = {zero, zero, zero, zero};
    for (; i + 32 <= n; i += 32) {
        const __m256i c = load32Bytes(cur + i);
        const __m256i u = load32Bytes(prev + i);
        const __m256i l = load32Bytes(cur + i - bpp);
        const __m256i p = _mm256_sub_epi8(c, paethBytes32(l, u, load32Bytes(prev + i - bpp)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(paethOut + i), p);
        v[0] = addMagnitudes32(v[0], c);
        v[1] = addMagnitudes32(v[1], _mm256_sub_epi8(c, l));
        v[2] = addMagnitudes32(v[2], _mm256_sub_epi8(c, u));
        v[3] = addMagnitudes32(v[3], p);
    }
    for (int k = 0; k < 4; ++k) {
        alignas(32) unsigned long long lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v[k]);
        sums[k] += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    return i;
}

const bool kFilterAvx2 = core::cpuHasAvx2();
#endif

// The sums of each filter's magnitudes over the row, from one pass: the least sum picks the filter (the usual
// adaptive choice, ties to the earlier filter). The pass also writes the Paeth bytes to paethOut, since Paeth costs
// the most to compute again; the other filters are written once chosen.
int chooseFilter(const uchar* cur, const uchar* prev, qsizetype n, int bpp, uchar* paethOut)
{
    unsigned long long sums[4] = {0, 0, 0, 0};
    qsizetype i = 0;
    const auto scalar = [&](qsizetype at) {
        const uchar left = at >= bpp ? cur[at - bpp] : 0;
        const uchar upLeft = at >= bpp ? prev[at - bpp] : 0;
        paethOut[at] = uchar(cur[at] - paeth(left, prev[at], upLeft));
        sums[0] += magnitude(cur[at]);
        sums[1] += magnitude(uchar(cur[at] - left));
        sums[2] += magnitude(uchar(cur[at] - prev[at]));
        sums[3] += magnitude(paethOut[at]);
    };
    for (; i < std::min<qsizetype>(bpp, n); ++i)
        scalar(i);
#if defined(QV_PNG_AVX2)
    if (kFilterAvx2)
        i = addSumsAvx2(cur, prev, i, n, bpp, sums, paethOut);
#endif
#if defined(__SSE2__)
    __m128i vsums[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    for (; i + 16 <= n; i += 16) {
        const __m128i c = load16(cur + i);
        const __m128i u = load16(prev + i);
        const __m128i l = load16(cur + i - bpp);
        const __m128i p = _mm_sub_epi8(c, paethBytes(l, u, load16(prev + i - bpp)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(paethOut + i), p);
        vsums[0] = addMagnitudes(vsums[0], c);
        vsums[1] = addMagnitudes(vsums[1], _mm_sub_epi8(c, l));
        vsums[2] = addMagnitudes(vsums[2], _mm_sub_epi8(c, u));
        vsums[3] = addMagnitudes(vsums[3], p);
    }
    for (int k = 0; k < 4; ++k)
        sums[k] += lanesAdded(vsums[k]);
#endif
    for (; i < n; ++i)
        scalar(i);
    return int(std::min_element(sums, sums + 4) - sums);
}

// The row through the chosen filter (0 none, 1 sub, 2 up, 3 paeth), after its filter type byte.
void filterRow(const uchar* cur, const uchar* prev, qsizetype n, int bpp, uchar* out)
{
    // A row like the one above, as most rows of a rendered picture are: up gives only zeros and wins, unless the row
    // is zeros itself, when none ties with it and comes first. The sums would choose the same.
    if (n > 0 && std::memcmp(cur, prev, size_t(n)) == 0) {
        const bool zeros = cur[0] == 0 && std::memcmp(cur, cur + 1, size_t(n - 1)) == 0;
        *out++ = zeros ? 0 : 2;
        std::memset(out, 0, size_t(n));
        return;
    }
    const int chosen = chooseFilter(cur, prev, n, bpp, out + 1);
    static constexpr uchar kFilterType[4] = {0, 1, 2, 4};
    *out++ = kFilterType[chosen];
    if (chosen == 3)
        return;
    if (chosen == 0) {
        std::memcpy(out, cur, size_t(n));
        return;
    }
    qsizetype i = 0;
    const auto scalar = [&](qsizetype at) {
        const uchar predicted = chosen == 1 ? (at >= bpp ? cur[at - bpp] : 0) : prev[at];
        out[at] = uchar(cur[at] - predicted);
    };
    for (; i < std::min<qsizetype>(bpp, n); ++i)
        scalar(i);
#if defined(__SSE2__)
    const auto store = [&](qsizetype at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v); };
    if (chosen == 1) {
        for (; i + 16 <= n; i += 16)
            store(i, _mm_sub_epi8(load16(cur + i), load16(cur + i - bpp)));
    } else {
        for (; i + 16 <= n; i += 16)
            store(i, _mm_sub_epi8(load16(cur + i), load16(prev + i)));
    }
#endif
    for (; i < n; ++i)
        scalar(i);
}

struct Stripe
{
    std::vector<uchar> deflated;
    uLong adler = 1;
    qsizetype length = 0;
};

// A buffer whose bytes start unset, grown to the largest request and kept.
class Scratch
{
public:
    uchar* get(qsizetype bytes)
    {
        if (bytes > m_capacity) {
            m_bytes.reset();
            m_capacity = 0;
            m_bytes.reset(new uchar[size_t(bytes)]);
            m_capacity = bytes;
        }
        return m_bytes.get();
    }

private:
    std::unique_ptr<uchar[]> m_bytes;
    qsizetype m_capacity = 0;
};

// A thread's encoder and buffers, kept from picture to picture: made afresh for each, a megabyte of them would be
// faulted in and the chains' heads cleared every frame. The encoder needs no reset, since no call matches before
// its own data.
struct Workspace
{
    int level = -1;
    std::unique_ptr<DeflateEncoder> encoder;
    Scratch filtered;
    Scratch lines;
    Scratch out;
    std::vector<uchar> zeros;
    bool inUse = false;
};

// The thread's own workspace, or a fresh one should a row source encode another picture on this thread meanwhile.
class WorkspaceLease
{
public:
    WorkspaceLease(int level, qsizetype rowBytes)
    {
        thread_local Workspace kept;
        if (!kept.inUse)
            m_workspace = &kept;
        else
            m_workspace = (m_fresh = std::make_unique<Workspace>()).get();
        Workspace& w = *m_workspace;
        if (w.level != level) {
            w.encoder.reset();
            w.level = -1;
            w.encoder = std::make_unique<DeflateEncoder>(level);
            w.level = level;
        }
        if (qsizetype(w.zeros.size()) < rowBytes)
            w.zeros.resize(size_t(rowBytes), 0);
        w.inUse = true;
    }
    ~WorkspaceLease() { m_workspace->inUse = false; }
    WorkspaceLease(const WorkspaceLease&) = delete;
    WorkspaceLease& operator=(const WorkspaceLease&) = delete;

    Workspace& operator*() const { return *m_workspace; }

private:
    std::unique_ptr<Workspace> m_fresh;
    Workspace* m_workspace = nullptr;
};

// All but the last stripe end on a byte boundary; the last closes the stream.
bool deflateStripe(Workspace& w, const uchar* data, qsizetype length, bool last, Stripe* stripe)
{
    uchar* out = w.out.get(DeflateEncoder::bound(length));
    const qsizetype written = w.encoder->compress(data, length, last, out);
    if (written < 0)
        return false;
    stripe->deflated.assign(out, out + written);
    stripe->adler = adler32Update(1, data, length);
    stripe->length = length;
    return true;
}

void appendBigEndian(QByteArray& out, quint32 v)
{
    uchar b[4];
    qToBigEndian(v, b);
    out.append(reinterpret_cast<const char*>(b), 4);
}

void appendChunk(QByteArray& out, const char* type, const char* data, qsizetype length)
{
    appendBigEndian(out, quint32(length));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, length);
    appendBigEndian(out, quint32(crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(length + 4))));
}

// Writes a stream of known length as IDAT chunks of kIdatBytes, each with its length and CRC.
class IdatWriter
{
public:
    IdatWriter(QByteArray& out, qsizetype total) : m_out(out), m_remaining(total) {}

    void append(const uchar* data, qsizetype length)
    {
        while (length > 0) {
            if (m_leftInChunk == 0)
                begin();
            const qsizetype n = std::min(length, m_leftInChunk);
            m_out.append(reinterpret_cast<const char*>(data), n);
            m_crc = crc32(m_crc, data, uInt(n));
            data += n;
            length -= n;
            m_leftInChunk -= n;
            m_remaining -= n;
            if (m_leftInChunk == 0)
                appendBigEndian(m_out, quint32(m_crc));
        }
    }

private:
    void begin()
    {
        m_leftInChunk = std::min(kIdatBytes, m_remaining);
        appendBigEndian(m_out, quint32(m_leftInChunk));
        m_out.append("IDAT", 4);
        m_crc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
    }

    QByteArray& m_out;
    qsizetype m_remaining;
    qsizetype m_leftInChunk = 0;
    uLong m_crc = 0;
};

bool describe(const QImage& image, Source* source)
{
    source->image = &image;
    source->width = image.width();
    source->height = image.height();
    switch (image.format()) {
    case QImage::Format_RGBA8888:
        source->layout = Layout::Rgba8;
        source->channels = 4;
        break;
    case QImage::Format_RGB888:
        source->layout = Layout::Rgb8;
        source->channels = 3;
        break;
    case QImage::Format_ARGB32:
        source->layout = Layout::Argb32;
        source->channels = 4;
        break;
    case QImage::Format_RGB32:
        source->layout = Layout::Rgb32;
        source->channels = 3;
        break;
    case QImage::Format_Grayscale8:
        source->layout = Layout::Gray8;
        source->channels = 1;
        break;
    case QImage::Format_RGBA64:
        source->layout = Layout::Rgba16;
        source->channels = 4;
        source->bytesPerSample = 2;
        break;
    case QImage::Format_RGBX64:
        source->layout = Layout::Rgbx16;
        source->channels = 3;
        source->bytesPerSample = 2;
        break;
    default:
        return false;
    }
    source->rowBytes = qsizetype(image.width()) * source->channels * source->bytesPerSample;
    return true;
}

QImage::Format writableFormat(const QImage& image)
{
    const bool deep = image.depth() > 32 || image.format() == QImage::Format_Grayscale16;
    if (image.hasAlphaChannel())
        return deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888;
    return deep ? QImage::Format_RGBX64 : QImage::Format_RGB888;
}

QByteArray encodeSource(const Source& source, int level)
{
    level = std::clamp(level, 0, 9);
    const int height = source.height;
    const qsizetype filteredRow = source.rowBytes + 1;
    const int rowsPerStripe = int(std::clamp<qsizetype>(kStripeBytes / filteredRow, 1, height));
    const int stripeCount = (height + rowsPerStripe - 1) / rowsPerStripe;
    const int bpp = source.channels * source.bytesPerSample;

    std::vector<Stripe> stripes;
    try {
        stripes.resize(size_t(stripeCount));
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::atomic<bool> failed{false};
    // The row loop hands out at least 16 rows a chunk: stripe s stands for row 16 s, so the stripes spread over
    // the threads while each stripe's bytes stay the same whatever the split.
    core::parallelRows(stripeCount * 16, [&](int begin, int end) {
        try {
            const WorkspaceLease lease(level, source.rowBytes);
            Workspace& w = *lease;
            uchar* const filtered = w.filtered.get(filteredRow * rowsPerStripe);
            uchar* const lines = w.lines.get(source.rowBytes * 2);
            for (int s = (begin + 15) / 16; s * 16 < end && !failed.load(std::memory_order_relaxed); ++s) {
                const int first = s * rowsPerStripe;
                const int last = std::min(height, first + rowsPerStripe);
                uchar* scratch[2] = {lines, lines + source.rowBytes};
                int which = 0;
                const uchar* prev = first > 0 ? source.row(first - 1, scratch[which ^= 1]) : w.zeros.data();
                for (int y = first; y < last; ++y) {
                    const uchar* cur = source.row(y, scratch[which ^= 1]);
                    filterRow(cur, prev, source.rowBytes, bpp, filtered + qsizetype(y - first) * filteredRow);
                    prev = cur;
                }
                if (!deflateStripe(w, filtered, qsizetype(last - first) * filteredRow, s + 1 == stripeCount,
                                   &stripes[size_t(s)]))
                    failed = true;
            }
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    });
    if (failed)
        return {};

    // The zlib stream goes straight into IDAT chunks of kIdatBytes, the last one shorter.
    qsizetype streamBytes = 6;
    for (const Stripe& s : stripes)
        streamBytes += qsizetype(s.deflated.size());
    QByteArray out;
    out.reserve(8 + 25 + streamBytes + (streamBytes / kIdatBytes + 1) * 12 + 12);
    out.append("\x89PNG\r\n\x1a\n", 8);
    uchar header[13];
    qToBigEndian(quint32(source.width), header);
    qToBigEndian(quint32(height), header + 4);
    header[8] = uchar(8 * source.bytesPerSample);
    header[9] = source.channels == 4 ? 6 : source.channels == 3 ? 2 : 0;
    header[10] = header[11] = header[12] = 0;
    appendChunk(out, "IHDR", reinterpret_cast<const char*>(header), 13);

    IdatWriter idat(out, streamBytes);
    // CMF: deflate with a 32 KB window; FLG: the level class, and check bits that make the pair a multiple of 31.
    const int levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    int flg = levelClass << 6;
    flg += (31 - (0x78 * 256 + flg) % 31) % 31;
    const uchar zlibHeader[2] = {0x78, uchar(flg)};
    idat.append(zlibHeader, 2);
    uLong adler = 1;
    for (const Stripe& s : stripes) {
        idat.append(s.deflated.data(), qsizetype(s.deflated.size()));
        adler = adler32_combine(adler, s.adler, z_off_t(s.length));
    }
    uchar sum[4];
    qToBigEndian(quint32(adler), sum);
    idat.append(sum, 4);
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace

QByteArray encodePng(const QImage& image, int level)
{
    if (image.isNull())
        return {};
    Source source;
    if (!describe(image, &source)) {
        const QImage converted = image.convertToFormat(writableFormat(image));
        return converted.isNull() ? QByteArray() : encodePng(converted, level);
    }
    return encodeSource(source, level);
}

namespace {

QByteArray encodeProducedRows(int width, int height, int channels, const PngRows& rows, int level)
{
    if (width <= 0 || height <= 0 || !rows)
        return {};
    Source source;
    source.produce = &rows;
    source.width = width;
    source.height = height;
    source.layout = Layout::Produced;
    source.channels = channels;
    source.rowBytes = qsizetype(width) * channels;
    return encodeSource(source, level);
}

} // namespace

QByteArray encodePngRgb8Rows(int width, int height, const PngRows& rows, int level)
{
    return encodeProducedRows(width, height, 3, rows, level);
}

QByteArray encodePngRgba8Rows(int width, int height, const PngRows& rows, int level)
{
    return encodeProducedRows(width, height, 4, rows, level);
}

} // namespace qv::media
