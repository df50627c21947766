#include "media/png_encoder.h"

#include "core/parallel_rows.h"

#include <QImage>
#include <QtEndian>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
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

enum class Layout { Rgba8, Rgb8, Argb32, Rgb32, Gray8, Rgba16, Rgbx16 };

struct Source
{
    const QImage* image = nullptr;
    Layout layout = Layout::Rgba8;
    int channels = 4;
    int bytesPerSample = 1;
    qsizetype rowBytes = 0;

    // The row in PNG's byte order; scratch holds rowBytes when the image's own row cannot serve.
    const uchar* row(int y, uchar* scratch) const
    {
        const uchar* line = image->constScanLine(y);
        const int width = image->width();
        switch (layout) {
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

// The row's bytes after each filter, each in its own buffer.
struct FilterRows
{
    explicit FilterRows(qsizetype n) : sub(size_t(n)), up(size_t(n)), paeth(size_t(n)) {}
    std::vector<uchar> sub, up, paeth;
};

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
    const __m128i low = paethWords(_mm_unpacklo_epi8(left, zero), _mm_unpacklo_epi8(up, zero),
                                   _mm_unpacklo_epi8(upLeft, zero), zero);
    const __m128i high = paethWords(_mm_unpackhi_epi8(left, zero), _mm_unpackhi_epi8(up, zero),
                                    _mm_unpackhi_epi8(upLeft, zero), zero);
    return _mm_packus_epi16(low, high);
}

// The magnitudes of sixteen filtered bytes added into two 64-bit lanes.
inline __m128i addMagnitudes(__m128i sum, __m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_add_epi64(sum, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
}

inline unsigned long long lanesAdded(__m128i sum)
{
    return std::uint64_t(_mm_cvtsi128_si64(sum)) + std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
}
#endif

// Each filter's bytes and the sum of their magnitudes, in one pass over the row; the least sum picks the filter (the
// usual adaptive choice, ties to the earlier filter).
void filterRow(const uchar* cur, const uchar* prev, qsizetype n, int bpp, FilterRows& rows, uchar* out)
{
    uchar* sub = rows.sub.data();
    uchar* up = rows.up.data();
    uchar* pae = rows.paeth.data();
    unsigned long long sums[4] = {0, 0, 0, 0};
    const auto scalar = [&](qsizetype i) {
        const uchar left = i >= bpp ? cur[i - bpp] : 0;
        const uchar upLeft = i >= bpp ? prev[i - bpp] : 0;
        sub[i] = uchar(cur[i] - left);
        up[i] = uchar(cur[i] - prev[i]);
        pae[i] = uchar(cur[i] - paeth(left, prev[i], upLeft));
        sums[0] += magnitude(cur[i]);
        sums[1] += magnitude(sub[i]);
        sums[2] += magnitude(up[i]);
        sums[3] += magnitude(pae[i]);
    };
    qsizetype i = 0;
    for (; i < std::min<qsizetype>(bpp, n); ++i)
        scalar(i);
#if defined(__SSE2__)
    __m128i vsums[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    for (; i + 16 <= n; i += 16) {
        const auto load = [](const uchar* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const __m128i c = load(cur + i);
        const __m128i u = load(prev + i);
        const __m128i l = load(cur + i - bpp);
        const __m128i s = _mm_sub_epi8(c, l);
        const __m128i d = _mm_sub_epi8(c, u);
        const __m128i p = _mm_sub_epi8(c, paethBytes(l, u, load(prev + i - bpp)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sub + i), s);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(up + i), d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pae + i), p);
        vsums[0] = addMagnitudes(vsums[0], c);
        vsums[1] = addMagnitudes(vsums[1], s);
        vsums[2] = addMagnitudes(vsums[2], d);
        vsums[3] = addMagnitudes(vsums[3], p);
    }
    for (int k = 0; k < 4; ++k)
        sums[k] += lanesAdded(vsums[k]);
#endif
    for (; i < n; ++i)
        scalar(i);
    const int best = int(std::min_element(sums, sums + 4) - sums);
    static constexpr uchar kFilterType[4] = {0, 1, 2, 4};
    const uchar* chosen[4] = {cur, sub, up, pae};
    out[0] = kFilterType[best];
    std::memcpy(out + 1, chosen[best], size_t(n));
}

struct Stripe
{
    std::vector<uchar> deflated;
    uLong adler = 1;
    qsizetype length = 0;
};

// A buffer whose bytes start unset: zeroing megabytes only to overwrite them costs a pass and fresh pages.
using Scratch = std::unique_ptr<uchar[]>;

Scratch makeScratch(qsizetype bytes)
{
    return Scratch(new uchar[size_t(bytes)]);
}

// One raw deflate stream for a worker's stripes. The stream is reset, not made anew, so a worker keeps its window
// and tables across its stripes, and it deflates into one buffer of its own: a stripe keeps only its output's bytes.
class Deflater
{
public:
    Deflater(int level, qsizetype stripeBytes)
    {
        m_ok = deflateInit2(&m_z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        if (m_ok) {
            m_outBytes = qsizetype(deflateBound(&m_z, uLong(stripeBytes))) + 16;
            m_out = makeScratch(m_outBytes);
        }
    }
    ~Deflater()
    {
        if (m_ok)
            deflateEnd(&m_z);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // All but the last stripe end on a byte boundary (a sync flush); the last closes the stream.
    bool run(const uchar* data, qsizetype length, bool last, Stripe* stripe)
    {
        if (!m_ok || deflateReset(&m_z) != Z_OK)
            return false;
        m_z.next_in = const_cast<Bytef*>(data);
        m_z.avail_in = uInt(length);
        m_z.next_out = m_out.get();
        m_z.avail_out = uInt(m_outBytes);
        const int r = deflate(&m_z, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (last ? r != Z_STREAM_END : (r != Z_OK || m_z.avail_in != 0))
            return false;
        stripe->deflated.assign(m_out.get(), m_out.get() + m_z.total_out);
        stripe->adler = adler32(1, data, uInt(length));
        stripe->length = length;
        return true;
    }

private:
    z_stream m_z{};
    bool m_ok = false;
    Scratch m_out;
    qsizetype m_outBytes = 0;
};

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

bool describe(const QImage& image, Source* source)
{
    source->image = &image;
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
    level = std::clamp(level, 0, 9);
    const int height = image.height();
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
            const Scratch filtered = makeScratch(filteredRow * rowsPerStripe);
            const Scratch lines = makeScratch(source.rowBytes * 2);
            const std::vector<uchar> zeros(size_t(source.rowBytes));
            FilterRows candidates(source.rowBytes);
            Deflater deflater(level, filteredRow * rowsPerStripe);
            for (int s = (begin + 15) / 16; s * 16 < end && !failed.load(std::memory_order_relaxed); ++s) {
                const int first = s * rowsPerStripe;
                const int last = std::min(height, first + rowsPerStripe);
                uchar* scratch[2] = {lines.get(), lines.get() + source.rowBytes};
                int which = 0;
                const uchar* prev = first > 0 ? source.row(first - 1, scratch[which ^= 1]) : zeros.data();
                for (int y = first; y < last; ++y) {
                    const uchar* cur = source.row(y, scratch[which ^= 1]);
                    filterRow(cur, prev, source.rowBytes, bpp, candidates,
                              filtered.get() + qsizetype(y - first) * filteredRow);
                    prev = cur;
                }
                if (!deflater.run(filtered.get(), qsizetype(last - first) * filteredRow, s + 1 == stripeCount,
                                  &stripes[size_t(s)]))
                    failed = true;
            }
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    });
    if (failed)
        return {};

    QByteArray stream;
    qsizetype total = 6;
    for (const Stripe& s : stripes)
        total += qsizetype(s.deflated.size());
    stream.reserve(total);
    // CMF: deflate with a 32 KB window; FLG: the level class, and check bits that make the pair a multiple of 31.
    const int levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    int flg = levelClass << 6;
    flg += (31 - (0x78 * 256 + flg) % 31) % 31;
    stream.append(char(0x78));
    stream.append(char(flg));
    uLong adler = 1;
    for (const Stripe& s : stripes) {
        stream.append(reinterpret_cast<const char*>(s.deflated.data()), qsizetype(s.deflated.size()));
        adler = adler32_combine(adler, s.adler, z_off_t(s.length));
    }
    appendBigEndian(stream, quint32(adler));

    QByteArray out;
    out.reserve(stream.size() + stream.size() / kIdatBytes * 12 + 64);
    out.append("\x89PNG\r\n\x1a\n", 8);
    uchar header[13];
    qToBigEndian(quint32(image.width()), header);
    qToBigEndian(quint32(height), header + 4);
    header[8] = uchar(8 * source.bytesPerSample);
    header[9] = source.channels == 4 ? 6 : source.channels == 3 ? 2 : 0;
    header[10] = header[11] = header[12] = 0;
    appendChunk(out, "IHDR", reinterpret_cast<const char*>(header), 13);
    for (qsizetype at = 0; at < stream.size(); at += kIdatBytes)
        appendChunk(out, "IDAT", stream.constData() + at, std::min(kIdatBytes, stream.size() - at));
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace qv::media
