// Conversions between frame buffers and the byte layouts of encoders, image writers and decoders.
#pragma once

#include <QtGlobal>

class QColor;
class QImage;

namespace qv::core {
class FrameBuffer;
} // namespace qv::core

namespace qv::media::px {

// How a premultiplied frame becomes output colour: straight colour with alpha kept, or flattened over the
// background with alpha 1.
struct ColorSpec
{
    ColorSpec() = default;
    // Flattened over the colour (its alpha unused).
    explicit ColorSpec(const QColor& background);

    bool keepAlpha = true;
    float backgroundRed = 0.0f;
    float backgroundGreen = 0.0f;
    float backgroundBlue = 0.0f;
};

// How a decoded RGBA picture's alpha is read. mode: 0 ignore, 1 straight, 2 premultiplied against the matte.
struct AlphaSpec
{
    AlphaSpec() = default;
    AlphaSpec(int mode, const QColor& matte, bool hasAlpha);

    int mode = 1;
    bool hasAlpha = false;
    float matteRed = 0.0f;
    float matteGreen = 0.0f;
    float matteBlue = 0.0f;
};

// Frame buffer to output. The output may be larger than the buffer: the last column and row repeat.
// Colour maths is BT.709, limited range for YUV, rounding by adding 0.5 and truncating.
void toArgb8(const core::FrameBuffer& frame, const ColorSpec& spec, int width, int height, uchar* dst,
             qsizetype stride);
void toRgb24(const core::FrameBuffer& frame, const ColorSpec& spec, int width, int height, uchar* dst,
             qsizetype stride);
void toYuv420p(const core::FrameBuffer& frame, const ColorSpec& spec, int width, int height, uchar* y,
               qsizetype yStride, uchar* u, qsizetype uStride, uchar* v, qsizetype vStride);
void toNv12(const core::FrameBuffer& frame, const ColorSpec& spec, int width, int height, uchar* y, qsizetype yStride,
            uchar* uv, qsizetype uvStride);
// 10-bit values in 16-bit little-endian words.
void toYuv422p10(const core::FrameBuffer& frame, const ColorSpec& spec, int width, int height, uchar* y,
                 qsizetype yStride, uchar* u, qsizetype uStride, uchar* v, qsizetype vStride);
// The alpha plane may be null.
void toYuva444p10(const core::FrameBuffer& frame, const ColorSpec& spec, int width, int height, uchar* y,
                  qsizetype yStride, uchar* u, qsizetype uStride, uchar* v, qsizetype vStride, uchar* a,
                  qsizetype aStride);
// Format_RGBA8888 (straight) when keeping alpha, else Format_RGB888; null for a null buffer.
QImage toImage8(const core::FrameBuffer& frame, const ColorSpec& spec);
// Format_RGBA64 (straight) when keeping alpha, else Format_RGBX64; null for a null buffer.
QImage toImage16(const core::FrameBuffer& frame, const ColorSpec& spec);

// Decoded RGBA rows to a frame buffer, turned clockwise by rotation (90, 180, 270; other values leave the
// picture as it is). Empty for a null pointer or a side below 1.
core::FrameBuffer rgba8ToFrame(const uchar* data, qint64 stride, int width, int height, const AlphaSpec& alpha,
                               int rotation);
core::FrameBuffer rgba64ToFrame(const uchar* data, qint64 stride, int width, int height, const AlphaSpec& alpha,
                                int rotation);
// The image's own alpha channel decides whether alpha is read.
core::FrameBuffer imageToFrame(const QImage& image, const AlphaSpec& alpha);

} // namespace qv::media::px
