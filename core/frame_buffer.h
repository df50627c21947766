#pragma once

#include <QRect>
#include <QSize>

#include <array>

class QColor;
class QImage;

namespace qv::core {

namespace detail {
struct PixelBlock;
} // namespace detail

// A picture of premultiplied R, G, B, A floats, rows top to bottom with no gap between them. Copies
// share one reference-counted pixel block; every writing accessor gives the writer its own block
// first. Values are not limited to 0..1; the image conversions clamp.
//
// A size whose pixels cannot be allocated gives an empty buffer, which callers treat as a failed
// render. Offsets into the pixels are 64-bit, so sides up to 30000 and beyond work.
//
// Large blocks are mapped and reuse released mappings of similar size (see frame_buffer_pool.h).
class FrameBuffer
{
public:
    FrameBuffer() noexcept;
    FrameBuffer(int width, int height);
    explicit FrameBuffer(const QSize& size);
    // Pixels left as the memory held them, for writers that set every pixel before any is read.
    static FrameBuffer uninitialized(int width, int height);
    FrameBuffer(const FrameBuffer& other) noexcept;
    FrameBuffer(FrameBuffer&& other) noexcept;
    FrameBuffer& operator=(const FrameBuffer& other) noexcept;
    FrameBuffer& operator=(FrameBuffer&& other) noexcept;
    ~FrameBuffer();

    int width() const noexcept;
    int height() const noexcept;
    QSize size() const noexcept { return QSize(width(), height()); }
    QRect rect() const noexcept { return QRect(0, 0, width(), height()); }
    qint64 pixelCount() const noexcept { return qint64(width()) * height(); }
    bool isNull() const noexcept { return width() == 0 || height() == 0; }

    // Readers and writers of the whole picture first store what a fill has put off (see pendingFill).
    const float* constData() const noexcept;
    // No bounds test on y.
    const float* constScanLine(int y) const noexcept;
    // Writers detach first. Null for an empty buffer, and when the private copy cannot be
    // allocated (the buffer is then empty).
    float* data();
    float* scanLine(int y);

    // A fill's stores are put off until something reads or writes the whole picture. Meanwhile the rows outside
    // [top, bottom) hold the value without it being stored there; value is null when nothing is put off. Lets a
    // reader take those rows as one, as the encoders' conversions do.
    struct PendingFill
    {
        const float* value = nullptr;
        int top = 0;
        int bottom = 0;
    };
    PendingFill pendingFill() const noexcept;
    // For a writer that touches only rows top .. bottom - 1: a fill still put off stays so outside the rows written
    // since it. Detaches as data() does and gives the start of the pixels, or null.
    float* rowsForWriting(int top, int bottom);
    // The same, but rows of [top, bottom) that still hold a fill put off are not stored: the caller writes every
    // pixel of them before reading any. unstored gets the fill as it stood before the call (value null when no row
    // was put off); the rows outside its band [top, bottom) are the ones left to the caller.
    float* rowsForWriting(int top, int bottom, PendingFill& unstored);

    // Row y as it is stored, without storing a pending fill: only for rows in [top, bottom) of pendingFill(), or
    // any row when nothing is put off. No bounds test on y.
    const float* storedScanLine(int y) const noexcept;
    // Whether the two share their pixels, without reading them.
    bool sharesPixelsWith(const FrameBuffer& other) const noexcept { return d == other.d && !isNull(); }

    // The four values every pixel holds while the last write to the pixels was fill; null otherwise, also for
    // buffers whose pixels happen to be alike. Lets readers of a uniform picture skip reading it.
    const float* uniformPixel() const noexcept;

    // Premultiplies the colour's float components.
    void fill(const QColor& color);
    // Sets every pixel to the four values as they are; the stores are put off (see pendingFill).
    void fill(float r, float g, float b, float a);

    // Pixels of the rectangle outside this buffer are transparent.
    FrameBuffer copy(const QRect& rect) const;
    // Linear when enlarging, area average when reducing; the same size shares the block.
    FrameBuffer scaled(int width, int height) const;

    // Pixel centres at +0.5. Taps outside the buffer count as transparent; coordinates that are not
    // finite give (0, 0, 0, 0).
    std::array<float, 4> sampleBilinear(double x, double y) const;
    // Coordinates held to the edge pixels; (0, 0, 0, 0) for an empty buffer or non-finite coordinates.
    std::array<float, 4> sampleBilinearClamped(double x, double y) const;

    // The smallest rectangle, both ends included, holding every pixel whose alpha is greater than
    // the threshold; a null QRect when no pixel is.
    QRect contentBounds(float threshold) const;

    // Format_RGBA8888_Premultiplied; a null image for an empty buffer.
    QImage toImage() const;
    // Format_RGB888 over the background colour (its alpha unused); a null image for an empty buffer. The rows are
    // opaqueRgb8Row's.
    QImage toOpaqueImage(const QColor& background) const;
    // Deeper than 32 bits and Grayscale16 go through 16-bit premultiplied RGBA, everything else
    // through 8-bit premultiplied RGBA. An empty buffer for a null image.
    static FrameBuffer fromImage(const QImage& image);

private:
    explicit FrameBuffer(detail::PixelBlock* block) noexcept : d(block) {}
    void detach();
    void detachForWriting();

    detail::PixelBlock* d;
};

// One row of float RGBA over an opaque background (red, green, blue in 0..1) as 8-bit RGB, rounded to nearest:
// colour plus background times one minus alpha, alpha and result held to 0..1, a value that is not a number as 0.
void opaqueRgb8Row(const float* pixels, int width, const float background[3], unsigned char* out) noexcept;

// One row of float RGBA as 8-bit straight RGBA, rounded to nearest: alpha above 0 held to at most 1 and the colour
// divided by it, held to 0..1; alpha at or below 0, or not a number, gives transparent black; a colour that is not a
// number gives 0.
void straightRgba8Row(const float* pixels, int width, unsigned char* out) noexcept;

// The background that toOpaqueImage gives opaqueRgb8Row for a colour.
std::array<float, 3> opaqueBackground(const QColor& background);

} // namespace qv::core
